#include "HostedLibrary.h"

#include "device/protocol/HostFraming.h"
#include "device/records/AppSettings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace mirovex {

using rk7315dhost::Call;
using rk7315dhost::Status;

namespace {
constexpr int RestartPauseMs = 500; // before a second start of a host that ended at once
constexpr char ReadyMarker[] = ".mirovex-ready";
constexpr char PortsFile[] = "mirovex-ports.reg";

// A Unix path as wine's drive Z: sees it.
QString winePath(const QString &path)
{
    return QStringLiteral("Z:") + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// A bound as the messages name it: "30 seconds", "5 minutes".
QString boundText(int ms)
{
    if (ms >= 120000 && ms % 60000 == 0)
        return QStringLiteral("%1 minutes").arg(ms / 60000);
    const int seconds = (ms + 999) / 1000;
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(1, deadline.remainingTime()));
}

void appendInt(QByteArray &out, std::int32_t value)
{
    std::string bytes;
    rk7315dhost::putU32(bytes, std::uint32_t(value));
    out.append(bytes.data(), 4);
}
} // namespace

struct HostedLibrary::Reply {
    Status status = Status::NoText;
    QString text;
    std::int32_t handle = 0;
    std::optional<QString> news;
};

namespace {
// The body of a host frame; nullopt when it is not one the host sends.
std::optional<HostedLibrary::Reply> parseReply(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    HostedLibrary::Reply reply;
    reply.status = Status(quint8(body[0]));
    int at = 1;
    const auto text = [&](QString *into) {
        if (body.size() < at + 4)
            return false;
        const std::uint32_t n = rk7315dhost::getU32(body.constData() + at);
        if (n > std::uint32_t(body.size() - at - 4))
            return false;
        *into = QString::fromLatin1(body.mid(at + 4, int(n)));
        at += 4 + int(n);
        return true;
    };
    switch (reply.status) {
    case Status::Text:
    case Status::Ready:
    case Status::Failed:
    case Status::Crashed:
    case Status::BadCall:
        if (!text(&reply.text))
            return std::nullopt;
        break;
    case Status::Handle:
        if (body.size() < 5)
            return std::nullopt;
        reply.handle = std::int32_t(rk7315dhost::getU32(body.constData() + 1));
        at = 5;
        break;
    case Status::NoText:
    case Status::Done: break;
    default: return std::nullopt;
    }
    if (at < body.size()) {
        QString news;
        if (!text(&news))
            return std::nullopt;
        reply.news = news;
    }
    return reply;
}
} // namespace

HostedLibrary::HostedLibrary(Options options) : m_options(std::move(options))
{
}

HostedLibrary::~HostedLibrary()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // The host ends when its input closes; one that does not is ended.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
}

std::unique_ptr<HostedLibrary> HostedLibrary::start(Options options, QString *error)
{
    std::unique_ptr<HostedLibrary> library(new HostedLibrary(std::move(options)));
    if (!library->launch(error))
        return nullptr;
    return library;
}

QString HostedLibrary::wineSetting()
{
    const AppSettings store;
    return store.value(setting::Wine.key()).toString().trimmed();
}

QString HostedLibrary::wineLoaderFor(const QString &setting)
{
    if (!setting.isEmpty())
        return setting;
    // Debian's "wine" picks the 32-bit loader whenever wine32 is installed,
    // which a 32-bit library needs; wine64 alone puts no command on PATH.
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("wine"));
    return onPath.isEmpty() ? QStringLiteral("/usr/lib/wine/wine64") : onPath;
}

QString HostedLibrary::wineServerFor(const QString &loader)
{
    // Only the server of the same wine speaks its protocol; a loader with
    // none beside it is some wrapper, which starts what it needs itself.
    const QString server = QFileInfo(loader).dir().filePath(QStringLiteral("wineserver"));
    return QFileInfo(server).isExecutable() ? server : QString();
}

