#pragma once

#include "shell/MessageService.h"
#include "shell/OptionsDialog.h"
#include "shell/ProgramPlaces.h"
#include "shell/SharedState.h"
#include "shell/Tone.h"

#include "device/bus/LineStatistics.h"
#include "device/bus/SessionLog.h"
#include "device/bus/Waiter.h"
#include "device/records/CalromJournal.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace mirovex {

class AppSettings;
class DeviceLibrary;
class DeviceOperations;
class LinkStack;
class frmMain;
class Subsystems;
class ThresholdFileDialogs;
class UserPrompts;
struct AppServices;
struct LinkEnvironment;
struct SerialPortChoice;
struct SerialSettings;

// Status panel 1 after the session log failed to take a line.
QString sessionLogFailureText(const QString &reason);
// Status panel 1 once, and panel 2's outcome, when the calibration journal
// cannot be written.
QString journalFailureText();

// The link in use as the status line names it at rest: "Demo bus",
// "Bus file NAME", "Serial DEVICE BAUD 8N1", "Library FILE" (file names
// without their folders). `comPort` picks the serial device.
QString linkSummary(const QString &linkText, const SerialSettings &serial, int comPort);
// The same with the serial devices and baud rate of the saved settings.
QString linkSummary(const QString &linkText, AppSettings &settings, int comPort);

// The composition root of the program: the session log, the settings, the
// link (logged when a log is kept, always guarded), the device operations,
// tone, message boxes, the main window and the dialogs made at start.
class Application {
public:
    // Real message boxes, the platform tone, the desktop's file manager and
    // the system's serial ports unless others are given.
    using SerialPortLister = std::function<QList<SerialPortChoice>()>;
    explicit Application(std::unique_ptr<MessagePresenter> presenter = nullptr,
                         std::unique_ptr<ToneOutput> toneOutput = nullptr,
                         std::unique_ptr<FolderOpener> folderOpener = nullptr, SerialPortLister serialPorts = {});
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Builds everything up to the dialogs created at start. Returns false with
    // a one-line *error when the log file or the link cannot be opened;
    // nothing is shown then (see reportStartFailure).
    bool build(const QString &linkText, const QString &logFile, QString *error);
    // Every polling run records its readings into this file (before build).
    void setRecordFile(const QString &path) { m_recordFile = path; }
    // Shows the main window and starts the one-shot start-up timer.
    void start();
    // A start failure as a message box (and a MSGBOX line when the log is open).
    void reportStartFailure(const QString &error);

    // The link in use: the one given, else the setting Link, else "sim".
    QString linkText() const { return m_linkText; }
    frmMain &window() const { return *m_window; }
    Subsystems &subsystems() const { return *m_subsystems; }
    frmOptions *optionsDialog() const { return m_options; }
    SharedState &state() { return m_state; }
    AppSettings &settings() { return *m_settings; }
    SessionLog &log() { return m_log; }
    MessageService &messages() { return *m_messages; }
    CalromJournal &journal() { return m_journal; }
    // The link's line statistics; empty while there is no link (before a
    // build, or after one that failed).
    const LineStatistics &statistics() const;

private:
    // The steps of build, in order.
    bool openSessionLog(const QString &logFile, QString *error);
    bool chooseLink(const QString &linkText, QString *error);
    bool openLink(QString *error);
    void buildWindow();
    // How the link reports and looks up its settings, for openLink.
    LinkEnvironment linkEnvironment();
    void showLinkSummary();
    // What "About…" lists besides the settings and the session log.
    QList<ProgramPlace> programPlaces() const;

    SessionLog m_log;
    bool m_logFailureShown = false; // a log failure was told on the window
    std::unique_ptr<MessagePresenter> m_presenter;
    QtMessagePresenter *m_qtPresenter = nullptr; // m_presenter when it shows real boxes
    std::unique_ptr<MessageService> m_messages;
    std::unique_ptr<AppSettings> m_settings;
    QString m_linkText;
    QString m_recordFile;
    std::map<int, QString> m_portTrouble; // why a port cannot be opened, by number; none when it can
    std::unique_ptr<LinkStack> m_link;
    SharedState m_state;
    CalromJournal m_journal;
    SystemWaiter m_waiter;
    std::unique_ptr<DeviceOperations> m_ops;
    std::unique_ptr<ToneOutput> m_toneOutput;
    std::unique_ptr<FolderOpener> m_folderOpener;
    SerialPortLister m_serialPorts;
    std::unique_ptr<Tone> m_tone;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<frmMain> m_window;
    std::unique_ptr<ThresholdFileDialogs> m_fileDialogs;
    std::unique_ptr<UserPrompts> m_prompts;
    std::unique_ptr<Subsystems> m_subsystems; // goes before the window whose widgets it uses
    QPointer<frmOptions> m_options; // owned by the window
};

} // namespace mirovex
