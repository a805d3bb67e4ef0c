#pragma once

#include "PollTick.h"
#include "StatusCheck.h"

#include "device/protocol/OneBased.h"

#include <QObject>

class QLabel;
class QPushButton;
class QTimer;

namespace mirovex {

class ControlStates;
class DeviceCheck;
class StatusLine;
class DeviceOperations;
struct SharedState;
class Tone;

// The widgets polling touches.
struct PollingView {
    OneBased<QLabel *, 8> Chan;
    QLabel *ChanComp = nullptr;
    QPushButton *btnPoll = nullptr;
    QPushButton *btnStop = nullptr;
    ControlStates &controls;
    StatusLine &status;
};

// What polling uses of the program's services.
struct PollingServices {
    DeviceOperations &ops;
    SharedState &state;
    Tone &tone;
};

// "Po&ll" / "Stop" and the two-second poll tick.
class PollingController : public QObject, public StatusCheck {
    Q_OBJECT
public:
    PollingController(const PollingView &view, const PollingServices &services, DeviceCheck &check);

    QTimer *PollingTimer() const { return m_pollingTimer; }

    void btnPollClick();
    void btnStopClick();
    void Polling();
    void PollingPC();
    void GetStatus() override { HandleStatus(); }
    void GetCounts() { HandleCounts(); }
    void HandleStatus();
    void HandleCounts();
    void DisplayCounts();

signals:
    // After every tick that reached the counter's status, counts or not.
    void ticked(const mirovex::PollTick &tick);
    // "Po&ll" started a polling run (before its first tick); "Stop" or the
    // exit ended it.
    void pollingStarted();
    void pollingStopped();

private:
    void reportTick();

    PollingView m_view;
    PollingServices m_services;
    DeviceCheck &m_check;
    QTimer *m_pollingTimer;
    bool m_statusAnswered = false; // this tick's status read was acknowledged
    bool m_countsRead = false; // this tick's counts read was acknowledged
    bool m_samplingEnded = false; // this tick read counts right after sampling
    bool m_malformed = false; // a reply this tick decided on did not fit its layout
    // What this tick's status read decoded: the device check that follows
    // reads the auxiliary words again and leaves zeros when it goes unanswered.
    DeviceReadings m_statusReadings;
};

} // namespace mirovex