QString HostedLibrary::defaultWinePrefix()
{
    // The window program's data folder, also for the command-line tool, so
    // both share one prefix (creating one takes seconds).
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Mirovex/wine");
}

HostedLibrary::Options HostedLibrary::defaultOptions(const QString &libraryFile, const QString &architecture,
                                                     const QString &programDir)
{
    Options options;
    options.libraryFile = libraryFile;
    options.architecture = architecture;
    options.hostDir = hostFolder(programDir, architecture);
#ifndef Q_OS_WIN
    options.wineLoader = wineLoaderFor(wineSetting());
    options.winePrefix = defaultWinePrefix();
#endif
    return options;
}

QString HostedLibrary::hostFileName(const QString &architecture)
{
    return QStringLiteral("rk7315d-host-%1.exe").arg(architecture);
}

QString HostedLibrary::hostFolder(const QString &programDir, const QString &architecture)
{
    // The hosts are Windows programs: a package keeps them out of the
    // command path, with the device library.
    const QDir programs(programDir);
    if (QFileInfo::exists(programs.filePath(hostFileName(architecture))))
        return programs.absolutePath();
    const QString installed = QDir::cleanPath(programs.absoluteFilePath(QStringLiteral("../lib/mirovex")));
    return QFileInfo::exists(QDir(installed).filePath(hostFileName(architecture))) ? installed
                                                                                   : programs.absolutePath();
}

QByteArray HostedLibrary::portsRegistryFile(const SerialSettings &settings)
{
    QByteArray file = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n";
    for (int port = 1; port <= SerialSettings::PortCount; ++port) {
        QString device = settings.deviceFor(port);
        device.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        file += QStringLiteral("\"COM%1\"=\"%2\"\r\n").arg(port).arg(device).toUtf8();
    }
    return file;
}

qint64 HostedLibrary::hostProcessId() const
{
    return m_process && m_process->state() != QProcess::NotRunning ? m_process->processId() : 0;
}

namespace {
QProcessEnvironment wineEnvironment(const QString &prefix)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), prefix);
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // No offers to download .NET or a browser engine while the prefix is made.
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    // Nothing of the library's world should open a window.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// Runs a wine tool to its end within `bound` (named in the message as
// `boundMs`); false and *error when it fails.
bool runWineTool(const QString &loader, const QString &prefix, const QStringList &arguments,
                 const QDeadlineTimer &bound, int boundMs, QString *error)
{
    QProcess tool;
    tool.setProcessEnvironment(wineEnvironment(prefix));
    // A server the tool leaves running holds none of our pipes.
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(loader, arguments);
    if (!tool.waitForStarted(30000)) {
        *error = QStringLiteral("Cannot start wine (%1): %2").arg(loader, tool.errorString());
        return false;
    }
    if (!tool.waitForFinished(remainingMs(bound))) {
        tool.kill();
        tool.waitForFinished(5000);
        *error = QStringLiteral("wine %1 did not finish within %2")
                     .arg(arguments.join(QLatin1Char(' ')), boundText(boundMs));
        return false;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        *error =
            QStringLiteral("wine %1 failed (exit code %2)").arg(arguments.join(QLatin1Char(' '))).arg(tool.exitCode());
        return false;
    }
    return true;
}
} // namespace

bool HostedLibrary::prefixReady() const
{
    return QFileInfo::exists(m_options.winePrefix + QLatin1Char('/') + QLatin1String(ReadyMarker));
}

void HostedLibrary::keepServerAlive(const StartBound &bound)
{
    const QString server = m_options.wineServer.isEmpty() ? wineServerFor(m_options.wineLoader) : m_options.wineServer;
    if (m_options.keepServerSeconds <= 0 || server.isEmpty())
        return;
    // Started before any wine program, so the prefix's server is this one.
    // It goes to the background once it listens; a server already running
    // (from the last run, still kept) ends this one at once, which is fine.
    // The time is counted from the prefix's last program ending.
    QString ignored;
    runWineTool(server, m_options.winePrefix, {QStringLiteral("-p%1").arg(m_options.keepServerSeconds)}, bound.deadline,
                bound.ms, &ignored);
}

