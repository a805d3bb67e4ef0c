/*
 * Checks a number typed into one of six boxes and writes it to the device. Entering a box saves
 * its text, typing marks the edit pending, and Enter or leaving the box runs the box's exit
 * handler, which passes a rule to exitWithRule. There the text is converted, checked against its
 * bounds and, where the rule names a partner, against another box, then sent. The pending flag and
 * the saved text live in SharedState as one copy for all the boxes, so one edit has to be settled
 * before the next begins.
 */
#include "ParameterEditor.h"

#include "device/protocol/ReplyDecoding.h"
#include "device/records/Conversions.h"
#include "monitor/AddressSelection.h"
#include "monitor/DeviceCheck.h"
#include "shell/ControlStates.h"
#include "shell/MessageService.h"
#include "shell/OperationStatus.h"
#include "shell/PBEdit.h"
#include "shell/SharedState.h"
#include "shell/StatusLine.h"

#include <QPointer>
#include <QTimer>

namespace mirovex {

namespace {

// The caption of a parameter's box, as the status line names it.
QString captionOf(Parameter parameter)
{
    switch (parameter) {
    case Parameter::Period: return QStringLiteral("Period");
    case Parameter::Frequency: return QStringLiteral("Freq");
    case Parameter::Noise: return QStringLiteral("Noise");
    case Parameter::Address: return QStringLiteral("Address");
    case Parameter::Flow: return QStringLiteral("Flow");
    case Parameter::Index: return QStringLiteral("Index");
    }
    // Reached only for a value outside the enumerators; the caption is then empty.
    return {};
}

// Reports "NAME not changed" on every way out of an edit that wrote nothing,
// unless the edit reports its change or the technician called it off.
class EditReport {
public:
    EditReport(OperationStatus &status, Parameter parameter) : m_status(status), m_name(captionOf(parameter)) {}
    ~EditReport()
    {
        if (m_open)
            m_status.showOutcome(m_name + QStringLiteral(" not changed"));
    }
    EditReport(const EditReport &) = delete;
    EditReport &operator=(const EditReport &) = delete;

