/*
 * Drives the CalROM read and write sequences of CalromSequences through a test window and a fake
 * counter, and checks what is sent, shown and stored. A sequence is started from a window button,
 * then advanced by ticks that the test makes itself, either one at a time through SelectCalValues
 * and WriteCals or to the end with runTicks. The fake answers each command from a CalromCounter,
 * unless a reply was queued beforehand. The tests then compare the recorded commands, the
 * threshold fields, the slot tables in SharedState, and the tones and status texts. The counter
 * has to be installed and selected before a sequence is started.
 */
#include "calib/CalibFixture.h"

#include "support/WindowReadings.h"

#include "calib/CalromSequences.h"
#include "shell/MainWindow.h"
#include "shell/PBEdit.h"

#include <QGuiApplication>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// A CalROM unlike either default table, so read values cannot come from them.
const QMap<int, int> kCells = {{8, 161},   {12, 452},  {16, 603},  {20, 904},   {24, 1205}, {28, 1456},
                               {32, 1707}, {36, 1808}, {40, 2309}, {44, 3010},  {48, 3311}, {52, 3612},
                               {56, 3813}, {60, 4314}, {64, 6215}, {400, 47116}};
// The values of kCells as the window shows them, in ascending cell order. Position n is at index n
// - 1, so position 1 is cell 8 with 161 and position 16 is cell 400 with 47116.
const QStringList kCellTexts = {"161",  "452",  "603",  "904",  "1205", "1456", "1707", "1808",
                                "2309", "3010", "3311", "3612", "3813", "4314", "6215", "47116"};

// Each command is four groups of four hex digits: the value, the cell, 0001 for a read or 0000 for
// a write, and zeros. The value group is zero in a read. The second entry has 000C, which is cell
// 12, and the last has 0190, which is cell 400.
const QStringList kReadCommands = {"0000000800010000", "0000000C00010000", "0000001000010000", "0000001400010000",
                                   "0000001800010000", "0000001C00010000", "0000002000010000", "0000002400010000",
                                   "0000002800010000", "0000002C00010000", "0000003000010000", "0000003400010000",
                                   "0000003800010000", "0000003C00010000", "0000004000010000", "0000019000010000"};

// Compared whole with the text the presenter received, so the wording and the \r line breaks must
// match the program's message exactly.
const QString kWriteWarning = QStringLiteral(
    "WARNING!!!\rYou are about to overwrite the current CalROM thresholds!!!\rAre you sure you want to continue?");

// Copies positions 1 to 16 of one slot into a list that starts at 0, so that a whole row can be
// compared at once. Entry 0 of the table row is not looked at.
QList<int> slotRow(const SharedState &s, int slot)
{
    QList<int> row;
    for (int n = 1; n <= 16; ++n)
        row << s.SlotThresholds[slot][n];
    return row;
}

// Same copy as slotRow, but from the table that holds the values from before the latest write.
QList<int> lastRow(const SharedState &s, int slot)
{
    QList<int> row;
    for (int n = 1; n <= 16; ++n)
        row << s.SlotLastThresholds[slot][n];
    return row;
}

// Gives a row a recognisable value before a sequence runs, so that a later comparison shows which
// entries were replaced and which were left alone.
void fillRow(SlotTable &table, int slot, int value)
{
    for (int n = 1; n <= 16; ++n)
        table[slot][n] = value;
}

// The sixteen strings are null, yet they compare equal to the text of an emptied field, because
// QString treats null and empty as equal.
QStringList emptyFields()
{
    return QStringList(16, QString());
}

// Starts "Read Cal", "Write v3.0" or "Write v4.0" through its button; the
// write is confirmed.
void start(TestApp &app, const QString &which)
{
    // Only "read" and "v3" are looked for; any other name presses the v4.0 button. A read asks no
    // question, so no answer is queued for it.
    if (which == QLatin1String("read")) {
        app.window->Button3()->click();
        return;
    }
    // The answer must be queued before the click, because the question is asked while the click is
    // being handled.
    app.presenter.answers << MessageAnswer::Yes;
    (which == QLatin1String("v3") ? app.window->Button1() : app.window->Button2())->click();
}

