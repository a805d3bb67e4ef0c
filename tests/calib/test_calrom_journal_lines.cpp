// What the window's CalROM work leaves in the calibration journal.
#include "calib/CalibFixture.h"

#include "device/records/CalromJournal.h"
#include "shell/MainWindow.h"
#include "shell/PBEdit.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// CalROM address to value, as the counter holds them at the start. Cell 6 is left out, so nothing
// is known of it before a write. Cell 400 holds 47116, above 32767, so a read that took the word
// as signed would show in the journal lines.
const QMap<int, int> kCells = {{8, 161},   {10, 158},  {12, 452},  {16, 603},  {20, 904},   {24, 1205},
                               {28, 1456}, {32, 1707}, {36, 1808}, {40, 2309}, {44, 3010},  {48, 3311},
                               {52, 3612}, {56, 3813}, {60, 4314}, {64, 6215}, {400, 47116}};

// "CELL BEFORE VALUE OUTCOME", "-" for what is not known.
QStringList journalLines(const QString &path)
{
    // A file that cannot be opened gives an empty list, the same as a journal without lines.
    QStringList lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    while (!file.atEnd()) {
        const QByteArray text = file.readLine().trimmed();
        const auto entry = parseJournalLine(text);
        if (!entry) {
            // An unreadable line becomes an entry of its own, so it fails the comparison and is
            // shown there instead of vanishing.
            lines << QStringLiteral("BAD LINE ") + QString::fromUtf8(text);
            continue;
        }
        const CalromRecord &r = entry->record;
        const auto shown = [](const std::optional<int> &v) { return v ? QString::number(*v) : QStringLiteral("-"); };
        // For example "24 1205 1300 refused": cell 24 held 1205, 1300 was tried and the counter
        // turned it down.
        lines << QStringLiteral("%1 %2 %3 %4").arg(r.cell).arg(shown(r.before), shown(r.value), outcomeName(r.outcome));
        // Every line names the selected counter on its port and link.
        if (r.address != 3 || r.port != 1 || entry->link != QLatin1String("test"))
            lines << QStringLiteral("WRONG COUNTER ") + QString::fromUtf8(text);
    }
    return lines;
}

// Takes the steps of a user who enters a field, types and presses Return, by calling the table's
// handlers directly, so no focus or key events are needed.
void edit(TestApp &app, int position, const QString &text)
{
    TPBNumEdit *field = app.window->Thresh(position);
    ThresholdTable &table = app.subsystems->thresholds();
    table.Thresh1aEnter(field);
    field->setText(text);
    table.Thresh1aKeyDown(field, Qt::Key_Return);
}

} // namespace

// Runs one action of the window per data row against a scripted counter and compares the whole
// journal, so a missing, extra or misplaced line fails as much as a wrong one.
class TestCalromJournalLines : public QObject {
    Q_OBJECT

