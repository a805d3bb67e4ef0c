// `mirovex --report`: the window program run end to end on the built-in demo
// bus with no display at all (its options: tests/app/test_command_line.cpp).
#include "support/device/PdfText.h"
#include "support/device/ReportFixture.h"

#include "device/protocol/CalromCells.h"
#include "device/records/CalromJournal.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// Runs the built window program as a child process with `--report` and judges it from outside, by
// its exit code, its standard error and the files it leaves. init() gives each run a fresh
// temporary folder, and mirovex() points the child's settings and data homes into it. Settings and
// journal lines therefore have to be written before mirovex() is called. Afterwards the PDF is
// read back as rows of words, and the journal or the session log is read from the same folder. The
// failure table also checks that nothing was left behind.
struct ProgramRun {
    // Stays -1 when the program did not start, ran too long or crashed, a value that none of the
    // expected codes 0 to 3 can match.
    int exitCode = -1;
    QString out;
    QString err;
};

// Every file under `folder`, relative to it.
QStringList filesUnder(const QString &folder)
{
    // A folder that was never created gives an empty list, so "nothing was written" also holds
    // when the program did not even make its folder. Hidden files are included, or a leftover with
    // a leading dot would go unnoticed.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, and lists taken before and after a run are compared as a
    // whole.
    files.sort();
    return files;
}

} // namespace

class TestReportCommand : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared by all runs, unlike m_dir. QTemporaryDir makes it accessible to its owner only, which
    // Qt expects of a runtime folder.
    QTemporaryDir m_runtime;

    // Follows m_dir, which init() replaces, so a path kept from one test function points to a
    // deleted folder in the next.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString configHome() const { return path(QStringLiteral("config")); }
    QString dataHome() const { return path(QStringLiteral("data")); }
    QString outFolder() const { return path(QStringLiteral("out")); }
    // Has to be the path the child works out from XDG_DATA_HOME: the tests put lines here before a
    // run and read the child's own lines from here after it.
    QString journalPath() const { return dataHome() + QStringLiteral("/Mirovex/") + CalromJournal::fileName(); }

    // Replaces the whole settings file, so one call must carry all the lines, each with its own
    // newline. The QVERIFY inside leaves only this helper: the test function goes on, though it is
    // already marked as failed.
    void saveSettings(const QString &lines)
    {
        QDir().mkpath(configHome() + QStringLiteral("/Mirovex"));
        QFile file(configHome() + QStringLiteral("/Mirovex/Main.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Settings]\n" + lines.toUtf8());
    }

    // The window program with no display of any kind and its own settings
    // and data folders.
    ProgramRun mirovex(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An inherited platform choice such as "offscreen" would give the child a display of a
        // sort, and the run would no longer show that the report needs none.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        // Without these two the child would use the settings and the journal of whoever runs the
        // tests.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        // A private runtime folder, so Qt has nothing to warn about on standard error.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        QProcess process;
        process.setProcessEnvironment(environment);
        // MIROVEX_BUILD_DIR must be set in the test's environment. Without it the path is just
        // "/src/mirovex", the start fails and the run comes back with -1.
        process.start(qEnvironmentVariable("MIROVEX_BUILD_DIR") + QStringLiteral("/src/mirovex"), arguments);
        ProgramRun r;
        // Also false when the program could not be started. Both output strings then stay empty,
        // so look at the exit code before reading anything into an empty standard error.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return r;
        }
        // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned
        // into -1 here.
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(process.readAllStandardError());
        return r;
    }

