// The window program's command line: what each option gives, each wrong
// line's one-line message, and what the program prints and returns without
// running. All of it without a window, a link or a built program.
#include "app/CommandLine.h"

#include <QRegularExpression>
#include <QTest>

using namespace mirovex;

namespace {

// Puts a program name in front of the arguments, because parseCommandLine takes the first entry as
// the name and not as an option. Without it the first real argument of a row would be swallowed.
// The tests below get their CommandLine through here.
CommandLine parsed(const QStringList &arguments)
{
    return parseCommandLine(QStringList{QStringLiteral("mirovex")} + arguments);
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data runs before its
// namesake and fills the table, then the namesake runs once per row. A new case is therefore
// usually just a new row.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void windowOptions_data()
    {
        // Column names and types must match the QFETCH lines in windowOptions, and each row
        // streams its values in this column order. Plain string literals may fill the QString
        // columns, since Qt Test stores them as QString.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("log");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QString>("error"); // empty: accepted

        QTest::newRow("nothing given: the setting Link, no log") << QStringList{} << ""
                                                                 << "" << false << false << "";
        QTest::newRow("link and log") << QStringList{"--link", "sim:bus.json", "--log", "s.log"} << "sim:bus.json"
                                      << "s.log" << false << false << "";
        QTest::newRow("link with equals sign") << QStringList{"--link=serial"} << "serial"
                                               << "" << false << false << "";
        // Qt's parser can also read a single dash as a cluster of short options, -l -i -n -k. This
        // row holds it to the long-name reading, so -link serial gives the same result as --link
        // serial.
        QTest::newRow("a single dash reads as two") << QStringList{"-link", "serial"} << "serial"
                                                    << "" << false << false << "";
        QTest::newRow("help") << QStringList{"--help"} << ""
                              << "" << true << false << "";
        QTest::newRow("help, short") << QStringList{"-h"} << ""
                                     << "" << true << false << "";
        QTest::newRow("version") << QStringList{"--version"} << ""
                                 << "" << false << true << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << ""
                                        << "" << false << false << "Unknown option 'bogus'.";
        QTest::newRow("a report option without a report") << QStringList{"--port", "3"} << ""
                                                          << "" << false << false << "--port goes only with --report.";
        // No value at all and an empty value are two different errors. Here the line ends after
        // --link, while --link= in the next row does carry a value, an empty one, and gets its own
        // message.
        QTest::newRow("link without a value") << QStringList{"--link"} << ""
                                              << "" << false << false << "Missing value after '--link'.";
        QTest::newRow("an empty link") << QStringList{"--link="} << ""
                                       << "" << false << false << "--link needs a link.";
        QTest::newRow("an empty log file name") << QStringList{"--log="} << ""
                                                << "" << false << false << "--log needs a file name.";
        QTest::newRow("stray argument") << QStringList{"sim"} << ""
                                        << "" << false << false << "Unexpected argument 'sim'.";
    }
    void windowOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        QFETCH(QString, log);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(QString, error);

        const CommandLine line = parsed(arguments);
        // The error is compared first, and a refused line ends the test there. In rows with an
        // error the link, log, help and version columns are only fillers and say nothing about
        // those fields.
        QCOMPARE(line.error, error);
        if (!error.isEmpty())
            return;
        QCOMPARE(line.link, link);
        QCOMPARE(line.logFile, log);
        QCOMPARE(line.help, help);
        QCOMPARE(line.version, version);
        // No row in this table gives --report, so an accepted line must leave the report mode off.
        QVERIFY(!line.report);
    }

