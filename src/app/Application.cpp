#include "Application.h"

#include "shell/AppServices.h"
#include "device/AppSettings.h"
#include "shell/MainWindow.h"
#include "shell/MessageService.h"
#include "shell/OptionsDialog.h"
#include "shell/StartupController.h"
#include "shell/Tone.h"

#include "device/DeviceOperations.h"
#include "device/LinkFactory.h"
#include "device/GuardedLibrary.h"
#include "device/LoggedLibrary.h"
#include "device/SerialLink.h"
#include "Subsystems.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

namespace mirovex {

namespace {
const QString kDemoLink = QStringLiteral("sim");
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption link(QStringLiteral("link"), QString(), QStringLiteral("LINK"));
    const QCommandLineOption log(QStringLiteral("log"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOption(link);
    parser.addOption(log);
    parser.addOption(help);
    parser.addOption(version);

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
        return result;
    }
    result.help = parser.isSet(help);
    result.version = parser.isSet(version);
    result.link = parser.value(link);
    result.logFile = parser.value(log);
    if (parser.isSet(link) && result.link.isEmpty())
        result.error = QStringLiteral("--link needs a link.");
    else if (parser.isSet(log) && result.logFile.isEmpty())
        result.error = QStringLiteral("--log needs a file name.");
    return result;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: mirovex [--link LINK] [--log FILE] [--help] [--version]\n"
        "Service tool for particle counters on an RS-485 bus.\n"
        "\n"
        "  --link LINK  how to reach the counters:\n"
        "                 sim           the built-in demo bus\n"
        "                 sim:FILE      a simulated bus from a bus file\n"
        "                 serial        a real bus behind a serial port\n"
        "                 library:PATH  a device library\n"
        "               Without it the setting Link is used, and without that the demo bus.\n"
        "  --log FILE   append a session log to FILE, one line per event.\n"
        "  --help       show this text.\n"
        "  --version    show the version.\n");
}

QString sessionLogFailureText(const QString &reason)
{
    return QStringLiteral(" Session log cannot be written: %1").arg(reason);
}

QString linkSummary(const QString &linkSpec, const SerialSettings &serial, int comPort)
{
    const QString simFile = QStringLiteral("sim:");
    const QString library = QStringLiteral("library:");
    if (linkSpec == kDemoLink)
        return QStringLiteral("Demo bus");
    if (linkSpec.startsWith(simFile))
        return QStringLiteral("Bus file ") + QFileInfo(linkSpec.mid(simFile.size())).fileName();
    if (linkSpec.startsWith(library))
        return QStringLiteral("Library ") + QFileInfo(linkSpec.mid(library.size())).fileName();
    if (linkSpec == QLatin1String("serial")) {
        // Before a port is chosen there is no device to name yet.
        const QString device = comPort >= 1 && comPort <= SerialSettings::PortCount
            ? serial.deviceFor(comPort) + QLatin1Char(' ')
            : QString();
        return QStringLiteral("Serial %1%2 8N1").arg(device).arg(serial.baud);
    }
    return linkSpec;
}

// ---------------------------------------------------------------------------

Application::Application(std::unique_ptr<MessagePresenter> presenter, std::unique_ptr<ToneOutput> toneOutput)
    : m_presenter(std::move(presenter)), m_toneOutput(std::move(toneOutput))
{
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
    m_window.reset();
}

bool Application::build(const QString &linkSpec, const QString &logFile, QString *error)
{
    if (!logFile.isEmpty() && !m_log.open(logFile)) {
        *error = QStringLiteral("Cannot open the log file %1: %2").arg(logFile, m_log.errorString());
        return false;
    }
    // A log that stops taking lines is told once; the session goes on.
    auto logFailureShown = std::make_shared<bool>(false);
    m_log.setFailureReporter([this, logFile, logFailureShown](const QString &reason) {
        QTextStream(stderr) << "mirovex: session log " << logFile << " cannot be written: " << reason << Qt::endl;
        if (m_window) {
            *logFailureShown = true;
            m_window->setStatusText(1, sessionLogFailureText(reason));
        }
    });

    m_settings = std::make_unique<AppSettings>();
    m_linkSpec = linkSpec;
    if (m_linkSpec.isEmpty()) {
        const std::optional<QString> stored = linkFromSetting(m_settings->value(QStringLiteral("Link")), error);
        if (!stored)
            return false;
        m_linkSpec = *stored;
    }
    if (m_linkSpec.isEmpty())
        m_linkSpec = kDemoLink;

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

    // Replies the serial link drops as answers to another request go on
    // record, so a session log shows a line with stale traffic.
    environment.note = [this](const QString &line) {
        if (m_log.isOpen())
            m_log.write(QStringLiteral("LINK ") + line);
    };

    QString linkError;
    m_backend = createLinkWith(m_linkSpec, environment, &linkError);
    if (!m_backend) {
        *error = linkError.isEmpty() ? QStringLiteral("The link \"%1\" cannot be used.").arg(m_linkSpec) : linkError;
        return false;
    }

    DeviceLibrary *library = m_backend.get();
    if (m_log.isOpen()) {
        m_logged = std::make_unique<LoggedLibrary>(*library, m_log);
        library = m_logged.get();
    }
    m_guarded = std::make_unique<GuardedLibrary>(*library, [this](const QString &message) {
        if (m_window)
            m_window->setStatusText(1, message);
    });
    m_ops = std::make_unique<DeviceOperations>(*m_guarded, m_state, m_waiter);
    if (!m_toneOutput)
        m_toneOutput = createSystemToneOutput(m_waiter);
    m_tone = std::make_unique<Tone>(*m_toneOutput, &m_log);
    m_services = std::make_unique<AppServices>(
        AppServices{*m_guarded, m_state, *m_ops, *m_tone, *m_messages, m_waiter, *m_settings, &m_log});
    m_services->linkInUse = m_linkSpec;

    // Creation order of the program's forms: the main window, the Size
    // Ranges dialog, then an Options dialog, whose creation loads the port.
    m_window = std::make_unique<frmMain>(*m_services);
    if (m_qtPresenter)
        m_qtPresenter->setParent(m_window.get());
    m_window->FormCreate();
    m_journal.setLink(m_linkSpec);
    // Said after the step that wrote the journal has finished, since that
    // step may clear the status line itself on success.
    m_journal.setFailureReport([this] {
        if (m_window)
            QTimer::singleShot(0, m_window.get(), [this] {
                m_window->setStatusText(1, QStringLiteral(" Calibration journal cannot be written"));
            });
    });
    m_subsystems = std::make_unique<Subsystems>(*m_window, *m_services, m_journal, m_files);
    // The settings store stays open for the program's life; when it cannot be
    // written the program still runs on what it can read and the defaults.
    if (!m_settings->isWritable())
        m_subsystems->startup().reportUnwritableSettings();
    showLinkSummary();
    QObject::connect(&m_subsystems->startup(), &StartupController::portChosen, m_window.get(), [this] { showLinkSummary(); });
    m_subsystems->sizeRanges().createDialog();
    m_options = new frmOptions(m_window.get(), m_subsystems->startup(), *m_services);
    // A log that failed before there was a window to say so.
    if (!m_log.failure().isEmpty() && !*logFailureShown)
        m_window->setStatusText(1, sessionLogFailureText(m_log.failure()));
    return true;
}

void Application::start()
{
    m_window->show();
    m_subsystems->startup().CommTimer()->start();
}

void Application::showLinkSummary()
{
    AppSettings *settings = m_settings.get();
    const SerialSettings serial =
        SerialSettings::fromLookup([settings](const QString &key) { return settings->text(key); });
    m_window->setStatusText(2, linkSummary(m_linkSpec, serial, m_state.ComPort));
}

void Application::reportStartFailure(const QString &error)
{
    m_messages->error(error);
}

} // namespace mirovex
