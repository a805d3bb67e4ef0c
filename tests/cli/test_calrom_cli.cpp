// calrom-save, calrom-restore and calrom-diff of mirovex-cli, run in process
// on one simulated bus that keeps its CalROM from one command to the next.
#include "support/device/RecordingWaiter.h"

#include "cli/Cli.h"
#include "device/bus/ForwardingLibrary.h"
#include "device/records/CalromJournal.h"
#include "device/records/ThresholdFileFormat.h"
#include "device/sim/SimulatedBus.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#endif

using namespace mirovex;
using namespace mirovex::test;

namespace {

// Passes every call to the shared bus and notes "NAME ADDRESS ARGUMENT".
class SharedBus final : public ForwardingLibrary {
public:
    // Both references belong to the fixture and must outlive this wrapper. That holds because the
    // wrapper is made for a Cli that is local to cli().
    SharedBus(DeviceLibrary &bus, QStringList &calls) : ForwardingLibrary(bus), m_calls(calls) {}

protected:
    QString forward(const ForwardedCall &call, const std::function<QString()> &invoke) override
    {
        // The note is made before the call is passed on, so a command the counter refuses is still
        // counted. Calls without an address are not noted. Trimming drops the trailing space left
        // by an empty argument.
        if (call.address)
            m_calls << QStringLiteral("%1 %2 %3").arg(call.name()).arg(*call.address).arg(call.argument).trimmed();
        return invoke();
    }

private:
    QStringList &m_calls;
};

// The code stays -1 until Cli::run has returned its exit code.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// In position order: index 0 is position 1 (size 2), index 1 is size 3 and index 15 is size 100.
// Counter 3 of the simulated bus holds these values, and the checks on journal and commands below
// rely on them.
const int kSavedValues[16] = {161,  452,  603,  904,  1205, 1456, 1707, 1808,
                              2309, 3010, 3311, 3612, 3813, 4314, 6215, 47116};

} // namespace

// Each test drives whole command lines through cli() and then checks four traces: exit code,
// printed text, the calls noted on the bus and the journal on disk. The temporary folder lives as
// long as the test object, so files from one test or data row are still there in the next unless
// they are removed.
class TestCalromCli : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Owned here and not by the Cli, so values written by one command can be read by the next.
    // init() replaces it for every test and data row.
    std::unique_ptr<SimulatedBus> m_bus;
    // Grows across commands until it is cleared. A test that starts with a calrom-save clears it
    // before counting the calls of the command it is about.
    QStringList m_calls;
    RecordingWaiter m_waiter;
    qint64 m_clockMs = 0;
    qint64 m_clockStep = 0; // added to the steady clock each time it is read

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Runs one command line, given without the program name. Each run gets a new Cli, so only the
    // bus, the files in m_dir, the waiter and the clock carry over to the next command.
    Result cli(const QStringList &arguments)
    {
        Result r;
        QTextStream out(&r.out);
        QTextStream err(&r.err);
        // Works with either shape of link maker: all it does is hand out the shared bus.
        Cli tool(out, err, m_waiter, [this](auto &&...) -> std::unique_ptr<DeviceLibrary> {
            // The Cli owns only this thin wrapper. Destroying it at the end of a command leaves
            // the bus and its CalROM as they are.
            return std::make_unique<SharedBus>(*m_bus, m_calls);
        });
        CalromCliContext context;
        context.journalFolder = path(QStringLiteral("data"));
        // The step is added before the value is returned, so with a step of 60000 the readings are
        // 60000, 120000 and so on. With step 0 time stands still and no time limit can run out.
        context.monotonicMs = [this] { return m_clockMs += m_clockStep; };
        // A fixed time lets the tests compare journal times exactly.
        context.now = [] { return QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC); };
        tool.setCalromContext(context);
        r.code = tool.run(arguments);
        return r;
    }

    // Reads back the journal that cli() has written under "data". A file that cannot be opened
    // gives an empty list, so "no journal" and "nothing journaled" look the same to the callers.
    QList<JournalEntry> journal() const
    {
        QList<JournalEntry> entries;
        QFile file(path(QStringLiteral("data/") + CalromJournal::fileName()));
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        while (!file.atEnd()) {
            // readLine keeps the line end, which is trimmed before parsing. A line that does not
            // parse is left out of the list.
            const auto entry = parseJournalLine(file.readLine().trimmed());
            if (entry)
                entries << *entry;
        }
        return entries;
    }

    // The space after the name keeps out calls whose longer name merely begins the same way. It is
    // always there to match, since each note has an address after the name.
    QStringList callsNamed(const QString &name) const
    {
        QStringList found;
        for (const QString &call : m_calls) {
            if (call.startsWith(name + QLatin1Char(' ')))
                found << call;
        }
        return found;
    }