    // The journal lines one action of the window leaves with `counter`
    // (holding kCells) at address 3.
    QStringList journalAfter(const QString &action, CalromCounter &counter)
    {
        TestApp app;
        // Only the cells are replaced; the refusals and lost read-backs the caller set up before
        // the call stay in force.
        counter.cells = kCells;
        counter.install(app.fake);
        selectCounter(app);
        app.state.ComPort = 1;
        // What the slot knows before: only position 2 for a read; the
        // counter's values for edits and writes.
        if (action == QLatin1String("read")) {
            // Position 2 is cell 12, where the counter holds 452. The differing 450 shows that the
            // journal's "before" comes from the slot and not from the counter.
            app.state.SlotThresholds[3][2] = 450;
        } else {
            // Position n belongs to cells[n - 1], so position 5 is cell 24 with 1205. Cells 6 and
            // 10 have no position, which is why their lines show "-" as the value before.
            const int cells[16] = {8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64, 400};
            for (int n = 1; n <= 16; ++n)
                app.state.SlotThresholds[3][n] = kCells.value(cells[n - 1]);
        }

        if (action == QLatin1String("read")) {
            app.window->Button3()->click();
            // The click only starts the sequence. selectCounter() set the timers to a day, so the
            // remaining steps run here.
            runTicks(app.subsystems->sequences());
        } else if (action.startsWith(QLatin1String("edit"))) {
            // The digits after "edit" are the position: "edit5" gives 5.
            const int position = action.mid(4).toInt();
            edit(app, position, position == 1 ? QStringLiteral("170") : QStringLiteral("1300"));
        } else if (action == QLatin1String("v3")) {
            // The answer is queued before the click, since the question comes up while the click
            // is being handled.
            app.presenter.answers << MessageAnswer::Yes;
            app.window->Button1()->click();
            runTicks(app.subsystems->sequences());
        } else if (action == QLatin1String("R")) {
            app.window->ThreshCSize()->setText(QStringLiteral("2.5"));
            app.window->Button4()->click();
        } else {
            // What remains is "W": size 1.5 is cell 6, which gets 300.
            app.window->ThreshCSize()->setText(QStringLiteral("1.5"));
            app.window->ThreshCustom()->setText(QStringLiteral("300"));
            app.presenter.answers << MessageAnswer::Yes;
            app.window->Button5()->click();
        }
        // Reported as a line of its own, so that a journal that could not be written is not taken
        // for one with nothing to say.
        if (app.journal.failed())
            return {QStringLiteral("JOURNAL FAILED")};
        return journalLines(app.journal.path());
    }

private slots:
    void lines_data()
    {
        QTest::addColumn<QString>("action");
        // Four hex digits each for value, cell and mode, then four more. Mode 0 writes and any
        // other mode reads, so "0514001800000000" writes 1300 (0x0514) to cell 24 (0x0018).
        QTest::addColumn<QString>("refused"); // a command the counter does not take
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("Read Cal journals sixteen reads, with the value the slot knew")
            << "read" << QString()
            << QStringList{"8 - 161 read",   "12 450 452 read", "16 - 603 read",  "20 - 904 read",
                           "24 - 1205 read", "28 - 1456 read",  "32 - 1707 read", "36 - 1808 read",
                           "40 - 2309 read", "44 - 3010 read",  "48 - 3311 read", "52 - 3612 read",
                           "56 - 3813 read", "60 - 4314 read",  "64 - 6215 read", "400 - 47116 read"};
        // The command reads cell 16 (0x0010). The sequence stops there: one aborted line with
        // neither value known, and none for the cells after it.
        QTest::newRow("Read Cal refused at size 4 ends with an aborted read")
            << "read"
            << "0000001000010000" << QStringList{"8 - 161 read", "12 450 452 read", "16 - - aborted"};
        // One edit writes both cells, 6 before 8; only cell 8 has a position and so a known value
        // before.
        QTest::newRow("an edit of position 1 journals cell 6 and cell 8")
            << "edit1" << QString() << QStringList{"6 - 170 written", "8 161 170 written"};
        QTest::newRow("a refused edit journals the value it tried")
            << "edit5"
            << "0514001800000000" << QStringList{"24 1205 1300 refused"};
        // Cell 6 gets the same 160 as cell 8. Cell 400 is not written and has no line.
        QTest::newRow("Write v3.0 journals cell 6 and fifteen writes, each with the value it replaced")
            << "v3" << QString() << QStringList{"6 - 160 written",      "8 161 160 written",    "12 452 450 written",
                                                "16 603 600 written",   "20 904 900 written",   "24 1205 1200 written",
                                                "28 1456 1450 written", "32 1707 1700 written", "36 1808 1800 written",
                                                "40 2309 2300 written", "44 3010 3000 written", "48 3311 3300 written",
                                                "52 3612 3600 written", "56 3813 3800 written", "60 4314 4300 written",
                                                "64 6215 6200 written"};
        // 0x01C2 is 450 and 0x000C is cell 12. The aborted line still names the value tried,
        // unlike that of an aborted read.
        QTest::newRow("Write v3.0 refused at size 3 ends with an aborted write")
            << "v3"
            << "01C2000C00000000" << QStringList{"6 - 160 written", "8 161 160 written", "12 452 450 aborted"};
        QTest::newRow("R journals the value it read") << "R" << QString() << QStringList{"10 - 158 read"};
        QTest::newRow("a refused W journals the value it tried")
            << "W"
            << "012C000600000000" << QStringList{"6 - 300 refused"};
    }

