/*
 * Polls the selected counter every two seconds while PollingOn is set. Each tick reads the status
 * first and goes on to the counts only when the counter is not sampling; the counts go to the
 * panels, and a PollTick is then emitted for listeners. StatusPending carries the result of the
 * status read within a tick, while SamplingNoted lasts from tick to tick and so reveals when
 * sampling begins and ends.
 */
#include "PollingController.h"

#include "DeviceCheck.h"

#include "device/protocol/CalromCells.h"
#include "device/protocol/CalromReplyPolicy.h"
#include "device/protocol/ChannelTexts.h"
#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"
#include "shell/ControlStates.h"
#include "shell/SharedState.h"
#include "shell/StatusLine.h"
#include "shell/Tone.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace mirovex {

PollingController::PollingController(const PollingView &view, const PollingServices &services, DeviceCheck &check)
    : m_view(view), m_services(services), m_check(check), m_pollingTimer(new QTimer(this))
{
    m_pollingTimer->setObjectName(QStringLiteral("PollingTimer"));
    m_pollingTimer->setInterval(2000);
    // A coarse timer may fire up to 5 % early; the counters are polled every 2000 ms.
    m_pollingTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pollingTimer, &QTimer::timeout, this, &PollingController::PollingPC);
    connect(m_view.btnPoll, &QPushButton::clicked, this, &PollingController::btnPollClick);
    connect(m_view.btnStop, &QPushButton::clicked, this, &PollingController::btnStopClick);
}

void PollingController::btnPollClick()
{
    SharedState &s = m_services.state;
    if (!s.DeviceReady)
        return;
    m_services.tone.Sound(Signal::Success);
    m_view.controls.Updatebuttonstatus();
    // PollingOn is set before the first tick because the device check inside that tick skips its
    // own size read while polling. Polling follows the tick, since the check may set DeviceReady
    // and Polling has to clear it afterwards.
    s.PollingOn = true;
    emit pollingStarted();
    PollingPC();
    Polling();
}

void PollingController::btnStopClick()
{
    // The controls are reset even when nothing was polling, but pollingStopped is emitted only for
    // a run that was really on.
    const bool wasPolling = m_services.state.PollingOn;
    m_services.state.PollingOn = false;
    m_pollingTimer->stop();
    Polling();
    if (wasPolling)
        emit pollingStopped();
}

void PollingController::Polling()
{
    SharedState &s = m_services.state;
    if (s.PollingOn) {
        s.DeviceReady = false;
        m_view.controls.Updatebuttonstatus();
        m_view.controls.readonlytrue();
    } else {
        s.DeviceReady = true;
        m_view.controls.Updatebuttonstatus();
        m_view.status.setStatusText(0, QString());
        m_view.status.setStatusText(1, QString());
        m_view.controls.readonlyfalse();
    }
}

void PollingController::PollingPC()
{
    SharedState &s = m_services.state;
    // Starting an active timer would restart its interval.
    if (!m_pollingTimer->isActive())
        m_pollingTimer->start();
    // Assumed pending until an acknowledged reply without the sampling bit clears it. A silent
    // counter and a sampling one therefore both skip the counts, and m_statusAnswered tells them
    // apart.
    s.StatusPending = true;
    m_statusAnswered = false;
    m_countsRead = false;
    m_samplingEnded = false;
    m_malformed = false;
    GetStatus();
    if (!s.StatusPending) {
        if (s.SamplingNoted)
            m_services.tone.Sound(Signal::Success); // sampling has just ended
        m_view.status.DisplayAction(Action::Polling);
        m_view.status.setStatusText(1, QString());
        GetCounts();
        // Has to be worked out before SamplingNoted is cleared. With two sampling ticks and then
        // an idle one, the third still finds the flag set, sounds Success and marks its counts as
        // a fresh sample, provided they were acknowledged.
        m_samplingEnded = m_countsRead && s.SamplingNoted;
        s.SamplingNoted = false;
        reportTick();
    } else {
        // No counts this tick: mark the panels that have nothing to show yet.
        const QString dash = QStringLiteral("-");
        // Panels that already hold a text keep it, so the last counts stay in view during sampling
        // or silence.
        for (int n = 1; n <= 8; ++n) {
            if (m_view.Chan[n]->text().isEmpty())
                m_view.Chan[n]->setText(dash);
        }
        if (m_view.ChanComp->text().isEmpty())
            m_view.ChanComp->setText(dash);
        if (m_statusAnswered)
            reportTick();
    }
}

void PollingController::reportTick()
{
    const SharedState &s = m_services.state;
    PollTick tick;
    tick.port = s.ComPort;
    tick.address = HextoInt(s.CurrentAddress);
    tick.sampling = s.StatusPending;
    tick.countsRead = m_countsRead;
    tick.samplingEnded = m_samplingEnded;
    tick.malformed = m_malformed;
    tick.readings = m_statusReadings;
    if (m_countsRead) {
        for (int n = 1; n <= 8; ++n)
            tick.channels[n - 1] = m_view.Chan[n]->text();
        tick.total = m_view.ChanComp->text();
        // The snapshot in m_statusReadings dates from the status read, before this tick's counts
        // arrived, so the counts are put in separately.
        tick.readings.CountValues = s.PolledCounts;
    }
    emit ticked(tick);
}

void PollingController::HandleStatus()
{
    SharedState &s = m_services.state;
    const QString reply = m_services.ops.readAux(s.LinkHandle, s.ComPort, HextoInt(s.CurrentAddress));
    if (!isAcknowledged(reply))
        return;
    m_statusAnswered = true;
    m_malformed = isMalformedReply(DeviceCall::GetAuxes, reply);
    m_statusReadings = s;
    if (isSamplingStatus(s.AuxValues[8])) {
        // Only the first tick of a sampling period sounds; later ones find SamplingNoted already
        // set.
        if (!s.SamplingNoted)
            m_services.tone.Sound(Signal::Failure);
        s.SamplingNoted = true;
        m_view.status.DisplayAction(Action::Sampling);
        m_check.updatecomm(s.CurrentAddress);
    } else {
        s.StatusPending = false;
    }
}

void PollingController::HandleCounts()
{
    SharedState &s = m_services.state;
    QString mults;
    const QString reply = m_services.ops.readCounts(s.LinkHandle, s.ComPort, HextoInt(s.CurrentAddress), &mults);
    if (!isAcknowledged(reply))
        return;
    // The flag is only ever raised here, so a malformed status reply earlier in the tick still
    // counts. Malformed counts are displayed all the same.
    if (isMalformedReply(DeviceCall::GetCounts, reply) || isMalformedReply(DeviceCall::GetMults, mults))
        m_malformed = true;
    s.PolledCounts = s.CountValues;
    m_countsRead = true;
    DisplayCounts();
}

void PollingController::DisplayCounts()
{
    SharedState &s = m_services.state;
    const ChannelTexts shown = shownCounts(s.PolledCounts, s.CurrentSizes);
    for (int n = 1; n <= 8; ++n)
        m_view.Chan[n]->setText(shown.channels[static_cast<std::size_t>(n - 1)]);
    m_view.ChanComp->setText(shown.composite);
    // The check runs once the panels are filled from PolledCounts, so what it reads cannot alter
    // the counts shown for this tick.
    m_check.updatecomm(s.CurrentAddress);
}

} // namespace mirovex
