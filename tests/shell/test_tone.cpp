#include "device/bus/SessionLog.h"
#include "device/bus/Waiter.h"
#include "shell/SystemTone.h"
#include "shell/Tone.h"
#include "support/Recorders.h"
#include "support/device/PrivatePulseServer.h"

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

// Reads a FIFO on its own thread for as long as it lives: as fast as the
// sink writes, so it never stalls on a full pipe, or at the pace of playback
// (44100 samples a second) through a pipe of pipeBytes, like a sound card
// that is that far behind: the sink then holds the pipe full.
class FifoReader {
public:
    explicit FifoReader(const QString &path, int pipeBytes = 0) : m_paced(pipeBytes > 0)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        if (m_fd >= 0 && m_paced && ::fcntl(m_fd, F_SETPIPE_SZ, pipeBytes) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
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
            samples[i] = static_cast<qint16>(static_cast<quint16>(m_bytes[2 * i])
                                             | (static_cast<quint16>(m_bytes[2 * i + 1]) << 8));
        return samples;
    }

private:
    void run()
    {
        unsigned char buffer[8192];
        QElapsedTimer clock;
        clock.start();
        while (!m_stop) {
            std::size_t want = sizeof buffer;
            if (m_paced) {
                QThread::msleep(5);
                const qint64 due = clock.nsecsElapsed() * 2 * 44100 / 1000000000 - m_total.load();
                want = std::min<std::size_t>(sizeof buffer, static_cast<std::size_t>(std::max<qint64>(0, due)) & ~1u);
                if (want == 0)
                    continue;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buffer, want);
            if (n > 0) {
                m_bytes.insert(m_bytes.end(), buffer, buffer + n);
                m_total += n;
            }
        }
    }

    bool m_paced;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_total{0};
    std::vector<unsigned char> m_bytes;
};

struct PitchTime {
    double ms800 = 0;
    double ms1200 = 0;
    qint64 first800 = -1; // sample index of the first 800 Hz half-period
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
    // A half-period of one pitch adds to its time; the first one marks its start.
    const auto count = [](double gap, qint64 at, double &ms, qint64 &first) {
        ms += gap / rate * 1000.0;
        if (first < 0)
            first = at;
    };
    int lastSign = 0;
    qint64 lastCrossing = -1;
    for (qint64 i = 0; i < static_cast<qint64>(samples.size()); ++i) {
        const qint16 sample = samples[static_cast<std::size_t>(i)];
        const int sign = (sample > 0) - (sample < 0);
        if (sign == 0 || sign == lastSign) {
            lastSign = sign == 0 ? lastSign : sign;
            continue;
        }
        const bool crossing = lastSign != 0;
        lastSign = sign;
        if (!crossing)
            continue;
        const double gap = static_cast<double>(i - lastCrossing);
        if (lastCrossing >= 0 && std::abs(gap - half800) <= 2.5)
            count(gap, i, out.ms800, out.first800);
        else if (lastCrossing >= 0 && std::abs(gap - half1200) <= 2.5)
            count(gap, i, out.ms1200, out.first1200);
        lastCrossing = i;
    }
    return out;
}

// Time that passes only when the tone waits (or a stream call takes some).
class FakeTime final : public Waiter, public ToneClock {
public:
    qint64 now = 0;
    QList<int> waits;
    void wait(int milliseconds) override
    {
        waits << milliseconds;
        now += std::max(1, milliseconds);
    }
    qint64 nowMs() override { return now; }
};

// A sound server on the fake clock: it plays what it gets `latency` ms after
// it arrives, in real time, and writes the log of calls with their times.
class FakeStream final : public SoundStream {
public:
    explicit FakeStream(FakeTime &time) : m_time(time) {}
    ~FakeStream() override
    {
        if (keptCalls)
            *keptCalls = calls;
    }

    QStringList calls;
    QStringList *keptCalls = nullptr; // receives `calls` when the output frees the stream
    QList<bool> openResults; // taken in turn; true once they run out
    int failingWrite = -1; // the index of the write that finds the connection lost
    qint64 latency = 0;
    qint64 writeCost = 0; // how long each write holds the caller
    bool reportsLatency = true;

