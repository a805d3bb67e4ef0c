/*
 * Runs a separate pulseaudio from a temporary directory and points clients of this process at it.
 * start() writes a server script with one socket and one sink, launches the program with an
 * environment that leads into that directory, and polls until the socket takes a connection. Only
 * then is address() of use, normally through a PulseServerOverride, which must be set before a
 * client reads PULSE_SERVER. The destructor stops the process before the directory is removed,
 * because m_dir is declared ahead of m_process and so is destroyed after it.
 */
#include "PrivatePulseServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace mirovex::test {

namespace {

QString pulseaudioProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
}

// The socket file appears before the server accepts on it; a client that
// comes in between is refused.
bool accepts(const QString &socket)
{
    const QByteArray path = QFile::encodeName(socket);
    sockaddr_un address{};
    // The path must leave room for a closing zero byte, which the zeroed structure already holds;
    // a longer path counts as not accepting.
    if (path.size() >= static_cast<int>(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // The connection is only a probe and is closed at once, whatever the result.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

PrivatePulseServer::~PrivatePulseServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks politely first and kills after five seconds. The last wait collects a killed process,
    // so that QProcess is not destroyed while it still runs.
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

bool PrivatePulseServer::isInstalled()
{
    return !pulseaudioProgram().isEmpty();
}

// error must point to a string, since each failure writes to it without a check. On success it is
// left untouched.
bool PrivatePulseServer::start(Sink sink, QString *error)
{
    const QString program = pulseaudioProgram();
    if (program.isEmpty()) {
        *error = QStringLiteral("pulseaudio is not installed (Debian package \"pulseaudio\")");
        return false;
    }
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary directory");
        return false;
    }
    const QString runtime = m_dir.filePath(QStringLiteral("run"));
    const QString home = m_dir.filePath(QStringLiteral("home"));
    for (const QString &d : {runtime, home})
        QDir().mkpath(d);
    // The server refuses a runtime directory others can enter.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Kept as a member because address() builds the client's address from it.
    m_socket = runtime + QStringLiteral("/native");
    // Both kinds name their sink "tones", so the set-default-sink line below fits either one.
    const QString sinkLine =
        sink == Sink::Pipe
            ? QStringLiteral(
                  "load-module module-pipe-sink file=%1 format=s16le rate=44100 channels=1 sink_name=tones\n")
                  .arg(fifoPath())
            : QStringLiteral("load-module module-null-sink sink_name=tones\n");
    const QString script = m_dir.filePath(QStringLiteral("server.pa"));
    {
        // The inner block closes the file, and so flushes it, before the server is started and
        // reads it.
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
            *error = QStringLiteral("cannot write %1").arg(script);
            return false;
        }
        f.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n%2"
                               "set-default-sink tones\n")
                    .arg(m_socket, sinkLine)
                    .toUtf8());
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Home, configuration, runtime and state all lead into the temporary directory, which keeps
    // the user's own sound settings and running server out of the test.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
    env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
    // These two would carry the surrounding session into the child, for example a PULSE_SERVER set
    // by an override that is still alive.
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_process.setProcessEnvironment(env);
    // Brings both output channels together, so output() needs just one read.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // --system=false lets it run as root (CI containers) as well as a normal user.
    m_process.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                              QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                              QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), script});
    if (!m_process.waitForStarted(5000)) {
        *error = m_process.errorString();
        return false;
    }
    // The server answers its first client only after its whole script has
    // run, so an accepted connection is enough to know the sink is there.
    const auto ready = [&] {
        // The cheap file checks come first, and a connection is tried only once they hold. A pipe
        // sink must also have created its fifo, since a reader opens it by name.
        return QFileInfo::exists(m_socket) && (sink != Sink::Pipe || QFileInfo::exists(fifoPath()))
               && accepts(m_socket);
    };
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < 10000 && m_process.state() == QProcess::Running)
        QThread::msleep(20);
    // Asked once more, so a server that became ready just as the time ran out still counts.
    if (!ready()) {
        *error = QStringLiteral("pulseaudio did not come up: ") + output();
        return false;
    }
    return true;
}

QByteArray PrivatePulseServer::address() const
{
    return "unix:" + QFile::encodeName(m_socket);
}

QString PrivatePulseServer::fifoPath() const
{
    return m_dir.filePath(QStringLiteral("sink.raw"));
}

QString PrivatePulseServer::output()
{
    // Reading consumes the text: a second call gives only what was printed since.
    return QString::fromLocal8Bit(m_process.readAll());
}

// Set but empty is told apart from not set, so the destructor either puts the old value back or
// removes the variable. Nested overrides must end in reverse order.
PulseServerOverride::PulseServerOverride(const QByteArray &address)
    : m_had(qEnvironmentVariableIsSet("PULSE_SERVER")), m_old(qgetenv("PULSE_SERVER"))
{
    qputenv("PULSE_SERVER", address);
}

PulseServerOverride::~PulseServerOverride()
{
    if (m_had)
        qputenv("PULSE_SERVER", m_old);
    else
        qunsetenv("PULSE_SERVER");
}

} // namespace mirovex::test
