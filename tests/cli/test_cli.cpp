// mirovex-cli end to end: the built program against bus files.
#include "support/device/Programs.h"
#include "support/device/SessionLogs.h"

#include "device/records/ThresholdFileFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovex::test;

// Runs the built command-line program as a child process and judges it from outside: exit code,
// standard output, standard error and the session log it writes. initTestCase() finds the program
// and the bus files first, and run() and bus() rely on those two paths. Table tests pair a _data()
// method with a method of the same name, which runs once per row. The exit codes told apart are 0
// for done, 1 for a counter that refuses or gives no usable answer, 2 for bad usage, and 3 for a
// link or port that does not open.
class TestCli : public QObject {
    Q_OBJECT

    QString m_program;
    // Directory of the bus files, set in initTestCase(). The _data() methods may use it too,
    // because QtTest runs initTestCase() before them.
    QString m_data;
    // Shared by all tests of the run and removed with its contents at the end. Files stay in it
    // from one table row to the next, so a test that reads a log removes it first, or uses a name
    // of its own.
    QTemporaryDir m_dir;

    // Gives the link text for a simulated bus read from a file: the name cli_bus.json becomes
    // sim:, then the data directory, a slash and the name. The name is not checked here, so a test
    // can also ask for a file that does not exist.
    QString bus(const QString &name) const { return QStringLiteral("sim:") + m_data + QLatin1Char('/') + name; }