    // Closes the report first, so the destructor cannot overwrite this outcome with "not changed"
    // when the edit goes out of scope.
    void changed(int value)
    {
        m_open = false;
        m_status.showOutcome(QStringLiteral("%1 changed to %2").arg(m_name).arg(value));
    }
    void calledOff() { m_open = false; }

private:
    OperationStatus &m_status;
    QString m_name;
    bool m_open = true;
};

} // namespace

// The view is copied here, so its boxes and TimerChangeAddress have to be set before construction;
// filling them in afterwards would not reach m_view.
ParameterEditor::ParameterEditor(const ParameterView &view, const ParameterServices &services, OperationStatus &status)
    : m_view(view), m_services(services), m_status(status)
{
    using KeyHandler = void (ParameterEditor::*)(TPBNumEdit *, int);
    using ExitHandler = void (ParameterEditor::*)(TPBNumEdit *);
    struct Binding {
        int box;
        KeyHandler keyDown;
        ExitHandler exit;
    };
    // Boxes share the enter and change handlers but have their own key and exit handlers. Numbers
    // must stay within 8 to 13, because NumEdit subtracts 8 to index its array: box 12 is
    // edits[4].
    const Binding bindings[] = {
        {12, &ParameterEditor::Edit12KeyDown, &ParameterEditor::Edit12Exit},
        {8, &ParameterEditor::Edit8aKeyDown, &ParameterEditor::Edit8aExit},
        {9, &ParameterEditor::Edit9KeyDown, &ParameterEditor::Edit9Exit},
        {10, &ParameterEditor::Edit10KeyDown, &ParameterEditor::Edit10Exit},
        {11, &ParameterEditor::Edit11KeyDown, &ParameterEditor::Edit11Exit},
        {13, &ParameterEditor::Edit13KeyDown, &ParameterEditor::Edit13Exit},
    };
    for (const Binding &b : bindings) {
        TPBNumEdit *box = m_view.NumEdit(b.box);
        connect(box, &TPBEdit::entered, this, [this, box] { Edit12Enter(box); });
        connect(box, &TPBEdit::changed, this, [this, box] { Edit12Change(box); });
        // The handler is captured by value because the bindings table is gone once the constructor
        // returns.
        connect(box, &TPBEdit::keyDown, this,
                [this, box, handler = b.keyDown](int key) { (this->*handler)(box, key); });
        connect(box, &TPBEdit::exited, this, [this, box, handler = b.exit] { (this->*handler)(box); });
    }
}

QString ParameterEditor::messageA()
{
    // Takes the wording from the same function refuse uses, so both give the same text.
    return parameterRefusalText(ParameterRefusal::MessageA);
}

QString ParameterEditor::messageB()
{
    return parameterRefusalText(ParameterRefusal::MessageB);
}

QString ParameterEditor::messageC()
{
    return parameterRefusalText(ParameterRefusal::MessageC);
}

QString ParameterEditor::addressWarning()
{
    return QStringLiteral("WARNING!!!") + LineBreak + QStringLiteral("You are about to change the units address!!!")
           + LineBreak + QStringLiteral("Are you sure you want to continue?");
}

// --- the cycle ----------------------------------------------------------------

void ParameterEditor::Edit12Enter(TPBNumEdit *sender)
{
    // Drops whatever was pending from the previous box; leaving a box without typing then writes
    // nothing.
    m_services.state.EditPending = false;
    m_services.state.EditOldText = sender->text();
}

void ParameterEditor::Edit12Change(TPBNumEdit *)
{
    m_services.state.EditPending = true;
}

bool ParameterEditor::guardsAllow() const
{
    return !m_services.state.PollingOn && !m_services.state.CalBusy;
}

bool ParameterEditor::isEnter(int key)
{
    // Qt reports the main Return key and the keypad's Enter as different keys.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Enter runs the same handler as leaving the box. After a successful write the pending flag is
// down, so leaving the box later does not write the value a second time.
void ParameterEditor::keyDown(TPBNumEdit *sender, int key, void (ParameterEditor::*exitHandler)(TPBNumEdit *))
{
    if (isEnter(key) && guardsAllow())
        (this->*exitHandler)(sender);
}

void ParameterEditor::Edit12KeyDown(TPBNumEdit *sender, int key)
{
    keyDown(sender, key, &ParameterEditor::Edit12Exit);
}
void ParameterEditor::Edit8aKeyDown(TPBNumEdit *sender, int key)
{
    keyDown(sender, key, &ParameterEditor::Edit8aExit);
}
void ParameterEditor::Edit9KeyDown(TPBNumEdit *sender, int key)
{
    keyDown(sender, key, &ParameterEditor::Edit9Exit);
}
void ParameterEditor::Edit11KeyDown(TPBNumEdit *sender, int key)
{
    keyDown(sender, key, &ParameterEditor::Edit11Exit);
}
void ParameterEditor::Edit13KeyDown(TPBNumEdit *sender, int key)
{
    keyDown(sender, key, &ParameterEditor::Edit13Exit);
}

void ParameterEditor::Edit10KeyDown(TPBNumEdit *sender, int key)
{
    // A read-only address box belongs to an address switch in progress.
    if (!m_view.NumEdit(10)->isReadOnly())
        keyDown(sender, key, &ParameterEditor::Edit10Exit);
}

void ParameterEditor::Edit12Exit(TPBNumEdit *sender)
{
    exitWithRule(sender, {Parameter::Period, " Period Changed"});
}

void ParameterEditor::Edit8aExit(TPBNumEdit *sender)
{
    exitWithRule(sender, {Parameter::Frequency, " Frequency Changed"});
}

void ParameterEditor::Edit9Exit(TPBNumEdit *sender)
{
    exitWithRule(sender, {Parameter::Noise, " Noise Changed"});
}

void ParameterEditor::Edit10Exit(TPBNumEdit *sender)
{
    // Repeats the key handler's test because leaving the box gets here without passing through
    // Edit10KeyDown.
    if (m_view.NumEdit(10)->isReadOnly())
        return;
    exitWithRule(sender, {Parameter::Address, " Address Changed"});
}

void ParameterEditor::Edit11Exit(TPBNumEdit *sender)
{
    exitWithRule(sender, {Parameter::Flow, " Flow Changed"});
}

void ParameterEditor::Edit13Exit(TPBNumEdit *sender)
{
    exitWithRule(sender, {Parameter::Index, " Index Changed"});
}

// Sets *value only on success; callers must return on false and not use it.
bool ParameterEditor::convert(const QString &text, int *value)
{
    const auto v = strictInt(text);
    if (!v) {
        // Nothing is written; the text stays and the change stays pending.
        m_services.messages.error(notValidInteger(text));
        return false;
    }
    *value = *v;
    return true;
}

void ParameterEditor::refuse(TPBNumEdit *sender, ParameterRefusal refusal)
{
    SharedState &s = m_services.state;
    if (refusal == ParameterRefusal::Silent)
        return; // the period keeps the typed text and stays pending
    m_services.messages.error(parameterRefusalText(refusal));
    // Uses the text saved on entering the box, so this relies on Edit12Enter having run for the
    // same box.
    sender->setText(s.EditOldText);
    // When the box is being left, Qt is still moving the focus to the next
    // control: take it back once that move is over, so the next box's exit
    // never runs on this box's pending state.
    if (!sender->hasFocus()) {
        // The timer fires from the event loop, when the box may already be gone; the QPointer is
        // null in that case.
        QPointer<TPBNumEdit> box(sender);
        QTimer::singleShot(0, sender, [box] {
            if (box)
                box->setFocus(Qt::OtherFocusReason);
        });
    }
    // Cleared after setText, so a change signal raised by putting the old text back cannot leave
    // the edit pending.
    s.EditPending = false;
}

// Turns the busy cursor on and leaves it on; the caller has to turn it off on each path after the
// reply. The target is the current address even when the address itself is being edited, so the
// new address travels as the value.
QString ParameterEditor::write(Parameter parameter, int value)
{
    const SharedState &s = m_services.state;
    m_view.controls.setBusyCursor(true);
    return m_services.ops.writeParameter(parameter, s.LinkHandle, s.ComPort, HextoInt(s.CurrentAddress), value,
                                         s.CommDelay);
}

void ParameterEditor::exitWithRule(TPBNumEdit *sender, const Rule &rule)
{
    SharedState &s = m_services.state;
    // Tested before the report is created, so leaving an untouched box does not show "not
    // changed". The guards are needed here as well, since the exit signal bypasses keyDown.
    if (!s.EditPending || !guardsAllow())
        return;
    EditReport report(m_status, rule.parameter);

    const ParameterRule &limits = parameterRule(rule.parameter);
    const QString text = sender->text();
    // The empty test must come first, as at(0) needs a character. A text such as " 12" is refused
    // here with the out-of-range reason and never reaches the conversion.
    if (text.isEmpty() || text.at(0) == QLatin1Char(' ')) {
        refuse(sender, limits.outOfRange);
        return;
    }

    int value = 0;
    if (!convert(sender->text(), &value))
        return;
    if (const ParameterRefusal refusal = checkParameterBounds(rule.parameter, value);
        refusal != ParameterRefusal::None) {
        refuse(sender, refusal);
        return;
    }

    if (limits.partner) {
        // The other box may hold a text that is not a whole number either.
        int other = 0;
        // Compares with what the other box shows now, written or not. If that text does not
        // convert, this edit stops too, with its own text kept and still pending.
        if (!convert(m_view.NumEdit(*limits.partner == Parameter::Frequency ? 8 : 12)->text(), &other))
            return;
        if (const ParameterRefusal refusal = checkParameterPartner(rule.parameter, value, other);
            refusal != ParameterRefusal::None) {
            refuse(sender, refusal);
            return;
        }
    }

    if (rule.parameter == Parameter::Address) {
        if (!m_services.messages.warningYes(addressWarning())) {
            report.calledOff();
            return; // the typed address stays, still pending
        }
        // Saved before the write, while CurrentAddress still names the old address; CurrentAddress
        // moves on only once the write is acknowledged.
        s.PreviousAddress = s.CurrentAddress;
    }

    const QString reply = write(rule.parameter, value);
    if (!isAcknowledged(reply)) {
        // A silent counter: the change stays pending, so Enter again repeats the write.
        m_view.controls.setBusyCursor(false);
        return;
    }
    report.changed(value);

    if (rule.parameter == Parameter::Address) {
        m_view.controls.setBusyCursor(false);
        m_view.status.setStatusText(0, QLatin1String(rule.successText));
        // Must be set before the timer starts, because the switch that follows goes to the new
        // address.
        s.CurrentAddress = addressToHex(value);
        // The address switch 100 ms later follows the counter and runs the device check there.
        m_view.TimerChangeAddress->start();
        s.EditPending = false;
        return;
    }

    m_view.check.updatecomm(s.CurrentAddress);
    m_view.controls.setBusyCursor(false);
    m_view.status.setStatusText(0, QLatin1String(rule.successText));
    // Cleared last, so a change signal raised while updatecomm refreshes the window does not count
    // as a new edit.
    s.EditPending = false;
}

} // namespace mirovex
