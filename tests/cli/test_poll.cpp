// mirovex-cli poll: the Cli in this process on a bus file, with a fixed
// clock and a recorded pause between ticks; the serial link and Ctrl+C
// against the built programs. That its calls per tick are the window's is
// checked with the window, in tests/monitor/test_poll_matches_cli.cpp.
#include "support/device/Programs.h"
#include "support/device/RecordingWaiter.h"
#include "support/device/SessionLogs.h"

#include "cli/Cli.h"
#include "device/LinkFactory.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

using namespace mirovex;
using namespace mirovex::test;

namespace {

// The heading line for a counter whose sizes make channels 2-5u up to 2-50u, with N/A for the two
// channels it does not use. It has 26 columns, so every row needs 25 commas, the number
// interruptSignalEndsThePollCleanly() counts. CSV lines end with \r\n, which the tests split and
// count on.
const QString kHeader = QStringLiteral(
    "Time,Port,BusAddress,2-5u,5-10u,10-15u,15-25u,25-50u,2-50u,N/A,N/A,2-0u,"
    "AuxInA,AuxInB,AuxInC,AuxInD,Cell (V),Period,Freq,Noise,Index,Address,Flow,Backwash,FlowAlarm,Sampling\r\n");

// Counter 4 samples on the second tick; the rows are those of the window's
// recording of counter 3. Counter 6 holds the same readings.
QString row(int second, const char *sampling, int address = 4)
{
    // The chained arg() calls fill the lowest marker left each time, so second, sampling and
    // address go to %1, %2 and %3 in that order. The address stands twice, as the bus address and
    // in the Address column. row(2, "ended") gives the time 10:30:02.000, the 2 padded to two
    // digits.
    return QStringLiteral("2026-01-02T10:30:%1.000+01:00,1,%3,370,20,30,40,50,510,0,0,1020,"
                          "2.5,0.001,0,65.535,3.350,30,60,100,7,%3,95,On,Off,%2\r\n")
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(sampling))
        .arg(address);
}

// What one run of the Cli left behind. The code starts at -1, so a run that never set it cannot
// pass for an exit code the tests expect.
struct Outcome {
    int code = -1;
    QString out;
    QString err;
    // Counts the calls to the link factory. 0 proves that arguments were refused before a link
    // existed, so nothing can have been sent.
    int linksMade = 0;
};

} // namespace

// Most tests go through run(), which reads m_stopAtPause and appends to m_pauses; init() resets
// both, so a test sets the stop before it calls run() and reads the pauses after. The last two
// tests start built programs instead and have real clocks and pauses, so they compare no times.
class TestPoll : public QObject {
    Q_OBJECT

    QString m_bus;
    // One folder for the whole class, not one per test, so each test that writes here needs file
    // names of its own.
    QTemporaryDir m_dir;
    // The milliseconds asked for, in order. Its size is also the number of the pause being made,
    // which run() compares with m_stopAtPause.
    QList<int> m_pauses;
    int m_stopAtPause = 0; // the pause at which Ctrl+C comes; 0: never