bool HostedLibrary::prepareWine(const StartBound &bound, QString *error)
{
    const QString prefix = m_options.winePrefix;
    if (!QDir().mkpath(prefix)) {
        *error = QStringLiteral("Cannot create the wine prefix %1").arg(prefix);
        return false;
    }
    keepServerAlive(bound);
    if (prefixReady())
        return true;
    if (m_options.report)
        m_options.report(
            QStringLiteral(" Preparing wine for the device library in %1 (first use, this can take up to %2)")
                .arg(prefix, boundText(bound.ms)));
    const bool made = runWineTool(m_options.wineLoader, prefix, {QStringLiteral("wineboot"), QStringLiteral("--init")},
                                  bound.deadline, bound.ms, error);
    if (made) {
        QFile marker(prefix + QLatin1Char('/') + QLatin1String(ReadyMarker));
        marker.open(QIODevice::WriteOnly);
    }
    if (m_options.report)
        m_options.report(QString());
    return made;
}

void HostedLibrary::mapPorts(const StartBound &bound)
{
#ifndef Q_OS_WIN
    const SerialSettings settings =
        m_options.serialSettings ? m_options.serialSettings() : SerialSettings::fromUserSettings();
    const QByteArray registry = portsRegistryFile(settings);
    if (registry == m_mappedPorts)
        return;
    const QString prefix = m_options.winePrefix;
    // The registry value is what wine maps COMn by whenever it starts anew;
    // the link in dosdevices is what a running wine uses at the next open.
    const QString file = prefix + QLatin1Char('/') + QLatin1String(PortsFile);
    QFile stored(file);
    const bool same = stored.open(QIODevice::ReadOnly) && stored.readAll() == registry;
    stored.close();
    if (!same) {
        QString error;
        if (stored.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            stored.write(registry);
            stored.close();
        }
        if (!runWineTool(m_options.wineLoader, prefix,
                         {QStringLiteral("reg"), QStringLiteral("import"), winePath(file)}, bound.deadline, bound.ms,
                         &error)) {
            QFile::remove(file);
            if (m_options.report)
                m_options.report(QLatin1Char(' ') + error);
        }
    }
    for (int port = 1; port <= SerialSettings::PortCount; ++port) {
        const QString link = prefix + QStringLiteral("/dosdevices/com%1").arg(port);
        const QString device = settings.deviceFor(port);
        if (QFileInfo(link).symLinkTarget() == device)
            continue;
        QFile::remove(link);
        QFile::link(device, link);
    }
    m_mappedPorts = registry;
#else
    Q_UNUSED(bound);
#endif
}

bool HostedLibrary::launch(QString *error)
{
    const QString host = QDir(m_options.hostDir).absoluteFilePath(hostFileName(m_options.architecture));
    if (!QFileInfo::exists(host)) {
        *error = QStringLiteral("The library host %1 is missing: it belongs next to the program")
                     .arg(QDir::toNativeSeparators(host));
        return false;
    }
    // One bound for the whole start, the prefix's creation included: a wine
    // that hangs is given up, not waited for.
    StartBound bound;
#ifdef Q_OS_WIN
    bound.ms = m_options.startBoundMs;
#else
    bound.ms = prefixReady() ? m_options.startBoundMs : m_options.newPrefixBoundMs;
#endif
    bound.deadline = QDeadlineTimer(bound.ms);
#ifndef Q_OS_WIN
    if (!prepareWine(bound, error))
        return false;
    mapPorts(bound);
#endif
    // Wine itself may fail to come up while the server of the host just
    // ended is still going down: a host that ends before its first frame
    // gets one more start.
    for (int attempt = 1;; ++attempt) {
        const StartOutcome outcome = startHost(bound, error);
        if (outcome != StartOutcome::EndedEarly || attempt == 2)
            return outcome == StartOutcome::Ready;
        QThread::msleep(RestartPauseMs);
    }
}

