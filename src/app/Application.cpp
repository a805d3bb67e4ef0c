#include "Application.h"

#include "device/records/AppSettings.h"
#include "shell/AppServices.h"
#include "shell/MainWindow.h"
#include "shell/MessageService.h"
#include "shell/OptionsDialog.h"
#include "shell/StartupController.h"
#include "shell/Tone.h"

#include "Subsystems.h"
#include "device/LinkFactory.h"
#include "device/bus/LinkStack.h"
#include "device/links/SerialLink.h"
#include "device/protocol/DeviceOperations.h"
#include "device/records/Conversions.h"
#include "device/records/ReadingsCsv.h"

#include "calib/ThresholdFileDialogs.h"
#include "shell/UserPrompts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

namespace mirovex {

QString sessionLogFailureText(const QString &reason)
{
    return QStringLiteral(" Session log cannot be written: %1").arg(reason);
}

QString journalFailureText()
{
    return QStringLiteral(" Calibration journal cannot be written");
}

QString linkSummary(const QString &linkText, const SerialSettings &serial, int comPort)
{
    const QString simFile = QStringLiteral("sim:");
    const QString library = QStringLiteral("library:");
    if (linkText == demoBusLink())
        return QStringLiteral("Demo bus");
    if (linkText.startsWith(simFile))
        return QStringLiteral("Bus file ") + QFileInfo(linkText.mid(simFile.size())).fileName();
    if (linkText.startsWith(library))
        return QStringLiteral("Library ") + QFileInfo(linkText.mid(library.size())).fileName();
    if (linkText == QLatin1String("serial")) {
        // Before a port is chosen there is no device to name yet.
        const QString device = comPort >= 1 && comPort <= SerialSettings::PortCount
                                   ? serial.deviceFor(comPort) + QLatin1Char(' ')
                                   : QString();
        return QStringLiteral("Serial %1%2 8N1").arg(device).arg(serial.baud);
    }
    return linkText;
}

QString linkSummary(const QString &linkText, AppSettings &settings, int comPort)
{
    const SerialSettings serial =
        SerialSettings::fromLookup([&settings](const QString &key) { return settings.text(key); });
    return linkSummary(linkText, serial, comPort);
}

// ---------------------------------------------------------------------------

Application::Application(std::unique_ptr<MessagePresenter> presenter, std::unique_ptr<ToneOutput> toneOutput,
                         std::unique_ptr<FolderOpener> folderOpener, SerialPortLister serialPorts)
    : m_presenter(std::move(presenter)), m_toneOutput(std::move(toneOutput)), m_folderOpener(std::move(folderOpener)),
      m_serialPorts(std::move(serialPorts))
{
    if (!m_folderOpener)
        m_folderOpener = std::make_unique<DesktopFolderOpener>();
    if (!m_presenter) {
        auto qtPresenter = std::make_unique<QtMessagePresenter>();
        m_qtPresenter = qtPresenter.get();
        m_presenter = std::move(qtPresenter);
    }
    m_messages = std::make_unique<MessageService>(*m_presenter, &m_log);
}

Application::~Application()
{
    if (m_qtPresenter)
        m_qtPresenter->setParent(nullptr);
    m_subsystems.reset();
    m_fileDialogs.reset();
    m_prompts.reset();
    m_window.reset();
    // The window has closed the port: no device call comes after these.
    if (m_link && m_log.isOpen()) {
        for (const QString &line : m_link->statistics().lines())
            m_log.write(line);
    }
}

const LineStatistics &Application::statistics() const
{
    // Before the link is made, or when it could not be, no call was counted.
    static const LineStatistics none;
    return m_link ? m_link->statistics() : none;
}

bool Application::build(const QString &linkText, const QString &logFile, QString *error)
{
    if (!openSessionLog(logFile, error) || !chooseLink(linkText, error))
        return false;
    m_log.writeStart(QDateTime::currentDateTime(), QStringLiteral("mirovex"), QCoreApplication::applicationVersion(),
                     m_linkText);
    if (!openLink(error))
        return false;
    buildWindow();
    return true;
}

bool Application::openSessionLog(const QString &logFile, QString *error)
{
    if (!logFile.isEmpty() && !m_log.open(logFile)) {
        *error = QStringLiteral("Cannot open the log file %1: %2").arg(logFile, m_log.errorString());
        return false;
    }
    // A log that stops taking lines is told once; the session goes on.
    m_log.setFailureReporter([this, logFile](const QString &reason) {
        QTextStream(stderr) << "mirovex: session log " << logFile << " cannot be written: " << reason << Qt::endl;
        if (m_window) {
            m_logFailureShown = true;
            m_window->setStatusText(1, sessionLogFailureText(reason));
        }
    });
    return true;
}

bool Application::chooseLink(const QString &linkText, QString *error)
{
    m_settings = std::make_unique<AppSettings>();
    m_linkText = linkText;
    if (m_linkText.isEmpty()) {
        const std::optional<QString> stored = linkFromSetting(*m_settings, error);
        if (!stored)
            return false;
        m_linkText = *stored;
    }
    if (m_linkText.isEmpty())
        m_linkText = setting::Link.fallbackText();
    return true;
}

LinkEnvironment Application::linkEnvironment()
{
    // The serial link reads its devices and baud rate from the same settings
    // the Options dialog writes, each time a port is opened, and tells the
    // technician on status panel 1 why a port cannot be used.
    LinkEnvironment environment;
    AppSettings *settings = m_settings.get();
    environment.serialSettings = [settings] {
        return SerialSettings::fromLookup([settings](const QString &key) { return settings->text(key); });
    };
    auto lastReport = std::make_shared<QString>();
    environment.report = [this, lastReport](const QString &message) {
        if (!m_window) {
            if (!message.isEmpty())
                QTextStream(stderr) << "mirovex:" << message << Qt::endl;
            return;
        }
        // "Problem over" clears only the link's own text, not whatever else
        // has been shown on the panel since.
        if (!message.isEmpty() || m_window->statusText(1) == *lastReport)
            m_window->setStatusText(1, message);
        *lastReport = message;
    };

    // A port that cannot be opened takes the link's place on status panel 2
    // and answers the device check, so it is not taken for a silent counter.
    environment.portTrouble = [this](int port, const QString &trouble) {
        if (trouble.isEmpty())
            m_portTrouble.erase(port);
        else
            m_portTrouble[port] = trouble;
        if (m_window && port == m_state.ComPort)
            showLinkSummary();
    };

    // Replies the serial link drops as answers to another request go on
    // record, so a session log shows a line with stale traffic.
    environment.note = [this](const QString &line) {
        if (m_log.isOpen())
            m_log.write(QStringLiteral("LINK ") + line);
    };
    return environment;
}

bool Application::openLink(QString *error)
{
    QString linkError;
    std::unique_ptr<DeviceLibrary> backend = createLinkWith(m_linkText, linkEnvironment(), &linkError);
    if (!backend) {
        *error = linkError.isEmpty() ? QStringLiteral("The link \"%1\" cannot be used.").arg(m_linkText) : linkError;
        return false;
    }

    LinkStackOptions layers;
    if (m_log.isOpen())
        layers.log = &m_log;
    // An acknowledged reply that does not fit its layout is shown decoded as
    // ever (the log has it as MALFORMED); panel 2 says so once the handler
    // that read it has ended, as the outcome of what ran, which that
    // handler's own outcome would otherwise hide.
    layers.malformed = [this](const QString &, int, int address, const QString &) {
        if (m_window)
            QTimer::singleShot(0, m_window.get(), [this, address] {
                m_window->StatusBar1()->showNotice(QStringLiteral("Malformed reply from counter %1").arg(address));
            });
    };
    layers.failure = [this](const QString &message) {
        if (m_window)
            m_window->setStatusText(1, message);
    };
    m_link = std::make_unique<LinkStack>(std::move(backend), std::move(layers));
    m_ops = std::make_unique<DeviceOperations>(m_link->top(), m_state, m_waiter);
    if (!m_toneOutput)
        m_toneOutput = createSystemToneOutput(m_waiter);
    m_tone = std::make_unique<Tone>(*m_toneOutput, &m_log);
    m_services = std::make_unique<AppServices>(
        AppServices{m_link->top(), m_state, *m_ops, *m_tone, *m_messages, m_waiter, *m_settings, &m_log});
    m_services->linkInUse = m_linkText;
    m_services->statistics = &m_link->statistics();
    m_services->places = [this] { return programPlaces(); };
    m_services->folders = m_folderOpener.get();
    m_services->serialPorts = m_serialPorts;
    return true;
}

QList<ProgramPlace> Application::programPlaces() const
{
    const QString recordings = QStringLiteral("Recordings");
    return {
        {QStringLiteral("Calibration journal"), m_journal.path(), false},
        {QStringLiteral("Backups"), m_subsystems->backup().folder(), true},
        m_recordFile.isEmpty() ? ProgramPlace{recordings, readingsFolder(), true}
                               : ProgramPlace{recordings, m_recordFile, false},
        // Where a service report is offered to be saved.
        {QStringLiteral("Reports"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), true},
    };
}

void Application::buildWindow()
{
    // Creation order of the program's forms: the main window, the Size
    // Ranges dialog, then an Options dialog, whose creation loads the port.
    m_window = std::make_unique<frmMain>(*m_services);
    if (m_qtPresenter)
        m_qtPresenter->setParent(m_window.get());
    m_window->FormCreate();
    m_journal.setLink(m_linkText);
    // Said after the step that wrote the journal has finished, since that
    // step may clear the status line itself on success.
    // Panel 1 may be cleared by the very sequence that goes on; panel 2 keeps
    // it as the outcome of that sequence.
    m_journal.setFailureReport([this] {
        if (m_window)
            QTimer::singleShot(0, m_window.get(), [this] {
                m_window->setStatusText(1, journalFailureText());
                m_window->StatusBar1()->showNotice(journalFailureText().trimmed());
            });
    });
    m_fileDialogs = std::make_unique<QtThresholdFileDialogs>(m_window.get());
    m_prompts = std::make_unique<QtUserPrompts>(m_window.get());
    m_subsystems = std::make_unique<Subsystems>(*m_window, *m_services,
                                                FilesAndPrompts{m_journal, CalromJournal::defaultFolder(),
                                                                [] { return QDateTime::currentDateTimeUtc(); },
                                                                *m_fileDialogs, *m_prompts});
    m_subsystems->readingsRecorder().setFile(m_recordFile);
    // The settings store stays open for the program's life; when it cannot be
    // written the program still runs on what it can read and the defaults.
    if (!m_settings->isWritable())
        m_subsystems->startup().reportUnwritableSettings();
    m_settings->setFailureReport([this] {
        if (m_subsystems)
            m_subsystems->startup().reportUnwritableSettings();
    });
    showLinkSummary();
    QObject::connect(&m_subsystems->startup(), &StartupController::portChosen, m_window.get(),
                     [this] { showLinkSummary(); });
    m_subsystems->sizeRanges().createDialog();
    m_options = new frmOptions(m_window.get(), m_subsystems->startup(), *m_services);
    // A log that failed before there was a window to say so.
    if (!m_log.failure().isEmpty() && !m_logFailureShown)
        m_window->setStatusText(1, sessionLogFailureText(m_log.failure()));
}

void Application::start()
{
    m_window->show();
    m_subsystems->startup().CommTimer()->start();
}

void Application::showLinkSummary()
{
    // The link first: when the trouble goes, the panel moves straight to it.
    m_window->setStatusText(2, linkSummary(m_linkText, *m_settings, m_state.ComPort));
    const auto trouble = m_portTrouble.find(m_state.ComPort);
    m_state.PortTrouble = trouble == m_portTrouble.end() ? QString() : trouble->second;
    m_window->StatusBar1()->setPortTrouble(m_state.PortTrouble);
}

void Application::reportStartFailure(const QString &error)
{
    m_messages->error(error);
}

} // namespace mirovex
