#include "PollingController.h"

#include "AddressSelection.h"

#include "device/DeviceOperations.h"
#include "device/ReplyDecoding.h"
#include "shell/AppServices.h"
#include "shell/MainWindow.h"
#include "shell/SharedState.h"
#include "shell/Tone.h"

#include <QTimer>

namespace mirovex {

namespace {
// Bit 15 of auxiliary word 8: the counter is taking a sample.
constexpr long long kSamplingBit = 0x8000;
} // namespace

PollingController::PollingController(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services), m_pollingTimer(new QTimer(this))
{
    m_pollingTimer->setObjectName(QStringLiteral("PollingTimer"));
    m_pollingTimer->setInterval(2000);
    // A coarse timer may fire up to 5 % early; the counters are polled every 2000 ms.
    m_pollingTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pollingTimer, &QTimer::timeout, this, &PollingController::PollingPC);
    connect(m_window.btnPoll(), &QPushButton::clicked, this, &PollingController::btnPollClick);
    connect(m_window.btnStop(), &QPushButton::clicked, this, &PollingController::btnStopClick);
}

void PollingController::btnPollClick()
{
    SharedState &s = m_services.state;
    if (!s.DeviceReady)
        return;
    m_services.tone.Sound(1200, 100);
    m_window.Updatebuttonstatus();
    s.PollingOn = true;
    PollingPC();
    Polling();
}

void PollingController::btnStopClick()
{
    m_services.state.PollingOn = false;
    m_pollingTimer->stop();
    Polling();
}

void PollingController::Polling()
{
    SharedState &s = m_services.state;
    if (s.PollingOn) {
        s.DeviceReady = false;
        m_window.Updatebuttonstatus();
        m_window.readonlytrue();
    } else {
        s.DeviceReady = true;
        m_window.Updatebuttonstatus();
        m_window.setStatusText(0, QString());
        m_window.setStatusText(1, QString());
        m_window.readonlyfalse();
    }
}

void PollingController::PollingPC()
{
    SharedState &s = m_services.state;
    // Starting an active timer would restart its interval.
    if (!m_pollingTimer->isActive())
        m_pollingTimer->start();
    s.StatusPending = true;
    GetStatus();
    if (!s.StatusPending) {
        if (s.SamplingNoted)
            m_services.tone.Sound(1200, 100);   // sampling has just ended
        m_window.DisplayAction(6);
        m_window.setStatusText(1, QString());
        GetCounts();
        s.SamplingNoted = false;
    } else {
        // No counts this tick: mark the panels that have nothing to show yet.
        const QString dash = QStringLiteral("-");
        for (int n = 1; n <= 8; ++n) {
            if (m_window.Chan(n)->text().isEmpty())
                m_window.Chan(n)->setText(dash);
        }
        if (m_window.ChanComp()->text().isEmpty())
            m_window.ChanComp()->setText(dash);
    }
}

void PollingController::HandleStatus()
{
    SharedState &s = m_services.state;
    const QString reply = m_services.ops.readAux(s.LinkHandle, s.ComPort, HextoInt(s.CurrentAddress));
    if (!isAcknowledged(reply))
        return;
    const long long status = roundHalfEven(s.AuxValues[8]);
    if (status & kSamplingBit) {
        if (!s.SamplingNoted)
            m_services.tone.Sound(400, 100);
        s.SamplingNoted = true;
        m_window.DisplayAction(7);
        m_window.selection().updatecomm(s.CurrentAddress);
    } else {
        s.StatusPending = false;
    }
}

void PollingController::HandleCounts()
{
    SharedState &s = m_services.state;
    const QString reply = m_services.ops.readCounts(s.LinkHandle, s.ComPort, HextoInt(s.CurrentAddress));
    if (!isAcknowledged(reply))
        return;
    s.PolledCounts = s.CountValues;
    DisplayCounts();
}

void PollingController::DisplayCounts()
{
    SharedState &s = m_services.state;
    long long running = 0;
    long long composite = 0;
    for (int n = 1; n <= 8; ++n) {
        const long long c = roundHalfEven(s.PolledCounts[n]);
        long long shown = c;
        if (s.CurrentSizes[n + 1] != 0) {
            running += c;
            composite += c;
        } else if (s.CurrentSizes[n] != 0) {
            // The channel that closes the ranges shows the total of those below it.
            shown = running;
            composite += running;
        } else {
            composite += c;
        }
        m_window.Chan(n)->setText(QString::number(shown));
        m_window.ChanComp()->setText(QString::number(composite));
    }
    m_window.selection().updatecomm(s.CurrentAddress);
}

} // namespace mirovex