    bool open(QString *reason) override
    {
        const bool ok = openResults.isEmpty() || openResults.takeFirst();
        log(ok ? QStringLiteral("open") : QStringLiteral("open refused"));
        if (!ok)
            *reason = QStringLiteral("Connection refused");
        return ok;
    }
    bool write(const QByteArray &samples, QString *reason) override
    {
        const qint64 ms = samples.size() / 2 * 1000 / kToneSampleRate;
        if (m_writes++ == failingWrite) {
            log(QStringLiteral("write lost"));
            *reason = QStringLiteral("Connection terminated");
            return false;
        }
        log(QStringLiteral("write %1").arg(ms));
        m_playedUntil = std::max(m_playedUntil, m_time.now + latency) + ms;
        m_time.now += writeCost;
        return true;
    }
    qint64 pendingMs() override { return reportsLatency ? std::max<qint64>(0, m_playedUntil - m_time.now) : 0; }
    void close() override { log(QStringLiteral("close")); }

private:
    void log(const QString &what) { calls << QStringLiteral("%1 %2").arg(m_time.now).arg(what); }

    FakeTime &m_time;
    int m_writes = 0;
    qint64 m_playedUntil = 0;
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

        QCOMPARE(output.tones,
                 (QStringList{QStringLiteral("800/100"), QStringLiteral("1200/100"), QStringLiteral("400/100")}));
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

    // One tone on one stream: how long the caller is held and what the
    // stream is asked to do, on a clock that moves only when the tone waits.
    void toneHoldsForItsLengthAndNoLonger_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("latency");
        QTest::addColumn<int>("writeCost");
        QTest::addColumn<bool>("reportsLatency");
        QTest::addColumn<int>("held");
        QTest::addColumn<QStringList>("calls");

