// The serial link end to end: the link in this process, mirovex-sim on the
// far end of a pseudo-terminal, the shared counter model behind it.
#include "SerialEndToEnd.h"

#include "device/BusModel.h"
#include "device/DeviceOperations.h"
#include "device/LinkFactory.h"
#include "device/SerialLink.h"
#include "device/SimulatedBus.h"
#include "device/Waiter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>

using namespace mirovex;
using namespace mirovex::test;

namespace {

struct Reports {
    QStringList texts;
    SerialLink::Reporter reporter() { return [this](const QString &t) { texts << t; }; }
};

std::unique_ptr<SerialLink> linkOn(const QString &device, Reports &reports, int timeoutMs = 200)
{
    return std::make_unique<SerialLink>(
        [device, timeoutMs] {
            SerialSettings s;
            s.devices = QStringList{device};
            s.timeoutMs = timeoutMs;
            return s;
        },
        reports.reporter());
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
        QFile f(m_busFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kBus);
    }

    void settingsGiveDevicesAndDefaults()
    {
        const QMap<QString, QString> stored{{"COM2", "/dev/ttyUSB0"}, {"COM3", "  "}, {"Baud", "19200"}, {"Timeout", "x"}};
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
    }

    // The counters answer over the wire exactly as the built-in bus answers
    // the same calls: one model, one behaviour.
    void sessionMatchesTheBuiltInBus()
    {
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_busFile}), qPrintable(sim.errors()));
        Reports reports;
        auto link = linkOn(sim.pty(), reports);
        const QStringList overWire = session(*link, 1);

        QString error;
        std::optional<BusModel> model = BusModel::fromFile(m_busFile, &error);
        QVERIFY2(model, qPrintable(error));
        SimulatedBus builtIn(std::move(*model));
        const QStringList inProcess = session(builtIn, 1);

        QCOMPARE(overWire, inProcess);
        QCOMPARE(reports.texts, QStringList());

        // And what the session shows, stated outright.
        QCOMPARE(grep(overWire, "scan").size(), 2);
        QVERIFY(grep(overWire, "scan 3 -> A").size() == 1 && grep(overWire, "scan 12 -> A").size() == 1);
        QCOMPARE(grep(overWire, "WriteThreshHold 0000000800010000"), QStringList{"WriteThreshHold 0000000800010000 -> A"});
        QVERIFY(overWire.contains("GetThreshHold -> A000000A000080000"));      // cell 8 holds 160
        QVERIFY(overWire.contains("GetThreshHold -> A000001C2000C0000"));      // cell 12 holds 450
        QVERIFY(overWire.contains("WriteThreshHold 1838004000000000 -> A"));   // 6200 into cell 64
        QVERIFY(overWire.contains("WritePeriod 45 -> A"));
        QVERIFY(overWire.contains("WriteNoise 70000 -> N"));
        QVERIFY(overWire.contains("WriteAddress 12->20 -> A"));
        QVERIFY(overWire.contains("GetAuxes 12 -> "));
        QVERIFY(grep(overWire, "GetAuxes 20 -> A").size() == 1);
    }

    // The device operations decode what came over the wire.
    void decodedValuesOverTheWire()
    {
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_busFile}), qPrintable(sim.errors()));
        Reports reports;
        auto link = linkOn(sim.pty(), reports);
        DeviceReadings readings;
        SystemWaiter waiter;
        DeviceOperations ops(*link, readings, waiter);
        link->InitComPort(1, 1);

        QVERIFY(ops.readSizes(1, 1, 3).startsWith('A'));
        const std::array<double, 9> sizes{2, 9, 10, 11, 13, 14, 15, 16, 17};
        for (int n = 1; n <= 9; ++n)
            QCOMPARE(readings.SizeValues[n], sizes[std::size_t(n - 1)]);
        QVERIFY(ops.readAux(1, 1, 3).startsWith('A'));
        QCOMPARE(readings.AuxValues[1], 2.5);
        QCOMPARE(readings.AuxValues[6], 100.0);
        QCOMPARE(readings.AuxValues[16], 3.0);
        QVERIFY(ops.readCounts(1, 1, 3).startsWith('A'));
        QCOMPARE(readings.CountValues[1], 100.0);
        QCOMPARE(readings.CountValues[3], 300.0);
        QVERIFY(ops.thresholdTransaction(1, 1, 3, QStringLiteral("0000000C00010000"), 0).startsWith('A'));
        QCOMPARE(readings.ThreshReply[2], 450.0);
        QCOMPARE(readings.ThreshReply[1], 12.0);
        QCOMPARE(ops.writeParameter(Parameter::Index, 1, 1, 12, 7, 0), QStringLiteral("A"));
    }

    void faultsOnTheLine_data()
    {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QStringList>("replies");      // of four GetSizes calls to 3; "A" = acknowledged
        QTest::addColumn<QList<int>>("attempts");
        QTest::newRow("a damaged reply is asked for again and recovered")
            << QStringList{"--corrupt-every", "3"} << QStringList{"A", "A", "A", "A"} << QList<int>{1, 1, 2, 1};
        QTest::newRow("a reply damaged twice gives no answer after one retry")
            << QStringList{"--corrupt-every", "1"} << QStringList{"", "", "", ""} << QList<int>{2, 2, 2, 2};
        QTest::newRow("a lost reply is no answer, without a retry")
            << QStringList{"--drop-every", "2"} << QStringList{"A", "", "A", ""} << QList<int>{1, 1, 1, 1};
        QTest::newRow("the adapter's echo of our request is skipped")
            << QStringList{"--echo"} << QStringList{"A", "A", "A", "A"} << QList<int>{1, 1, 1, 1};
        QTest::newRow("a reply later than the deadline is not taken for the next one")
            << QStringList{"--late-ms", "300", "--late-every", "2"} << QStringList{"A", "", "A", "A"} << QList<int>{1, 1, 1, 2};
    }
    void faultsOnTheLine()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(QStringList, replies);
        QFETCH(QList<int>, attempts);
        Simulator sim;
        QVERIFY2(sim.start(QStringList{QStringLiteral("--bus"), m_busFile} + simArguments), qPrintable(sim.errors()));
        Reports reports;
        auto link = linkOn(sim.pty(), reports);
        link->InitComPort(1, 1);
        QStringList got;
        QList<int> tries;
        QString answered;
        for (int i = 0; i < 4; ++i) {
            const QString reply = link->GetSizes(1, 1, 3);
            got << reply.left(1);
            tries << link->lastExchange().attempts;
            if (!reply.isEmpty()) {
                // Every answer that gets through is the counter's whole, true reply.
                QCOMPARE(reply.size(), 65);
                if (!answered.isEmpty())
                    QCOMPARE(reply, answered);
                answered = reply;
            }
            // No call blocks past its deadline and one retry; the bound is loose
            // on purpose, so a busy machine cannot fail it, while a hang would.
            QVERIFY2(link->lastExchange().elapsedMs < 2 * 200 + 1500, qPrintable(QString::number(link->lastExchange().elapsedMs)));
        }
        QCOMPARE(got, replies);
        QCOMPARE(tries, attempts);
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
        auto link = linkOn(sim.pty(), reports, 250);
        DeviceReadings readings;
        SystemWaiter waiter;
        DeviceOperations ops(*link, readings, waiter);
        link->InitComPort(1, 1);
        QStringList results;
        QList<qint64> times;
        for (const QString &command : {QStringLiteral("00A0000600000000"), QStringLiteral("00A0000800000000"),
                                       QStringLiteral("01C2000C00000000"), QStringLiteral("0258001000000000")}) {
            QElapsedTimer clock;
            clock.start();
            results << ops.thresholdTransaction(1, 1, 3, command, 0).left(1);
            times << clock.elapsed();
        }
        QCOMPARE(results, (QStringList{"A", "A", "", "C"}));
        // The third: its write answered at once, then one silent deadline.
        // Loose upper bounds: they catch a call that hangs, not a slow machine.
        QVERIFY2(times[2] >= 250 && times[2] < 250 + 1500, qPrintable(QString::number(times[2])));
        QVERIFY2(times[3] >= 250 && times[3] < 250 + 1500, qPrintable(QString::number(times[3])));
    }

    // Without a Timeout setting a silent address costs the deadline worked
    // out from the baud rate: 100 ms for a status read at 9600 baud.
    void silentAddressCostsTheComputedDeadline()
    {
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_busFile}), qPrintable(sim.errors()));
        Reports reports;
        auto link = linkOn(sim.pty(), reports, 0);
        link->InitComPort(1, 1);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(link->GetAuxes(1, 1, 200), QString());
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(link->lastExchange().attempts, 1);
        QVERIFY2(elapsed >= 100 && elapsed < 100 + 1500, qPrintable(QString::number(elapsed)));
        QVERIFY(link->GetAuxes(1, 1, 3).startsWith('A'));
    }

    void portThatCannotBeOpenedIsReported()
    {
        const QString missing = m_dir.filePath(QStringLiteral("no-such-tty"));
        Reports reports;
        auto link = linkOn(missing, reports);
        link->InitComPort(1, 1);
        QCOMPARE(reports.texts, QStringList{" Cannot open COM 1 (" + missing + "): No such file or directory"});
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(link->GetSizes(1, 1, 3), QString());
        // Fails fast: no exchange is attempted, so no deadline is waited.
        QCOMPARE(link->lastExchange().attempts, 0);
        QVERIFY(clock.elapsed() < 1000);
        // The same reason is not repeated call after call...
        QCOMPARE(reports.texts.size(), 1);
        // ...but choosing the port again says it again.
        link->InitComPort(1, 1);
        QCOMPARE(reports.texts.size(), 2);
    }

    void permissionProblemNamesTheDialoutGroup()
    {
#ifdef Q_OS_WIN
        QSKIP("no dialout group on Windows");
#endif
        QCOMPARE(openFailureText(2, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("Permission denied"), true),
                 QStringLiteral(" Cannot open COM 2 (/dev/ttyUSB0): Permission denied - serial ports need membership "
                                "of the dialout group (then log in again)"));
        QCOMPARE(openFailureText(2, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("No such file or directory"), false),
                 QStringLiteral(" Cannot open COM 2 (/dev/ttyUSB0): No such file or directory"));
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
        auto link = linkOn(device, reports, 500);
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
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(link->GetSizes(1, 1, 3), QString());
            QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        }
        QVERIFY(!link->isOpen(1));
        QCOMPARE(reports.texts.size(), 2);
        QVERIFY2(reports.texts[0].startsWith(" COM 1 (" + device + ") lost: "), qPrintable(reports.texts[0]));
        QCOMPARE(reports.texts[1], " Cannot open COM 1 (" + device + "): No such file or directory");

        sim = std::make_unique<Simulator>();
        QVERIFY2(sim->start({QStringLiteral("--bus"), m_busFile}), qPrintable(sim->errors()));
        QVERIFY(QFile::link(sim->pty(), device));
        QCOMPARE(link->GetSizes(1, 1, 3), before);
        QVERIFY(link->isOpen(1));
        QCOMPARE(reports.texts.constLast(), QString());   // the problem is over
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