HostedLibrary::StartOutcome HostedLibrary::startHost(const StartBound &bound, QString *error)
{
    const QString host = QDir(m_options.hostDir).absoluteFilePath(hostFileName(m_options.architecture));
    m_process = std::make_unique<QProcess>();
    m_input.clear();
    // Not the folder the program was started in: nothing there is the
    // library's business.
    m_process->setWorkingDirectory(QFileInfo(m_options.libraryFile).absolutePath());
#ifdef Q_OS_WIN
    m_process->setProgram(host);
    m_process->setArguments({QDir::toNativeSeparators(m_options.libraryFile)});
#else
    m_process->setProcessEnvironment(wineEnvironment(m_options.winePrefix));
    m_process->setProgram(m_options.wineLoader);
    m_process->setArguments({host, winePath(m_options.libraryFile)});
#endif
    // What wine says on its error channel is no business of the technician's.
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start();
    if (!m_process->waitForStarted(30000)) {
        *error =
            QStringLiteral("Cannot start the library host %1: %2").arg(m_process->program(), m_process->errorString());
        m_process.reset();
        return StartOutcome::Refused;
    }
    const std::optional<QByteArray> first = readFrame(remainingMs(bound.deadline));
    const std::optional<Reply> reply = first ? parseReply(*first) : std::nullopt;
    if (reply && reply->status == Status::Ready)
        return StartOutcome::Ready;
    if (reply && reply->status == Status::Failed)
#ifdef Q_OS_WIN
        *error = reply->text;
#else
        *error = QString(reply->text).replace(winePath(m_options.libraryFile), m_options.libraryFile);
#endif
    else if (!first && m_process->state() != QProcess::NotRunning)
        *error = QStringLiteral("The library host for %1 did not start (no answer within %2)")
                     .arg(QDir::toNativeSeparators(m_options.libraryFile), boundText(bound.ms));
    else
        *error = QStringLiteral("The library host for %1 did not start (%2)")
                     .arg(QDir::toNativeSeparators(m_options.libraryFile), exitReason());
    const bool endedEarly = !first && m_process->state() == QProcess::NotRunning;
    stopHost();
    return endedEarly ? StartOutcome::EndedEarly : StartOutcome::Refused;
}

void HostedLibrary::stopHost()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill(); // by its process id; the wait reaps it
        m_process->waitForFinished(5000);
    }
    m_process.reset();
    m_input.clear();
}

std::optional<QByteArray> HostedLibrary::readFrame(int waitMs, std::uint32_t *tooLong)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        m_input += m_process->readAllStandardOutput();
        if (m_input.size() >= 4) {
            const std::uint32_t size = rk7315dhost::getU32(m_input.constData());
            if (size > rk7315dhost::MaxFrame) {
                if (tooLong)
                    *tooLong = size;
                return std::nullopt;
            }
            if (m_input.size() >= 4 + qsizetype(size)) {
                const QByteArray body = m_input.mid(4, int(size));
                m_input.remove(0, 4 + int(size));
                return body;
            }
        }
        if (m_process->state() == QProcess::NotRunning || deadline.hasExpired())
            return std::nullopt;
        if (!m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))
            && m_process->state() == QProcess::NotRunning) {
            m_input += m_process->readAllStandardOutput();
            if (m_input.size() < 4 || m_input.size() < 4 + qsizetype(rk7315dhost::getU32(m_input.constData())))
                return std::nullopt;
        }
    }
}

QString HostedLibrary::exitReason() const
{
    if (!m_process || m_process->state() != QProcess::NotRunning)
        return QStringLiteral("no answer");
    if (m_process->exitStatus() == QProcess::CrashExit)
        return QStringLiteral("ended abnormally");
    return QStringLiteral("exit code %1").arg(m_process->exitCode());
}

