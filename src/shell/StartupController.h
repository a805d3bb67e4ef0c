#pragma once

#include <QObject>

class QTimer;

namespace mirovex {

class frmMain;
struct AppServices;

// Start-up, settings and port choice, and the ways out of the program.
class StartupController : public QObject {
    Q_OBJECT
public:
    StartupController(frmMain &window, AppServices &services);

    // Fires once, 100 ms after the program has started it; not running until then.
    QTimer *CommTimer() const { return m_commTimer; }

    // Opens the saved port or asks for one, then loads the delay.
    void SelectCom();
    void InitCommunication(int port);
    void definecomport();
    void updatecommtimers();
    void btnOptionsClick();
    void btnExitClick();
    // Options "&OK" once the delay has passed its check. A portIndex of -1
    // (no port in the list selected) leaves the port as it is.
    void applyOptions(int portIndex, bool savePort, const QString &delayText, int delay);
    // FormCreate of an Options dialog: reload ComPort and write it back.
    int loadComPortSetting();
    void FormClose();
    void FormActivate();
    // Says once, on status panel 1, that settings cannot be saved.
    void reportUnwritableSettings();

signals:
    // The port in use, or the settings it is opened with, may have changed.
    void portChosen();

private:
    frmMain &m_window;
    AppServices &m_services;
    QTimer *m_commTimer;
    bool m_closed = false;
    bool m_unwritableReported = false;
};

// The status text shown when the settings store cannot be written.
inline constexpr const char *kSettingsNotSaved = " Settings cannot be saved";

} // namespace mirovex