    // Starts the program once and returns its output and exit code. An empty configHome means the
    // common "config" directory, which no test here writes to; a test that needs settings passes a
    // directory it has filled itself.
    ProgramRun run(const QStringList &arguments, const QString &configHome = QString()) const
    {
        RunOptions options;
        // Settings of its own, so a Link setting of the user never leaks in.
        options.configHome = configHome.isEmpty() ? m_dir.filePath(QStringLiteral("config")) : configHome;
        return runProgram(m_program, arguments, options);
    }

private slots:
    // A failed check here makes QtTest skip the test functions, so a missing build gives one clear
    // message instead of a failure in each row.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_program = builtFile(QStringLiteral("tools/mirovex-cli"));
        // isExecutable() is also false for a file that does not exist, so this one check covers
        // both a missing and an unusable program.
        QVERIFY2(QFileInfo(m_program).isExecutable(),
                 qPrintable(m_program + QStringLiteral(" is missing; build mirovex-cli")));
        const QByteArray source = qgetenv("MIROVEX_SOURCE_DIR");
        // The environment variable wins when it is set; otherwise QtTest looks the file up and its
        // directory is taken. Either way the directory is only a candidate until the check below
        // finds cli_bus.json in it.
        m_data = source.isEmpty() ? QFileInfo(QFINDTESTDATA("data/cli_bus.json")).absolutePath()
                                  : QString::fromLocal8Bit(source) + QStringLiteral("/tests/cli/data");
        QVERIFY2(QFileInfo::exists(m_data + QStringLiteral("/cli_bus.json")), qPrintable(m_data));
    }

    void commands_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason"); // part of the one-line reason on stderr

        const QString busFile = QStringLiteral("cli_bus.json");
        // Shortens a row to its values and fixes their types, which newRow() needs to match the
        // columns. The reason may be left out for exit code 0, where commands() wants an empty
        // stderr. A failing row must give one, since every text contains the empty string and the
        // check would then pass for any message.
        const auto row = [&](const char *name, const QString &file, const QStringList &args, const QString &out,
                             int code, const QString &reason = QString()) {
            QTest::newRow(name) << file << args << out << code << reason;
        };

        // Address 21 is on this bus too but refuses the read, as the aux row for it shows, so it
        // is not in the list.
        row("scan lists answering addresses in probe order, 255 first", busFile, {"scan"}, "255\n3\n12\n20\n", 0);
        row("scan of a bus with no counter fails", "cli_empty.json", {"scan"}, "", 1, "no counter answered");
        // The Aux inputs and the cell are printed in thousandths of the raw word: the largest
        // word, 65535, comes out as 65.535, and 2500 as 2.5 for an input but as 2.500V for the
        // cell, which keeps its three decimals and unit.
        row("aux prints the thirteen fields as the main window shows them", busFile, {"aux", "3"},
            "AuxInA 2.5\nAuxInB 0.001\nAuxInC 0\nAuxInD 65.535\nCell 2.500V\nPeriod 30\nFreq 60\n"
            "Noise 100\nIndex 7\nAddress 3\nFlow 95\nBackwash On\nFlowAlarm Off\n",
            0);
        // Such a counter still acknowledges, so this is a success with exit code 0. The two on/off
        // fields print N/A rather than Off, which keeps an unknown state apart from a known one.
        row("aux of a counter that is only present prints zeros and N/A", busFile, {"aux", "255"},
            "AuxInA 0\nAuxInB 0\nAuxInC 0\nAuxInD 0\nCell 0.000V\nPeriod 0\nFreq 0\n"
            "Noise 0\nIndex 0\nAddress 255\nFlow 0\nBackwash N/A\nFlowAlarm N/A\n",
            0);
        row("aux refused by the counter fails", busFile, {"aux", "21"}, "", 1, "address 21 did not acknowledge");
        row("aux of an empty address fails", busFile, {"aux", "4"}, "", 1, "address 4 did not acknowledge");
        // Half to even means that 2.5 would print as 2 and 3.5 as 4. Rounding halves up would give
        // 3 for the first, so changing the rounding call can change this line.
        row("sizes round half micrometres to the even neighbour", busFile, {"sizes", "3"}, "2 4 5 7 10 15 20 25 50\n",
            0);
        row("sizes with an empty reply fail", busFile, {"sizes", "21"}, "", 1, "did not acknowledge");
        // 370.35 shows that a multiplied count keeps its fraction and is not cut to a whole
        // number. All sixteen counts are printed, zeros included.
        row("counts apply the multipliers", busFile, {"counts", "3"}, "100 300 3000 370.35 0 0 0 0 0 0 0 0 0 0 0 0\n",
            0);
        row("counts refused fail", busFile, {"counts", "21"}, "", 1, "did not acknowledge");
        // The counts alone are not enough: without multipliers the command prints nothing and
        // fails, rather than showing raw counts that look like a result.
        row("counts with the multipliers refused fail", "cli_refusing.json", {"counts", "5"}, "", 1,
            "no multipliers from counter 5");
        row("counts with no multipliers reply fail", "cli_refusing.json", {"counts", "6"}, "", 1,
            "no multipliers from counter 6");
        // The cell is four times the size, so 2.5 gives cell 10. The output is the cell followed
        // by the value read from it.
        row("calrom half size reads cell 10", busFile, {"calrom", "3", "2.5"}, "10 160\n", 0);
        // A size that is not an exact half goes to the nearest whole size, not the nearest half:
        // 2.7 becomes 3 and so cell 12, although 2.5 is closer. The next row goes down the same
        // way, 2.3 to 2 and cell 8.
        row("calrom size 2.7 reads the cell of size 3", busFile, {"calrom", "3", "2.7"}, "12 450\n", 0);
        row("calrom size 2.3 reads the cell of size 2", busFile, {"calrom", "3", "2.3"}, "8 0\n", 0);
        // 400 is the largest size accepted, and 4 * 400 gives the cell 1600. The row for 401 in
        // invalidInputSendsNothing_data() is the other side of this bound.
        row("calrom size 400 reads cell 1600", busFile, {"calrom", "3", "400"}, "1600 47185\n", 0);
        row("calrom read while sampling fails", busFile, {"calrom", "12", "2"}, "", 1, "sampling");
        // The reply carries its own cell number, and it must match the one asked for. Size 2.5
        // asks for cell 10 but this counter answers for cell 12, so its value must not be printed
        // as that of cell 10.
        row("calrom reply for another cell fails", busFile, {"calrom", "20", "2.5"}, "", 1, "cell 12, not cell 10");
        row("calrom write acknowledged prints nothing", busFile, {"calrom", "3", "1.5", "300"}, "", 0);
        // 65535 is the largest value that fits in 16 bits; 65536 is refused before sending, in
        // invalidInputSendsNothing_data().
        row("calrom write of the largest word", busFile, {"calrom", "3", "2", "65535"}, "", 0);
        row("calrom write refused fails", busFile, {"calrom", "21", "2", "100"}, "", 1, "did not acknowledge");
        row("calrom write to an empty address fails", busFile, {"calrom", "4", "2", "100"}, "", 1,
            "did not acknowledge");
        // The bounds are swept in tests/device/test_parameter_rules.cpp; here a
        // value the rule lets through is written: each of the two checked
        // against the other, one without a partner, and the address.
        row("set period just below the counter's frequency", busFile, {"set", "3", "period", "59"}, "", 0);
        row("set frequency just above the counter's period", busFile, {"set", "3", "frequency", "31"}, "", 0);
        row("set noise lowest", busFile, {"set", "3", "noise", "50"}, "", 0);
        row("set address to a free address", busFile, {"set", "3", "address", "4"}, "", 0);
        // The scan row shows a counter at 12. The value itself is valid, so the refusal comes from
        // the bus and gives exit code 1, not the 2 of a value out of range.
        row("set address to a taken address is refused", busFile, {"set", "3", "address", "12"}, "", 1,
            "did not acknowledge");
        // The period cannot be checked without the counter's frequency, so a refused read ends the
        // command with exit code 1.
        row("set period when the auxiliary read is refused fails", busFile, {"set", "21", "period", "30"}, "", 1,
            "did not acknowledge");
        // Here the new value passes the check against its partner and the counter refuses the
        // write. Exit code 1 tells this apart from a failed check, which gives 2.
        row("set period refused by the counter fails", "cli_refusing.json", {"set", "7", "period", "20"}, "", 1,
            "did not acknowledge");
        row("set frequency refused by the counter fails", "cli_refusing.json", {"set", "7", "frequency", "70"}, "", 1,
            "did not acknowledge");

        // An acknowledged reply that does not fit its layout is no reading:
        // no numbers, exit 1, the counter and the export named.
        const QString malformed = QStringLiteral("cli_malformed.json");
        // These reasons run from the program name to the line break. As commands() allows a single
        // line break, at the end, nothing may follow the export name.
        row("counts with garbage after A fail", malformed, {"counts", "3"}, "", 1,
            "mirovex-cli: malformed reply from counter 3 to GetCounts\n");
        row("counts with too few characters fail", malformed, {"counts", "4"}, "", 1,
            "mirovex-cli: malformed reply from counter 4 to GetCounts\n");
        row("counts of 4,090 characters fail", malformed, {"counts", "5"}, "", 1,
            "mirovex-cli: malformed reply from counter 5 to GetCounts\n");
        // Here the counts have been read and the multipliers are what does not parse, so the
        // message must name GetMults and not GetCounts.
        row("counts with malformed multipliers fail", malformed, {"counts", "6"}, "", 1,
            "mirovex-cli: malformed reply from counter 6 to GetMults\n");
        row("aux with too few characters fails", malformed, {"aux", "7"}, "", 1,
            "mirovex-cli: malformed reply from counter 7 to GetAuxes\n");
        row("sizes with a non-hex digit fail", malformed, {"sizes", "8"}, "", 1,
            "mirovex-cli: malformed reply from counter 8 to GetSizes\n");
        row("calrom read with a short threshold reply fails", malformed, {"calrom", "9", "2"}, "", 1,
            "mirovex-cli: malformed reply from counter 9 to GetThreshHold\n");
        // The new period is valid in itself, but the frequency to compare it with cannot be read.
        // The message therefore names GetAuxes, the call that failed, and not a write.
        row("set period on a malformed reading of the frequency fails", malformed, {"set", "10", "period", "20"}, "", 1,
            "mirovex-cli: malformed reply from counter 10 to GetAuxes\n");
    }

    // Runs one row of commands_data(). Output is compared in full, so a failing command must leave
    // standard output empty and a successful one must write nothing to standard error.
    void commands()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);

        const ProgramRun r = run(QStringList{QStringLiteral("--link"), bus(link)} + arguments);
        QCOMPARE(r.out, out);
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode == 0) {
            QCOMPARE(r.err, QString());
        } else {
            // One line break, and that at the very end, means exactly one complete line. A second
            // message or a missing line end both fail here.
            QVERIFY2(r.err.endsWith(QLatin1Char('\n')) && r.err.count(QLatin1Char('\n')) == 1, qPrintable(r.err));
            QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        }
    }

    void invalidInputSendsNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");

        // One value out of the rule's bounds (swept in
        // tests/device/test_parameter_rules.cpp) and the address, which the
        // window refuses with a message of its own. The window's message box
        // texts ("...Please try again!!!") are not for a script: the line ends
        // with what was typed.
        QTest::newRow("noise 49 is below the bound, said without the window's message")
            << QStringList{"set", "3", "noise", "49"} << "noise must be a whole number 50-300, not \"49\"\n";
        QTest::newRow("new address 256 is above the bound, said without the window's message")
            << QStringList{"set", "3", "address", "256"} << "address must be a whole number 1-255, not \"256\"\n";
        QTest::newRow("value with a fraction") << QStringList{"set", "3", "period", "30.5"} << "\"30.5\"";
        QTest::newRow("value that is no number") << QStringList{"set", "3", "period", "abc"} << "\"abc\"";
        // The number does not fit in 32 bits, so it must be refused as out of range and not be
        // wrapped into some other number. The message still gives the range of the index.
        QTest::newRow("value beyond 32 bits") << QStringList{"set", "3", "index", "99999999999"} << "1-5000";
        QTest::newRow("unknown parameter") << QStringList{"set", "3", "speed", "5"} << "unknown parameter \"speed\"";
        // One more than the largest word. Cut to 16 bits it would become 0, a valid value for a
        // different setting.
        QTest::newRow("calrom value above a word") << QStringList{"calrom", "3", "2", "65536"} << "0-65535";
        QTest::newRow("calrom negative value") << QStringList{"calrom", "3", "2", "-1"} << "0-65535";
        QTest::newRow("calrom size below 1") << QStringList{"calrom", "3", "0.5"} << "size must be";
        QTest::newRow("calrom size above 400") << QStringList{"calrom", "3", "401"} << "size must be";
        // A comma is not taken as a decimal point, whatever the user's locale might suggest; the
        // message repeats the text as typed.
        QTest::newRow("calrom size with a comma") << QStringList{"calrom", "3", "2,5"} << "\"2,5\"";
        // Number parsers, Qt's included, can accept "nan" as a number, and comparing it with a
        // bound is false both ways. A test of the form "below 1 or above 400" would let it
        // through.
        QTest::newRow("calrom size that is no number") << QStringList{"calrom", "3", "nan"} << "size must be";
        QTest::newRow("counter address 0") << QStringList{"aux", "0"} << "address must be a whole number 1-255";
        QTest::newRow("counter address 256") << QStringList{"sizes", "256"} << "1-255";
        // In hex 0C is 12, the address of a counter that answers on this bus. A parser that
        // guessed the base would quietly read that counter.
        QTest::newRow("counter address in hex") << QStringList{"counts", "0C"} << "\"0C\"";
        QTest::newRow("write to counter address 0") << QStringList{"set", "0", "period", "30"} << "1-255";
        QTest::newRow("unknown command") << QStringList{"reset", "3"} << "unknown command \"reset\"";
        // With an empty list the command line holds just --link and --log with their values, as
        // the test adds them itself.
        QTest::newRow("no command") << QStringList{} << "no command";
        QTest::newRow("missing address") << QStringList{"aux"} << "usage: mirovex-cli aux ADDR";
        QTest::newRow("extra argument") << QStringList{"sizes", "3", "4"} << "usage: mirovex-cli sizes ADDR";
        QTest::newRow("set without a value") << QStringList{"set", "3", "period"} << "usage: mirovex-cli set";
        QTest::newRow("unknown option") << QStringList{"--speed", "9", "scan"} << "unknown option \"--speed\"";
        QTest::newRow("port 0") << QStringList{"--port", "0", "scan"} << "--port";
        QTest::newRow("port 11") << QStringList{"--port", "11", "scan"} << "--port";
        // The value begins with a dash, yet the message has to be about --delay.
        QTest::newRow("negative delay") << QStringList{"--delay", "-1", "set", "3", "period", "30"} << "--delay";
        QTest::newRow("delay above the Options dialog's 100")
            << QStringList{"--delay", "101", "set", "3", "noise", "60"}
            << "--delay must be a whole number of milliseconds 0-100, not \"101\"";
        // The largest signed 32-bit number; as milliseconds it is almost 25 days. It parses
        // without overflow, so it is the range check that must stop it. The row also covers the
        // --name=value form.
        QTest::newRow("delay of days") << QStringList{"--delay=2147483647", "set", "3", "noise", "60"} << "0-100";
        QTest::newRow("delay that is no number") << QStringList{"--delay", "fast", "scan"} << "\"fast\"";
        // The option stands last, so there is no argument left to take as its value.
        QTest::newRow("option without its value") << QStringList{"scan", "--port"} << "--port needs a value";
        // The reason is the start of the list of commands that print something to read. A set
        // command prints nothing, so there would be no object to give.
        QTest::newRow("--json with a command that prints nothing to read")
            << QStringList{"--json", "set", "3", "noise", "60"} << "--json goes with scan, aux, sizes, counts";
        QTest::newRow("--json takes no value") << QStringList{"--json=yes", "scan"} << "--json takes no value";
    }

    // A usage error or invalid value exits with 2 and one line, before the
    // link is even opened: the session log gets no CALL line at all.
    void invalidInputSendsNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        const QString log = m_dir.filePath(QStringLiteral("invalid.log"));
        // The program appends to a log and all rows share this name, so without the removal calls
        // from an earlier run would be counted against this row.
        QFile::remove(log);

        const ProgramRun r =
            run(QStringList{QStringLiteral("--link"), bus(QStringLiteral("cli_bus.json")), QStringLiteral("--log"), log}
                + arguments);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith(QLatin1String("mirovex-cli: ")) && r.err.count(QLatin1Char('\n')) == 1,
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        // Guards the rule given with the rows: the wording of the window's message box must not
        // reach a script.
        QVERIFY2(!r.err.contains(QLatin1String("!!!")), qPrintable(r.err));
        // The link is given before the arguments and is a good one, so an empty list means the
        // arguments were judged before it was used.
        QCOMPARE(sessionLogEvents(log), QStringList());
    }

    void badLinkIsAUsageError_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("reason");
        // The place is the path inside the JSON: the sizes entry of the first counter, counted
        // from 0.
        QTest::newRow("bus file with a wrong type names file and place")
            << bus(QStringLiteral("cli_bad.json")) << "cli_bad.json: counters[0].sizes";
        QTest::newRow("missing bus file") << bus(QStringLiteral("no-such-bus.json")) << "no-such-bus.json";
        QTest::newRow("unknown link") << QStringLiteral("modem") << "unknown link \"modem\"";
    }

    // A link that cannot be understood is bad usage, exit code 2. A well-formed link whose device
    // or library does not open gives 3 instead; see linkOrPortNotOpened().
    void badLinkIsAUsageError()
    {
        QFETCH(QString, link);
        QFETCH(QString, reason);
        const ProgramRun r = run({QStringLiteral("--link"), link, QStringLiteral("scan")});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(reason) && r.err.count(QLatin1Char('\n')) == 1, qPrintable(r.err));
    }

    // Three runs write to one log, and the whole list of calls is compared at the end. Between
    // them they use port 2 and the default port 1, both ways of writing --log, and options in
    // different order.
    void logRecordsEveryCallAndAppends()
    {
        const QString log = m_dir.filePath(QStringLiteral("session.log"));
        QFile::remove(log);
        const QString link = bus(QStringLiteral("cli_bus.json"));

        ProgramRun r =
            run({QStringLiteral("--link"), link, QStringLiteral("--port"), QStringLiteral("2"), QStringLiteral("--log"),
                 log, QStringLiteral("set"), QStringLiteral("3"), QStringLiteral("period"), QStringLiteral("45")});
        QCOMPARE(r.exitCode, 0);
        // The --log=FILE form and --log FILE must lead to the same file, or the calls of this run
        // would be missing from the list below.
        r = run({QStringLiteral("--log=") + log, QStringLiteral("--link"), link, QStringLiteral("--delay"),
                 QStringLiteral("0"), QStringLiteral("calrom"), QStringLiteral("3"), QStringLiteral("2.5")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("10 160\n"));
        r = run({QStringLiteral("--link"), link, QStringLiteral("--log"), log, QStringLiteral("calrom"),
                 QStringLiteral("3"), QStringLiteral("1.5"), QStringLiteral("300")});
        QCOMPARE(r.exitCode, 0);

        // sessionLogEvents() gives the calls without their times and without START lines. Reading
        // a cell takes two calls: WriteThreshHold names the cell, 000A for 10, and GetThreshHold
        // fetches it, 00A0 being 160. A write sends the value in the first word, 012C for 300,
        // with cell 0006 for size 1.5; the third word is 0001 in the read and 0000 in the write.
        // Each run closes the port it opened.
        QCOMPARE(sessionLogEvents(log),
                 (QStringList{
                     "CALL InitializePC - - - -> 1",
                     "CALL InitComPort 2 - - -> -",
                     // the frequency, read to check the period against it
                     "CALL GetAuxes 2 3 - -> \"A00030000000000000064001E003C005F5000000709C40000FFFF0000000109C4\"",
                     "CALL WritePeriod 2 3 45 -> \"A\"",
                     "CALL CloseComPort 2 - - -> -",
                     "CALL InitializePC - - - -> 1",
                     "CALL InitComPort 1 - - -> -",
                     "CALL WriteThreshHold 1 3 0000000A00010000 -> \"A\"",
                     "CALL GetThreshHold 1 3 - -> \"A000000A0000A0000\"",
                     "CALL CloseComPort 1 - - -> -",
                     "CALL InitializePC - - - -> 1",
                     "CALL InitComPort 1 - - -> -",
                     "CALL WriteThreshHold 1 3 012C000600000000 -> \"A\"",
                     "CALL GetThreshHold 1 3 - -> \"A0000012C00060000\"",
                     "CALL CloseComPort 1 - - -> -",
                 }));
    }

    // The bus has no counter, so no answer can cut the scan short and the log shows the full
    // order: 33 probes, 255 first. The order matters to users, since scan prints addresses in the
    // order they answer.
    void scanProbesTwoHundredFiftyFiveThenOneToThirtyTwo()
    {
        const QString log = m_dir.filePath(QStringLiteral("scan.log"));
        QFile::remove(log);
        const ProgramRun r = run({QStringLiteral("--link"), bus(QStringLiteral("cli_empty.json")),
                                  QStringLiteral("--log"), log, QStringLiteral("scan")});
        QCOMPARE(r.exitCode, 1);
        QStringList probed;
        for (const QString &event : sessionLogEvents(log)) {
            // Split at spaces, the parts of an event are CALL, the export, the port and the
            // address, counted from 0; part 3 is the address probed. The 1 in the prefix is the
            // default port.
            if (event.startsWith(QLatin1String("CALL GetAuxes 1 ")))
                probed << event.section(QLatin1Char(' '), 3, 3);
        }
        QStringList expected{QStringLiteral("255")};
        for (int a = 1; a <= 32; ++a)
            expected << QString::number(a);
        QCOMPARE(probed, expected);
    }

    void linkSettingIsUsedUnlessTheOptionIsGiven()
    {
        const QString config = m_dir.filePath(QStringLiteral("config-with-link"));
        {
            // The inner block destroys the QSettings object, which writes its values to disk.
            // Without it the program could start before the file is there.
            QSettings settings(config + QStringLiteral("/Mirovex/Main.conf"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Settings/Link"), bus(QStringLiteral("cli_empty.json")));
        }
        // Exit code 1 shows the setting was read: the bus it names has no counter. The second run
        // keeps the same setting, so its list of addresses can only come from --link.
        ProgramRun r = run({QStringLiteral("scan")}, config);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        r = run({QStringLiteral("--link"), bus(QStringLiteral("cli_bus.json")), QStringLiteral("scan")}, config);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("255\n3\n12\n20\n"));
    }

    void crossCheckSendsNoWrite_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");

        // Counter 3 holds period 30 and frequency 60.
        QTest::newRow("frequency equal to the period names the period")
            << QStringList{"set", "3", "frequency", "30"} << "frequency must be more than the period (30)";
        QTest::newRow("period equal to the frequency names the frequency")
            << QStringList{"set", "3", "period", "60"} << "period must be less than the frequency (60)";
    }

    // The counter's other value is read (one GetAuxes), then the value is
    // refused with exit code 2 and nothing is written.
    void crossCheckSendsNoWrite()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        const QString log = m_dir.filePath(QStringLiteral("cross.log"));
        QFile::remove(log);

        const ProgramRun r =
            run(QStringList{QStringLiteral("--link"), bus(QStringLiteral("cli_bus.json")), QStringLiteral("--log"), log}
                + arguments);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, QStringLiteral("mirovex-cli: ") + reason + QLatin1Char('\n'));
        // Keeps the name of each call alone, the second word of the event. The list must match
        // exactly, so it shows that no write was sent and also that the port is closed after the
        // refusal.
        QStringList calls;
        for (const QString &event : sessionLogEvents(log))
            calls << event.section(QLatin1Char(' '), 1, 1);
        QCOMPARE(calls, (QStringList{"InitializePC", "InitComPort", "GetAuxes", "CloseComPort"}));
    }

    // Exit code 3: the link or its port could not be opened; the reason is
    // one line on standard error and no command runs.
    void linkOrPortNotOpened_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("com1"); // device of COM 1 in the settings; empty: not set
        QTest::addColumn<QString>("reason");

        QTest::newRow("serial port whose device does not exist")
            << "serial" << m_dir.filePath(QStringLiteral("no-such-tty")) << "no-such-tty";
        // The file exists and can be read, so this row covers a device that is refused for what it
        // is and not for being absent.
        QTest::newRow("serial port on a file that is no serial device")
            << "serial" << m_data + QStringLiteral("/cli_bus.json") << "cli_bus.json";
        QTest::newRow("library file that does not exist")
            << QStringLiteral("library:") + m_dir.filePath(QStringLiteral("no-such-library.so")) << QString()
            << "no-such-library.so";
        QTest::newRow("library file that is no library")
            << QStringLiteral("library:") + m_data + QStringLiteral("/cli_bus.json") << QString() << "cli_bus.json";
    }

    void linkOrPortNotOpened()
    {
        QFETCH(QString, link);
        QFETCH(QString, com1);
        QFETCH(QString, reason);
        // Each row gets its own settings directory, named after its tag with dashes for spaces. In
        // a shared one, the COM1 value of a serial row would still be there for a library row that
        // sets none.
        const QString config = m_dir.filePath(
            QStringLiteral("config-ports-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        {
            QSettings settings(config + QStringLiteral("/Mirovex/Main.conf"), QSettings::IniFormat);
            if (!com1.isEmpty())
                settings.setValue(QStringLiteral("Settings/COM1"), com1);
        }
        const QString log = m_dir.filePath(QStringLiteral("unopened.log"));
        QFile::remove(log);

        const ProgramRun r = run(
            {QStringLiteral("--link"), link, QStringLiteral("--log"), log, QStringLiteral("aux"), QStringLiteral("3")},
            config);
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith(QLatin1String("mirovex-cli: ")) && r.err.count(QLatin1Char('\n')) == 1,
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        // Other calls may be in the log, as opening was tried; what must not be there is the read
        // that the aux command would make.
        for (const QString &event : sessionLogEvents(log))
            QVERIFY2(!event.startsWith(QLatin1String("CALL GetAuxes")), qPrintable(event));
    }

    // Every exit code is explained in the help text.
    void exitCodesAreDocumented()
    {
        const ProgramRun r = run({QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        for (const char *line : {"0  done", "1  the counter did not answer or refused", "2  bad usage",
                                 "3  the link or the port could not be opened", "4  compared and found different"})
            QVERIFY2(r.out.contains(QLatin1String(line)), line);
    }

    void linkSettingThatIsNoLinkIsAUsageError_data()
    {
        // The line is raw text because the point is how QSettings reads it: a comma makes a list,
        // @Rect( ) a rectangle and @Invalid() no value at all. None of these converts to a useful
        // string, and a program that looked just at the converted string could take them for a
        // setting that is not there.
        QTest::addColumn<QByteArray>("line"); // the Link line as it stands in the settings file
        QTest::addColumn<QString>("message");
        QTest::newRow("a list (a, b) is no link, not the demo bus")
            << QByteArray("Link=a, b")
            << "mirovex-cli: the Link setting \"a, b\" is not a link (use sim, sim:FILE, serial or library:PATH)\n";
        QTest::newRow("a value that is no text")
            << QByteArray("Link=@Rect(1 2 3 4)")
            << "mirovex-cli: the Link setting \"\" is not a link (use sim, sim:FILE, serial or library:PATH)\n";
        QTest::newRow("a value the settings file reads as none is no link, not the demo bus")
            << QByteArray("Link=@Invalid()")
            << "mirovex-cli: the Link setting \"@Invalid()\" is not a link (use sim, sim:FILE, serial or "
               "library:PATH)\n";
        // A plain string that matches no form gets the same "unknown link" message as a bad
        // --link, without mention of the setting.
        QTest::newRow("a text of no link form")
            << QByteArray("Link=simulator")
            << "mirovex-cli: unknown link \"simulator\" (use sim, sim:FILE, serial or library:PATH)\n";
    }
    void linkSettingThatIsNoLinkIsAUsageError()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, message);
        // The first six characters of the tag do not tell all rows apart: both that begin "a
        // value" share a directory. This works because the settings file is written anew for each
        // row.
        const QString config =
            m_dir.filePath(QStringLiteral("config-bad-link-") + QString::fromLatin1(QTest::currentDataTag()).left(6));
        // QFile does not create directories, so the path must exist before the file is opened.
        QVERIFY(QDir().mkpath(config + QStringLiteral("/Mirovex")));
        {
            // Written by hand, since QSettings would quote the comma and escape the leading @, and
            // the program would then read back plain strings. Leaving the block closes the file
            // before the program starts.
            QFile file(config + QStringLiteral("/Mirovex/Main.conf"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
            file.write("[Settings]\n" + line + "\n");
        }
        ProgramRun r = run({QStringLiteral("scan")}, config);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, message);
        // --link wins over the setting, whatever the setting holds.
        r = run({QStringLiteral("--link"), bus(QStringLiteral("cli_bus.json")), QStringLiteral("scan")}, config);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("255\n3\n12\n20\n"));
    }

    void serialSettingOutOfRangeIsAUsageError_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        // The control row: with a valid rate the same set-up reads the sizes, so the failures of
        // the other rows come from the setting and not from the simulator or the port.
        QTest::newRow("Baud 9600 opens the port") << "Baud"
                                                  << "9600" << 0 << QString();
        QTest::newRow("Baud 3 is below the range")
            << "Baud"
            << "3" << 2 << "mirovex-cli: Baud setting 3 is out of range (300-921600)\n";
        QTest::newRow("Baud 1000000 is above the range")
            << "Baud"
            << "1000000" << 2 << "mirovex-cli: Baud setting 1000000 is out of range (300-921600)\n";
        QTest::newRow("Timeout 0 is below the range")
            << "Timeout"
            << "0" << 2 << "mirovex-cli: Timeout setting 0 is out of range (1-10000 ms)\n";
    }

    // A default standing in for a setting out of range is what the window
    // does; a one-command run stops before anything is sent. COM 1 is a
    // simulated bus that answers every request it gets.
    void serialSettingOutOfRangeIsAUsageError()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        // Lives until the end of the method, so its pseudo-terminal is there while the program
        // runs. The program reaches it as a serial device through the COM1 setting.
        Simulator sim;
        QVERIFY2(sim.start({QStringLiteral("--bus"), m_data + QStringLiteral("/cli_bus.json")}),
                 qPrintable(sim.errors()));
        const QString config = m_dir.filePath(QStringLiteral("config-serial-%1-%2").arg(key, value));
        {
            QSettings settings(config + QStringLiteral("/Mirovex/Main.conf"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Settings/COM1"), sim.pty());
            settings.setValue(QStringLiteral("Settings/") + key, value);
        }
        const QString log = m_dir.filePath(QStringLiteral("serial-settings.log"));
        QFile::remove(log);

        const ProgramRun r = run({QStringLiteral("--link"), QStringLiteral("serial"), QStringLiteral("--log"), log,
                                  QStringLiteral("sizes"), QStringLiteral("3")},
                                 config);
        // The message is compared before the exit code, so a failing test shows what the program
        // said and not just a number.
        QCOMPARE(r.err, err);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, exitCode == 0 ? QStringLiteral("2 4 5 7 10 15 20 25 50\n") : QString());
        // Refused before the link is made: not even the log is begun.
        if (exitCode != 0)
            QVERIFY(!QFileInfo::exists(log));
    }

    // On Linux /dev/full can be opened, but a write to it fails for lack of space. A scan logs
    // many calls, so the full comparison of stderr shows that the failure is told once, while the
    // result and exit code stay those of a normal scan.
    void failedLogWriteIsReportedOnceAndTheCommandGoesOn()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs /dev/full");