HostedLibrary::Reply HostedLibrary::callWithHost(const QByteArray &body)
{
    QByteArray sent = body;
    // The program keeps the handle it got first; a restarted host's library
    // may have given another.
    if (m_programHandle && sent.size() >= 5
        && std::int32_t(rk7315dhost::getU32(sent.constData() + 1)) == *m_programHandle) {
        QByteArray mapped;
        appendInt(mapped, m_hostHandle);
        sent.replace(1, 4, mapped);
    }
    QByteArray frame;
    appendInt(frame, std::int32_t(sent.size()));
    frame += sent;
    m_process->write(frame);
    m_process->waitForBytesWritten(m_options.answerMs);

    std::uint32_t tooLong = 0;
    const std::optional<QByteArray> answer = readFrame(m_options.answerMs, &tooLong);
    std::optional<Reply> reply = answer ? parseReply(*answer) : std::nullopt;
    const Call call = Call(quint8(body[0]));
    if (tooLong != 0) {
        // The host is well, but the rest of that frame cannot be told from
        // the next one: a new host starts at the next call.
        stopHost();
        throw DeviceError(QStringLiteral("reply too long (%1 bytes)").arg(tooLong).toStdString());
    }
    if (!reply && m_process->state() != QProcess::NotRunning) {
        stopHost();
        throw DeviceError("library host not answering");
    }
    if (!reply || reply->status == Status::Crashed || reply->status == Status::BadCall) {
        QString reason = reply ? reply->text : exitReason();
        if (!reply)
            reason = QStringLiteral("%1 in %2").arg(reason, QLatin1String(rk7315dhost::exportName(call)));
        stopHost();
        ++m_crashesInRow;
        if (m_crashesInRow >= 2) {
            m_endedBecause = QStringLiteral("library host ended again (%1): the device library is not used any more "
                                            "- start the program again")
                                 .arg(reason);
            throw DeviceError(m_endedBecause.toStdString());
        }
        throw DeviceError(
            QStringLiteral("library host ended (%1); it is started again at the next call").arg(reason).toStdString());
    }
    if (reply->news && m_options.report)
        m_options.report(*reply->news);
    return *reply;
}

HostedLibrary::Reply HostedLibrary::request(const QByteArray &body)
{
    if (!m_endedBecause.isEmpty())
        throw DeviceError(m_endedBecause.toStdString());
    if (!m_process) {
        QString error;
        if (!launch(&error))
            throw DeviceError(error.toStdString());
        // The new host's library knows nothing yet: bring it where the old
        // one was, without the program seeing these calls.
        if (m_programHandle) {
            QByteArray init(1, char(Call::InitializePC));
            m_hostHandle = callWithHost(init).handle;
            if (m_lastPort)
                callWithHost(withHandle(quint8(Call::InitComPort), *m_programHandle, {*m_lastPort}));
        }
    }
    Reply reply = callWithHost(body);
    // Only a call of the program's own answered breaks a row of crashes; the
    // replay after a restart does not.
    m_crashesInRow = 0;
    return reply;
}

QByteArray HostedLibrary::withHandle(std::uint8_t call, LinkHandleType handle,
                                     std::initializer_list<std::int32_t> arguments) const
{
    QByteArray body(1, char(call));
    appendInt(body, handle);
    for (const std::int32_t a : arguments)
        appendInt(body, a);
    return body;
}

QString HostedLibrary::textCall(const QByteArray &body)
{
    const Reply reply = request(body);
    return reply.status == Status::Text ? reply.text : QString();
}

LinkHandleType HostedLibrary::InitializePC()
{
    const Reply reply = request(QByteArray(1, char(Call::InitializePC)));
    m_hostHandle = reply.handle;
    if (!m_programHandle)
        m_programHandle = reply.handle;
    return *m_programHandle;
}

