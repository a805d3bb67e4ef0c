#include "device/SessionLog.h"
#include "device/Waiter.h"
#include "shell/SystemTone.h"
#include "shell/Tone.h"
#include "support/Recorders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mirovex;

namespace {

// Reads a FIFO on its own thread for as long as it lives, so the sink that
// writes into it never stalls on a full pipe.
class FifoReader {
public:
    explicit FifoReader(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        if (m_fd >= 0)
            m_thread = std::thread([this] { run(); });
    }
    ~FifoReader() { stop(); }

    bool isOpen() const { return m_fd >= 0; }
    qint64 bytesRead() const { return m_total.load(); }

    // Stops reading and returns everything read, as signed 16-bit samples.
    std::vector<qint16> stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        std::vector<qint16> samples(m_bytes.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<qint16>(static_cast<quint16>(m_bytes[2 * i]) | (static_cast<quint16>(m_bytes[2 * i + 1]) << 8));
        return samples;
    }

private:
    void run()
    {
        unsigned char buffer[8192];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                m_bytes.insert(m_bytes.end(), buffer, buffer + n);
                m_total += n;
            }
        }
    }

    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_total{0};
    std::vector<unsigned char> m_bytes;
};

struct PitchTime {
    double ms800 = 0;
    double ms1200 = 0;
    qint64 first800 = -1;   // sample index of the first 800 Hz half-period
    qint64 first1200 = -1;
};

// Measures, from the zero crossings, how long each of the two pitches
// sounds: the gap between two crossings is half a period, about 27.6 samples
// at 800 Hz and 18.4 at 1200 Hz (44100 samples a second).
PitchTime measurePitches(const std::vector<qint16> &samples)
{
    constexpr double rate = 44100.0;
    const double half800 = rate / 800.0 / 2.0;
    const double half1200 = rate / 1200.0 / 2.0;
    PitchTime out;
    int lastSign = 0;
    qint64 lastCrossing = -1;
    for (qint64 i = 0; i < static_cast<qint64>(samples.size()); ++i) {
        const int sign = samples[static_cast<std::size_t>(i)] > 0 ? 1 : samples[static_cast<std::size_t>(i)] < 0 ? -1 : 0;
        if (sign == 0)
            continue;
        if (lastSign != 0 && sign != lastSign) {
            if (lastCrossing >= 0) {
                const double gap = static_cast<double>(i - lastCrossing);
                if (std::abs(gap - half800) <= 2.5) {
                    out.ms800 += gap / rate * 1000.0;
                    if (out.first800 < 0)
                        out.first800 = i;
                } else if (std::abs(gap - half1200) <= 2.5) {
                    out.ms1200 += gap / rate * 1000.0;
                    if (out.first1200 < 0)
                        out.first1200 = i;
                }
            }
            lastCrossing = i;
        }
        lastSign = sign;
    }
    return out;
}

