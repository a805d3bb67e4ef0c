#pragma once

#include <QObject>

class QTimer;

namespace mirovex {

class frmMain;
class frmOptions;
struct AppServices;

// Start-up, settings and port choice, and the ways out of the program.
class StartupController : public QObject {
    Q_OBJECT
public:
    StartupController(frmMain &window, AppServices &services);

    QTimer *CommTimer() const { return m_commTimer; }

    void SelectCom();
    void InitCommunication(int port);
    void definecomport();
    void updatecommtimers();
    void btnOptionsClick();
    void btnExitClick();
    // Options dialog "&OK" once its checks passed: port, delay, relock.
    void applyOptions(int portIndex, bool savePort, int delay);
    // FormCreate of an Options dialog: reload ComPort and write it back.
    int loadComPortSetting();
    void FormClose();
    void FormActivate();
    // Says once, on status panel 1, that settings cannot be saved.
    void reportUnwritableSettings();

private:
    frmMain &m_window;
    AppServices &m_services;
    QTimer *m_commTimer;
    bool m_closed = false;
};

} // namespace mirovex
