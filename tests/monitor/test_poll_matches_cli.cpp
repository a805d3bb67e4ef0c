// The window's poll and mirovex-cli poll on one bus file make the same calls
// per tick: the command-line tool stands in for the window on a machine
// without a display only while that holds.
#include "support/LinkedApp.h"
#include "support/Recorders.h"
#include "support/device/SessionLogs.h"

#include "cli/Cli.h"
#include "device/LinkFactory.h"
#include "device/bus/LoggedLibrary.h"
#include "device/bus/SessionLog.h"
#include "monitor/PollingController.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace mirovex;
using namespace mirovex::test;

class TestPollMatchesCli : public QObject {
    Q_OBJECT

    QString m_bus;
    QTemporaryDir m_dir;

    // The Cli in this process with a fixed clock and no pause between ticks.
    int runCli(const QStringList &arguments)
    {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        RecordingWaiter waiter;
        Cli cli(outStream, errStream, waiter,
                [](const QString &link, const LinkReport &, QString *error) { return createLink(link, error); });
        PollCliContext context;
        auto clockReads = std::make_shared<int>(0);
        context.now = [clockReads] {
            return QDateTime(QDate(2026, 1, 2), QTime(10, 30), Qt::OffsetFromUTC, 3600)
                .addMSecs(qint64{2000} * (*clockReads)++);
        };
        context.monotonicMs = [] { return qint64(5000); };
        context.pause = [](int) { return true; };
        cli.setPollContext(context);
        return cli.run(QStringList{QStringLiteral("--link"), m_bus} + arguments);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_bus = QStringLiteral("sim:") + qEnvironmentVariable("MIROVEX_SOURCE_DIR")
                + QStringLiteral("/tests/device/data/readings_bus.json");
    }

    // The same calls per tick as the window's poll tick, on the same bus.
    void callsPerTickAreTheWindows()
    {
        const QString cliLog = m_dir.filePath(QStringLiteral("cli.log"));
        QVERIFY(runCli({"--log", cliLog, "poll", "4", "--count", "3", "--csv"}) == 0);

        QString error;
        std::unique_ptr<DeviceLibrary> bus = createLink(m_bus, &error);
        QVERIFY2(bus, qPrintable(error));
        SessionLog log;
        const QString windowLog = m_dir.filePath(QStringLiteral("window.log"));
        QVERIFY(log.open(windowLog));
        LoggedLibrary logged(*bus, log);
        RecordingToneOutput tones;
        RecordingWaiter waiter;
        {
            LinkedApp app(logged, tones, waiter);
            // Counter 3 samples one aux read later, for the selection's own read.
            app.select(3);
            QFile::resize(windowLog, 0);
            app.subsystems->polling().btnPollClick();
            app.subsystems->polling().PollingPC();
            app.subsystems->polling().PollingPC();
            app.subsystems->polling().btnStopClick();
        }

        const auto exports = [](const QStringList &events) {
            QStringList names;
            for (const QString &event : events) {
                const QString name = event.section(QLatin1Char(' '), 1, 1);
                if (event.startsWith(QLatin1String("CALL ")) && name.startsWith(QLatin1String("Get")))
                    names << name;
            }
            return names;
        };
        const QStringList ticks{"GetAuxes", "GetCounts", "GetMults", "GetAuxes", // counts
                                "GetAuxes", "GetAuxes", // sampling
                                "GetAuxes", "GetCounts", "GetMults", "GetAuxes"}; // counts again
        QCOMPARE(exports(sessionLogEvents(cliLog)), QStringList{"GetSizes"} + ticks);
        QCOMPARE(exports(sessionLogEvents(windowLog)), ticks);
    }
};

QTEST_MAIN(TestPollMatchesCli)
#include "test_poll_matches_cli.moc"
