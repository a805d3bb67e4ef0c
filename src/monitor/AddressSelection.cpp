#include "AddressSelection.h"

#include "AuxDisplay.h"
#include "SizeHandling.h"

#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"
#include "device/records/Conversions.h"
#include "shell/ControlStates.h"
#include "shell/MessageService.h"
#include "shell/OperationStatus.h"
#include "shell/PBEdit.h"
#include "shell/SharedState.h"
#include "shell/Tone.h"

#include <QEvent>
#include <QLocale>
#include <QTimer>

namespace mirovex {

namespace {

constexpr int kAddressButtons = 14;

// Releases the selection guard on every way out of a selection.
class SelectionRelease {
public:
    explicit SelectionRelease(bool &busy) : m_busy(busy) {}
    ~SelectionRelease() { m_busy = false; }
    SelectionRelease(const SelectionRelease &) = delete;
    SelectionRelease &operator=(const SelectionRelease &) = delete;

private:
    bool &m_busy;
};

// The text of a selected address: upper-case hex, at least two digits. A
// negative number keeps its 32-bit pattern, which names no bus address, so
// "-1" cannot quietly select the counter at 1.
QString selectedAddressText(int value)
{
    if (value < 0)
        return QString::number(static_cast<quint32>(value), 16).toUpper();
    return addressToHex(value);
}

// True when the button's text is a number equal to `address`. A text that is
// no number shows no address, even though its Value reads as 0.
bool showsAddress(const TPBNumEdit *button, int address)
{
    const auto value = strictFloat(button->text(), QLocale().decimalPoint().at(0));
    return value && *value == static_cast<double>(address);
}

} // namespace

AddressSelection::AddressSelection(const AddressSelectionView &view, const DeviceWorkServices &services,
                                   SizeHandling &sizes, AuxDisplay &aux, OperationStatus &status)
    : m_view(view), m_services(services), m_sizes(sizes), m_aux(aux), m_status(status),
      m_timerChangeAddress(new QTimer(this))
{
    m_timerChangeAddress->setObjectName(QStringLiteral("TimerChangeAddress"));
    m_timerChangeAddress->setInterval(100);
    // A coarse timer may fire up to 5 % early, like the poll timer.
    m_timerChangeAddress->setTimerType(Qt::PreciseTimer);
    connect(m_timerChangeAddress, &QTimer::timeout, this, &AddressSelection::TimerChangeAddressTimer);

    for (int n = 1; n <= kAddressButtons; ++n) {
        TPBNumEdit *button = m_view.Addr[n];
        connect(button, &TPBEdit::clicked, this, [this, button] { ComboClick(button); });
        connect(button, &TPBEdit::keyDown, this, [this, button](int key) { Addr1KeyDown(button, key); });
        // A shortcut (Ctrl+T, F1) takes its key before the button sees it.
        button->installEventFilter(this);
    }
}

bool AddressSelection::eventFilter(QObject *watched, QEvent *event)
{
    // Every key press is offered as a shortcut override first, to the
    // focused widget, before any shortcut runs.
    if (event->type() == QEvent::ShortcutOverride) {
        for (int n = 1; n <= kAddressButtons; ++n) {
            if (watched == m_view.Addr[n])
                m_services.state.AddrSlot = m_view.Addr[n]->Tag();
        }
    }
    return QObject::eventFilter(watched, event);
}

void AddressSelection::Addr1KeyDown(TPBNumEdit *sender, int key)
{
    SharedState &s = m_services.state;
    s.AddrSlot = sender->Tag();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!s.PollingOn && !s.CalBusy && enter)
        ComboClick(sender);
}

void AddressSelection::ComboClick(TPBNumEdit *sender)
{
    SharedState &s = m_services.state;
    m_view.controls.threshtrue();
    if (s.PollingOn || s.SelectionBusy)
        return;
    s.SelectionBusy = true;
    s.AddrSlot = sender->Tag();
    for (int n = 1; n <= kAddressButtons; ++n)
        m_view.controls.paintAddress(m_view.Addr[n], false);
    UpdateAddressClick(sender);
}