private slots:
    // Qt Test runs this before every test function and every data row, but after the row's _data
    // function. A failed check here keeps the test itself from running.
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QByteArray source = qgetenv("MIROVEX_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "MIROVEX_SOURCE_DIR is not set; run this test through ctest");
        QString error;
        auto model = BusModel::fromFile(
            QString::fromLocal8Bit(source) + QStringLiteral("/tests/cli/data/calrom_bus.json"), &error);
        QVERIFY2(model, qPrintable(error));
        // A new bus from the same model undoes whatever the previous test wrote to the counters.
        m_bus = std::make_unique<SimulatedBus>(std::move(*model));
        m_calls.clear();
        m_clockMs = 0;
        m_clockStep = 0;
        // The folder is shared by all tests, so an old journal would add its entries to the next
        // count. The file may not exist yet, which is why the result is not checked.
        QFile::remove(path(QStringLiteral("data/") + CalromJournal::fileName()));
    }

    // Saves counter 3, shows that counter 4 differs in all sixteen positions, restores the file to
    // counter 4 and shows that the difference is gone. The order matters: the first diff proves
    // that the empty second one is the work of the restore.
    void saveRestoreDiff()
    {
        const QString file = path(QStringLiteral("counter3.json"));
        Result r = cli({QStringLiteral("calrom-save"), QStringLiteral("3"), file});
        QCOMPARE(r.code, int(CliOk));
        QString error;
        const auto saved = readThresholdFile(file, &error);
        QVERIFY2(saved, qPrintable(error));
        QCOMPARE(saved->address, 3);
        // value() counts positions from 1, the array from 0.
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(saved->value(n), kSavedValues[n - 1]);

        r = cli({QStringLiteral("calrom-diff"), QStringLiteral("4"), file});
        QCOMPARE(r.code, int(CliDifferent));
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line per differing position, so sixteen lines mean that no position matched before
        // the restore.
        QCOMPARE(lines.size(), 16);
        QCOMPARE(lines.first(), QStringLiteral("2: counter 160, file 161"));
        QCOMPARE(lines.last(), QStringLiteral("100: counter 47185, file 47116"));

        // Drops the read commands of the save and the diff, so that the restore's first write is
        // at index 0 below.
        m_calls.clear();
        // The file was saved from address 3, so writing it to address 4 needs --force. The note
        // this causes goes to the error stream, hence only the plain output is expected to be
        // empty.
        r = cli({QStringLiteral("--force"), QStringLiteral("calrom-restore"), QStringLiteral("4"), file});
        QCOMPARE(r.code, int(CliOk));
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        // Cell 6 takes position 1's value first, then positions 1 to 16 in order.
        QStringList expected{QStringLiteral("WriteThreshHold 4 00A1000600000000")};
        // Each cell is four times its size: size 2 is cell 8, size 16 is cell 64 and size 100 is
        // cell 400.
        const int cells[16] = {8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64, 400};
        // The argument is four hex digits of value, four of cell, then eight zeros. For n = 1 the
        // value 452 is 01C4 and cell 12 is 000C, which gives 01C4000C00000000.
        for (int n = 0; n < 16; ++n)
            expected << QStringLiteral("WriteThreshHold 4 ")
                            + QStringLiteral("%1%2")
                                  .arg(kSavedValues[n], 4, 16, QLatin1Char('0'))
                                  .arg(cells[n], 4, 16, QLatin1Char('0'))
                                  .toUpper()
                            + QStringLiteral("00000000");
        // Read commands go out under the same name, so only the first seventeen calls are
        // compared; the reads back come after them.
        QCOMPARE(callsNamed(QStringLiteral("WriteThreshHold")).mid(0, 17), expected);

        r = cli({QStringLiteral("calrom-diff"), QStringLiteral("4"), file});
        QCOMPARE(r.code, int(CliOk));
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));

        // Journal: the save's sixteen reads, the first diff's sixteen, the
        // restore's seventeen writes and sixteen reads back, the last diff's sixteen.
        const QList<JournalEntry> entries = journal();
        QCOMPARE(entries.size(), 16 + 16 + 17 + 16 + 16);
        // Sixteen entries of the save and sixteen of the diff take indexes 0 to 31, so the
        // restore's first write is at 32, its seventeenth at 48 and the first read back at 49.
        const JournalEntry &cellSix = entries.at(32);
        QCOMPARE(cellSix.record.address, 4);
        QCOMPARE(cellSix.record.cell, 6);
        QCOMPARE(cellSix.record.value, std::optional<int>(161));
        QCOMPARE(cellSix.record.outcome, CalromOutcome::Written);
        QCOMPARE(cellSix.time, QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC));
        QCOMPARE(entries.at(48).record.cell, 400);
        QCOMPARE(entries.at(48).record.outcome, CalromOutcome::Written);
        QCOMPARE(entries.at(49).record.outcome, CalromOutcome::Read);
        QCOMPARE(entries.at(49).record.value, std::optional<int>(161));
    }

    // Counter 5 refuses the seventh write. Since cell 6 is written first, that is position 6: size
    // 7, cell 28, value 1456.
    void restoreWithSeventhWriteRefusedStopsThere()
    {
        const QString file = path(QStringLiteral("refused.json"));
        QVERIFY(cli({QStringLiteral("calrom-save"), QStringLiteral("3"), file}).code == CliOk);
        // Calls and journal of the save are both dropped, so the counts of seven below belong to
        // the restore alone.
        m_calls.clear();
        QFile::remove(path(QStringLiteral("data/") + CalromJournal::fileName()));

        const Result r = cli({QStringLiteral("--force"), QStringLiteral("calrom-restore"), QStringLiteral("5"), file});
        QCOMPARE(r.code, int(CliNoAnswer));
        QVERIFY2(r.err.contains(QStringLiteral("refused the write of size 7")), qPrintable(r.err));
        const QStringList commands = callsNamed(QStringLiteral("WriteThreshHold"));
        // Six accepted writes plus the refused one, which is noted before the bus answers it.
        QCOMPARE(commands.size(), 7);
        for (const QString &command : commands)
            QVERIFY2(command.endsWith(QLatin1String("00000000")),
                     qPrintable(command)); // writes only: nothing read back
        const QList<JournalEntry> entries = journal();
        QCOMPARE(entries.size(), 7);
        // The six writes before the refusal stay journaled as written. The refused one closes the
        // journal as aborted, where a single calrom write would be journaled as refused.
        QCOMPARE(entries.at(5).record.outcome, CalromOutcome::Written);
        QCOMPARE(entries.last().record.cell, 28);
        QCOMPARE(entries.last().record.value, std::optional<int>(1456));
        QCOMPARE(entries.last().record.outcome, CalromOutcome::Aborted);
    }

    void restoreThatDoesNotReadBackTheFileListsTheDifference()
    {
        const QString file = path(QStringLiteral("counter3.json"));
        QVERIFY(cli({QStringLiteral("calrom-save"), QStringLiteral("3"), file}).code == CliOk);
        // Counter 10 answers the read back of cell 400 with another value.
        const Result r = cli({QStringLiteral("--force"), QStringLiteral("calrom-restore"), QStringLiteral("10"), file});
        // All writes were accepted, so this is a difference and not a missing answer: the restore
        // compares what it reads back with the file and prints in the format of calrom-diff.
        QCOMPARE(r.code, int(CliDifferent));
        QCOMPARE(r.out, QStringLiteral("100: counter 47181, file 47116\n"));
    }

    void refusedFileSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");

        ThresholdSet set;
        set.address = 3;
        set.time = QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC);
        // With the same value everywhere, the rows below have to pick out an entry by its size.
        set.values.fill(1000);
        const QByteArray good = thresholdFileText(set);
        // Half of the text breaks off inside the JSON, so the parser reports the line where it
        // stopped.
        QTest::newRow("text that is not JSON") << good.left(good.size() / 2) << "line ";
        // The search text runs on into the entry of size 3, so only the entry before it, size 2 at
        // index 0, is changed. It has to match the layout written by thresholdFileText exactly: if
        // the indentation changes, nothing is replaced and the row tests a good file. The same
        // holds for the next row.
        QTest::newRow("a value outside one CalROM word")
            << QByteArray(good).replace("\"value\": 1000\n        },\n        {\n            \"size\": 3",
                                        "\"value\": 70000\n        },\n        {\n            \"size\": 3")
            << "thresholds[0].value: 70000 is outside 0-65535";
        // The comma before the entry goes too, so the text remains valid JSON and only the
        // sixteenth entry, index 15, is absent.
        QTest::newRow("a missing position") << QByteArray(good).replace(
            ",\n        {\n            \"size\": 100,\n            \"value\": 1000\n        }", "")
                                            << "thresholds[15]: missing";
    }

    void refusedFileSendsNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        const QString file = path(QStringLiteral("bad.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        // Closing flushes the text to disk before the command opens the file by name.
        out.close();
        const QString log = path(QStringLiteral("session.log"));
        QFile::remove(log);

        for (const char *command : {"calrom-restore", "calrom-diff"}) {
            // The file is also from another address than 4, yet the expected reason is the one
            // about its content, so the content is judged first.
            const Result r = cli({QStringLiteral("--log"), log, QLatin1String(command), QStringLiteral("4"), file});
            QCOMPARE(r.code, int(CliUsageError));
            QVERIFY2(r.err.contains(reason), qPrintable(r.err));
            // Stricter than the log check below: no call with an address reached the bus at all.
            QVERIFY(m_calls.isEmpty());
            QFile sessionLog(log);
            // The log may not exist after a refusal, so its content is checked only if it can be
            // opened.
            if (sessionLog.open(QIODevice::ReadOnly))
                QVERIFY(!sessionLog.readAll().contains("WriteThreshHold"));
        }
        QVERIFY(journal().isEmpty());
    }

    void singleCellCommandIsJournaled_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line"); // "ADDRESS CELL VALUE OUTCOME", "-" for no value; empty for none

        QTest::newRow("a read journals the value") << QStringList{"calrom", "3", "2"} << int(CliOk) << "3 8 161 read";
        QTest::newRow("a write journals the value written")
            << QStringList{"calrom", "4", "2.5", "300"} << int(CliOk) << "4 10 300 written";
        QTest::newRow("a refused write journals the value offered")
            << QStringList{"calrom", "9", "3", "450"} << int(CliNoAnswer) << "9 12 450 refused";
        QTest::newRow("a write whose read-back got no answer is unconfirmed, not refused")
            << QStringList{"calrom", "21", "2", "300"} << int(CliNoAnswer) << "21 8 300 unconfirmed";
        QTest::newRow("a write whose read-back was answered N is unconfirmed, not refused")
            << QStringList{"calrom", "22", "2.5", "300"} << int(CliNoAnswer) << "22 10 300 unconfirmed";
        QTest::newRow("a refused read journals no value")
            << QStringList{"calrom", "9", "3"} << int(CliNoAnswer) << "9 12 - refused";
        // An empty line means that no entry is expected. calrom-save differs here: when it gives
        // up on this counter, it journals an aborted entry.
        QTest::newRow("a sampling counter gives no value to journal")
            << QStringList{"calrom", "6", "2"} << int(CliNoAnswer) << QString();
    }

    void singleCellCommandIsJournaled()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, line);

        QCOMPARE(cli(arguments).code, code);

        // Each entry is put in the form of the expected line, and the whole lists are compared, so
        // an extra entry fails as well as a missing one.
        QStringList lines;
        for (const JournalEntry &entry : journal()) {
            const CalromRecord &r = entry.record;
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(r.address)
                         .arg(r.cell)
                         .arg(r.value ? QString::number(*r.value) : QStringLiteral("-"), outcomeName(r.outcome));
            QCOMPARE(r.before, std::optional<int>());
            QCOMPARE(entry.time, QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC));
        }
        QCOMPARE(lines, line.isEmpty() ? QStringList() : QStringList{line});
    }

    // The counter stored the value but its read-back was lost: the user is
    // told so, and the command given reads the value the counter holds.
    void unconfirmedWriteTellsHowToReadItBack_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("readBack"); // what the suggested command prints

        // The size 2.3 is taken as 2, cell 8, and the suggested command names the size really
        // written. The next row keeps 2.5 because half sizes have a cell of their own, 10.
        QTest::newRow("read-back not answered")
            << QStringList{"calrom", "21", "2.3", "300"}
            << "mirovex-cli: written but not confirmed: read it back with `mirovex-cli calrom 21 2`\n"
            << "8 300\n";
        QTest::newRow("read-back answered N, a half size")
            << QStringList{"calrom", "22", "2.5", "301"}
            << "mirovex-cli: written but not confirmed: read it back with `mirovex-cli calrom 22 2.5`\n"
            << "10 301\n";
    }

    void unconfirmedWriteTellsHowToReadItBack()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, err);
        QFETCH(QString, readBack);

        const Result r = cli(arguments);
        QCOMPARE(r.code, int(CliNoAnswer));
        QCOMPARE(r.err, err);
        QVERIFY(r.out.isEmpty());

        // Takes the text between the two backticks, for example "mirovex-cli calrom 21 2". Without
        // its first word it is the argument list calrom, 21, 2, so the advice is tested by
        // following it.
        const QString suggested = err.section(QLatin1Char('`'), 1, 1);
        const Result check = cli(suggested.split(QLatin1Char(' ')).mid(1));
        QCOMPARE(check.code, int(CliOk));
        QCOMPARE(check.out, readBack);
    }

    // The file is built here for address 23, so no save and no --force are needed. The writes go
    // to cells 6, 8 and 12, and the third carries position 2's value, 452.
    void restoreStopsAtAnUnconfirmedWrite()
    {
        ThresholdSet set;
        set.address = 23;
        // Link and port match what the command uses by default. Otherwise a note about the origin
        // would join the error text, which is compared in full below.
        set.link = QStringLiteral("sim");
        set.port = 1;
        set.time = QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC);
        std::copy(std::begin(kSavedValues), std::end(kSavedValues), set.values.begin());
        const QString file = path(QStringLiteral("counter13.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(thresholdFileText(set));
        out.close();

        // The third write (size 3, cell 12) is taken, its read-back lost.
        const Result r = cli({QStringLiteral("calrom-restore"), QStringLiteral("23"), file});

        QCOMPARE(r.code, int(CliNoAnswer));
        QCOMPARE(r.err, QStringLiteral("mirovex-cli: size 3 (cell 12) written but not confirmed: read it back with "
                                       "`mirovex-cli calrom 23 3`; nothing more was written\n"));
        // Three commands in all: neither a further write nor a read command follows the
        // unconfirmed one.
        QCOMPARE(callsNamed(QStringLiteral("WriteThreshHold")).size(), 3);
        const QList<JournalEntry> entries = journal();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(1).record.outcome, CalromOutcome::Written);
        QCOMPARE(entries.last().record.cell, 12);
        QCOMPARE(entries.last().record.value, std::optional<int>(452));
        QCOMPARE(entries.last().record.outcome, CalromOutcome::Unconfirmed);
    }

    // A file names the counter it was saved from; another address is
    // refused before anything is sent, another link or port only noted.
    void restoreNamesWhereTheFileCameFrom_data()
    {
        QTest::addColumn<QStringList>("arguments"); // FILE: the file saved from address 3, link sim, port 1
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err"); // %1: the file
        QTest::addColumn<int>("writes");

        QTest::newRow("another address is refused, nothing sent")
            << QStringList{"calrom-restore", "4", "FILE"} << int(CliUsageError)
            << "mirovex-cli: %1 was saved from the counter at address 3, not 4; nothing was sent (--force writes it "
               "to 4 all the same)\n"
            << 0;
        QTest::newRow("--force writes it, and notes where it came from")
            << QStringList{"--force", "calrom-restore", "4", "FILE"} << int(CliOk)
            << "mirovex-cli: note: %1 was saved from address 3; its values go to address 4 on link sim, port 1\n"
            << 17;
        QTest::newRow("another port is only noted")
            << QStringList{"--port", "2", "calrom-restore", "3", "FILE"} << int(CliOk)
            << "mirovex-cli: note: %1 was saved from port 1; its values go to address 3 on link sim, port 2\n"
            << 17;
        // The link is only a name here, since cli() hands out the shared bus whatever link is
        // asked for.
        QTest::newRow("another link is only noted")
            << QStringList{"calrom-restore", "3", "FILE", "--link", "sim:other.json"} << int(CliOk)
            << "mirovex-cli: note: %1 was saved from link sim; its values go to address 3 on link sim:other.json, "
               "port 1\n"
            << 17;
        QTest::newRow("the same counter: nothing to say")
            << QStringList{"calrom-restore", "3", "FILE"} << int(CliOk) << QString() << 17;
        QTest::newRow("--force belongs to calrom-restore alone")
            << QStringList{"--force", "calrom-diff", "4", "FILE"} << int(CliUsageError)
            << "mirovex-cli: --force is an option of calrom-restore only (see mirovex-cli --help)\n"
            << 0;
    }

    void restoreNamesWhereTheFileCameFrom()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, err);
        QFETCH(int, writes);
        const QString file = path(QStringLiteral("from3.json"));
        QCOMPARE(cli({QStringLiteral("calrom-save"), QStringLiteral("3"), file}).code, int(CliOk));
        m_calls.clear();
        QFile::remove(path(QStringLiteral("data/") + CalromJournal::fileName()));

        // FILE stands in for a path that the data function does not set. The anchors limit the
        // replacement to an argument that is exactly FILE.
        arguments.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), file);
        const Result r = cli(arguments);

        QCOMPARE(r.code, code);
        QCOMPARE(r.err, err.isEmpty() ? QString() : err.arg(file));
        // A completed restore sends 33 commands under this name, 17 writes and 16 reads back.
        // Taking off the 16 leaves the writes. A refused command line sends none, so nothing is
        // taken off.
        QCOMPARE(callsNamed(QStringLiteral("WriteThreshHold")).size() - (code == CliOk ? 16 : 0), writes);
        if (writes == 0)
            QVERIFY(journal().isEmpty());
    }

    // Only a regular file of at most 1 MiB is read, looked at before it is
    // opened: nothing waits on a FIFO or fills memory.
    void fileThatIsNoThresholdFileIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