#endif
        const ProgramRun r = run({QStringLiteral("--link"), bus(QStringLiteral("cli_bus.json")),
                                  QStringLiteral("--log"), QStringLiteral("/dev/full"), QStringLiteral("scan")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("255\n3\n12\n20\n"));
        QCOMPARE(r.err,
                 QStringLiteral("mirovex-cli: session log \"/dev/full\" cannot be written: No space left on device\n"));
    }

    void jsonOutput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("json"); // the one object expected, as text

        // The values of the text rows of commands(), numbers as numbers.
        QTest::newRow("scan lists the answering addresses in probe order")
            << QStringList{"scan"} << R"({"addresses":[255,3,12,20]})";
        // Cell stays a string because of its unit, and the on/off fields are words; the rest are
        // numbers. The object holds the address twice: as the one asked for and as the field in
        // the counter's reply.
        QTest::newRow("aux gives every field by name, texts that are no number as strings")
            << QStringList{"aux", "3"}
            << R"({"address":3,"aux":{"AuxInA":2.5,"AuxInB":0.001,"AuxInC":0,"AuxInD":65.535,"Cell":"2.500V",)"
               R"("Period":30,"Freq":60,"Noise":100,"Index":7,"Address":3,"Flow":95,"Backwash":"On",)"
               R"("FlowAlarm":"Off"}})";
        QTest::newRow("sizes gives the nine boundaries as the text does")
            << QStringList{"sizes", "3"} << R"({"address":3,"sizes":[2,4,5,7,10,15,20,25,50]})";
        QTest::newRow("counts gives the sixteen counts with their fractions")
            << QStringList{"counts", "3"} << R"({"address":3,"counts":[100,300,3000,370.35,0,0,0,0,0,0,0,0,0,0,0,0]})";
        QTest::newRow("calrom read gives the cell and its value")
            << QStringList{"calrom", "3", "2.5"} << R"({"address":3,"cell":10,"value":160})";
    }

    // --json prints one object on one line, in place of the text.
    void jsonOutput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, json);
        const ProgramRun r =
            run(QStringList{QStringLiteral("--link"), bus(QStringLiteral("cli_bus.json")), QStringLiteral("--json")}
                + arguments);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        QVERIFY2(r.out.endsWith(QLatin1Char('\n')) && r.out.count(QLatin1Char('\n')) == 1, qPrintable(r.out));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        // A text that does not parse gives an empty document, which is no object, so this check
        // also catches bad JSON and shows the parser's reason.
        QVERIFY2(document.isObject(), qPrintable(error.errorString() + QStringLiteral(": ") + r.out));
        // Comparing objects and not text leaves the order of the keys and the spacing free. The
        // type still counts: the string "60" would not equal the number 60.
        QCOMPARE(document.object(), QJsonDocument::fromJson(json.toUtf8()).object());
    }

    // A failure under --json is the same one line on standard error, and
    // nothing on standard output for a script to take for data.
    void jsonFailurePrintsNoObject()
    {
        const ProgramRun r = run({QStringLiteral("--link"), bus(QStringLiteral("cli_bus.json")),
                                  QStringLiteral("--json"), QStringLiteral("aux"), QStringLiteral("21")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(QLatin1String("address 21 did not acknowledge")), qPrintable(r.err));
    }

    void calromSaveToStandardOutput_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("a dash is standard output") << QStringLiteral("-");
        // Saving by writing a new file and renaming it over the target would not reach the output
        // stream here, so the program has to write to this path directly.
        QTest::newRow("/dev/stdout is written, not replaced") << QStringLiteral("/dev/stdout");
    }

    // The threshold file on standard output is the file calrom-save writes,
    // and nothing else is there.
    void calromSaveToStandardOutput()
    {
        QFETCH(QString, target);
        const QString link = bus(QStringLiteral("calrom_bus.json"));
        const QString file = m_dir.filePath(QStringLiteral("saved.json"));
        // The first run saves to an ordinary file, which is the reference for the second run with
        // the same counter and bus.
        ProgramRun r = run({QStringLiteral("--link"), link, QStringLiteral("calrom-save"), QStringLiteral("3"), file});
        QCOMPARE(r.exitCode, 0);
        QString error;
        const auto saved = mirovex::readThresholdFile(file, &error);
        QVERIFY2(saved, qPrintable(error));

        r = run({QStringLiteral("--link"), link, QStringLiteral("calrom-save"), QStringLiteral("3"), target});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        const QString piped = m_dir.filePath(QStringLiteral("piped.json"));
        QFile out(piped);
        // readThresholdFile() takes a path, so the captured output is put in a file first.
        // Truncating drops what the previous row left, and closing flushes the text before it is
        // read.
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(r.out.toUtf8());
        out.close();
        const auto written = mirovex::readThresholdFile(piped, &error);
        QVERIFY2(written, qPrintable(error + QStringLiteral(": ") + r.out));
        QCOMPARE(written->address, 3);
        // Values are numbered from 1 to 16. They are compared as read back and not as text, so the
        // layout of the two files may differ.
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(written->value(n), saved->value(n));
    }

    // Each run appended to a log starts with its own START line: local time
    // with its offset, program, version as --version prints it, link.
    void sessionLogStartsEachRun()
    {
        const QString log = m_dir.filePath(QStringLiteral("start.log"));
        QFile::remove(log);
        const QString link = bus(QStringLiteral("cli_bus.json"));
        // The version is taken from the program itself, so the test does not need changing with
        // each release.
        const ProgramRun version = run({QStringLiteral("--version")});
        const QString prefix = QStringLiteral("mirovex-cli ");
        QVERIFY2(version.out.startsWith(prefix), qPrintable(version.out));
        const QString versionText = version.out.mid(prefix.size()).trimmed();

        QCOMPARE(run({QStringLiteral("--link"), link, QStringLiteral("--log"), log, QStringLiteral("sizes"),
                      QStringLiteral("3")})
                     .exitCode,
                 0);
        // The second run fails on purpose: a run that ends with exit code 1 must have its START
        // line too.
        QCOMPARE(run({QStringLiteral("--link"), link, QStringLiteral("--log"), log, QStringLiteral("aux"),
                      QStringLiteral("21")})
                     .exitCode,
                 1);

        // Version and link are escaped because their dots would otherwise match any character. The
        // link stands in quotes and ends the line.
        const QRegularExpression start(
            QStringLiteral("^\\d+\\.\\d{3} START \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d ")
            + QRegularExpression::escape(QStringLiteral("mirovex-cli ") + versionText + QStringLiteral(" link \"")
                                         + link + QStringLiteral("\""))
            + QLatin1Char('$'));
        const QStringList lines = sessionLogLines(log);
        QStringList starts;
        for (int i = 0; i < lines.size(); ++i) {
            // The line's index is put in front of its text, so the checks below can tell both
            // where a START line stands and what it says.
            if (lines.at(i).contains(QLatin1String(" START ")))
                starts << QString::number(i) + QLatin1Char(' ') + lines.at(i);
        }
        QCOMPARE(starts.size(), 2);
        // First in the file, and first of the second run: right after the
        // first run's last call.
        QVERIFY2(starts.first().startsWith(QLatin1String("0 ")), qPrintable(starts.join('\n')));
        // The count of two and the first start at index 0 are already checked, so this index is at
        // least 1 and the line before it exists.
        const int second = starts.last().section(QLatin1Char(' '), 0, 0).toInt();
        QVERIFY2(lines.at(second - 1).contains(QLatin1String("CALL CloseComPort")), qPrintable(lines.join('\n')));
        QVERIFY2(lines.at(second + 1).contains(QLatin1String("CALL InitializePC")), qPrintable(lines.join('\n')));
        for (const QString &line : starts) {
            // Takes the index off again, as the pattern begins with the time of the log line.
            const QString text = line.section(QLatin1Char(' '), 1);
            QVERIFY2(start.match(text).hasMatch(), qPrintable(text));
        }
    }

    void helpListsCommandsAndOptions()
    {
        const ProgramRun r = run({QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        // The list holds a sample of the help and not all of it; the item itself is the failure
        // message, so a missing one is named.
        for (const char *item : {"scan", "aux ADDR", "sizes ADDR", "counts ADDR", "calrom ADDR SIZE VALUE",
                                 "set ADDR PARAMETER VALUE", "--link", "--port", "--delay", "--log", "--help"})
            QVERIFY2(r.out.contains(QLatin1String(item)), item);
    }
};

// Needs no display, as it sets up a QCoreApplication and no GUI. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
