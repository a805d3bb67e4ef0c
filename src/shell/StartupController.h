#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QPushButton;
class QTimer;
class QWidget;

namespace mirovex {

class AppSettings;
class ControlStates;
class DeviceLibrary;
class MessageService;
struct SharedState;
class StatusLine;
class TPBNumEdit;

// What start-up and the ways out need of the work that runs above the shell.
class RunningWork {
public:
    virtual void setCalromTimerIntervals(int milliseconds) = 0;
    // Stops the CalROM read timer and the address-change timer.
    virtual void stopTimers() = 0;
    virtual void stopPolling() = 0;

protected:
    ~RunningWork() = default;
};

// The widgets start-up touches.
struct StartupView {
    QWidget *window = nullptr; // parents the dialogs; "E&xit" closes it
    QPushButton *btnOptions = nullptr;
    QPushButton *btnExit = nullptr;
    TPBNumEdit *Addr1 = nullptr;
    ControlStates &controls;
    StatusLine &status;
};

// What start-up uses of the program's services; the port dialog it may show
// asks through `messages`.
struct StartupServices {
    DeviceLibrary &library;
    SharedState &state;
    AppSettings &settings;
    MessageService &messages;
};

// Start-up, settings and port choice, and the ways out of the program.
class StartupController : public QObject {
    Q_OBJECT
public:
    // Shows the Options dialog on this controller, modal, until it closes.
    // The dialog shows and changes what the program keeps, more than start-up
    // itself uses, so the composition root makes it.
    using OptionsDialogRunner = std::function<void()>;

    StartupController(const StartupView &view, const StartupServices &services, RunningWork &work,
                      OptionsDialogRunner runOptions);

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
    StartupView m_view;
    StartupServices m_services;
    RunningWork &m_work;
    OptionsDialogRunner m_runOptions;
    QTimer *m_commTimer;
    bool m_closed = false;
    bool m_unwritableReported = false;
};

// The saved port (ComPort) as start-up reads it: missing, blank or not a
// whole number gives 1; any other number as saved, 1-10 or not.
int savedComPort(const AppSettings &settings);
// The saved communication delay (Delay) as start-up reads it: 50 when
// missing, blank or not a whole number; a number outside 0-100 gives 50 and
// is told to `report` (" Delay setting 500 out of range: 50 ms used").
int savedCommDelay(const AppSettings &settings, const std::function<void(const QString &)> &report);

// The status text shown when the settings store cannot be written.
inline constexpr const char *kSettingsNotSaved = " Settings cannot be saved";

} // namespace mirovex
