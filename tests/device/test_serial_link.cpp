// The serial link end to end: the link in this process, mirovex-sim on the
// far end of a pseudo-terminal, the shared counter model behind it.
#include "SerialEndToEnd.h"

#include "device/LinkFactory.h"
#include "device/bus/Waiter.h"
#include "device/links/SerialLink.h"
#include "device/protocol/DeviceOperations.h"
#include "device/protocol/WireProtocol.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <array>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#endif

using namespace mirovex;
using namespace mirovex::test;

namespace {

struct Reports {
    QStringList texts;
    SerialLink::Reporter reporter()
    {
        return [this](const QString &t) { texts << t; };
    }
};

// The link's clock in these tests: a real pty carries the bytes, but time
// moves only by the waits that ran their whole length, so what a call
// waited for is exact and no test times anything.
struct StepClock : LinkClock {
    qint64 now = 0;
    QList<int> expired; // the waits that ran out, in ms
    SystemLinkClock real;
    qint64 nowMs() override { return now; }
    bool wait(QSerialPort &port, Wait what, int ms) override
    {
        if (real.wait(port, what, ms))
            return true;
        expired << ms;
        now += ms;
        return false;
    }
};

#ifdef Q_OS_UNIX
// A counter at address 5 played on the far end of a pseudo-terminal, in step
// with the link's clock: time moves only by the link's waits, and at the
// times a row gives (ms after the request went out) the counter puts its
// bytes on the line; a wait that ends before the next of them runs out.
struct ScriptedCounter : LinkClock {
    struct Event {
        QString what; // "echo", "first", "rest"
        int atMs;
    };
    static inline const QString replyText =
        QStringLiteral("A0001000200030004000500060007000800090010001100120013001400150016");
    QList<Event> events;
    QList<int> waits;
    qint64 now = 0;
    QString name;