        const QStringList oneTone{QStringLiteral("0 open"), QStringLiteral("0 write 100")};
        QTest::newRow("a sink that keeps up holds the caller for the duration")
            << 1200 << 100 << 0 << 0 << true << 100 << oneTone;
        QTest::newRow("a sink that cannot report its latency holds for the duration")
            << 1200 << 100 << 500 << 0 << false << 100 << oneTone;
        QTest::newRow("a sink 20 ms behind holds until it has played the end")
            << 800 << 100 << 20 << 0 << true << 120 << oneTone;
        QTest::newRow("a sink 150 ms behind is not waited for and nothing of the tone is dropped")
            << 800 << 100 << 150 << 0 << true << 100 << oneTone;
        QTest::newRow("a sink seconds behind is not waited for") << 400 << 100 << 2000 << 0 << true << 100 << oneTone;
        QTest::newRow("a sink just beyond the grace is not waited for")
            << 400 << 100 << kToneGraceMs + 1 << 0 << true << 100 << oneTone;
        QTest::newRow("time spent writing counts towards the duration")
            << 1200 << 100 << 0 << 40 << true << 100 << oneTone;
        QTest::newRow("a long tone is handed over a piece at a time, one piece ahead")
            << 1200 << 350 << 0 << 0 << true << 350
            << QStringList{QStringLiteral("0 open"), QStringLiteral("0 write 100"), QStringLiteral("0 write 100"),
                           QStringLiteral("100 write 100"), QStringLiteral("200 write 50")};
        QTest::newRow("a frequency the stream cannot carry is a silent wait")
            << 30000 << 100 << 0 << 0 << true << 100 << QStringList{};
        QTest::newRow("a tone of no length neither waits nor sounds")
            << 1200 << 0 << 0 << 0 << true << 0 << QStringList{};
    }

    void toneHoldsForItsLengthAndNoLonger()
    {
        QFETCH(int, frequency);
        QFETCH(int, duration);
        QFETCH(int, latency);
        QFETCH(int, writeCost);
        QFETCH(bool, reportsLatency);
        QFETCH(int, held);
        QFETCH(QStringList, calls);

        FakeTime time;
        auto stream = std::make_unique<FakeStream>(time);
        FakeStream &fake = *stream;
        fake.latency = latency;
        fake.writeCost = writeCost;
        fake.reportsLatency = reportsLatency;
        QStringList notices;
        StreamToneOutput output(std::move(stream), time, time, [&](const QString &text) { notices << text; });

        output.play(frequency, duration);

        QCOMPARE(time.now, qint64(held));
        QCOMPARE(fake.calls, calls);
        QVERIFY2(notices.isEmpty(), qPrintable(notices.join(QLatin1Char('\n'))));
    }

    void twoTonesShareOneConnection()
    {
        FakeTime time;
        auto stream = std::make_unique<FakeStream>(time);
        QStringList calls;
        stream->keptCalls = &calls;
        {
            StreamToneOutput output(std::move(stream), time, time, {});
            output.play(1200, 100);
            output.play(800, 100);
        }
        QCOMPARE(calls, (QStringList{QStringLiteral("0 open"), QStringLiteral("0 write 100"),
                                     QStringLiteral("100 write 100"), QStringLiteral("200 close")}));
    }

    // Tones back to back on a sink `latency` ms behind: each queues behind
    // the tail of the one before (one stream, so they never overlap), unless
    // it would wait behind more than 300 ms of sound; each call still holds
    // its 100 ms.
    void aToneQueuesBehindTheTailUpToALimit_data()
    {
        QTest::addColumn<int>("latency");
        QTest::addColumn<QList<int>>("writtenAt");
        QTest::newRow("150 ms behind: every tone is played whole, one after the other")
            << 150 << QList<int>{0, 100, 200};
        QTest::newRow("300 ms behind: still queued") << 300 << QList<int>{0, 100, 200};
        QTest::newRow("301 ms behind: a tone that would wait behind more is dropped, the next fits again")
            << 301 << QList<int>{0, 200};
        QTest::newRow("a sink seconds behind (a null sink's lagging clock) does not pile sound up")
            << 2000 << QList<int>{0};
    }
    void aToneQueuesBehindTheTailUpToALimit()
    {
        QFETCH(int, latency);
        QFETCH(QList<int>, writtenAt);
        FakeTime time;
        auto stream = std::make_unique<FakeStream>(time);
        FakeStream &fake = *stream;
        fake.latency = latency;
        StreamToneOutput output(std::move(stream), time, time, {});
        for (int i = 0; i < 3; ++i) {
            output.play(800, 100);
            QCOMPARE(time.now, qint64(100 * (i + 1)));
        }
        QList<int> written;
        for (const QString &call : fake.calls) {
            const QStringList parts = call.split(QLatin1Char(' '));
            if (parts.at(1) == QLatin1String("write"))
                written << parts.at(0).toInt();
        }
        QCOMPARE(written, writtenAt);
    }

    // Tones start at the given times; the stream refuses or loses the
    // connection as the row says. Every tone still holds its 100 ms.
    void lostSoundIsTriedAgainAtMostEveryFiveSeconds_data()
    {
        QTest::addColumn<QList<int>>("toneAt");
        QTest::addColumn<QList<bool>>("openResults");
        QTest::addColumn<int>("failingWrite");
        QTest::addColumn<QList<int>>("openedAt");
        QTest::addColumn<QList<int>>("writtenAt");
        QTest::addColumn<int>("notices");

        QTest::newRow("a refused connection is tried again at the first tone 5 s later")
            << QList<int>{0, 1000, 4899, 5000, 6000} << QList<bool>{false, true} << -1 << QList<int>{0, 5000}
            << QList<int>{5000, 6000} << 2;
        QTest::newRow("each refusal starts its own 5 s")
            << QList<int>{0, 5000, 9900, 10000} << QList<bool>{false, false, true} << -1 << QList<int>{0, 5000, 10000}
            << QList<int>{10000} << 2;
        QTest::newRow("a server that never answers is asked once every 5 s, said once")
            << QList<int>{0, 3000, 6000, 9000, 12000} << QList<bool>{false, false, false, false} << -1
            << QList<int>{0, 6000, 12000} << QList<int>{} << 1;
        QTest::newRow("a connection lost while writing is reopened 5 s later")
            << QList<int>{0, 1000, 2000, 7000} << QList<bool>{} << 1 << QList<int>{0, 7000} << QList<int>{0, 7000} << 2;
    }

    void lostSoundIsTriedAgainAtMostEveryFiveSeconds()
    {
        QFETCH(QList<int>, toneAt);
        QFETCH(QList<bool>, openResults);
        QFETCH(int, failingWrite);
        QFETCH(QList<int>, openedAt);
        QFETCH(QList<int>, writtenAt);
        QFETCH(int, notices);

        FakeTime time;
        auto stream = std::make_unique<FakeStream>(time);
        FakeStream &fake = *stream;
        fake.openResults = openResults;
        fake.failingWrite = failingWrite;
        QStringList said;
        StreamToneOutput output(std::move(stream), time, time, [&](const QString &text) { said << text; });

        for (int at : toneAt) {
            QVERIFY(time.now <= at);
            time.now = at;
            output.play(400, 100);
            QCOMPARE(time.now, qint64(at + 100));
        }

        QList<int> opened;
        QList<int> written;
        for (const QString &call : fake.calls) {
            const QStringList parts = call.split(QLatin1Char(' '));
            if (parts.at(1) == QLatin1String("open"))
                opened << parts.at(0).toInt();
            if (parts.at(1) == QLatin1String("write") && parts.at(2) != QLatin1String("lost"))
                written << parts.at(0).toInt();
        }
        QCOMPARE(opened, openedAt);
        QCOMPARE(written, writtenAt);
        QCOMPARE(said.size(), notices);
        QVERIFY2(said.first().contains(QLatin1String("tones are silent")), qPrintable(said.first()));
        if (notices > 1)
            QVERIFY2(said.at(1).contains(QLatin1String("reached again")), qPrintable(said.at(1)));
    }

    void unreachableServerWaitsInSilenceAndSaysSoOnce()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        test::PulseServerOverride server("unix:" + QFile::encodeName(dir.filePath(QStringLiteral("no-such-socket"))));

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
        if (!test::PrivatePulseServer::isInstalled())
            QSKIP("pulseaudio is not installed (Debian package \"pulseaudio\"); cannot check the sound itself");
        test::PrivatePulseServer server;
        QString error;
        QVERIFY2(server.start(test::PrivatePulseServer::Sink::Pipe, &error), qPrintable(error));
        const QString fifo = server.fifoPath();

        FifoReader reader(fifo);
        QVERIFY(reader.isOpen());

        test::PulseServerOverride useServer(server.address());
        SystemWaiter waiter;
        QStringList notices;
        auto output = createSystemToneOutput(waiter, [&](const QString &text) { notices << text; });
        Tone tone(*output);
        tone.Sound(800, 100);
        tone.Sound(1200, 100);
        QVERIFY2(notices.isEmpty(), qPrintable(notices.join(QLatin1Char('\n')) + QLatin1Char('\n') + server.output()));

        // The sink writes into the pipe as it plays; collect until it stays
        // quiet for a moment.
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

    // A sink that plays 186 ms behind (a 16 KiB pipe read at the pace of
    // playback): two tones back to back each reach it whole, one after the
    // other, although each call returns after about 100 ms.
    void aToneReachesASinkWithLatencyWhole()
    {
        if (!test::PrivatePulseServer::isInstalled())
            QSKIP("pulseaudio is not installed (Debian package \"pulseaudio\"); cannot check the sound itself");
        test::PrivatePulseServer server;
        QString error;
        QVERIFY2(server.start(test::PrivatePulseServer::Sink::Pipe, &error), qPrintable(error));
        FifoReader reader(server.fifoPath(), 16384);
        QVERIFY(reader.isOpen());

        test::PulseServerOverride useServer(server.address());
        SystemWaiter waiter;
        QStringList notices;
        auto output = createSystemToneOutput(waiter, [&](const QString &text) { notices << text; });
        output->play(800, 100);
        output->play(1200, 100);
        QVERIFY2(notices.isEmpty(), qPrintable(notices.join(QLatin1Char('\n')) + QLatin1Char('\n') + server.output()));
        // The sink still plays the tails; give it time to, at its pace.
        QThread::msleep(1000);
        const std::vector<qint16> samples = reader.stop();

        const PitchTime heard = measurePitches(samples);
        const QByteArray summary = QStringLiteral("%1 samples; 800 Hz for %2 ms, 1200 Hz for %3 ms")
                                       .arg(samples.size())
                                       .arg(heard.ms800, 0, 'f', 1)
                                       .arg(heard.ms1200, 0, 'f', 1)
                                       .toUtf8();
        qInfo("%s", summary.constData());
        // Whole: within the few ms the fades take from the count; a tail
        // cut at the call's return loses more (a pipe sink takes its
        // samples in 46 ms blocks).
        QVERIFY2(heard.ms800 > 96 && heard.ms800 < 104, summary.constData());
        QVERIFY2(heard.ms1200 > 96 && heard.ms1200 < 104, summary.constData());
        QVERIFY2(heard.first800 < heard.first1200, summary.constData());
    }
};

QTEST_GUILESS_MAIN(TestTone)
#include "test_tone.moc"