#ifdef Q_OS_UNIX
        const QString fifo = path(QStringLiteral("thresholds.fifo"));
        // mkfifo fails if the path already exists.
        QFile::remove(fifo);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QTest::newRow("a FIFO nobody writes to")
            << fifo << "not a regular file (a threshold file is a plain JSON file)";
        QTest::newRow("an endless device") << "/dev/zero"
                                           << "not a regular file (a threshold file is a plain JSON file)";
#endif
        ThresholdSet set;
        set.address = 4;
        set.time = QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC);
        QByteArray big = thresholdFileText(set);
        // Spaces after the JSON keep it valid, so the size alone can be the reason for the
        // refusal. The padding brings the file to exactly one byte over the limit.
        big.append(QByteArray(MaxThresholdFileBytes + 1 - big.size(), ' '));
        const QString large = path(QStringLiteral("large.json"));
        QFile out(large);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(big) == big.size());
        out.close();
        QTest::newRow("a valid file padded past 1 MiB")
            << large << "1048577 bytes, more than the 1048576 bytes (1 MiB) a threshold file may have";
    }

    void fileThatIsNoThresholdFileIsRefusedAtOnce()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        for (const char *command : {"calrom-restore", "calrom-diff"}) {
            const Result r = cli({QLatin1String(command), QStringLiteral("4"), file});
            QCOMPARE(r.code, int(CliUsageError));
            // The whole error text is compared, so the refusal has to be the only message.
            QCOMPARE(r.err, QStringLiteral("mirovex-cli: %1 is refused: %2\n").arg(file, reason));
            QVERIFY(m_calls.isEmpty());
        }
    }

    void counterThatDoesNotAnswerAsAsked_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<qint64>("clockStep");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("reads"); // read commands sent for size 2

        QTest::newRow("no counter at the address")
            << 9 << qint64(0) << int(CliNoAnswer) << "did not acknowledge the read of size 2" << 1;
        // One minute passes per reply: the eleventh sampling reply is ten minutes after the first.
        QTest::newRow("a counter that keeps sampling gives up after ten minutes")
            << 6 << qint64(60 * 1000) << int(CliNoAnswer) << "kept sampling for 10 minutes" << 11;
        // Eleven commands are the first read and ten retries. The next row gets its proper answer
        // on the eleventh, so the two rows hold the limit from both sides.
        QTest::newRow("eleven replies for another cell give up")
            << 7 << qint64(0) << int(CliNoAnswer) << "kept answering for CalROM cell 12, not cell 8" << 11;
        QTest::newRow("ten replies for another cell are retried and then read")
            << 8 << qint64(0) << int(CliOk) << QString() << 11;
        // Its lenient decoding reads value 1 for cell 8: no value to save.
        QTest::newRow("a reply that does not fit its layout gives up at once")
            << 11 << qint64(0) << int(CliNoAnswer) << "malformed reply from counter 11 to GetThreshHold" << 1;
    }

    // calrom-save reads size 2 first, so a counter that fails does so at cell 8, and the count of
    // that one read command shows how often it was tried.
    void counterThatDoesNotAnswerAsAsked()
    {
        QFETCH(int, address);
        QFETCH(qint64, clockStep);
        QFETCH(int, code);
        QFETCH(QString, reason);
        QFETCH(int, reads);
        // Set here because init() puts the step back to 0 before each row.
        m_clockStep = clockStep;
        const QString file = path(QStringLiteral("unanswered.json"));
        // The rows share one file name. A file left by the successful row would spoil the check
        // that a failed save creates none.
        QFile::remove(file);

        const Result r = cli({QStringLiteral("calrom-save"), QString::number(address), file});
        QCOMPARE(r.code, code);
        QVERIFY2(reason.isEmpty() ? r.err.isEmpty() : r.err.contains(reason), qPrintable(r.err));
        // The argument holds value 0, cell 8 and 0001, which marks a read where writes have zeros.
        // Reads of the other cells have another argument and are not counted.
        QCOMPARE(callsNamed(QStringLiteral("WriteThreshHold"))
                     .count(QStringLiteral("WriteThreshHold %1 0000000800010000").arg(address)),
                 reads);
        QCOMPARE(QFileInfo::exists(file), code == CliOk);
        const QList<JournalEntry> entries = journal();
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.first().record.cell, 8);
        QCOMPARE(entries.first().record.outcome, code == CliOk ? CalromOutcome::Read : CalromOutcome::Aborted);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc file has to be included after the
// class because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCalromCli)
#include "test_calrom_cli.moc"