    // Runs the Cli once with a clock and a link counter of its own, so two runs in one test give
    // the same times. m_pauses is not cleared here and goes on growing over such runs.
    Outcome run(const QStringList &arguments)
    {
        Outcome o;
        QTextStream out(&o.out);
        QTextStream err(&o.err);
        RecordingWaiter waiter;
        Cli cli(out, err, waiter, [&o](const QString &link, const LinkReport &, QString *error) {
            ++o.linksMade;
            return createLink(link, error);
        });
        PollCliContext context;
        // The count is behind a shared pointer so that copies of the lambda go on from one count,
        // and so that a lambda that is not mutable can raise it.
        auto clockReads = std::make_shared<int>(0);
        context.now = [clockReads] {
            // Each read is 2 s after the one before: 10:30:00, 10:30:02 and so on. The time moves
            // per read, not per tick, so a tick without a row leaves no gap in the times the tests
            // expect.
            return QDateTime(QDate(2026, 1, 2), QTime(10, 30), Qt::OffsetFromUTC, 3600)
                .addMSecs(qint64{2000} * (*clockReads)++);
        };
        // This clock stands still, so a tick seems to take no time and the pause after it comes
        // out as the whole interval, exact to the millisecond.
        context.monotonicMs = [] { return qint64(5000); };
        // Records the pause first, so the size is already this pause's number, then returns false
        // at the chosen one to end the poll. The size is at least 1 here, so a stop of 0 never
        // matches.
        context.pause = [this](int ms) {
            m_pauses << ms;
            return m_pauses.size() != m_stopAtPause;
        };
        cli.setPollContext(context);
        o.code = cli.run(QStringList{QStringLiteral("--link"), m_bus} + arguments);
        return o;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_bus = QStringLiteral("sim:") + qEnvironmentVariable("MIROVEX_SOURCE_DIR")
                + QStringLiteral("/tests/device/data/readings_bus.json");
    }
    // Runs before each test and each data row, so neither pauses nor a stop carry over.
    void init()
    {
        m_pauses.clear();
        m_stopAtPause = 0;
    }

    void threeTicksWithASamplingOneInBetween()
    {
        // --count counts ticks, not rows: of the three, the second is sampling and gives no row,
        // so the third has the clock's second time, 10:30:02.
        const Outcome o = run({"poll", "4", "--count", "3", "--csv"});

        QCOMPARE(o.code, 0);
        QCOMPARE(o.out, kHeader + row(0, "no") + row(2, "ended"));
        QCOMPARE(o.err, QString());
        // A pause of the whole interval after each tick but the last.
        QCOMPARE(m_pauses, (QList<int>{2000, 2000}));
    }

