#include "SingleCellAccess.h"

#include "device/ReplyDecoding.h"
#include "shell/AppServices.h"
#include "device/Conversions.h"
#include "shell/StatusLine.h"

#include <QPushButton>
#include "shell/MessageService.h"
#include "shell/PBEdit.h"
#include "shell/SharedState.h"
#include "shell/Tone.h"

#include <QLocale>

namespace mirovex {

namespace {
bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
const QString kInvalidValue = QStringLiteral("This is an invalid value. Please try again!!!");
} // namespace

SingleCellAccess::SingleCellAccess(const SingleCellView &view, AppServices &services, CalromRecorder &recorder)
    : m_view(view), m_services(services), m_recorder(recorder)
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
    const auto size = strictFloat(text, QLocale().decimalPoint().at(0));
    if (!size) {
        m_services.messages.error(notValidFloat(text));
        return std::nullopt;
    }
    const CalromCell cell = cellForSize(*size);
    // The field's own bounds are checked only when it is left; Enter must
    // not reach cells beyond the sizes the counter has.
    if (!(cell.size >= 1 && cell.size <= 400)) {
        m_services.messages.error(kInvalidValue);
        return std::nullopt;
    }
    field->setValue(cell.size);
    m_services.state.CalRomAddress = cell.address;
    return cell;
}

void SingleCellAccess::Button4Click()
{
    SharedState &s = m_services.state;
    m_view.status.DisplayAction(Action::ReadingCalrom);
    if (!cellFromSizeField())
        return;
    const int cell = s.CalRomAddress;
    const auto command = calromCommand(0, cell, CalromRead);
    if (!command)
        return;
    if (!isAcknowledged(sendCalromCommand(m_services, *command))) {
        // Silent on the window, but kept in the journal.
        m_recorder.record(calromRecord(m_services, cell, knownBefore(cell), std::nullopt, CalromOutcome::Refused));
        return;
    }
    if (replySampling(m_services)) {
        if (!s.SamplingNoted)
            m_services.tone.Sound(Signal::Failure);
        s.SamplingNoted = true;
        m_view.status.DisplayAction(Action::Sampling);
        return;
    }
    m_view.status.DisplayAction(Action::ReadingCalrom);
    s.SamplingNoted = false;
    if (replyEcho(m_services) != s.CalRomAddress)
        return;
    m_recorder.record(
        calromRecord(m_services, cell, knownBefore(cell), replyValue(m_services), CalromOutcome::Read));
    m_services.tone.Sound(Signal::Success);
    m_view.ThreshCustom->setText(QString::number(replyValue(m_services)));
    m_view.status.setStatusText(0, QString());
    m_view.status.setStatusText(1, QString());
    m_services.tone.Sound(Signal::Answered);
}

void SingleCellAccess::Button5Click()
{
    SharedState &s = m_services.state;
    const QString warning = QStringLiteral("WARNING!!!") + LineBreak
        + QStringLiteral("You are about to overwrite the current CalROM threshold!!!") + LineBreak
        + QStringLiteral("Are you sure you want to continue?");
    if (!m_services.messages.warningYes(warning))
        return;
    m_view.status.DisplayAction(Action::WritingCalrom);
    const QString valueText = m_view.ThreshCustom->text();
    const auto value = strictInt(valueText);
    if (!value) {
        m_services.messages.error(notValidInteger(valueText));
        return;
    }
    if (!fitsCalromWord(*value)) {
        // The field takes up to 99999, but a command word holds 0-65535.
        m_services.messages.error(kInvalidValue);
        return;
    }
    if (!cellFromSizeField())
        return;
    const int cell = s.CalRomAddress;
    const auto command = calromCommand(*value, cell, CalromWrite);
    if (!command || !isAcknowledged(sendCalromCommand(m_services, *command))) {
        if (command)
            m_recorder.record(calromRecord(m_services, cell, knownBefore(cell), *value, CalromOutcome::Refused));
        m_services.tone.Sound(Signal::Failure);
        return;
    }
    m_recorder.record(calromRecord(m_services, cell, knownBefore(cell), *value, CalromOutcome::Written));
    m_services.tone.Sound(Signal::Success);
    m_view.status.setStatusText(0, QString());
    m_view.status.setStatusText(1, QString());
    m_services.tone.Sound(Signal::Answered);
}

std::optional<int> SingleCellAccess::knownBefore(int cell) const
{
    const SharedState &s = m_services.state;
    for (int n = 1; n <= 16; ++n) {
        if (threshSize(n) * 4 == cell)
            return knownSlotValue(s.SlotThresholds, s.AddrSlot, n);
    }
    return std::nullopt;
}

void SingleCellAccess::ThreshCSizeKeyDown(TPBNumEdit *, int key)
{
    const SharedState &s = m_services.state;
    if (!s.PollingOn && !s.CalBusy && isEnterKey(key))
        Button4Click();
}

void SingleCellAccess::ThreshCustomKeyDown(TPBNumEdit *, int key)
{
    const SharedState &s = m_services.state;
    if (!s.PollingOn && !s.CalBusy && isEnterKey(key))
        Button5Click();
}

} // namespace mirovex