class EnvGuard {
public:
    explicit EnvGuard(const char *name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestTone : public QObject {
    Q_OBJECT
private slots:
    void everyToneIsLoggedAndPlayedInOrder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("session.log"));
        SessionLog log;
        QVERIFY(log.open(path));
        test::RecordingToneOutput output;
        Tone tone(output, &log);

        tone.Sound(800, 100);
        tone.Sound(1200, 100);
        tone.Sound(400, 100);

        QCOMPARE(output.tones, (QStringList{QStringLiteral("800/100"), QStringLiteral("1200/100"), QStringLiteral("400/100")}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const QRegularExpression shape(QStringLiteral("^\\d+\\.\\d{3} (TONE \\d+ \\d+)$"));
        QStringList events;
        for (const QString &line : lines) {
            const auto match = shape.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            events << match.captured(1);
        }
        QCOMPARE(events, (QStringList{QStringLiteral("TONE 800 100"), QStringLiteral("TONE 1200 100"),
                                      QStringLiteral("TONE 400 100")}));
    }

    void toneWithoutLogStillPlays()
    {
        test::RecordingToneOutput output;
        Tone tone(output);
        tone.Sound(1200, 100);
        QCOMPARE(output.tones, QStringList{QStringLiteral("1200/100")});
    }

    void unreachableServerWaitsInSilenceAndSaysSoOnce()
    {
        EnvGuard guard("PULSE_SERVER");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath(QStringLiteral("no-such-socket"))));

        test::RecordingWaiter waiter;
        QStringList notices;
        auto output = createSystemToneOutput(waiter, [&](const QString &text) { notices << text; });
        output->play(800, 100);
        output->play(1200, 100);

        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains(QLatin1String("silent")), qPrintable(notices.first()));
        // The failed connection takes a moment of the first call; the wait
        // holds each call for the rest of its duration, and the second call
        // does not try to connect again.
        QVERIFY(!waiter.waits.isEmpty() && waiter.waits.size() <= 2);
        for (int w : waiter.waits)
            QVERIFY2(w > 0 && w <= 100, qPrintable(QString::number(w)));
        QVERIFY2(waiter.waits.last() >= 98, qPrintable(QString::number(waiter.waits.last())));
    }

    void tonesReachAPulseAudioSinkAsSineWaves()
    {
        const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (pulseaudio.isEmpty())
            QSKIP("pulseaudio is not installed (Debian package \"pulseaudio\"); cannot check the sound itself");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString runtime = dir.filePath(QStringLiteral("run"));
        const QString home = dir.filePath(QStringLiteral("home"));
        for (const QString &d : {runtime, home})
            QVERIFY(QDir().mkpath(d));
        QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QString socket = runtime + QStringLiteral("/native");
        const QString fifo = dir.filePath(QStringLiteral("sink.raw"));
        const QString script = dir.filePath(QStringLiteral("server.pa"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
            f.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                                   "load-module module-pipe-sink file=%2 format=s16le rate=44100 channels=1 sink_name=recorder\n"
                                   "set-default-sink recorder\n")
                        .arg(socket, fifo)
                        .toUtf8());
        }

        // A private server: its own runtime, state and home directories, no
        // default script, no pid file, never exiting on idle. --system=false
        // lets it run as root (CI containers) as well as a normal user.
        QProcess server;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
        env.insert(QStringLiteral("PULSE_STATE_PATH"), dir.filePath(QStringLiteral("state")));
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(pulseaudio, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                                  QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), script});
        QVERIFY2(server.waitForStarted(5000), qPrintable(server.errorString()));
        auto stopServer = qScopeGuard([&] {
            server.terminate();
            if (!server.waitForFinished(5000))
                server.kill();
            server.waitForFinished(1000);
        });

        QElapsedTimer startup;
        startup.start();
        while (!(QFileInfo::exists(socket) && QFileInfo::exists(fifo)) && startup.elapsed() < 10000
               && server.state() == QProcess::Running)
            QThread::msleep(20);
        QVERIFY2(QFileInfo::exists(socket) && QFileInfo::exists(fifo),
                 qPrintable(QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(server.readAll())));

        FifoReader reader(fifo);
        QVERIFY(reader.isOpen());

        EnvGuard guard("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
        SystemWaiter waiter;
        QStringList notices;
        auto output = createSystemToneOutput(waiter, [&](const QString &text) { notices << text; });
        Tone tone(*output);
        tone.Sound(800, 100);
        tone.Sound(1200, 100);
        QVERIFY2(notices.isEmpty(), qPrintable(notices.join(QLatin1Char('\n')) + QLatin1Char('\n')
                                                + QString::fromLocal8Bit(server.readAll())));

        // Both tones were drained, so they are in the pipe; collect until
        // it stays quiet for a moment.
        qint64 seen = -1;
        QElapsedTimer settle;
        settle.start();
        while (reader.bytesRead() != seen && settle.elapsed() < 5000) {
            seen = reader.bytesRead();
            QThread::msleep(300);
        }
        const std::vector<qint16> samples = reader.stop();

        const PitchTime heard = measurePitches(samples);
        const QByteArray summary = QStringLiteral("%1 samples; 800 Hz for %2 ms, 1200 Hz for %3 ms")
                                       .arg(samples.size())
                                       .arg(heard.ms800, 0, 'f', 1)
                                       .arg(heard.ms1200, 0, 'f', 1)
                                       .toUtf8();
        qInfo("%s", summary.constData());
        QVERIFY2(heard.ms800 > 85 && heard.ms800 < 115, summary.constData());
        QVERIFY2(heard.ms1200 > 85 && heard.ms1200 < 115, summary.constData());
        QVERIFY2(heard.first800 < heard.first1200, summary.constData());
    }
};

QTEST_GUILESS_MAIN(TestTone)
#include "test_tone.moc"