    // --json: one object per row that read counts, the values those of the
    // CSV row, numbers as numbers; no header line.
    void jsonIsOneObjectPerRow()
    {
        const Outcome o = run({"poll", "4", "--count", "3", "--json"});
        QCOMPARE(o.code, 0);
        QCOMPARE(o.err, QString());
        const QStringList lines = o.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Must hold before the loop below, which takes the expected row by the same index.
        QCOMPARE(lines.size(), 2);
        const auto expected = [](const char *time, const char *sampling) {
            // The expected object is parsed from text, so neither the order of keys nor the
            // writing of a number matters: 3.35 equals 3.350. The aux lines need the raw string
            // delimiter x because the heading "Cell (V)" contains a bracket followed by a quote,
            // which would end a plain raw string.
            const QString text = QStringLiteral(
                R"({"time":"2026-01-02T10:30:%1.000+01:00","port":1,"address":4,)"
                R"("headings":["2-5u","5-10u","10-15u","15-25u","25-50u","2-50u","N/A","N/A"],)"
                R"("channels":[370,20,30,40,50,510,0,0],"compositeHeading":"2-0u","composite":1020,)"
                R"x("aux":{"AuxInA":2.5,"AuxInB":0.001,"AuxInC":0,"AuxInD":65.535,"Cell (V)":3.35,"Period":30,)x"
                R"("Freq":60,"Noise":100,"Index":7,"Address":4,"Flow":95,"Backwash":"On","FlowAlarm":"Off"},)"
                R"("sampling":"%2"})");
            return QJsonDocument::fromJson(text.arg(QLatin1String(time), QLatin1String(sampling)).toUtf8()).object();
        };
        const QList<QJsonObject> rows{expected("00", "no"), expected("02", "ended")};
        for (int i = 0; i < lines.size(); ++i) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(lines.at(i).toUtf8(), &error);
            QVERIFY2(document.isObject(), qPrintable(error.errorString() + QStringLiteral(": ") + lines.at(i)));
            QCOMPARE(document.object(), rows.at(i));
        }
    }

    void jsonAndCsvDoNotGoTogether()
    {
        const Outcome o = run({"poll", "4", "--count", "1", "--json", "--csv"});
        QCOMPARE(o.code, 2);
        QCOMPARE(o.out, QString());
        QCOMPARE(o.linksMade, 0);
        QCOMPARE(o.err, QStringLiteral("mirovex-cli: --json and --csv do not go together\n"));
    }

    void tableHasTheColumnsOfTheCsvLinedUp()
    {
        const Outcome csv = run({"poll", "4", "--count", "3", "--csv"});
        const Outcome table = run({"poll", "4", "--count", "3"});

        QCOMPARE(table.code, 0);
        const QStringList csvLines = csv.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        const QStringList tableLines = table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A line that is missing or extra in the table would otherwise go unseen or run past the
        // end of the CSV's lines.
        QCOMPARE(tableLines.size(), csvLines.size());
        // Columns are two blanks apart at least; a heading may hold one ("Cell (V)").
        const QRegularExpression blanks(QStringLiteral("\\s{2,}"));
        for (int i = 0; i < tableLines.size(); ++i) {
            // Trimming takes off the padding at the outer ends, which would split into empty
            // cells. The comparison relies on no cell of these rows being empty, as an empty one
            // would vanish between blanks.
            QCOMPARE(tableLines.at(i).trimmed().split(blanks), csvLines.at(i).split(QLatin1Char(',')));
            // Equal cells alone would not show that the columns line up; every line must also be
            // as long as the heading line.
            QCOMPARE(tableLines.at(i).size(), tableLines.first().size());
        }
    }

    void intervalIsFromTickToTick()
    {
        const Outcome o = run({"poll", "4", "--count", "2", "--interval", "0.5", "--csv"});
        QCOMPARE(o.code, 0);
        QCOMPARE(m_pauses, QList<int>{500});
    }

    void ctrlCEndsWithTheRowsSoFar()
    {
        // There is no --count, so only the stop ends this poll. The third pause follows the third
        // tick: a row, the sampling tick, then the "ended" row.
        m_stopAtPause = 3;
        const Outcome o = run({"poll", "4", "--csv"});

        QCOMPARE(o.code, 0);
        QCOMPARE(o.out, kHeader + row(0, "no") + row(2, "ended"));
        QCOMPARE(m_pauses.size(), 3);
    }

    // Counter 6 answers the counts of tick 2 with one word and the status
    // of tick 3 with too few characters: those ticks give no row, standard
    // error says so, and the poll goes on to tick 4.
    void malformedTickIsSkippedAndThePollGoesOn()
    {
        const Outcome o = run({"poll", "6", "--count", "4", "--csv"});

        QCOMPARE(o.code, 0);
        // The second row is tick 4's, yet its time is 10:30:02: the two malformed ticks did not
        // read the clock.
        QCOMPARE(o.out, kHeader + row(0, "no", 6) + row(2, "no", 6));
        QCOMPARE(o.err, QStringLiteral("mirovex-cli: malformed reply from counter 6 to GetCounts; no row for tick 2\n"
                                       "mirovex-cli: malformed reply from counter 6 to GetAuxes; no row for tick 3\n"));
        // Four ticks have three pauses between them, so a malformed tick is followed by a full
        // pause too and is not tried again at once.
        QCOMPARE(m_pauses.size(), 3);
    }

    void counterThatNeverAnswersIsExitOne_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("no counter: the size read at the start goes unanswered")
            << "5"
            << ""
            << "mirovex-cli: the counter at address 5 did not acknowledge\n";
        // The sizes were read, so the header is already out when the status fails. The headings
        // are made from this counter's own sizes, so they differ from kHeader.
        QTest::newRow("sizes but never a status: the header and no row")
            << "9"
            << "Time,Port,BusAddress,2-9u,9-10u,10-11u,11-13u,13-14u,14-15u,15-16u,16-17u,2-17u,AuxInA,"
               "AuxInB,AuxInC,AuxInD,Cell (V),Period,Freq,Noise,Index,Address,Flow,Backwash,FlowAlarm,Sampling\r\n"
            << "mirovex-cli: the counter at address 9 did not answer\n";
        QTest::newRow("sizes that do not fit their layout: no headings to poll under")
            << "7"
            << ""
            << "mirovex-cli: malformed reply from counter 7 to GetSizes\n";
    }
    void counterThatNeverAnswersIsExitOne()
    {
        QFETCH(QString, address);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Outcome o = run({"poll", address, "--count", "3", "--csv"});
        QCOMPARE(o.code, 1);
        QCOMPARE(o.out, out);
        QCOMPARE(o.err, err);
    }

    // The messages here leave out the program's name and the line end, which the test adds.
    void invalidOptionsSendNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("err");
        QTest::newRow("an interval below a tenth of a second")
            << QStringList{"poll", "4", "--interval", "0.05"}
            << "--interval must be a number of seconds 0.1-3600, not \"0.05\"";
        QTest::newRow("an interval that is no number") << QStringList{"poll", "4", "--interval", "2s"}
                                                       << "--interval must be a number of seconds 0.1-3600, not \"2s\"";
        QTest::newRow("a count of no ticks") << QStringList{"poll", "4", "--count", "0"}
                                             << "--count must be a whole number of ticks, 1 or more, not \"0\"";
        QTest::newRow("a count that is not whole") << QStringList{"poll", "4", "--count=1.5"}
                                                   << "--count must be a whole number of ticks, 1 or more, not \"1.5\"";
        QTest::newRow("the csv flag takes no value")
            << QStringList{"poll", "4", "--csv=yes"} << "option --csv takes no value";
        QTest::newRow("a poll option with another command")
            << QStringList{"aux", "4", "--csv"} << "--csv is an option of poll only (see mirovex-cli --help)";
        QTest::newRow("poll without an address")
            << QStringList{"poll"} << "usage: mirovex-cli poll ADDR [--interval SECONDS] [--count N] [--csv]";
        // 256 is the first number above the range, so this row pins its upper end.
        QTest::newRow("poll of an address outside the bus")
            << QStringList{"poll", "256"} << "address must be a whole number 1-255, not \"256\"";
    }
    void invalidOptionsSendNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, err);
        const Outcome o = run(arguments);
        QCOMPARE(o.code, 2);
        QCOMPARE(o.linksMade, 0);
        QCOMPARE(o.out, QString());
        QCOMPARE(o.err, QStringLiteral("mirovex-cli: ") + err + QLatin1Char('\n'));
    }

    void statsGoToStandardErrorAfterTheRows()
    {
        const QString log = m_dir.filePath(QStringLiteral("stats.log"));
        const Outcome o = run({"--stats", "--log", log, "poll", "4", "--count", "1", "--csv"});

        QCOMPARE(o.code, 0);
        QCOMPARE(o.out, kHeader + row(0, "no"));
        // Sizes, then status, counts, multipliers and the device check.
        const QRegularExpression line(QStringLiteral("^STATS 1 4 calls=5 ack=5 refused=0 noanswer=0 "
                                                     "median_ms=\\d+\\.\\d p95_ms=\\d+\\.\\d max_ms=\\d+\\.\\d\n$"));
        // The durations differ from run to run, so only their form is checked. The five calls are
        // one read of the sizes at the start and four for the single tick; more ticks would add to
        // them.
        QVERIFY2(line.match(o.err).hasMatch(), qPrintable(o.err));
        // The log has them too, after the last call.
        const QStringList events = sessionLogEvents(log);
        // The statistics come last, after the port is closed, so the closing call is the last but
        // one. Comparing the last event with standard error also checks that both give the same
        // durations.
        QCOMPARE(events.at(events.size() - 2), QStringLiteral("CALL CloseComPort 1 - - -> -"));
        QCOMPARE(events.last() + QLatin1Char('\n'), o.err);
    }

    // The built program over the serial link to mirovex-sim on a
    // pseudo-terminal serving the same bus file: the same rows as on the
    // bus file itself, but for the times.
    void serialLinkGivesTheBusFilesRows()
    {
        // The simulator takes the plain path, without the link's "sim:" prefix.
        const QString busFile = m_bus.mid(QStringLiteral("sim:").size());
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), busFile}), qPrintable(sim.errors()));
        const QString config = m_dir.filePath(QStringLiteral("config-serial"));
        {
            // The inner block matters: QSettings writes its file at the latest when it is
            // destroyed, and the program started below must find the pseudo-terminal set as COM1.
            QSettings settings(config + QStringLiteral("/Mirovex/Main.conf"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Settings/COM1"), sim.pty());
        }
        const QStringList poll{"poll", "4", "--count", "3", "--interval", "0.1", "--csv"};
        const QString cli = builtFile(QStringLiteral("tools/mirovex-cli"));

        RunOptions options;
        options.configHome = config;
        const ProgramRun serial = runProgram(cli, QStringList{"--link", "serial"} + poll, options);
        const ProgramRun file = runProgram(cli, QStringList{"--link", m_bus} + poll, options);

        QCOMPARE(serial.err, QString());
        QCOMPARE(serial.exitCode, 0);
        QCOMPARE(file.exitCode, 0);
        // Drops the first field of each line, the time, which real clocks make different:
        // "2026-01-02T10:30:00.000+01:00,1,4,370" becomes "1,4,370". The heading line loses "Time"
        // the same way.
        const auto withoutTimes = [](const QString &csv) {
            QStringList rows = csv.split(QStringLiteral("\r\n"));
            for (QString &row : rows)
                row = row.section(QLatin1Char(','), 1);
            return rows;
        };
        // The header and the two ticks that read counts (the second samples).
        QCOMPARE(serial.out.count(QStringLiteral("\r\n")), 3);
        // Both outputs could be equally short, so the count of lines above is needed besides this
        // comparison.
        QCOMPARE(withoutTimes(serial.out), withoutTimes(file.out));
    }

    // A real Ctrl+C to the built program: it ends after the tick it is in,
    // every row whole, exit code 0.
    void interruptSignalEndsThePollCleanly()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs a POSIX signal");
#else
        const QString program = qEnvironmentVariable("MIROVEX_BUILD_DIR") + QStringLiteral("/tools/mirovex-cli");
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        QProcess process;
        process.start(program, {"--link", m_bus, "poll", "3", "--interval", "0.1", "--csv"});
        QVERIFY(process.waitForStarted());
        QByteArray out;
        // Four line ends are the header and three rows, so the signal comes while the poll is
        // running. The loop also ends when the program exits or is silent for 20 s, and the check
        // below then shows what was read.
        while (out.count("\r\n") < 4 && process.state() == QProcess::Running) {
            if (process.waitForReadyRead(20000))
                out += process.readAllStandardOutput();
            else
                break;
        }
        QVERIFY2(out.count("\r\n") >= 4, out.constData());

        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
        QVERIFY(process.waitForFinished(20000));
        // Rows written between the last read and the exit are still buffered. Without them the
        // checks below would miss the very rows the signal could have cut.
        out += process.readAllStandardOutput();

        // A program that SIGINT itself had ended would report a crash exit here, so this shows
        // that the signal was handled.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QVERIFY(out.startsWith(kHeader.toUtf8()));
        QVERIFY(out.endsWith("\r\n"));
        // Splitting at \n leaves an empty piece after the last line end, which is passed over. A
        // row cut short would have fewer than 25 commas.
        for (const QByteArray &line : out.split('\n')) {
            if (!line.isEmpty())
                QCOMPARE(line.count(','), 25);
        }
#endif
    }
};

QTEST_MAIN(TestPoll)
#include "test_poll.moc"