    void recordOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("not given: the Options decide") << QStringList{} << ""
                                                       << "";
        QTest::newRow("a file") << QStringList{"--record", "readings.csv"} << "readings.csv"
                                << "";
        QTest::newRow("a file with an equals sign") << QStringList{"--record=/tmp/r.csv"} << "/tmp/r.csv"
                                                    << "";
        QTest::newRow("an empty file name") << QStringList{"--record="} << ""
                                            << "--record needs a file name.";
        QTest::newRow("no file name") << QStringList{"--record"} << ""
                                      << "Missing value after '--record'.";
    }
    void recordOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(QString, error);
        const CommandLine line = parsed(arguments);
        QCOMPARE(line.error, error);
        // Unlike windowOptions, this comparison also runs for refused lines, so recordFile has to
        // stay empty when the parser reports an error.
        QCOMPARE(line.recordFile, file);
    }

    void reportOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("port"); // 0: the saved one
        QTest::addColumn<QString>("technician");

        QTest::newRow("address and file") << QStringList{"--report", "3", "r.pdf"} << "" << 3 << "r.pdf" << 0 << "";
        // The file is a positional argument and may stand anywhere. Here --technician takes "Dana
        // Whitfield", r.pdf is left over as the file, and --port=4 and --report=12 follow it.
        QTest::newRow("port and technician, options in any order")
            << QStringList{"--technician", "Dana Whitfield", "r.pdf", "--port=4", "--report=12"} << "" << 12 << "r.pdf"
            << 4 << "Dana Whitfield";
        // 256 is the first number above the range, and the message quotes the text as it was
        // typed.
        QTest::newRow("address outside 1-255")
            << QStringList{"--report", "256", "r.pdf"} << "--report needs a bus address 1-255, not \"256\"." << 0 << ""
            << 0 << "";
        // The whole text must be a number: 3a is refused, not read as 3.
        QTest::newRow("address not a number")
            << QStringList{"--report", "3a", "r.pdf"} << "--report needs a bus address 1-255, not \"3a\"." << 0 << ""
            << 0 << "";
        // --report takes only the address as its value, so 3 is used up and no argument is left to
        // be the file.
        QTest::newRow("no file named") << QStringList{"--report", "3"}
                                       << "--report needs the file to write: --report ADDR FILE.pdf." << 0 << "" << 0
                                       << "";
        // The first leftover argument is the file; the second is the one named as unexpected.
        QTest::newRow("two files") << QStringList{"--report", "3", "a.pdf", "b.pdf"} << "Unexpected argument 'b.pdf'."
                                   << 0 << "" << 0 << "";
        QTest::newRow("port outside 1-10") << QStringList{"--report", "3", "r.pdf", "--port", "11"}
                                           << "--port must be a whole number 1-10, not \"11\"." << 0 << "" << 0 << "";
        // The name is a single space, so a check for an empty string alone would let it through.
        QTest::newRow("a blank technician") << QStringList{"--report", "3", "r.pdf", "--technician", " "}
                                            << "--technician needs a name." << 0 << "" << 0 << "";
        QTest::newRow("port only goes with a report")
            << QStringList{"--port", "3"} << "--port goes only with --report." << 0 << "" << 0 << "";
        QTest::newRow("technician only goes with a report")
            << QStringList{"--technician", "Dana"} << "--technician goes only with --report." << 0 << "" << 0 << "";
        QTest::newRow("a report records nothing") << QStringList{"--report", "3", "r.pdf", "--record", "x.csv"}
                                                  << "--record does not go with --report." << 0 << "" << 0 << "";
    }
    void reportOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFETCH(int, address);
        QFETCH(QString, file);
        QFETCH(int, port);
        QFETCH(QString, technician);

        const CommandLine line = parsed(arguments);

        QCOMPARE(line.error, error);
        if (!error.isEmpty())
            return;
        QVERIFY(line.report);
        QCOMPARE(line.reportAddress, address);
        QCOMPARE(line.reportFile, file);
        // An absent port becomes 0 for the comparison. That cannot be mistaken for a given port,
        // because the accepted range starts at 1.
        QCOMPARE(line.port.value_or(0), port);
        QCOMPARE(line.technician, technician);
    }

    // Help comes before the version, and either before a usage error, which
    // ends with the usage.
    void answerWithoutRunning_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        // The expected text comes from usageText itself, so rewording the usage does not break
        // these rows. They check where it is printed and with which exit code.
        const QString usage = usageText();
        QTest::newRow("help: the usage on standard output") << QStringList{"--help"} << 0 << usage << "";
        QTest::newRow("help, short") << QStringList{"-h"} << 0 << usage << "";
        // --version stands first here, which shows that precedence does not depend on the order of
        // the arguments.
        QTest::newRow("help wins over the version") << QStringList{"--version", "--help"} << 0 << usage << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "mirovex 9.8.7\n"
                                 << "";
        // --port 3 without --report is an error on its own, yet with --version the answer is the
        // version and exit code 0.
        QTest::newRow("version wins over a wrong option")
            << QStringList{"--version", "--port", "3"} << 0 << "mirovex 9.8.7\n"
            << "";
        QTest::newRow("a usage error: its message, then the usage, exit 2")
            << QStringList{"--log="} << 2 << ""
            << "mirovex: --log needs a file name.\n" + usage;
        QTest::newRow("an option the parser does not know") << QStringList{"--bogus"} << 2 << ""
                                                            << "mirovex: Unknown option 'bogus'.\n" + usage;
    }
    void answerWithoutRunning()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        // The mirovex:: prefix is needed: inside the class the plain name finds the test slot,
        // which hides the free function. The version is passed in, so the rows can expect a fixed
        // 9.8.7.
        const std::optional<CommandLineAnswer> answer =
            mirovex::answerWithoutRunning(parsed(arguments), QStringLiteral("9.8.7"));
        // QVERIFY leaves the test on failure, so the lines below never dereference an empty
        // optional.
        QVERIFY(answer);
        QCOMPARE(answer->exitCode, exitCode);
        QCOMPARE(answer->out, out);
        QCOMPARE(answer->err, err);
    }

    void aLineThatIsFineRuns_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("the window") << QStringList{"--link", "sim", "--log", "s.log", "--record", "r.csv"};
        QTest::newRow("a report") << QStringList{"--report", "3", "r.pdf", "--port", "2"};
    }
    void aLineThatIsFineRuns()
    {
        QFETCH(QStringList, arguments);
        // An empty optional means there is nothing to print and the program should go on to run,
        // for the window as well as for a report.
        QVERIFY(!mirovex::answerWithoutRunning(parsed(arguments), QStringLiteral("9.8.7")));
    }

    // The usage and the parser cannot drift apart: every option the usage
    // names is one the parser takes.
    void everyOptionInTheUsageIsTaken()
    {
        const QString usage = usageText();
        QVERIFY(usage.startsWith(QStringLiteral("Usage: mirovex [--link LINK] [--log FILE] [--help]")));
        QStringList named;
        // Matches one or two dashes followed by lower-case letters, so "[--link LINK]" yields
        // --link. The lookbehind refuses a dash that follows a word character or another dash,
        // which keeps hyphenated words in the prose from counting as options.
        const QRegularExpression option(QStringLiteral(R"((?<![\w-])(--?[a-z]+))"));
        for (auto it = option.globalMatch(usage); it.hasNext();)
            named << it.next().captured(1);
        named.removeDuplicates();
        // Guards against an empty pass: if the pattern matched nothing, the loop below would check
        // nothing and succeed. The tables above use eight long names plus -h, which makes nine.
        QVERIFY2(named.size() >= 9, qPrintable(named.join(QLatin1Char(' '))));
        for (const QString &name : named) {
            // The x serves as a value for options that need one. Other errors are expected and
            // ignored, such as --port without --report or a stray x after --help. Only the
            // "Unknown option" wording counts, and the --bogus rows above pin that wording.
            const QString error = parsed({name, QStringLiteral("x")}).error;
            QVERIFY2(!error.startsWith(QLatin1String("Unknown option")),
                     qPrintable(name + QStringLiteral(": ") + error));
        }
    }
};

// The GUI-less main creates only a core application, so the tests need no display. The moc file is
// included after it because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
