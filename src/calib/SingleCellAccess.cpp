/*
 * Reads or writes a single CalROM cell picked by the size typed in a field, started by a button or
 * by Enter in one of the two fields. Both handlers turn the size text into a cell through the same
 * helper, which also leaves the address in the shared state, then build one command and send it. A
 * reading lands in the value field, which is also where a write takes its value from. Results go
 * to the status line, and exchanges with the counter go to the journal as well.
 */
#include "SingleCellAccess.h"

#include "device/protocol/ReplyDecoding.h"
#include "device/records/Conversions.h"
#include "shell/StatusLine.h"

#include "shell/MessageService.h"
#include "shell/OperationStatus.h"
#include "shell/PBEdit.h"
#include "shell/SharedState.h"
#include "shell/Tone.h"
#include <QPushButton>

#include <QLocale>

namespace mirovex {

namespace {
bool isEnterKey(int key)
{
    // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are
    // accepted.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
const QString kInvalidValue = QStringLiteral("This is an invalid value. Please try again!!!");
} // namespace

SingleCellAccess::SingleCellAccess(const SingleCellView &view, const DeviceWorkServices &services,
                                   OperationStatus &status, CalromRecorder &recorder)
    : m_view(view), m_services(services), m_status(status), m_recorder(recorder)
{
    connect(m_view.Button4, &QPushButton::clicked, this, &SingleCellAccess::Button4Click);
    connect(m_view.Button5, &QPushButton::clicked, this, &SingleCellAccess::Button5Click);
    TPBNumEdit *size = m_view.ThreshCSize;
    TPBNumEdit *custom = m_view.ThreshCustom;
    connect(size, &TPBEdit::keyDown, this, [this, size](int key) { ThreshCSizeKeyDown(size, key); });
    connect(custom, &TPBEdit::keyDown, this, [this, custom](int key) { ThreshCustomKeyDown(custom, key); });
}

std::optional<CalromCell> SingleCellAccess::cellFromSizeField()
{
    TPBNumEdit *field = m_view.ThreshCSize;
    const QString text = field->text();
    // The decimal sign comes from the default locale, so how a fraction must be typed follows the
    // user's regional settings.
    const auto size = strictFloat(text, QLocale().decimalPoint().at(0));
    if (!size) {
        m_services.messages.error(notValidFloat(text));
        return std::nullopt;
    }
    // The range test and the text put back in the field both use the size of the resolved cell,
    // not the number typed, so the user sees which cell is really addressed.
    const CalromCell cell = cellForSize(*size);
    // The field's own bounds are checked only when it is left; Enter must
    // not reach cells beyond the sizes the counter has.
    if (!(cell.size >= 1 && cell.size <= 400)) {
        m_services.messages.error(kInvalidValue);
        return std::nullopt;
    }
    field->setValue(cell.size);
    // Set only after the size has passed, so a rejected text leaves the previous address in the
    // shared state.
    m_services.state.CalRomAddress = cell.address;
    return cell;
}

// Resolves the size, sends one read command and judges the one reply that came with it. Each early
// return reports "not read" and leaves ThreshCustom untouched, so an old value there is not
// replaced by a failed read.
void SingleCellAccess::Button4Click()
{
    SharedState &s = m_services.state;
    m_view.status.DisplayAction(Action::ReadingCalrom);
    const auto cell = cellFromSizeField();
    if (!cell) {
        m_status.showOutcome(QStringLiteral("Size %1 not read").arg(m_view.ThreshCSize->text()));
        return;
    }
    const QString notRead = QStringLiteral("Size %1 not read").arg(cell->size);
    const int address = s.CalRomAddress;
    // A command may not come out of this call. The test below then stops before sending, and the
    // journal gets no entry because nothing went to the counter.
    const auto command = calromCommand(0, address, CalromRead);
    if (!command || !isAcknowledged(sendCalromCommand(m_services.ops, m_services.state, *command))) {
        // No tone for a refused read, but the journal keeps it.
        if (command)
            m_recorder.record(
                calromRecord(m_services.state, address, knownBefore(address), std::nullopt, CalromOutcome::Refused));
        m_status.showOutcome(notRead);
        return;
    }
    // One reply is the answer: a sampling counter or another cell's echo is not asked again.
    CalromReplyPolicy policy(CalromReplyPolicy::Once);
    policy.start(address);
    // The reply is picked out of the shared state the send has just used, so no other command may
    // come between the send and this line.
    const ThresholdReply reply = lastThresholdReply(m_services.state);
    const CalromReplyPolicy::Step step = policy.next(reply, 0);
    // The failure tone sounds only when SamplingNoted was still clear. Three reads in a row during
    // sampling give one tone; the next reply without sampling clears the flag, and a later
    // sampling period sounds again.
    if (reply.sampling) {
        if (!s.SamplingNoted)
            m_services.tone.Sound(Signal::Failure);
        s.SamplingNoted = true;
        m_view.status.DisplayAction(Action::Sampling);
        m_status.showOutcome(notRead);
        return;
    }
    m_view.status.DisplayAction(Action::ReadingCalrom);
    s.SamplingNoted = false;
    // A reply that is no value for this address ends here, with neither a tone nor a journal
    // entry.
    if (step.kind != CalromReplyPolicy::Kind::Value) {
        m_status.showOutcome(notRead);
        return;
    }
    const int value = step.value;
    m_recorder.record(calromRecord(m_services.state, address, knownBefore(address), value, CalromOutcome::Read));
    m_services.tone.Sound(Signal::Success);
    m_view.ThreshCustom->setText(QString::number(value));
    m_status.showOutcome(QStringLiteral("Size %1 read: %2").arg(cell->size).arg(value));
    m_view.status.setStatusText(0, QString());
    m_view.status.setStatusText(1, QString());
    m_services.tone.Sound(Signal::Answered);
}

// Asks for confirmation first, then checks the value and after it the size. A bad value therefore
// returns before the size field is rewritten or CalRomAddress is changed.
void SingleCellAccess::Button5Click()
{
    SharedState &s = m_services.state;
    const QString warning = QStringLiteral("WARNING!!!") + LineBreak
                            + QStringLiteral("You are about to overwrite the current CalROM threshold!!!") + LineBreak
                            + QStringLiteral("Are you sure you want to continue?");
    if (!m_services.messages.warningYes(warning))
        return;
    m_view.status.DisplayAction(Action::WritingCalrom);
    // Uses the text as typed, because no cell has been resolved yet; the messages after
    // cellFromSizeField name the resolved size.
    const QString typedNotWritten = QStringLiteral("Size %1 not written").arg(m_view.ThreshCSize->text());
    const QString valueText = m_view.ThreshCustom->text();
    const auto value = strictInt(valueText);
    if (!value) {
        m_services.messages.error(notValidInteger(valueText));
        m_status.showOutcome(typedNotWritten);
        return;
    }
    if (!fitsCalromWord(*value)) {
        // The field takes up to 99999, but a command word holds 0-65535.
        m_services.messages.error(kInvalidValue);
        m_status.showOutcome(typedNotWritten);
        return;
    }
    const auto cell = cellFromSizeField();
    if (!cell) {
        m_status.showOutcome(typedNotWritten);
        return;
    }
    const int address = s.CalRomAddress;
    const auto command = calromCommand(*value, address, CalromWrite);
    // This start value stands when no command could be built, since the send that would fill it in
    // is then skipped.
    ThresholdStep step = ThresholdStep::CommandRefused;
    if (!command || !isAcknowledged(sendCalromCommand(m_services.ops, m_services.state, *command, &step))) {
        // An unconfirmed write gets its own message: the cell may already hold the new value, so
        // "not written" would mislead the user.
        const CalromOutcome outcome = singleWriteOutcome(step);
        if (command)
            m_recorder.record(calromRecord(m_services.state, address, knownBefore(address), *value, outcome));
        m_services.tone.Sound(Signal::Failure);
        m_status.showOutcome(outcome == CalromOutcome::Unconfirmed
                                 ? QStringLiteral("Size %1 written but not confirmed: %2").arg(cell->size).arg(*value)
                                 : QStringLiteral("Size %1 not written").arg(cell->size));
        return;
    }
    m_recorder.record(calromRecord(m_services.state, address, knownBefore(address), *value, CalromOutcome::Written));
    m_services.tone.Sound(Signal::Success);
    m_status.showOutcome(QStringLiteral("Size %1 written: %2").arg(cell->size).arg(*value));
    m_view.status.setStatusText(0, QString());
    m_view.status.setStatusText(1, QString());
    m_services.tone.Sound(Signal::Answered);
}

// Compares the address with four times the size of each position, as the table's writes compute
// it. Position 1 has size 2, so address 8 finds it. An address that matches no position gives
// nothing, and the journal entry then has no earlier value.
std::optional<int> SingleCellAccess::knownBefore(int cell) const
{
    const SharedState &s = m_services.state;
    for (int n = 1; n <= 16; ++n) {
        if (threshSize(n) * 4 == cell)
            return knownSlotValue(s.SlotThresholds, s.AddrSlot, n);
    }
    return std::nullopt;
}

// Enter in the size field reads the cell and never writes it. While polling or another calibration
// run is on, the key does nothing.
void SingleCellAccess::ThreshCSizeKeyDown(TPBNumEdit *, int key)
{
    const SharedState &s = m_services.state;
    if (!s.PollingOn && !s.CalBusy && isEnterKey(key))
        Button4Click();
}

// Enter here starts the write, which still asks its overwrite question before anything is sent.
void SingleCellAccess::ThreshCustomKeyDown(TPBNumEdit *, int key)
{
    const SharedState &s = m_services.state;
    if (!s.PollingOn && !s.CalBusy && isEnterKey(key))
        Button5Click();
}

} // namespace mirovex