private slots:
    void init()
    {
        // Runs before every test function and every data row. The assignment deletes the previous
        // folder with all its files, so no journal or settings carry over.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The report's folder has to be there beforehand: a missing one is a failure of its own,
        // with exit code 1, in the table below.
        QVERIFY(QDir().mkpath(outFolder()));
    }

    void demoBusReportWithoutADisplay()
    {
        if (!havePdfToText())
            QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh --test adds it");
        const QDateTime anHourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
        // Position 5 is element 4 of the zero-based factory table. One hour old lies well inside
        // the 24 hours the report covers.
        appendJournal(journalPath(), {journalWrite(anHourAgo, 3, 5, DefaultThresholdsV3[4], 1300)});
        const QString file = outFolder() + QStringLiteral("/report.pdf");

        const ProgramRun r = mirovex({"--report", "3", file, "--technician", "Dana Whitfield"});

        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        const QString text = pdfText(file);
        QVERIFY(hasRow(text, QStringList{"Technician", "Dana", "Whitfield"}));
        QVERIFY(hasRow(text, QStringList{"Link", "Demo", "bus"}));
        QVERIFY(hasRow(text, QStringList{"Port", "COM", "1"}));
        QVERIFY(hasRow(text, QStringList{"Address", "3"}));
        QStringList thresholds;
        // The table is spread over several rows. Dropping each row's label and joining the rest
        // gives the values in position order.
        for (const QStringList &row : rowsStartingWith(text, QStringLiteral("Threshold")))
            thresholds += row.mid(1);
        QStringList factoryTable;
        for (const int value : DefaultThresholdsV3)
            factoryTable << QString::number(value);
        // The table shows what the counter answers, not what the journal says: the journal line
        // above has position 5 changed to 1300, yet the factory value is expected there.
        QCOMPARE(thresholds, factoryTable);
        // The change is listed by particle size, not by position: position 5 is size 6. Only the
        // first three words are compared, as the time follows them.
        const QList<QStringList> changes = rowsStartingWith(text, QStringLiteral("6"));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].mid(0, 3), (QStringList{"6", QString::number(DefaultThresholdsV3[4]), "1300"}));
        // The fresh read of the sixteen positions went into the journal.
        const QList<JournalEntry> lines = recentJournalEntries(journalPath(), 3, QDateTime::currentDateTimeUtc());
        // The line put there before the run plus one for each position read. The last position is
        // size 100, and its cell is four times that, 400.
        QCOMPARE(lines.size(), 1 + 16);
        QCOMPARE(lines.last().record.cell, 400);
        QCOMPARE(lines.last().record.outcome, CalromOutcome::Read);
    }

    void unreadableJournalLinesAreCountedOnStandardError()
    {
        if (!havePdfToText())
            QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh --test adds it");
        const QDateTime anHourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
        appendJournal(journalPath(), {journalWrite(anHourAgo, 3, 5, DefaultThresholdsV3[4], 1300)});
        QFile journal(journalPath());
        // Append keeps the good line written above, which must still reach the report.
        QVERIFY(journal.open(QIODevice::WriteOnly | QIODevice::Append));
        // A line cut short by a crash, and one the disk cut before its end.
        journal.write("{\"address\":3,\"before\":null,\"cell\":8,\"li\n{\"address\":3,\"before\":452,\"ce");
        journal.close();
        const QString file = outFolder() + QStringLiteral("/report.pdf");

        const ProgramRun r = mirovex({"--report", "3", file, "--technician", "Dana Whitfield"});

        // Compared in full, so both the count and the path matter. The first broken line ends in a
        // newline and the second does not, and each counts as one.
        QCOMPARE(r.err, QStringLiteral("mirovex: %1: 2 unreadable journal lines skipped\n").arg(journalPath()));
        QCOMPARE(r.exitCode, 0);
        const QString text = pdfText(file);
        QVERIFY(!text.contains(QLatin1String("unreadable")));
        // The good line before the broken ones is still reported.
        QCOMPARE(rowsStartingWith(text, QStringLiteral("6")).size(), 1);
    }

    void savedPortAndTechnicianAreTheDefaults()
    {
        if (!havePdfToText())
            QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh --test adds it");
        // With no settings the demo run above reports port 1, so COM 4 and this name can only come
        // from the file.
        saveSettings(QStringLiteral("ComPort=4\nTechnician=Sam Okafor\n"));
        const QString file = outFolder() + QStringLiteral("/report.pdf");

        const ProgramRun r = mirovex({"--report", "12", file});

        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        const QString text = pdfText(file);
        QVERIFY(hasRow(text, QStringList{"Port", "COM", "4"}));
        QVERIFY(hasRow(text, QStringList{"Technician", "Sam", "Okafor"}));
        QVERIFY(hasRow(text, QStringList{"Address", "12"}));
    }

    // The log ends as the window's does: the counter's line statistics after
    // the last call, and nothing of them on standard error.
    void sessionLogEndsWithTheLineStatistics()
    {
        const QString log = path(QStringLiteral("session.log"));

        const ProgramRun r = mirovex({"--report", "12", outFolder() + QStringLiteral("/report.pdf"), "--port", "4",
                                      "--technician", "Sam Okafor", "--log", log});

        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QFile logFile(log);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QStringList logLines = QString::fromUtf8(logFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Guards the look at the last line but one further down.
        QVERIFY(logLines.size() >= 2);
        // It starts as every run's log does: START, time, program, version, link.
        static const QRegularExpression start(QStringLiteral("^START \\S+ mirovex [^ l]\\S* .*link \""));
        // The first word of each log line is dropped before matching. The version may not start
        // with a space or an "l", so a line without a version, going straight from "mirovex" to
        // "link", does not match.
        QVERIFY2(start.match(logLines.first().section(QLatin1Char(' '), 1)).hasMatch(), qPrintable(logLines.first()));
        // The two numbers are the port and the address given on the command line.
        QVERIFY2(logLines.last().section(QLatin1Char(' '), 1).startsWith(QLatin1String("STATS 4 12 calls=")),
                 qPrintable(logLines.last()));
        QVERIFY(logLines[logLines.size() - 2].contains(QLatin1String("CALL CloseComPort")));
    }

    void failuresWriteNoReport_data()
    {
        QTest::addColumn<QStringList>("arguments"); // FILE stands for the report's path
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("exitCode");

        // 200 is a valid address, so this fails only once the bus is asked: 1, not the usage error
        // 2.
        QTest::newRow("no counter at the address") << QStringList{"--report", "200", "FILE"} << "" << 1;
        QTest::newRow("a library that cannot be loaded")
            << QStringList{"--report", "3", "FILE", "--link", "library:/no/such/librk7315d.so"} << "" << 3;
        QTest::newRow("bad usage: address outside 1-255") << QStringList{"--report", "0", "FILE"} << "" << 2;
        QTest::newRow("bad usage: port outside 1-10") << QStringList{"--report", "3", "FILE", "--port", "0"} << "" << 2;
        // The README's "the file could not be written": 1, not a usage error.
        QTest::newRow("a file in a folder that does not exist cannot be written")
            << QStringList{"--report", "3", "no-such-folder/report.pdf"} << "" << 1;
        // The bad port comes from the settings file, not from the arguments, and still counts as
        // bad usage.
        QTest::newRow("bad usage: a saved port outside 1-10 and none given")
            << QStringList{"--report", "3", "FILE"} << "ComPort=11\n"
            << 2;
        QTest::newRow("bad usage: an unknown link")
            << QStringList{"--report", "3", "FILE", "--link", "pigeon"} << "" << 2;
    }
    void failuresWriteNoReport()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, settings);
        QFETCH(int, exitCode);
        if (!settings.isEmpty())
            saveSettings(settings);
        // Taken after saveSettings(), because the file written there is meant to be still in place
        // after the run.
        const QStringList configBefore = filesUnder(configHome());
        // Qt Test builds the rows before init() runs, when this run's folder does not exist yet,
        // so the real paths are filled in here.
        for (QString &argument : arguments) {
            if (argument == QLatin1String("FILE"))
                argument = outFolder() + QStringLiteral("/report.pdf");
            else if (argument.startsWith(QLatin1String("no-such-folder/")))
                argument = outFolder() + QLatin1Char('/') + argument;
        }

        const ProgramRun r = mirovex(arguments);

        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.startsWith(QLatin1String("mirovex: ")), qPrintable(r.err));
        // Holds for every exit code, and for partly written or hidden files too.
        QCOMPARE(filesUnder(outFolder()), QStringList{});
        if (exitCode == 2) {
            // Nothing was sent, so nothing was journaled or saved either.
            QCOMPARE(filesUnder(dataHome()), QStringList{});
            QCOMPARE(filesUnder(configHome()), configBefore);
        }
    }
};

// The test itself needs no display either: the window program is a separate process.
QTEST_GUILESS_MAIN(TestReportCommand)
#include "test_report_command.moc"