void HostedLibrary::InitComPort(LinkHandleType handle, int port)
{
    // A COMn setting changed since the host started takes effect now, as
    // with the serial link.
    if (m_process) {
        StartBound bound;
        bound.ms = m_options.startBoundMs;
        bound.deadline = QDeadlineTimer(bound.ms);
        mapPorts(bound);
    }
    m_lastPort = port;
    request(withHandle(quint8(Call::InitComPort), handle, {port}));
}

void HostedLibrary::CloseComPort(LinkHandleType handle, int port)
{
    if (m_lastPort == port)
        m_lastPort.reset();
    if (!m_process)
        return; // a host that has gone closed its ports with it
    request(withHandle(quint8(Call::CloseComPort), handle, {port}));
}

QString HostedLibrary::GetCounts(LinkHandleType h, int port, int address)
{
    return textCall(withHandle(quint8(Call::GetCounts), h, {port, address}));
}

QString HostedLibrary::GetMults(LinkHandleType h, int port, int address)
{
    return textCall(withHandle(quint8(Call::GetMults), h, {port, address}));
}

QString HostedLibrary::GetSizes(LinkHandleType h, int port, int address)
{
    return textCall(withHandle(quint8(Call::GetSizes), h, {port, address}));
}

QString HostedLibrary::GetAuxes(LinkHandleType h, int port, int address)
{
    return textCall(withHandle(quint8(Call::GetAuxes), h, {port, address}));
}

QString HostedLibrary::WriteThreshHold(LinkHandleType h, int port, int address, const QString &command)
{
    const QByteArray text = command.toLatin1();
    QByteArray body = withHandle(quint8(Call::WriteThreshHold), h, {port, address, std::int32_t(text.size())});
    return textCall(body + text);
}

QString HostedLibrary::GetThreshHold(LinkHandleType h, int port, int address)
{
    return textCall(withHandle(quint8(Call::GetThreshHold), h, {port, address}));
}

QString HostedLibrary::WritePeriod(LinkHandleType h, int port, int address, std::int32_t value)
{
    return textCall(withHandle(quint8(Call::WritePeriod), h, {port, address, value}));
}

QString HostedLibrary::WriteFreq(LinkHandleType h, int port, int address, std::int32_t value)
{
    return textCall(withHandle(quint8(Call::WriteFreq), h, {port, address, value}));
}

QString HostedLibrary::WriteNoise(LinkHandleType h, int port, int address, std::int32_t value)
{
    return textCall(withHandle(quint8(Call::WriteNoise), h, {port, address, value}));
}

QString HostedLibrary::WriteAddress(LinkHandleType h, int port, int address, std::int32_t value)
{
    return textCall(withHandle(quint8(Call::WriteAddress), h, {port, address, value}));
}

QString HostedLibrary::WriteFlow(LinkHandleType h, int port, int address, std::int32_t value)
{
    return textCall(withHandle(quint8(Call::WriteFlow), h, {port, address, value}));
}

QString HostedLibrary::WriteIndex(LinkHandleType h, int port, int address, std::int32_t value)
{
    return textCall(withHandle(quint8(Call::WriteIndex), h, {port, address, value}));
}

QString HostedLibrary::Write8Sizes(LinkHandleType h, int port, int address, const std::int32_t *values, int highIndex)
{
    QByteArray body = withHandle(quint8(Call::Write8Sizes), h, {port, address});
    for (int i = 0; i < 8; ++i)
        appendInt(body, values ? values[i] : 0);
    appendInt(body, highIndex);
    return textCall(body);
}

QString HostedLibrary::WriteLast8Sizes(LinkHandleType h, int port, int address, const std::int32_t *values,
                                       int highIndex)
{
    QByteArray body = withHandle(quint8(Call::WriteLast8Sizes), h, {port, address});
    for (int i = 0; i < 8; ++i)
        appendInt(body, values ? values[i] : 0);
    appendInt(body, highIndex);
    return textCall(body);
}

} // namespace mirovex
