#pragma once

#include <QObject>

class QTimer;

namespace mirovex {

class frmMain;
struct AppServices;

// "Po&ll" / "Stop" and the two-second poll tick.
class PollingController : public QObject {
    Q_OBJECT
public:
    PollingController(frmMain &window, AppServices &services);

    QTimer *PollingTimer() const { return m_pollingTimer; }

    void btnPollClick();
    void btnStopClick();
    void Polling();
    void PollingPC();
    void GetStatus() { HandleStatus(); }
    void GetCounts() { HandleCounts(); }
    void HandleStatus();
    void HandleCounts();
    void DisplayCounts();

private:
    frmMain &m_window;
    AppServices &m_services;
    QTimer *m_pollingTimer;
};

} // namespace mirovex
