/*
 * Turns edits in the sixteen threshold fields into CalROM writes for the selected counter.
 * Entering a field saves its text, a key press marks the edit as pending, and Enter or leaving the
 * field sends it. The write goes through WriteCalROMValue, which picks the cell, down to
 * sendWrite, which sends the command and journals it. The pending flag, the old text and the cell
 * address live in the shared state, so the order of enter, key and exit matters. The slot tables
 * change only after an acknowledged write.
 */
#include "ThresholdTable.h"

#include "CalromExchange.h"

#include "device/protocol/ReplyDecoding.h"
#include "device/records/Conversions.h"
#include "monitor/DeviceCheck.h"
#include "shell/MessageService.h"
#include "shell/OperationStatus.h"
#include "shell/PBEdit.h"
#include "shell/PanelMenu.h"
#include "shell/SharedState.h"
#include "shell/StatusLine.h"
#include "shell/Tone.h"

#include <QTimer>

namespace mirovex {

namespace {

// Position 1-16 of a threshold field; 0 for ThreshLast, which has none.
int positionOf(const TPBNumEdit *field)
{
    const int n = field ? field->Tag() : 0;
    return n >= 1 && n <= 16 ? n : 0;
}

bool validSlot(int slot)
{
    // Guards the slot tables, whose rows are indexed here only after this check.
    return slot >= 1 && slot <= 14;
}

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

const QString kInvalidValue = QStringLiteral("This is an invalid value. Please try again!!!");

} // namespace

// ThreshLast is connected like the others, but its position is 0, so the enter, key and exit
// handlers return at once for it. Each lambda captures its own field because the handlers need to
// know the sender.
ThresholdTable::ThresholdTable(const ThresholdTableView &view, const DeviceWorkServices &services,
                               OperationStatus &status, CalromRecorder &recorder)
    : m_view(view), m_services(services), m_status(status), m_recorder(recorder)
{
    QList<TPBNumEdit *> fields;
    for (int n = 1; n <= 16; ++n)
        fields << m_view.Thresh[n];
    fields << m_view.ThreshLast;
    for (TPBNumEdit *field : fields) {
        connect(field, &TPBEdit::entered, this, [this, field] { Thresh1aEnter(field); });
        connect(field, &TPBEdit::keyDownWith, this, [this, field](int key, Qt::KeyboardModifiers modifiers) {
            // The panel's menu keys, and Ctrl on its way to one, are commands:
            // they never make a field edited.
            if (key == Qt::Key_Control || isPanelActionKey(field, key, modifiers))
                return;
            Thresh1aKeyDown(field, key);
        });
        connect(field, &TPBEdit::exited, this, [this, field] { Thresh1aExit(field); });
        connect(field, &TPBEdit::changed, this, [this, field] { Thresh1aChange(field); });
    }
}

// Shows the value the position had before its present one. With 120 stored and 135 in the field,
// ThreshLast shows 120; with 120 in both, it shows "N/A".
void ThresholdTable::Thresh1aEnter(TPBNumEdit *sender)
{
    const int n = positionOf(sender);
    if (n == 0)
        return;
    SharedState &s = m_services.state;
    // Cleared on entry, so moving through the fields without pressing a key writes nothing.
    s.EditPending = false;
    // A stored 0 stands for "no earlier value", as does a slot outside the tables.
    const int last = validSlot(s.AddrSlot) ? s.SlotLastThresholds[s.AddrSlot][n] : 0;
    if (last == 0) {
        m_view.ThreshLast->setText(QStringLiteral("N/A"));
    } else {
        const auto current = strictInt(sender->text());
        if (!current) {
            // EditOldText keeps the text it had.
            m_services.messages.error(notValidInteger(sender->text()));
            return;
        }
        m_view.ThreshLast->setText(*current == last ? QStringLiteral("N/A") : QString::number(last));
    }
    // Saved last, as the text undoEdit puts back. When no earlier value is stored, it is taken
    // without having been parsed.
    s.EditOldText = sender->text();
}

// A key that gets this far marks the edit as pending whether or not it changes the text. Enter
// then runs the exit handler while the focus stays put; once that has cleared the flag, really
// leaving the field does not write a second time.
void ThresholdTable::Thresh1aKeyDown(TPBNumEdit *sender, int key)
{
    if (positionOf(sender) == 0)
        return;
    SharedState &s = m_services.state;
    if (s.PollingOn || s.CalBusy)
        return;
    s.EditPending = true;
    if (isEnterKey(key))
        Thresh1aExit(sender);
}

void ThresholdTable::Thresh1aExit(TPBNumEdit *sender)
{
    if (positionOf(sender) == 0)
        return;
    SharedState &s = m_services.state;
    if (!s.EditPending)
        return;
    // Polling or a calibration may have started after the key press, so the flag alone is not
    // enough; the old text returns and nothing is sent.
    if (s.PollingOn || s.CalBusy) {
        undoEdit(sender);
        return;
    }
    // Taken before the write, because WriteCalROMValue may put the old text back in the field.
    const QString text = sender->text();
    const int size = threshSize(positionOf(sender));
    if (text.isEmpty() || text.at(0) == QLatin1Char(' ')) {
        m_services.messages.error(kInvalidValue);
        undoEdit(sender);
        m_status.showOutcome(QStringLiteral("Size %1 threshold not written").arg(size));
        return;
    }
    const WriteOutcome outcome = WriteCalROMValue(sender);
    // The 0 used for a text that is no number is never shown: that outcome is Invalid, and its
    // message names only the size.
    m_status.showOutcome(outcomeText(positionOf(sender), strictInt(text).value_or(0), outcome));
    if (outcome == WriteOutcome::Invalid)
        return; // nothing sent; the edit stays pending
    // Runs for refused and unconfirmed writes too, since a command may have gone out in those
    // cases as well.
    m_view.check.updatecomm(s.CurrentAddress);
    if (outcome == WriteOutcome::Acknowledged)
        m_view.status.setStatusText(0, QStringLiteral(" Threshold Changed"));
    s.EditPending = false;
}

ThresholdTable::WriteOutcome ThresholdTable::WriteCalROMValue(TPBNumEdit *sender)
{
    const int n = positionOf(sender);
    if (n == 0)
        return WriteOutcome::Invalid; // ThreshLast has no cell
    SharedState &s = m_services.state;
    const QString text = sender->text();
    const auto value = strictInt(text);
    if (!value) {
        m_services.messages.error(notValidInteger(text));
        return WriteOutcome::Invalid;
    }
    // Unlike a text that is no number, which stays in the field with its edit pending, a number
    // out of range is replaced by the old text. 65535 passes; 65536 ends here.
    if (!fitsCalromWord(*value)) {
        // A CalROM word holds 0-65535; anything else would need a fifth digit.
        m_services.messages.error(kInvalidValue);
        undoEdit(sender);
        return WriteOutcome::Invalid;
    }
    m_view.status.DisplayAction(Action::WritingCalrom);
    // Cleared before each write, so that the outcome and its text speak of this write and not of
    // an earlier one.
    m_unconfirmedCell.reset();
    bool acknowledged = false;
    // Position 1 is kept in two cells and needs two writes; the other positions have one cell, at
    // four times their size.
    if (n == 1) {
        s.CalRomAddress = CellSixAddress;
        acknowledged = GetCalValOne(*value, CalromWrite, sender);
    } else {
        s.CalRomAddress = threshSize(n) * 4;
        acknowledged = GetCalromValue(*value, CalromWrite, sender);
    }
    if (acknowledged)
        return WriteOutcome::Acknowledged;
    // sendWrite notes the cell when a command went out without confirmation; without that note the
    // write counts as refused.
    return m_unconfirmedCell ? WriteOutcome::Unconfirmed : WriteOutcome::Refused;
}

QString ThresholdTable::outcomeText(int position, int value, WriteOutcome outcome) const
{
    const int size = threshSize(position);
    if (outcome == WriteOutcome::Acknowledged)
        return QStringLiteral("Size %1 threshold %2 written").arg(size).arg(value);
    if (outcome != WriteOutcome::Unconfirmed)
        return QStringLiteral("Size %1 threshold not written").arg(size);
    // Position 1 stops at cell 6 when that write is not confirmed; its own cell is not sent.
    if (m_unconfirmedCell == CellSixAddress)
        return QStringLiteral("Size %1 threshold not written: cell 6 written but not confirmed").arg(size);
    return QStringLiteral("Size %1 threshold %2 written but not confirmed").arg(size).arg(value);
}

// Expects CalRomAddress to hold cell 6 already. If that write fails, the second is not tried; if
// only the second fails, cell 6 has the new value while the slot tables keep the old one.
bool ThresholdTable::GetCalValOne(int value, int mode, TPBNumEdit *sender)
{
    SharedState &s = m_services.state;
    // No earlier value is passed on, so the journal entry for cell 6 goes without one.
    if (!sendWrite(value, mode, std::nullopt))
        return false;
    // Position 1 also lives in its own cell, size 2.
    s.CalRomAddress = threshSize(1) * 4;
    return GetCalromValue(value, mode, sender);
}

// Writes to the cell in CalRomAddress, which the caller must have set, and updates the slot tables
// only on success.
bool ThresholdTable::GetCalromValue(int value, int mode, TPBNumEdit *sender)
{
    SharedState &s = m_services.state;
    const int n = positionOf(sender);
    if (!sendWrite(value, mode, knownSlotValue(s.SlotThresholds, s.AddrSlot, n)))
        return false;
    if (n != 0 && validSlot(s.AddrSlot)) {
        // The present value must move to the "last" table before it is overwritten. Writing 150
        // over 135 leaves 135 as last, shown in ThreshLast, and 150 as present.
        s.SlotLastThresholds[s.AddrSlot][n] = s.SlotThresholds[s.AddrSlot][n];
        m_view.ThreshLast->setText(QString::number(s.SlotLastThresholds[s.AddrSlot][n]));
        s.SlotThresholds[s.AddrSlot][n] = value;
    }
    m_view.status.setStatusText(0, QString());
    m_view.status.setStatusText(1, QString());
    return true;
}

// Takes the cell from the shared state, not from a parameter. Each failure sounds the tone, but
// the journal gets an entry only when there was a command to send.
bool ThresholdTable::sendWrite(int value, int mode, std::optional<int> before)
{
    const int cell = m_services.state.CalRomAddress;
    const auto command = calromCommand(value, cell, mode);
    ThresholdStep step = ThresholdStep::CommandRefused;
    if (!command || !isAcknowledged(sendCalromCommand(m_services.ops, m_services.state, *command, &step))) {
        if (command) {
            const CalromOutcome outcome = singleWriteOutcome(step);
            if (outcome == CalromOutcome::Unconfirmed)
                m_unconfirmedCell = cell;
            m_recorder.record(calromRecord(m_services.state, cell, before, value, outcome));
        }
        m_services.tone.Sound(Signal::Failure);
        return false;
    }
    m_recorder.record(calromRecord(m_services.state, cell, before, value, CalromOutcome::Written));
    return true;
}

// Also drops the pending flag, so the field's next exit does not send the restored text. The field
// is the timer's context object, so the delayed focus call is dropped if the field is destroyed
// first.
void ThresholdTable::undoEdit(TPBNumEdit *sender)
{
    SharedState &s = m_services.state;
    sender->setText(s.EditOldText);
    // Inside a focus-out Qt is still moving the focus; take it back afterwards.
    QTimer::singleShot(0, sender, [sender] { sender->setFocus(Qt::OtherFocusReason); });
    s.EditPending = false;
}

} // namespace mirovex