    bool open()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return false;
        name = QString::fromLocal8Bit(::ptsname(m_master));
        // Held open so the line never hangs up between the link's openings.
        m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
        termios tio{};
        ::tcgetattr(m_slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        return m_slave >= 0;
    }
    ~ScriptedCounter() override
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    qint64 nowMs() override { return now; }
    bool wait(QSerialPort &port, Wait what, int ms) override
    {
        if (what == Wait::BytesWritten) {
            const bool written = port.waitForBytesWritten(ms);
            takeRequest();
            return written;
        }
        waits << ms;
        if (m_next < events.size() && events[m_next].atMs - (now - m_sentAt) <= ms) {
            const Event &event = events[m_next++];
            now = m_sentAt + event.atMs;
            const QByteArray bytes = event.what == "echo"    ? m_request
                                     : event.what == "first" ? m_reply.left(1)
                                                             : m_reply.mid(1);
            if (::write(m_master, bytes.constData(), size_t(bytes.size())) != bytes.size())
                return false;
            return port.waitForReadyRead(5000);
        }
        now += ms;
        return false;
    }

private:
    // Reads the request off the line and makes the reply to it; every
    // attempt starts the row's events anew.
    void takeRequest()
    {
        wire::FrameReader reader;
        std::optional<wire::Frame> frame;
        QElapsedTimer patience;
        patience.start();
        while (!(frame = reader.next()) && patience.elapsed() < 5000) {
            char buffer[256];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                reader.feed(QByteArray(buffer, int(n)));
            else
                QThread::msleep(1);
        }
        m_sentAt = now;
        m_next = 0;
        if (!frame)
            return;
        m_request = frame->raw;
        m_reply = wire::replyFrameForText(frame->address, frame->command, frame->id, replyText).value_or(QByteArray());
    }
    int m_master = -1;
    int m_slave = -1;
    qint64 m_sentAt = 0;
    qsizetype m_next = 0;
    QByteArray m_request;
    QByteArray m_reply;
};
#endif

std::unique_ptr<SerialLink> linkOn(const QString &device, Reports &reports, int timeoutMs = 200,
                                   SerialLink::Seams seams = {})
{
    return std::make_unique<SerialLink>(
        [device, timeoutMs] {
            SerialSettings s;
            s.devices = QStringList{device};
            s.timeoutMs = timeoutMs;
            return s;
        },
        reports.reporter(), std::move(seams));
}

SerialLink::Seams steppedBy(const std::shared_ptr<StepClock> &clock)
{
    SerialLink::Seams seams;
    seams.clock = clock;
    return seams;
}

SerialSettings::Lookup lookupIn(const QMap<QString, QString> &stored)
{
    return [stored](const QString &key) -> std::optional<QString> {
        if (!stored.contains(key))
            return std::nullopt;
        return stored.value(key);
    };
}

// Counts the socket-notifier and timer events the event loop delivers while
// it lives: the wakeups an idle program would spend.
struct WakeupCounter : QObject {
    int count = 0;
    WakeupCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~WakeupCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::SockAct || event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

} // namespace

class TestSerialLink : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_busFile;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_busFile = m_dir.filePath(QStringLiteral("bus.json"));
        QVERIFY(writeBusFile(m_busFile));
    }

    void settingsGiveDevicesAndDefaults()
    {
        const QMap<QString, QString> stored{
            {"COM2", "/dev/ttyUSB0"}, {"COM3", "  "}, {"Baud", "19200"}, {"Timeout", "x"}};
        const SerialSettings s = SerialSettings::fromLookup([&](const QString &key) -> std::optional<QString> {
            if (!stored.contains(key))
                return std::nullopt;
            return stored.value(key);
        });
        QCOMPARE(s.deviceFor(2), QStringLiteral("/dev/ttyUSB0"));
#ifdef Q_OS_WIN
        QCOMPARE(s.deviceFor(3), QStringLiteral("COM3"));
        QCOMPARE(s.deviceFor(10), QStringLiteral("COM10"));
#else
        QCOMPARE(s.deviceFor(3), QStringLiteral("/dev/ttyS2"));
        QCOMPARE(s.deviceFor(10), QStringLiteral("/dev/ttyS9"));
#endif
        QCOMPARE(s.baud, 19200);
        QCOMPARE(s.timeoutMs, 0);
        QVERIFY(s.problems.isEmpty()); // a text that is no number is no range problem
    }

    void faultsOnTheLine_data()
    {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QStringList>("replies"); // of four GetSizes calls to 3; "A" = acknowledged
        QTest::addColumn<QList<int>>("attempts");
        QTest::addColumn<QList<int>>("foreign"); // replies dropped as answers to another request
        QTest::newRow("a damaged reply is asked for again and recovered")
            << QStringList{"--corrupt-every", "3"} << QStringList{"A", "A", "A", "A"} << QList<int>{1, 1, 2, 1}
            << QList<int>{0, 0, 0, 0};
        QTest::newRow("a reply damaged twice gives no answer after one retry")
            << QStringList{"--corrupt-every", "1"} << QStringList{"", "", "", ""} << QList<int>{2, 2, 2, 2}
            << QList<int>{0, 0, 0, 0};
        QTest::newRow("a lost reply is no answer, without a retry")
            << QStringList{"--drop-every", "2"} << QStringList{"A", "", "A", ""} << QList<int>{1, 1, 1, 1}
            << QList<int>{0, 0, 0, 0};
        QTest::newRow("the adapter's echo of our request is skipped")
            << QStringList{"--echo"} << QStringList{"A", "A", "A", "A"} << QList<int>{1, 1, 1, 1}
            << QList<int>{0, 0, 0, 0};
        // A late reply is the same fault as a held one, but where it lands
        // depends on the machine's load; the held reply shows it exactly.
        QTest::newRow("a reply that comes only after the next request is not taken for it")
            << QStringList{"--hold-every", "2"} << QStringList{"A", "", "A", ""} << QList<int>{1, 1, 1, 1}
            << QList<int>{0, 0, 1, 0};
    }
    void faultsOnTheLine()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(QStringList, replies);
        QFETCH(QList<int>, attempts);
        QFETCH(QList<int>, foreign);
        Simulator sim;
        QVERIFY2(sim.start(QStringList{QStringLiteral("--bus"), m_busFile} + simArguments), qPrintable(sim.errors()));
        Reports reports;
        auto clock = std::make_shared<StepClock>();
        auto link = linkOn(sim.pty(), reports, 200, steppedBy(clock));
        link->InitComPort(1, 1);
        QStringList got;
        QList<int> tries;
        QList<int> dropped;
        QString answered;
        for (int i = 0; i < 4; ++i) {
            const QString reply = link->GetSizes(1, 1, 3);
            const SerialLink::Exchange &exchange = link->lastExchange();
            got << reply.left(1);
            tries << exchange.attempts;
            dropped << exchange.foreignReplies;
            if (!reply.isEmpty()) {
                // Every answer that gets through is the counter's whole, true reply.
                QCOMPARE(reply.size(), 65);
                if (!answered.isEmpty())
                    QCOMPARE(reply, answered);
                answered = reply;
            }
            // Each attempt that got no reply waited out exactly the deadline,
            // the answered one no longer than its reply took: a call never
            // blocks past its deadline and one retry.
            QCOMPARE(exchange.deadlineMs, 200);
            QCOMPARE(exchange.elapsedMs, (exchange.attempts - (exchange.answered ? 1 : 0)) * 200);
        }
        QCOMPARE(got, replies);
        QCOMPARE(tries, attempts);
        QCOMPARE(dropped, foreign);
        if (simArguments.contains("--echo"))
            QCOMPARE(link->lastExchange().echoFrames, 1);
    }

    // A counter that stops answering in the middle of a CalROM write: the
    // transaction that meets the silence ends as a refusal, within the
    // deadline, and so does every later one.
    void silenceMidSequenceEndsWithinTheDeadline()
    {
        Simulator sim;
        // Two whole transactions (four replies), then the first half of one.
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_busFile, QStringLiteral("--answers"), QStringLiteral("5")}),
                 qPrintable(sim.errors()));
        Reports reports;
        auto clock = std::make_shared<StepClock>();
        auto link = linkOn(sim.pty(), reports, 250, steppedBy(clock));
        DeviceReadings readings;
        SystemWaiter waiter;
        DeviceOperations ops(*link, readings, waiter);
        link->InitComPort(1, 1);
        QStringList results;
        QList<qint64> waited;
        for (const QString &command : {QStringLiteral("00A0000600000000"), QStringLiteral("00A0000800000000"),
                                       QStringLiteral("01C2000C00000000"), QStringLiteral("0258001000000000")}) {
            const qint64 before = clock->now;
            results << ops.thresholdTransaction(1, 1, 3, command, 0).left(1);
            waited << clock->now - before;
        }
        QCOMPARE(results, (QStringList{"A", "A", "", "C"}));
        // The third: its write answered at once, then one silent deadline;
        // the fourth: its write meets the silence, and nothing follows it.
        QCOMPARE(waited, (QList<qint64>{0, 0, 250, 250}));
    }

    // A silent address costs the wait for a first byte: the Timeout setting
    // when it is in range, else the request's wire time, the counter's 50 ms
    // turnaround, one character and 20 ms of adapter latency, at most the
    // deadline worked out from the baud rate and the reply's length.
    // Settings out of range are named on the status line.
    void silentAddressCostsTheDeadline_data()
    {
        QTest::addColumn<QStringList>("stored"); // key, value, key, value ...
        QTest::addColumn<int>("deadline");
        QTest::addColumn<int>("waited");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("no Timeout: 9 + 42 bytes at 9600 baud and 50 ms, silent after 10 + 50 + 2 + 20")
            << QStringList{} << 104 << 82 << QStringList{};
        QTest::newRow("no Timeout: the same at 19200 baud")
            << QStringList{"Baud", "19200"} << 77 << 76 << QStringList{};
        QTest::newRow("no Timeout: at 115200 baud the whole deadline is the shorter")
            << QStringList{"Baud", "115200"} << 55 << 55 << QStringList{};
        QTest::newRow("Timeout replaces the worked-out deadline and is waited whole")
            << QStringList{"Timeout", "250", "Baud", "19200"} << 250 << 250 << QStringList{};
        QTest::newRow("Timeout above 10000 ms is not used")
            << QStringList{"Timeout", "999999"} << 104 << 82
            << QStringList{" Timeout setting 999999 out of range (1-10000 ms): the deadline worked out from the baud "
                           "rate used"};
        QTest::newRow("Timeout 0 is not used")
            << QStringList{"Timeout", "0"} << 104 << 82
            << QStringList{
                   " Timeout setting 0 out of range (1-10000 ms): the deadline worked out from the baud rate used"};
        QTest::newRow("Baud below 300 is not used")
            << QStringList{"Baud", "1"} << 104 << 82
            << QStringList{" Baud setting 1 out of range (300-921600): 9600 used"};
        QTest::newRow("both out of range are named together")
            << QStringList{"Baud", "1000000", "Timeout", "-5"} << 104 << 82
            << QStringList{
                   " Baud setting 1000000 out of range (300-921600): 9600 used; Timeout setting -5 out of range "
                   "(1-10000 ms): the deadline worked out from the baud rate used"};
    }
    void silentAddressCostsTheDeadline()
    {
        QFETCH(QStringList, stored);
        QFETCH(int, deadline);
        QFETCH(int, waited);
        QFETCH(QStringList, reports);
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_busFile}), qPrintable(sim.errors()));
        QMap<QString, QString> values{{QStringLiteral("COM1"), sim.pty()}};
        for (int i = 0; i + 1 < stored.size(); i += 2)
            values.insert(stored[i], stored[i + 1]);
        Reports got;
        auto clock = std::make_shared<StepClock>();
        SerialLink link([values] { return SerialSettings::fromLookup(lookupIn(values)); }, got.reporter(),
                        steppedBy(clock));
        link.InitComPort(1, 1);
        QCOMPARE(link.GetAuxes(1, 1, 200), QString());
        QCOMPARE(link.lastExchange().attempts, 1);
        QCOMPARE(link.lastExchange().deadlineMs, deadline);
        QCOMPARE(link.lastExchange().firstByteMs, waited);
        QCOMPARE(clock->expired, QList<int>{waited});
        // The port works all the same.
        QVERIFY(link.GetAuxes(1, 1, 3).startsWith('A'));
        QCOMPARE(got.texts, reports);
    }

    // The wait for a first byte decides only whether a counter is there:
    // once its reply has begun, the reply has until the whole deadline.
    // The test plays the counter on a pseudo-terminal, in step with the
    // link's clock. Events are "what at-ms": the adapter's echo of the
    // request, the reply's first byte, the rest of the reply.
    void aReplyBegunInTimeGetsTheWholeDeadline_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<int>>("waits"); // every wait for input the link asked for, in ms
        QTest::addColumn<bool>("answered");
        QTest::newRow("nothing within 82 ms at 9600 baud: silent") << QStringList{} << QList<int>{82} << false;
        QTest::newRow("a first byte at the last moment gives the rest until the deadline")
            << QStringList{"first 82", "rest 103"} << QList<int>{82, 22} << true;
        QTest::newRow("a first byte one ms late is not waited for")
            << QStringList{"first 83", "rest 90"} << QList<int>{82} << false;
        QTest::newRow("a reply begun in time but not whole by the deadline is damaged, asked once more")
            << QStringList{"first 10", "rest 105"} << QList<int>{82, 94, 82, 94} << false;
        QTest::newRow("the adapter's echo of the request is no sign of a counter")
            << QStringList{"echo 0"} << QList<int>{82, 82} << false;
        QTest::newRow("after the echo, a reply begun in time is taken")
            << QStringList{"echo 0", "first 60", "rest 100"} << QList<int>{82, 82, 44} << true;
    }
    void aReplyBegunInTimeGetsTheWholeDeadline()
    {
#ifndef Q_OS_UNIX
        QSKIP("pseudo-terminals exist only on Unix-like systems");
#else
        QFETCH(QStringList, events);
        QFETCH(QList<int>, waits);
        QFETCH(bool, answered);
        auto counter = std::make_shared<ScriptedCounter>();
        QVERIFY2(counter->open(), "cannot create a pseudo-terminal");
        for (const QString &event : events) {
            const QStringList parts = event.split(QLatin1Char(' '));
            counter->events << ScriptedCounter::Event{parts[0], parts[1].toInt()};
        }
        Reports reports;
        SerialLink::Seams seams;
        seams.clock = counter;
        auto link = linkOn(counter->name, reports, 0, seams);
        link->InitComPort(1, 1);
        const QString reply = link->GetAuxes(1, 1, 5);
        QCOMPARE(counter->waits, waits);
        QCOMPARE(!reply.isEmpty(), answered);
        QCOMPARE(link->lastExchange().answered, answered);
        if (answered)
            QCOMPARE(reply, ScriptedCounter::replyText);
        QCOMPARE(link->lastExchange().deadlineMs, 104);
        QCOMPARE(link->lastExchange().firstByteMs, 82);
#endif
    }

    void portThatCannotBeOpenedIsReported()
    {
        const QString missing = m_dir.filePath(QStringLiteral("no-such-tty"));
        Reports reports;
        auto link = linkOn(missing, reports);
        link->InitComPort(1, 1);
        QCOMPARE(reports.texts, QStringList{" Cannot open COM 1 (" + missing + "): No such file or directory"});
        QCOMPARE(link->GetSizes(1, 1, 3), QString());
        // Fails fast: no exchange is attempted, so no deadline is waited.
        QCOMPARE(link->lastExchange().attempts, 0);
        // The same reason is not repeated call after call...
        QCOMPARE(reports.texts.size(), 1);
        // ...but choosing the port again says it again.
        link->InitComPort(1, 1);
        QCOMPARE(reports.texts.size(), 2);
    }

    void openFailureSaysWhatToDo_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("a device file this user may not use names the dialout group")
            << int(OpenFailure::PermissionDenied) << "Permission denied"
            << " Cannot open COM 2 (/dev/ttyUSB0): Permission denied - serial ports need membership of the dialout "
               "group "
               "(then log in again)";
        QTest::newRow("a port another program holds says so, not the system's permission words")
            << int(OpenFailure::InUse) << "Permission error while locking the device"
            << " Cannot open COM 2 (/dev/ttyUSB0): it is in use by another program";
        QTest::newRow("any other reason is the system's")
            << int(OpenFailure::Other) << "No such file or directory"
            << " Cannot open COM 2 (/dev/ttyUSB0): No such file or directory";
    }
    void openFailureSaysWhatToDo()
    {
#ifdef Q_OS_WIN
        QSKIP("no dialout group on Windows");
#endif
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QFETCH(QString, text);
        QCOMPARE(openFailureText(2, QStringLiteral("/dev/ttyUSB0"), reason, OpenFailure(kind)), text);
    }

    // Another program has the port open (and locked): the device file is
    // ours to read and write, so the link must not send the technician to
    // the dialout group.
    void portHeldByAnotherProgramIsNamedAsSuch()
    {
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_busFile}), qPrintable(sim.errors()));
        QSerialPort other;
        other.setPortName(sim.pty());
        QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
        Reports reports;
        auto link = linkOn(sim.pty(), reports);
        link->InitComPort(1, 1);
        QCOMPARE(reports.texts, QStringList{" Cannot open COM 1 (" + sim.pty() + "): it is in use by another program"});
        QVERIFY(!link->isOpen(1));
        other.close();
        QVERIFY(link->GetAuxes(1, 1, 3).startsWith('A'));
        QCOMPARE(reports.texts.constLast(), QString()); // the problem is over
    }

    void callsOnAPortNotOpenedAreNotAnswered()
    {
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_busFile}), qPrintable(sim.errors()));
        Reports reports;
        auto link = linkOn(sim.pty(), reports);
        QCOMPARE(link->GetSizes(1, 1, 3), QString());
        QCOMPARE(reports.texts, QStringList{" COM 1 is not open"});
        link->InitComPort(1, 1);
        QVERIFY(link->GetSizes(1, 1, 3).startsWith('A'));
        link->CloseComPort(1, 1);
        QVERIFY(!link->isOpen(1));
        QCOMPARE(link->GetSizes(1, 1, 3), QString());
        QCOMPARE(link->lastExchange().attempts, 0);
    }

    void malformedArgumentsAreRefusedBeforeTheWire()
    {
        Reports reports;
        auto link = linkOn(m_dir.filePath(QStringLiteral("unused")), reports);
        QVERIFY_THROWS_EXCEPTION(DeviceError, link->WriteThreshHold(1, 1, 3, QStringLiteral("00A00006")));
        const std::int32_t sizes[8] = {};
        QVERIFY_THROWS_EXCEPTION(DeviceError, link->Write8Sizes(1, 1, 3, sizes, 6));
        QCOMPARE(link->GetAuxes(1, 1, 0), QString());
        QCOMPARE(link->GetAuxes(1, 1, 256), QString());
        QCOMPARE(link->lastExchange().attempts, 0);
    }

    // An adapter unplugged mid-session: calls fail fast while it is away, and
    // the link opens it again by itself once it is back.
    void portThatVanishesAndComesBack_data()
    {
        QTest::addColumn<bool>("idleBetween");
        QTest::newRow("unplugged right before a call") << false;
        QTest::newRow("unplugged while the window idles between calls") << true;
    }
    void portThatVanishesAndComesBack()
    {
        QFETCH(bool, idleBetween);
        const QString device = m_dir.filePath(QStringLiteral("ttyCounters"));
        QFile::remove(device);
        auto sim = std::make_unique<Simulator>();
        QVERIFY2(sim->start({QStringLiteral("--bus"), m_busFile}), qPrintable(sim->errors()));
        QVERIFY(QFile::link(sim->pty(), device));
        Reports reports;
        auto clock = std::make_shared<StepClock>();
        auto link = linkOn(device, reports, 500, steppedBy(clock));
        link->InitComPort(1, 1);
        const QString before = link->GetSizes(1, 1, 3);
        QVERIFY(before.startsWith('A'));

        sim->stop();
        QFile::remove(device);
        if (idleBetween) {
            // The dead port must not keep the event loop busy meanwhile: a
            // port left open on a vanished device wakes its notifier on every
            // pass of the loop (about a hundred in this second), a closed one
            // no more than the few times it takes to notice.
            WakeupCounter wakeups;
            QTest::qWait(1000);
            QVERIFY2(wakeups.count < 10, qPrintable(QString::number(wakeups.count)));
        }
        for (int i = 0; i < 3; ++i)
            QCOMPARE(link->GetSizes(1, 1, 3), QString());
        // The failure is noticed, not waited out: at most the first call may
        // spend one deadline before the hang-up shows, none after it.
        QVERIFY2(clock->now <= 500, qPrintable(QString::number(clock->now)));
        QVERIFY(!link->isOpen(1));
        QCOMPARE(reports.texts.size(), 2);
        QVERIFY2(reports.texts[0].startsWith(" COM 1 (" + device + ") lost: "), qPrintable(reports.texts[0]));
        QCOMPARE(reports.texts[1], " Cannot open COM 1 (" + device + "): No such file or directory");

        sim = std::make_unique<Simulator>();
        QVERIFY2(sim->start({QStringLiteral("--bus"), m_busFile}), qPrintable(sim->errors()));
        QVERIFY(QFile::link(sim->pty(), device));
        QCOMPARE(link->GetSizes(1, 1, 3), before);
        QVERIFY(link->isOpen(1));
        QCOMPARE(reports.texts.constLast(), QString()); // the problem is over
    }

    // Two programs in turn on one line (two links, each closing before the
    // other opens), with every reply coming only after the next request:
    // each link is handed the other's late reply first, to the same counter
    // and command with the same request number, and must take only its own.
    void linksInTurnTakeOnlyTheirOwnReplies()
    {
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_busFile, QStringLiteral("--hold-every"), QStringLiteral("1")}),
                 qPrintable(sim.errors()));
        const auto seams = [](quint16 id) {
            SerialLink::Seams seams;
            seams.linkId = [id] { return id; };
            seams.firstSequence = 0; // both number their requests alike
            return seams;
        };
        Reports reports;
        auto a = linkOn(sim.pty(), reports, 300, seams(0xAAAA));
        auto b = linkOn(sim.pty(), reports, 300, seams(0xBBBB));
        QStringList notes;
        a->setNotice([&notes](const QString &line) { notes << line; });

        struct Turn {
            SerialLink *link;
            quint16 id;
        };
        const QList<Turn> turns{{a.get(), 0xAAAA}, {b.get(), 0xBBBB}, {a.get(), 0xAAAA}, {b.get(), 0xBBBB}};
        QString first;
        for (int i = 0; i < turns.size(); ++i) {
            SerialLink &link = *turns[i].link;
            link.InitComPort(1, 1);
            QCOMPARE(link.linkId(1).value_or(0), turns[i].id);
            const QString reply = link.GetSizes(1, 1, 3);
            const SerialLink::Exchange exchange = link.lastExchange();
            link.CloseComPort(1, 1);
            if (i == 0) {
                // Its own reply is held back: nothing within the deadline.
                QCOMPARE(reply, QString());
                QCOMPARE(exchange.foreignReplies, 0);
                continue;
            }
            // The other link's reply came first and was dropped; the retry
            // brought this link's own reply to its first request.
            QVERIFY2(reply.startsWith('A'), qPrintable(QString::number(i)));
            QCOMPARE(exchange.foreignReplies, 1);
            QCOMPARE(exchange.attempts, 2);
            QCOMPARE(exchange.answeredId.link, turns[i].id);
        }
        QCOMPARE(a->foreignReplies(), 1);
        QCOMPARE(b->foreignReplies(), 2);
        // B's second request and A's first of its second turn both carry the number 2.
        QCOMPARE(
            notes,
            QStringList{"COM 1: dropped a reply to another request: GetSizes from 3, link bbbb #2 (ours: link aaaa)"});
        QCOMPARE(reports.texts, QStringList());
    }

    // Nobody reads the line: the simulator drops what does not fit, keeps
    // taking requests, and answers the first reader that comes.
    void simulatorKeepsServingALineNobodyReads()
    {
#ifndef Q_OS_UNIX
        QSKIP("pseudo-terminals only");
#else
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_busFile, QStringLiteral("--verbose")}),
                 qPrintable(sim.errors()));
        const int fd = ::open(QFile::encodeName(sim.pty()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        // A thousand count reads: 42 KB of replies, more than a pty holds.
        constexpr int Requests = 1000;
        QByteArray requests;
        for (int i = 0; i < Requests; ++i)
            requests += wire::encodeRequest(3, wire::Command::GetCounts, {0x1234, quint8(i)});
        qsizetype sent = 0;
        QString trace;
        for (int tries = 0; sent < requests.size() && tries < 1000; ++tries) {
            const ssize_t n = ::write(fd, requests.constData() + sent, size_t(requests.size() - sent));
            if (n > 0)
                sent += n;
            else
                QTest::qWait(10); // the simulator has not read the last lot yet
            trace += sim.errors();
        }
        QCOMPARE(sent, requests.size());
        QTRY_COMPARE_WITH_TIMEOUT(int((trace += sim.errors()).count(QStringLiteral("<- 7E"))), Requests, 20000);
        QVERIFY2(trace.contains(QStringLiteral("the line's buffer is full")), qPrintable(trace.right(2000)));

        Reports reports;
        auto link = linkOn(sim.pty(), reports, 500);
        link->InitComPort(1, 1);
        QVERIFY(link->GetSizes(1, 1, 3).startsWith('A'));
        QVERIFY(link->GetAuxes(1, 1, 12).startsWith('A'));
#endif
    }

    void simulatorRefusesStrayArguments()
    {
        QProcess sim;
        sim.start(buildDir() + QStringLiteral("/tools/mirovex-sim"),
                  {QStringLiteral("--pty"), QStringLiteral("bus.json")});
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(sim.readAllStandardError());
        QVERIFY2(err.startsWith(QStringLiteral("mirovex-sim: unexpected argument \"bus.json\"\nUsage: mirovex-sim")),
                 qPrintable(err));
        QCOMPARE(sim.readAllStandardOutput(), QByteArray()); // no pty was made
    }

    // A one-command run refuses the serial link when the stored Baud or
    // Timeout is out of range (the command-line tool then ends with a usage
    // error); the window's link is made, and names the setting when it opens
    // a port (silentAddressCostsTheDeadline).
    void settingsOutOfRangeRefuseTheLinkOfACommandRun()
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirovex"),
                        QStringLiteral("Main"));
        store.setValue(QStringLiteral("Settings/Baud"), QStringLiteral("1"));
        store.sync();
        const auto restore = qScopeGuard([&store] {
            store.remove(QStringLiteral("Settings/Baud"));
            store.sync();
        });
        QString error;
        QVERIFY(!createLink(QStringLiteral("serial"), &error));
        QCOMPARE(error, QStringLiteral("Baud setting 1 is out of range (300-921600)"));

        // The window reads the same settings, but says so when it opens a port.
        LinkEnvironment window;
        window.serialSettings = &SerialSettings::fromUserSettings;
        QVERIFY2(createLinkWith(QStringLiteral("serial"), window, &error), qPrintable(error));
    }

    // --link serial: the link comes with the settings and the reporter the
    // program hands in.
    void linkFactoryMakesTheSerialLink()
    {
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_busFile}), qPrintable(sim.errors()));
        const QString missing = m_dir.filePath(QStringLiteral("no-such-tty"));
        QStringList reports;
        LinkEnvironment environment;
        environment.serialSettings = [&] {
            SerialSettings s;
            s.devices = QStringList{sim.pty(), missing};
            s.timeoutMs = 200;
            return s;
        };
        environment.report = [&reports](const QString &t) { reports << t; };
        QString error;
        std::unique_ptr<DeviceLibrary> link = createLinkWith(QStringLiteral("serial"), environment, &error);
        QVERIFY2(link, qPrintable(error));
        const LinkHandleType h = link->InitializePC();
        link->InitComPort(h, 1);
        QVERIFY(link->GetAuxes(h, 1, 12).startsWith('A'));
        link->InitComPort(h, 2);
        QCOMPARE(reports, QStringList{" Cannot open COM 2 (" + missing + "): No such file or directory"});
    }

    // mirovex-sim on one end of a serial line, the link on the other; socat
    // stands in for the null-modem cable.
    void simulatorOnASerialDevice()
    {
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (socat.isEmpty())
            QSKIP("socat is not installed");
        const QString a = m_dir.filePath(QStringLiteral("lineA"));
        const QString b = m_dir.filePath(QStringLiteral("lineB"));
        QProcess cable;
        cable.start(socat, {QStringLiteral("pty,raw,echo=0,link=") + a, QStringLiteral("pty,raw,echo=0,link=") + b});
        QVERIFY(cable.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a) && QFileInfo::exists(b), 5000);

        QProcess sim;
        sim.start(buildDir() + QStringLiteral("/tools/mirovex-sim"),
                  {QStringLiteral("--device"), a, QStringLiteral("--bus"), m_busFile, QStringLiteral("--baud"),
                   QStringLiteral("19200"), QStringLiteral("--exit-with-parent")});
        QVERIFY(sim.waitForStarted(5000));
        Reports reports;
        auto link = std::make_unique<SerialLink>(
            [b] {
                SerialSettings s;
                s.devices = QStringList{QString(), QString(), b};
                s.baud = 19200;
                s.timeoutMs = 500;
                return s;
            },
            reports.reporter());
        link->InitComPort(1, 3);
        QString reply;
        // The simulator may still be opening its end.
        for (int i = 0; i < 20 && reply.isEmpty(); ++i)
            reply = link->GetAuxes(1, 3, 12);
        QVERIFY2(reply.startsWith('A'), qPrintable(QString::fromLocal8Bit(sim.readAllStandardError())));
        QCOMPARE(link->GetAuxes(1, 3, 4), QString());
        QCOMPARE(reports.texts, QStringList());

        sim.terminate();
        sim.waitForFinished(3000);
        cable.terminate();
        cable.waitForFinished(3000);
    }
};

QTEST_GUILESS_MAIN(TestSerialLink)
#include "test_serial_link.moc"