// Checks that the window and the shared state are usable again after a sequence, however it ended.
// A failing QVERIFY returns from this helper only: the test is marked as failed but its caller
// carries on, so the tests call this last.
void verifyRestored(TestApp &app)
{
    const SharedState &s = app.state;
    QVERIFY(!s.CalBusy);
    QVERIFY(s.DeviceReady);
    QVERIFY(!app.subsystems->sequences().oCalValuesTimer()->isActive());
    QVERIFY(!app.subsystems->sequences().oCalWriteTimer()->isActive());
    QVERIFY(app.window->Button3()->isEnabled());
    QVERIFY(app.window->btnScan()->isEnabled());
    QVERIFY(!app.window->Addr(1)->isReadOnly());
    QVERIFY(app.window->Thresh(1)->isEnabled());
    QVERIFY(!app.window->Thresh(1)->isReadOnly());
    // Qt keeps override cursors on a stack and returns null only when it is empty. This fails if a
    // sequence sets the wait cursor more often than it restores it.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. Each test builds its own TestApp, so nothing carries over from
// one test or row to the next.
class TestCalromSequences : public QObject {
    Q_OBJECT

private slots:
    void readCalReadsSixteenCellsInOrder()
    {
        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        counter.install(app.fake);
        selectCounter(app);
        // The value 5 occurs nowhere in kCells, so a read that touched this table would show up in
        // the comparison below.
        fillRow(app.state.SlotLastThresholds, 3, 5);

        start(app, QStringLiteral("read"));
        // One cell is read per tick, so sixteen positions take sixteen ticks.
        QCOMPARE(runTicks(app.subsystems->sequences()), 16);

        QCOMPARE(calromCommands(app.fake), kReadCommands);
        QCOMPARE(thresholdTexts(*app.window), kCellTexts);
        QCOMPARE(slotRow(app.state, 3), QList<int>({161, 452, 603, 904, 1205, 1456, 1707, 1808, 2309, 3010, 3311, 3612,
                                                    3813, 4314, 6215, 47116}));
        QCOMPARE(lastRow(app.state, 3), QList<int>(16, 5)); // a read keeps the before-write values
        // The completion tone, then the device check's.
        QCOMPARE(app.toneOutput.tones, QStringList({"1200/100", "800/100"}));
        // One wait of 50 for each of the sixteen cells.
        QCOMPARE(app.waiter.waits.count(50), 16);
        QCOMPARE(app.window->statusText(0), QString());
        QCOMPARE(app.window->statusText(1), QString());
        // A completed read leaves the mode at Idle, whereas a write leaves it at Calibrating even
        // when it succeeds.
        QCOMPARE(app.state.RunMode, Run::Idle);
        QVERIFY(app.presenter.shown.isEmpty());
        verifyRestored(app);
    }

    // Each row gives the commands in sending order and the field texts at the end. In a write
    // command the first group is the value and the second the cell: 01C2000C00000000 puts 0x01C2,
    // 450, into cell 0x000C, 12. A size's cell is four times the size, so size 2 is cell 8 at
    // position 1 and size 16 is cell 64 at position 15.
    void writeSequenceSendsTableInOrder_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("fields");

        QTest::newRow("Write v3.0 writes cell 6 and then sizes 2-16")
            << "v3" << 3 << QStringList{"00A0000600000000", "00A0000800000000", "01C2000C00000000", "0258001000000000",
                                        "0384001400000000", "04B0001800000000", "05AA001C00000000", "06A4002000000000",
                                        "0708002400000000", "08FC002800000000", "0BB8002C00000000", "0CE4003000000000",
                                        "0E10003400000000", "0ED8003800000000", "10CC003C00000000", "1838004000000000"}
            << QStringList{"160",  "450",  "600",  "900",  "1200", "1450", "1700", "1800",
                           "2300", "3000", "3300", "3600", "3800", "4300", "6200", "47185"};
        QTest::newRow("Write v4.0 differs at positions 4, 5, 7 and 9-15")
            << "v4" << 4 << QStringList{"00A0000600000000", "00A0000800000000", "01C2000C00000000", "0258001000000000",
                                        "03E8001400000000", "04E2001800000000", "05AA001C00000000", "0672002000000000",
                                        "0708002400000000", "0834002800000000", "09C4002C00000000", "0A8C003000000000",
                                        "0B54003400000000", "0BEA003800000000", "0ED8003C00000000", "1388004000000000"}
            << QStringList{"160",  "450",  "600",  "1000", "1250", "1450", "1650", "1800",
                           "2100", "2500", "2700", "2900", "3050", "3800", "5000", "47185"};
    }

    // Runs a confirmed write to its end and checks that the commands, the fields and the slot row
    // all agree with the same table.
    void writeSequenceSendsTableInOrder()
    {
        QFETCH(QString, which);
        QFETCH(int, version);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, fields);

        TestApp app;
        CalromCounter counter;
        counter.install(app.fake);
        selectCounter(app);

        start(app, which);
        QCOMPARE(app.presenter.texts(), QStringList{kWriteWarning});
        QCOMPARE(app.state.CalTableVersion, version);
        // Sixteen commands go out in fifteen ticks, because the first tick sends both the cell 6
        // and the cell 8 write. The later ticks send one command each.
        QCOMPARE(runTicks(app.subsystems->sequences()), 15);

        // Size 100 (cell 400) is never sent.
        QCOMPARE(calromCommands(app.fake), commands);
        QCOMPARE(thresholdTexts(*app.window), fields);
        // The slot row must hold the same numbers as the fields. That includes 47185 at position
        // 16, which is shown and stored although no command carries it.
        QList<int> values;
        for (const QString &f : fields)
            values << f.toInt();
        QCOMPARE(slotRow(app.state, 3), values);
        QCOMPARE(app.window->ThreshLast()->text(), QStringLiteral("N/A"));
        QCOMPARE(app.toneOutput.tones, QStringList({"1200/100", "800/100"}));
        QCOMPARE(app.window->statusText(0), QString());
        QCOMPARE(app.window->statusText(1), QString());
        QCOMPARE(app.state.RunMode, Run::Calibrating);
        verifyRestored(app);
    }

    // A timer that stayed armed during a command could fall due before its own tick had finished,
    // if events were processed in the meantime. The callback therefore samples both timers at the
    // moment each command is sent.
    void eachTickDisablesItsTimerBeforeSending()
    {
        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        CalromSequences &seq = app.subsystems->sequences();
        QList<bool> armedAtSend;
        counter.onCommand = [&](const QString &) {
            armedAtSend << (seq.oCalValuesTimer()->isActive() || seq.oCalWriteTimer()->isActive());
        };
        counter.install(app.fake);
        selectCounter(app);

        start(app, QStringLiteral("read"));
        runTicks(seq);
        start(app, QStringLiteral("v3"));
        runTicks(seq);

        // The read sends 16 commands and the v3.0 write another 16. The exact length of 32 also
        // proves that the callback ran for each of them.
        QCOMPARE(armedAtSend, QList<bool>(32, false));
    }

    void windowIsLockedWhileASequenceRuns_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("fieldsReadOnly");
        QTest::newRow("read leaves the fields' read-only state") << "read" << false;
        QTest::newRow("write makes the fields read-only") << "v3" << true;
    }

    // Stops after a single tick to look at the window in the middle of a sequence, then lets the
    // sequence finish and checks that the lock is lifted again.
    void windowIsLockedWhileASequenceRuns()
    {
        QFETCH(QString, which);
        QFETCH(bool, fieldsReadOnly);

        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        counter.install(app.fake);
        selectCounter(app);
        // The fields are filled first, so that finding them empty later proves the start of the
        // sequence cleared them.
        for (int n = 1; n <= 16; ++n)
            app.window->Thresh(n)->setText(QStringLiteral("99"));

        start(app, which);
        // Only the running sequence has its timer armed, so the active timer tells which tick
        // method to call.
        app.subsystems->sequences().oCalValuesTimer()->isActive() ? app.subsystems->sequences().SelectCalValues()
                                                                  : app.subsystems->sequences().WriteCals();

        QVERIFY(app.state.CalBusy);
        QVERIFY(!app.state.DeviceReady);
        for (QPushButton *b :
             {app.window->Button1(), app.window->Button2(), app.window->Button3(), app.window->Button4(),
              app.window->Button5(), app.window->btnPoll(), app.window->btnScan(), app.window->btnOptions()})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QCOMPARE(app.window->Addr(1)->isReadOnly(), fieldsReadOnly);
        QCOMPARE(app.window->Thresh(16)->isReadOnly(), fieldsReadOnly);
        QCOMPARE(app.window->ThreshCustom()->isReadOnly(), fieldsReadOnly);
        // The fields were emptied at the start; only position 1 is done.
        QCOMPARE(thresholdTexts(*app.window).mid(1), QStringList(15, QString()));

        runTicks(app.subsystems->sequences());
        verifyRestored(app);
    }

    // The expected step and command count differ by sequence. The fifth read command belongs to
    // step 5, but the fifth write command belongs to step 4, because step 1 of a write sends two
    // commands.
    void refusalAbortsTheSequence_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<int>("commandsSent");
        QTest::addColumn<int>("calStep");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<int>>("expectedRow");

        // 7 is in neither the write tables nor kCells, so an entry that still holds it was not
        // stored by the sequence.
        const int o = 7; // what the slot row held before
        QTest::newRow("refused cell-6 write aborts after one command")
            << "v3"
            << "00A0000600000000" << 1 << 1 << emptyFields() << QList<int>(16, o);
        QStringList writeFields = emptyFields();
        writeFields[0] = "160";
        writeFields[1] = "450";
        writeFields[2] = "600";
        writeFields[3] = "900";
        // The field is filled before the counter has accepted the value, while the slot entry is
        // stored only afterwards. With 900 refused for cell 20, position 4 shows 900 but its slot
        // entry stays 7.
        QTest::newRow("refused size-5 write shows its table value but keeps its slot entry")
            << "v3"
            << "0384001400000000" << 5 << 4 << writeFields
            << QList<int>{160, 450, 600, o, o, o, o, o, o, o, o, o, o, o, o, o};
        QStringList readFields = emptyFields();
        readFields[0] = "161";
        readFields[1] = "452";
        readFields[2] = "603";
        readFields[3] = "904";
        // 0x0018 is cell 24, which is position 5. A read has no value to show until the counter
        // has answered, so here the field and the slot entry both stay as they were at that
        // position.
        QTest::newRow("refused read at position 5 keeps positions 1-4")
            << "read"
            << "0000001800010000" << 5 << 5 << readFields
            << QList<int>{161, 452, 603, 904, o, o, o, o, o, o, o, o, o, o, o, o};
    }

    // The counter turns down one chosen command, which must be the last one sent. Whatever was
    // accepted before it stays in the fields and the slot row; nothing is rolled back.
    void refusalAbortsTheSequence()
    {
        QFETCH(QString, which);
        QFETCH(QString, refused);
        QFETCH(int, commandsSent);
        QFETCH(int, calStep);
        QFETCH(QStringList, fields);
        QFETCH(QList<int>, expectedRow);

        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        counter.refused << refused;
        counter.install(app.fake);
        selectCounter(app);
        fillRow(app.state.SlotThresholds, 3, 7);

        start(app, which);
        runTicks(app.subsystems->sequences());

        QCOMPARE(calromCommands(app.fake).size(), commandsSent);
        QCOMPARE(calromCommands(app.fake).last(), refused);
        QCOMPARE(app.state.CalStep, calStep);
        QCOMPARE(thresholdTexts(*app.window), fields);
        QCOMPARE(slotRow(app.state, 3), expectedRow);
        QCOMPARE(app.toneOutput.tones, QStringList({"400/100", "800/100"}));
        QCOMPARE(app.window->statusText(0), QStringLiteral(" Process Aborted"));
        // A refusal leaves the mode at Calibrating for a read as well, unlike a read that
        // completes or gives up.
        QCOMPARE(app.state.RunMode, Run::Calibrating);
        verifyRestored(app);
    }

    void throwingWriteEndsAsAbort_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("throwingCommand");
        QTest::newRow("read whose first command throws") << "read" << 1;
        QTest::newRow("write whose third command throws") << "v3" << 3;
    }

    // An exception from the device must not escape the tick. It has to end in the same abort as a
    // refusal, with the window restored and the exception's text in the second status field.
    void throwingWriteEndsAsAbort()
    {
        QFETCH(QString, which);
        QFETCH(int, throwingCommand);

        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        int sent = 0;
        counter.onCommand = [&](const QString &) {
            // The command that throws is still recorded, which is why the count below equals
            // throwingCommand and not one less.
            if (++sent == throwingCommand)
                throw DeviceError("port gone");
        };
        counter.install(app.fake);
        selectCounter(app);

        start(app, which);
        runTicks(app.subsystems->sequences());

        QCOMPARE(calromCommands(app.fake).size(), throwingCommand);
        QCOMPARE(app.window->statusText(0), QStringLiteral(" Process Aborted"));
        // The prefix is the same for a read, because a read also begins by sending its command
        // through WriteThreshHold.
        QCOMPARE(app.window->statusText(1), QStringLiteral(" WriteThreshHold: port gone"));
        QCOMPARE(app.toneOutput.frequencies().first(), 400);
        verifyRestored(app);
    }

    // A reply with bit 0x8000 in its status word means that the counter is still sampling. The
    // step stays where it is, the timer is armed again and the next tick sends the same command.
    void samplingRepliesRetryTheSamePosition()
    {
        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        counter.install(app.fake);
        selectCounter(app);
        // The arguments are the status word, the value and the cell.
        const QString sampling = thresholdReply(0x8000, 0, 0);
        // Queued replies are used up before the counter's own, so two ticks see sampling and the
        // third gets the real value of cell 8.
        app.fake.queueReplies(QStringLiteral("GetThreshHold"), {sampling, sampling});
        CalromSequences &seq = app.subsystems->sequences();

        start(app, QStringLiteral("read"));
        seq.SelectCalValues();
        QCOMPARE(app.window->statusText(0), QStringLiteral(" Sampling"));
        QCOMPARE(app.toneOutput.tones, QStringList{"400/100"});
        QVERIFY(seq.oCalValuesTimer()->isActive());
        seq.SelectCalValues();
        QCOMPARE(app.window->statusText(0), QStringLiteral(" Sampling"));
        // The tone sounds once per spell of sampling, not on each retry. SamplingNoted remembers
        // that it has been given and is cleared once a value arrives.
        QCOMPARE(app.toneOutput.tones, QStringList{"400/100"});
        QCOMPARE(app.state.CalStep, 1);
        QCOMPARE(app.window->Thresh(1)->text(), QString());

        seq.SelectCalValues();
        QCOMPARE(app.window->statusText(0), QStringLiteral(" Reading CalROM"));
        QCOMPARE(app.window->Thresh(1)->text(), QStringLiteral("161"));
        QCOMPARE(app.state.CalStep, 2);
        QVERIFY(!app.state.SamplingNoted);
        QCOMPARE(calromCommands(app.fake), QStringList(3, QStringLiteral("0000000800010000")));
    }

    // Ten wrong replies in a row are tolerated and the eleventh stops the read. Ten echoes make 11
    // reads of position 1, and with the 15 other positions that is 26 commands.
    void echoOfAnotherAddress_data()
    {
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<int>("readsOfPosition1");
        QTest::addColumn<int>("commandsSent");
        QTest::addColumn<bool>("givesUp");

        const QString echo = thresholdReply(0, 999, 12);
        QTest::newRow("one echo of address 12 is read again") << QStringList{echo} << 2 << 17 << false;
        QTest::newRow("ten echoes in a row are still read again") << QStringList(10, echo) << 11 << 26 << false;
        QTest::newRow("an eleventh echo in a row gives up") << QStringList(11, echo) << 11 << 11 << true;
        // Cell 6 belongs to neither of the first two positions.
        const QString echo6 = thresholdReply(0, 999, 6);
        // Position 2 reads cell 12, so an echo of 12 would count as its proper answer; cell 6 is
        // foreign to both positions. Each of the two is read 11 times and the other 14 once, which
        // makes 36 commands. A count that ran on would stop at the first echo of position 2.
        QTest::newRow("the count starts again at the next position")
            << (QStringList(10, echo6) << thresholdReply(0, 161, 8) << QStringList(10, echo6)) << 11 << 36 << false;
    }

    // A reply names the cell it belongs to, and one that names another cell must not be stored
    // under the current position.
    void echoOfAnotherAddress()
    {
        QFETCH(QStringList, queued);
        QFETCH(int, readsOfPosition1);
        QFETCH(int, commandsSent);
        QFETCH(bool, givesUp);

        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        counter.install(app.fake);
        selectCounter(app);
        // The old value must survive both the first foreign reply and a read that gives up.
        app.state.SlotThresholds[3][1] = 7;
        app.fake.queueReplies(QStringLiteral("GetThreshHold"), queued);
        CalromSequences &seq = app.subsystems->sequences();

        start(app, QStringLiteral("read"));
        seq.SelectCalValues();
        // Nothing of the foreign reply is kept; the same cell is asked for again.
        QCOMPARE(app.state.CalStep, 1);
        QCOMPARE(app.window->Thresh(1)->text(), QString());
        QCOMPARE(app.state.SlotThresholds[3][1], 7);
        QVERIFY(seq.oCalValuesTimer()->isActive());

        runTicks(seq);
        QCOMPARE(calromCommands(app.fake).count(QStringLiteral("0000000800010000")), readsOfPosition1);
        QCOMPARE(calromCommands(app.fake).size(), commandsSent);
        if (givesUp) {
            QCOMPARE(app.window->statusText(1), QStringLiteral("ERROR!!! Process Halted"));
            QCOMPARE(app.toneOutput.tones, QStringList({"400/100", "800/100"}));
            QCOMPARE(app.window->Thresh(1)->text(), QString());
            QCOMPARE(app.state.SlotThresholds[3][1], 7);
        } else {
            QCOMPARE(app.window->statusText(1), QString());
            QCOMPARE(thresholdTexts(*app.window), kCellTexts);
        }
        QCOMPARE(app.state.RunMode, Run::Idle);
        verifyRestored(app);
    }

    // The injected clock counts milliseconds, and the limit is 600000 of them. Sampling starts at
    // 5000: at 604999 the sequence still runs, and at 605000 it halts.
    void samplingForTenMinutesGivesUp()
    {
        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        counter.sampling = true;
        counter.install(app.fake);
        selectCounter(app);
        // Starting away from zero shows that the elapsed time is measured, not the clock reading
        // itself.
        qint64 now = 5000;
        CalromSequences &seq = app.subsystems->sequences();
        seq.setClock([&now] { return now; });

        start(app, QStringLiteral("read"));
        seq.SelectCalValues();
        now += 599999;
        seq.SelectCalValues();
        QVERIFY(app.state.CalBusy);
        QVERIFY(seq.oCalValuesTimer()->isActive());
        QCOMPARE(app.window->statusText(1), QString());

        now += 1;
        seq.SelectCalValues();
        QCOMPARE(app.window->statusText(1), QStringLiteral("ERROR!!! Process Halted"));
        // Sampling noted once, then the halt, then the device check.
        QCOMPARE(app.toneOutput.tones, QStringList({"400/100", "400/100", "800/100"}));
        QCOMPARE(calromCommands(app.fake).size(), 3);
        // Giving up ends in Idle, where a refused or throwing command is reported as an abort
        // instead.
        QCOMPARE(app.state.RunMode, Run::Idle);
        verifyRestored(app);
    }

    // Two positions sample for nine minutes each. The eighteen minutes together exceed the
    // ten-minute limit, so the read completes only if the count starts afresh when position 1 is
    // done.
    void samplingTimeIsCountedPerPosition()
    {
        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        counter.install(app.fake);
        selectCounter(app);
        qint64 now = 0;
        CalromSequences &seq = app.subsystems->sequences();
        seq.setClock([&now] { return now; });

        start(app, QStringLiteral("read"));
        // The clock is moved by hand between ticks, and the flag is switched while the sequence
        // runs, because the installed counter looks at its current setting for each answer.
        counter.sampling = true;
        seq.SelectCalValues();
        now += qint64{9} * 60 * 1000;
        seq.SelectCalValues();
        counter.sampling = false;
        seq.SelectCalValues();
        QCOMPARE(app.state.CalStep, 2);
        counter.sampling = true;
        seq.SelectCalValues();
        now += qint64{9} * 60 * 1000;
        seq.SelectCalValues();
        QVERIFY(app.state.CalBusy);
        QCOMPARE(app.window->statusText(1), QString());

        counter.sampling = false;
        runTicks(seq);
        QCOMPARE(thresholdTexts(*app.window), kCellTexts);
        QCOMPARE(app.state.RunMode, Run::Idle);
    }

    void answeringNoChangesNothing_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("No to Write v3.0") << "v3";
        QTest::newRow("No to Write v4.0") << "v4";
    }

    // The refusal has to come before anything is changed: no call reaches the device, the table
    // version stays 0, and neither the fields nor the two slot tables are touched.
    void answeringNoChangesNothing()
    {
        QFETCH(QString, which);

        TestApp app;
        CalromCounter counter;
        counter.install(app.fake);
        selectCounter(app);
        fillRow(app.state.SlotThresholds, 3, 7);
        fillRow(app.state.SlotLastThresholds, 3, 5);
        for (int n = 1; n <= 16; ++n)
            app.window->Thresh(n)->setText(QStringLiteral("123"));
        const SlotTable before = app.state.SlotThresholds;
        const SlotTable lastBefore = app.state.SlotLastThresholds;

        // Selecting the counter has already made calls, so the list is compared with this copy and
        // not with an empty one.
        const QStringList callsBefore = app.fake.calls;
        app.presenter.answers << MessageAnswer::No;
        (which == QLatin1String("v3") ? app.window->Button1() : app.window->Button2())->click();

        QCOMPARE(app.presenter.texts(), QStringList{kWriteWarning});
        QCOMPARE(app.fake.calls, callsBefore);
        QCOMPARE(app.state.CalTableVersion, 0);
        QVERIFY(app.state.SlotThresholds == before);
        QVERIFY(app.state.SlotLastThresholds == lastBefore);
        QCOMPARE(thresholdTexts(*app.window), QStringList(16, QStringLiteral("123")));
        QVERIFY(!app.state.CalBusy);
        QVERIFY(!app.subsystems->sequences().oCalWriteTimer()->isActive());
    }

    // A write first copies the whole slot table into SlotLastThresholds, not just the row of the
    // selected slot, while a read changes only its own row. Two counters with separate cells make
    // it visible which row each sequence works on.
    void slotTablesFollowSequencesAcrossAddressSlots()
    {
        TestApp app;
        CalromCounter at3;
        CalromCounter at5;
        at5.cells = kCells;
        // The address decides which counter answers, so a value written to one cannot turn up in
        // the other.
        app.fake.responder = [&](const QString &name, int address, const QString &argument) {
            return address == 5 ? at5.answer(name, argument) : at3.answer(name, argument);
        };
        app.answerAt(3);
        app.answerAt(5);
        app.state.ComPort = 1;
        app.state.CommDelay = 50;
        CalromSequences &seq = app.subsystems->sequences();
        // A day-long interval keeps the real timers from firing during the test, so only the ticks
        // made by runTicks count.
        seq.setTimerIntervals(24 * 3600 * 1000);
        fillRow(app.state.SlotThresholds, 2, 22);
        fillRow(app.state.SlotThresholds, 3, 33);
        // A copy of the table as it stands now, to compare with the snapshot that the first write
        // takes.
        const SlotTable atFirstWrite = app.state.SlotThresholds;

        const QList<int> v3{160,  450,  600,  900,  1200, 1450, 1700, 1800,
                            2300, 3000, 3300, 3600, 3800, 4300, 6200, 47185};
        const QList<int> v4{160,  450,  600,  1000, 1250, 1450, 1650, 1800,
                            2100, 2500, 2700, 2900, 3050, 3800, 5000, 47185};
        const QList<int> read5{161,  452,  603,  904,  1205, 1456, 1707, 1808,
                               2309, 3010, 3311, 3612, 3813, 4314, 6215, 47116};

        // Write v3.0 to the counter behind slot 3: all fourteen rows are
        // kept as they stood, and row 3 becomes the table.
        app.select(3);
        QVERIFY(app.state.DeviceReady);
        start(app, QStringLiteral("v3"));
        runTicks(seq);
        QVERIFY(app.state.SlotLastThresholds == atFirstWrite);
        QCOMPARE(slotRow(app.state, 3), v3);
        QCOMPARE(slotRow(app.state, 2), QList<int>(16, 22));

        // Read the counter behind slot 5: only row 5 changes.
        app.select(5);
        QCOMPARE(app.state.AddrSlot, 5);
        start(app, QStringLiteral("read"));
        runTicks(seq);
        QCOMPARE(slotRow(app.state, 5), read5);
        QCOMPARE(slotRow(app.state, 3), v3);
        QVERIFY(app.state.SlotLastThresholds == atFirstWrite);

        // Write v4.0 to slot 5: the snapshot now holds both earlier sequences.
        start(app, QStringLiteral("v4"));
        runTicks(seq);
        QCOMPARE(lastRow(app.state, 5), read5);
        QCOMPARE(lastRow(app.state, 3), v3);
        QCOMPARE(lastRow(app.state, 2), QList<int>(16, 22));
        QCOMPARE(slotRow(app.state, 5), v4);
        QCOMPARE(slotRow(app.state, 3), v3);

        // Choosing slot 3 again shows what its counter now holds.
        app.select(3);
        QCOMPARE(thresholdTexts(*app.window),
                 QStringList({"160", "450", "600", "900", "1200", "1450", "1700", "1800", "2300", "3000", "3300",
                              "3600", "3800", "4300", "6200", "47185"}));
    }

    // The refused commands both concern cell 16, 0x0010, which is position 3, so those rows end in
    // the middle of a sequence.
    void ticksAfterTheEndSendNothing_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("refused");
        QTest::newRow("after a completed read") << "read" << QString();
        QTest::newRow("after a completed write") << "v3" << QString();
        QTest::newRow("after an aborted read") << "read"
                                               << "0000001000010000";
        QTest::newRow("after an aborted write") << "v4"
                                                << "0258001000000000";
    }

    // Calls both tick methods once more after the end, as a timeout that was already due might.
    // Neither may send a command, change a field or mark the sequence as busy again.
    void ticksAfterTheEndSendNothing()
    {
        QFETCH(QString, which);
        QFETCH(QString, refused);

        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        if (!refused.isEmpty())
            counter.refused << refused;
        counter.install(app.fake);
        selectCounter(app);
        CalromSequences &seq = app.subsystems->sequences();

        start(app, which);
        runTicks(seq);
        const qsizetype sent = calromCommands(app.fake).size();
        const QStringList texts = thresholdTexts(*app.window);
        seq.SelectCalValues();
        seq.WriteCals();
        QCOMPARE(calromCommands(app.fake).size(), sent);
        QCOMPARE(thresholdTexts(*app.window), texts);
        QVERIFY(!app.state.CalBusy);
    }

    // The handlers are called directly because the buttons are disabled during a sequence, and a
    // click on a disabled button would never reach them.
    void noSequenceStartsWhilePollingOrRunning()
    {
        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        counter.install(app.fake);
        selectCounter(app);
        CalromSequences &seq = app.subsystems->sequences();

        app.state.PollingOn = true;
        seq.Button3Click();
        seq.Button1Click();
        QVERIFY(!app.state.CalBusy);
        QVERIFY(app.presenter.shown.isEmpty());
        app.state.PollingOn = false;

        start(app, QStringLiteral("read"));
        seq.SelectCalValues();
        seq.Button3Click();
        seq.Button2Click();
        // The step is still 2 after the two refused starts, so the running read was neither
        // restarted nor replaced. The full command list at the end confirms it, with no cell asked
        // for twice.
        QCOMPARE(app.state.CalStep, 2);
        QVERIFY(app.presenter.shown.isEmpty());
        runTicks(seq);
        QCOMPARE(calromCommands(app.fake), kReadCommands);
    }

    // "Read Cal" asks for the counter's status once before the first cell,
    // so a counter that is sampling is reported before anything is read.
    void readCalChecksTheStatusBeforeTheFirstCell_data()
    {
        QTest::addColumn<int>("statusWord");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("tones");
        // 0x8000 is the sampling bit. 0x4000 does not contain it, while 0xC000 does, being 0x8000
        // plus 0x4000.
        QTest::newRow("an idle counter shows nothing") << 0x4000 << "" << QStringList{};
        QTest::newRow("a sampling counter is reported at once") << 0xC000 << " Sampling" << QStringList{"400/100"};
    }
    // Looks at the state between the click and the first tick, when the status has been asked for
    // but no cell has been read.
    void readCalChecksTheStatusBeforeTheFirstCell()
    {
        QFETCH(int, statusWord);
        QFETCH(QString, action);
        QFETCH(QStringList, tones);
        TestApp app;
        CalromCounter counter;
        counter.cells = kCells;
        counter.install(app.fake);
        selectCounter(app);
        app.answerAt(3, {2, 9, 10, 11, 13, 14, 15, 16, 17}, {{8, statusWord}});
        app.state.DeviceAnswered = true; // as after the selection's device check
        // Forgets the calls made by the selection, so that the first entry below is the first call
        // of the read itself.
        app.fake.clear();

        start(app, QStringLiteral("read"));

        QVERIFY(!app.fake.calls.isEmpty());
        QCOMPARE(app.fake.calls.first(), QStringLiteral("GetAuxes 1 3 -"));
        QVERIFY(calromCommands(app.fake).isEmpty());
        QCOMPARE(app.window->statusText(0), action);
        QCOMPARE(app.state.SamplingNoted, (statusWord & 0x8000) != 0);
        QCOMPARE(app.toneOutput.tones, tones);

        // A sampling status at the start does not cancel the read: the first tick asks for cell 8
        // in both rows and takes its value.
        app.subsystems->sequences().SelectCalValues();
        QCOMPARE(calromCommands(app.fake), QStringList{"0000000800010000"});
        QCOMPARE(app.window->Thresh(1)->text(), QStringLiteral("161"));
    }
};

// Creates the Qt application object and runs the test slots. The class is declared in a .cpp file,
// so its moc output has to be included here, after the class definition.
QTEST_MAIN(TestCalromSequences)
#include "test_calrom_sequences.moc"