void AddressSelection::UpdateAddressClick(TPBNumEdit *sender)
{
    SharedState &s = m_services.state;
    const SelectionRelease release(s.SelectionBusy);

    if (s.PollingOn || s.CalBusy)
        return;

    const QString text = sender->text();
    if (text.isEmpty() || text.startsWith(QLatin1Char('\''))) {
        s.DeviceReady = false;
        m_view.controls.Updatebuttonstatus(sender);
        return;
    }

    m_view.Edit10->setReadOnly(false);
    s.DeviceAnswered = false;

    const auto address = strictInt(text);
    if (!address) {
        m_services.messages.error(notValidInteger(text));
        return;
    }
    s.CurrentAddress = selectedAddressText(*address);
    emit selected(*address);

    if (text != s.LastAddressText)
        m_view.controls.ClearParams();

    const auto &stored = s.SlotThresholds[sender->Tag()];
    for (int n = 1; n <= 16; ++n) {
        if (stored[n] != 0) {
            m_view.Thresh[n]->setText(QString::number(stored[n]));
            m_view.controls.threshfalse();
        }
    }

    updatecomm(s.CurrentAddress, CheckReport::Both);

    sender->setFocus(Qt::OtherFocusReason);
    if (s.DeviceReady) {
        s.LastAddressText = text;
        m_view.controls.paintAddress(sender, true);
    } else {
        m_view.controls.paintAddress(sender, false);
    }
    m_view.controls.Updatebuttonstatus(sender);
}

void AddressSelection::updatecomm(const QString &, CheckReport report)
{
    SharedState &s = m_services.state;
    if (!s.PollingOn && !s.CalBusy) {
        m_services.ops.wait(25);
        s.DeviceAnswered = false;
        m_sizes.HandleSizes();
    }
    // Before any selection there is no counter to name (a scan's closing
    // check), so its outcome is left in view.
    const bool selected = !s.CurrentAddress.isEmpty();
    if (s.DeviceAnswered) {
        s.DeviceReady = true;
        m_aux.GetAuxes();
        m_view.controls.disablefalse();
        if (report == CheckReport::Both && selected)
            m_status.showOutcome(QStringLiteral("Counter %1 answered").arg(HextoInt(s.CurrentAddress)));
    } else {
        s.DeviceReady = false;
        m_services.tone.Sound(Signal::Failure);
        m_view.controls.disabletrue();
        // Without sound the tone alone would leave the technician guessing.
        // A port that cannot be opened is no silent counter.
        if (selected)
            m_status.showOutcome(s.PortTrouble.isEmpty()
                                     ? QStringLiteral("No answer from address %1").arg(HextoInt(s.CurrentAddress))
                                     : s.PortTrouble);
    }
}

void AddressSelection::TimerChangeAddressTimer()
{
    SharedState &s = m_services.state;
    m_timerChangeAddress->stop();

    // The thresholds stored for the old address no longer belong to anything.
    const int previous = HextoInt(s.PreviousAddress);
    if (previous >= 1 && previous <= kAddressButtons) {
        s.SlotThresholds[previous].fill(0);
    } else {
        // No row has that number: clear the rows of the buttons that showed it.
        for (int n = 1; n <= kAddressButtons; ++n) {
            if (showsAddress(m_view.Addr[n], previous))
                s.SlotThresholds[m_view.Addr[n]->Tag()].fill(0);
        }
    }

    const int current = HextoInt(s.CurrentAddress);
    if (current == previous)
        return;

    updatecomm(s.CurrentAddress);
    m_view.controls.setBusyCursor(false);

    TPBNumEdit *chosen = nullptr;
    for (int n = 1; n <= kAddressButtons; ++n) {
        TPBNumEdit *button = m_view.Addr[n];
        m_view.controls.paintAddress(button, false);
        if (showsAddress(button, current)) {
            s.AddrSlot = button->Tag();
            chosen = button; // the last match wins
        }
    }
    if (!chosen)
        chosen = m_view.Addr[1];
    chosen->setFocus(Qt::OtherFocusReason);

    // "257" is no bus address, so the coming selection clears the fields.
    s.LastAddressText = QStringLiteral("257");
    m_view.Edit10->setReadOnly(true);
    ComboClick(chosen);
}

} // namespace mirovex