    void lines()
    {
        QFETCH(QString, action);
        QFETCH(QString, refused);
        QFETCH(QStringList, lines);

        // A new counter for each row, so no refusal or written cell carries over to the next.
        CalromCounter counter;
        if (!refused.isEmpty())
            counter.refused << refused;
        QCOMPARE(journalAfter(action, counter), lines);
    }

    // Here the counter takes the write and stores it, but answers "N" when asked to confirm. The
    // journal must keep this apart from a refusal, because the cell may already hold the new
    // value.
    void unconfirmedWrites_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("lost"); // a command taken whose read-back is lost
        QTest::addColumn<QStringList>("lines");

        // The same command as in the refused edit of lines_data(); only the point at which the
        // counter says "N" differs, and with it the outcome.
        QTest::newRow("an edit whose read-back is lost is unconfirmed, not refused")
            << "edit5"
            << "0514001800000000" << QStringList{"24 1205 1300 unconfirmed"};
        // 0x00AA is 170. Cell 8 has no line, as its write is not tried after cell 6 stayed
        // unconfirmed.
        QTest::newRow("an edit of position 1 stops at an unconfirmed cell 6")
            << "edit1"
            << "00AA000600000000" << QStringList{"6 - 170 unconfirmed"};
        QTest::newRow("Write v3.0 ends with the unconfirmed write, not an aborted one")
            << "v3"
            << "01C2000C00000000" << QStringList{"6 - 160 written", "8 161 160 written", "12 452 450 unconfirmed"};
        QTest::newRow("a W whose read-back is lost is unconfirmed")
            << "W"
            << "012C000600000000" << QStringList{"6 - 300 unconfirmed"};
        // Nothing was written, so there is nothing to confirm. The 450 is what the slot knew, and
        // "-" stands for the value that never came.
        QTest::newRow("a read whose reply is lost gave no value: still aborted")
            << "read"
            << "0000000C00010000" << QStringList{"8 - 161 read", "12 450 - aborted"};
    }

    void unconfirmedWrites()
    {
        QFETCH(QString, action);
        QFETCH(QString, lost);
        QFETCH(QStringList, lines);

        CalromCounter counter;
        counter.readBackLost << lost;
        QCOMPARE(journalAfter(action, counter), lines);
    }

    void declinedWriteAndSamplingReplyJournalNothing()
    {
        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        // Sets the status bit 0x8000 in the replies, the sign that the counter is sampling.
        counter.sampling = true;
        counter.install(app.fake);
        selectCounter(app);
        app.presenter.answers << MessageAnswer::No;
        app.window->Button1()->click();
        app.window->ThreshCSize()->setText(QStringLiteral("2"));
        app.window->Button4()->click(); // answered while sampling: no value learnt
        // The single command is the read of cell 8 (0x0008, mode 1) for size 2, which proves that
        // the declined write sent nothing to the counter.
        QCOMPARE(calromCommands(app.fake), QStringList{"0000000800010000"});
        QCOMPARE(journalLines(app.journal.path()), QStringList());
    }
};

// A class with Q_OBJECT inside a .cpp file needs its moc output included in that same file, as
// done below; without it the meta-object is missing at link time.
QTEST_MAIN(TestCalromJournalLines)
#include "test_calrom_journal_lines.moc"
