// What status panel 2 says after each operation, done and not done, and the
// progress bar while a scan or a CalROM sequence runs, driven through the
// real controllers and widgets. The counter sits at address 3 (slot 3) on
// port 1, a second one answers only the scan at 12; timers never fire on
// their own, the tests fire the ticks.
#include "calib/CalibFixture.h"

#include "calib/SingleCellAccess.h"
#include "monitor/BusScan.h"
#include "monitor/ScanDialog.h"
#include "params/ParameterEditor.h"
#include "params/SizeRanges.h"
#include "params/SizeRangesDialog.h"
#include "shell/MainWindow.h"
#include "shell/PBEdit.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// Four groups of four hex digits: value, cell, 1 for a read or 0 for a write, and zeros. 0014 is
// 20, the cell of size 5 at four cells to a size.
const QString kRead5 = QStringLiteral("0000001400010000"); // read size 5 (cell 20)
// 0384 is 900 and 0014 is cell 20.
const QString kWrite5v3 = QStringLiteral("0384001400000000"); // 900 into size 5
// 00A0 is 160, written to cell 6.
const QString kWriteCell6 = QStringLiteral("00A0000600000000");

// One application with a simulated counter behind it, and an action for every operation the tests
// name. An action sets up the replies, works the real controls and, where timers are involved,
// runs the ticks. Two benches can exist side by side, each with its own window and counter.
struct Bench {
    TestApp app;
    CalromCounter counter;
    // A command that is "not done" is taken, but its read-back is lost,
    // instead of being refused.
    bool readBackLost = false;

    Bench()
    {
        // The counter's replies are installed before the address is selected, so the selection
        // finds a counter that answers.
        counter.install(app.fake);
        selectCounter(app);
        // Address 12 answers this one request only. That is enough to be counted by a scan, but a
        // selection of 12 still fails until answerAt(12) adds the rest.
        app.fake.setReply(QStringLiteral("GetAuxes"), 12, sixteenWords({{16, 12}}));
        app.window->setStatusText(2, QStringLiteral("Demo bus"));
    }

    QString panel2() const { return app.window->statusText(2); }

    // The fault that keeps a CalROM command from being done.
    void fail(const QString &command) { (readBackLost ? counter.readBackLost : counter.refused) << command; }
    // Searched anew at each call and null when there is no bar, which is how the tests check that
    // an operation has ended.
    QProgressBar *progress() const { return app.window->findChild<QProgressBar *>(QStringLiteral("Progress")); }

    // Probes until the scan no longer re-arms its timer.
    void probeToTheEnd(frmscan *dialog)
    {
        // A full scan takes 33 probes, so the limit of 40 is never reached by a working one; it
        // keeps a scan that goes on re-arming from hanging the test.
        for (int i = 0; i < 40 && dialog->ScanTimer()->isActive(); ++i)
            app.subsystems->scan().GetAddress();
    }

    // Runs one operation to its end, done or not done; false for an
    // operation it does not know.
    bool run(const QString &operation, bool done)
    {
        // The names are those in the data rows. An unknown one gives false, so a misspelt row
        // fails instead of passing with nothing done. "noise" types 120, and "noise 20" types 20,
        // which the bounds refuse.
        if (operation == QLatin1String("scan"))
            scan(done);
        else if (operation == QLatin1String("select"))
            select(done);
        else if (operation == QLatin1String("read cal"))
            readCal(done);
        else if (operation == QLatin1String("write v3") || operation == QLatin1String("write v4"))
            writeTable(operation.endsWith(QLatin1Char('3')), done);
        else if (operation == QLatin1String("threshold"))
            thresholdEdit(done);
        else if (operation == QLatin1String("threshold 1"))
            firstThresholdEdit(done);
        else if (operation == QLatin1String("R"))
            readCell(done);
        else if (operation == QLatin1String("W"))
            writeCell(done);
        else if (operation.startsWith(QLatin1String("noise")))
            noiseEdit(operation == QLatin1String("noise") ? QStringLiteral("120") : QStringLiteral("20"), done);
        else if (operation == QLatin1String("sizes"))
            writeSizes(done);
        else
            return false;
        return true;
    }

    void scan(bool done)
    {
        frmscan *dialog = app.subsystems->scan().createDialog();
        dialog->FormActivate();
        if (done) {
            probeToTheEnd(dialog);
            return;
        }
        // Five probes get past the counter at 3 but not as far as 12, hence "1 found" when
        // stopped.
        for (int i = 0; i < 5; ++i) // 255, 1, 2, 3, 4
            app.subsystems->scan().GetAddress();
        // The click alone doesn't end the scan, because the next probe is already due; the call
        // after it lets the scan notice the stop.
        dialog->buttstop()->click();
        app.subsystems->scan().GetAddress(); // the probe already due ends it
    }
    void select(bool done)
    {
        if (done)
            app.answerAt(12);
        // The address is typed into the first box, and then that slot is selected. When not done,
        // 12 answers the scan request only, so the selection reports no answer.
        app.window->Addr(1)->setValue(12);
        app.select(1);
    }
    void readCal(bool done)
    {
        // A size's threshold is kept in the cell at four times its number, so size 5 is in cell
        // 20. Each position gets a value of its own, 101 to 116.
        for (int n = 1; n <= 16; ++n)
            counter.cells[threshSize(n) * 4] = 100 + n;
        if (!done)
            counter.refused << kRead5;
        app.window->Button3()->click();
        // The click only starts the sequence; the ticks have to be run by hand to bring it to its
        // end.
        runTicks(app.subsystems->sequences());
    }
    void writeTable(bool v3, bool done)
    {
        // The v3.0 write is made to fail at size 5, the v4.0 write at cell 6. This is why the
        // aborted texts name a size in one case and a cell in the other.
        if (!done)
            fail(v3 ? kWrite5v3 : kWriteCell6);
        // Queued before the click, because the confirmation is asked while the click is being
        // handled.
        app.presenter.answers << MessageAnswer::Yes;
        (v3 ? app.window->Button1() : app.window->Button2())->click();
        runTicks(app.subsystems->sequences());
    }
    void thresholdEdit(bool done)
    {
        // 0514 is 1300 and 0018 is cell 24, which is size 6 times four: position 5 holds size 6.
        if (!done)
            fail(QStringLiteral("0514001800000000"));
        app.window->Thresh(5)->setText(QStringLiteral("1300"));
        QTest::keyClick(app.window->Thresh(5), Qt::Key_Return);
    }
    // Position 1 writes cell 6 first, then its own cell.
    void firstThresholdEdit(bool done)
    {
        // 00AA is 170, for cell 6. The failure hits the first of the two writes, so the second is
        // never sent.
        if (!done)
            fail(QStringLiteral("00AA000600000000"));
        app.window->Thresh(1)->setText(QStringLiteral("170"));
        QTest::keyClick(app.window->Thresh(1), Qt::Key_Return);
    }
    void readCell(bool done)
    {
        counter.cells[20] = 777;
        // Refused directly and not through fail(), since a lost read-back has a meaning only for a
        // command that writes.
        if (!done)
            counter.refused << kRead5;
        app.window->ThreshCSize()->setText(QStringLiteral("5"));
        app.window->Button4()->click();
    }
    void writeCell(bool done)
    {
        if (!done)
            fail(kWrite5v3);
        app.window->ThreshCSize()->setText(QStringLiteral("5"));
        app.window->ThreshCustom()->setText(QStringLiteral("900"));
        app.presenter.answers << MessageAnswer::Yes;
        app.window->Button5()->click();
    }
    void noiseEdit(const QString &typed, bool done)
    {
        // Without this reply the write goes unanswered, which is the "not done" case.
        if (done)
            app.fake.setReply(QStringLiteral("WriteNoise"), QStringLiteral("A"));
        app.subsystems->parameters().Edit12Enter(app.window->NumEdit(9));
        app.window->NumEdit(9)->setText(typed);
        QTest::keyClick(app.window->NumEdit(9), Qt::Key_Return);
    }
    void writeSizes(bool done)
    {
        // The sixteen sizes go out in two commands of eight, and both must be acknowledged for the
        // sizes to count as written.
        if (done) {
            app.fake.setReply(QStringLiteral("Write8Sizes"), QStringLiteral("A"));
            app.fake.setReply(QStringLiteral("WriteLast8Sizes"), QStringLiteral("A"));
        }
        app.subsystems->sizeRanges().createDialog()->Button2()->click();
    }
};

} // namespace

// Drives a Bench through whole operations and compares the final text of panel 2, then looks at
// the progress bar step by step. Each test has its own bench, or a bare TestApp where no address
// may be selected.
class TestOperationOutcomes : public QObject {
    Q_OBJECT

private slots:
    void eachOperationEndsWithItsOutcome_data();
    void eachOperationEndsWithItsOutcome();
    void scanProgress();
    void closingDuringAScanReportsItStopped();
    void scanBeforeAnySelectionKeepsItsOutcome();
    void unconfirmedWriteKeepsTheWindowsTextsAndTones_data();
    void unconfirmedWriteKeepsTheWindowsTextsAndTones();
    void sequenceProgress_data();
    void sequenceProgress();
    void silentCounterAfterAnOperationIsNamed();
};

void TestOperationOutcomes::eachOperationEndsWithItsOutcome_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("outcome");

    // The two found are the counters at 3 and 12. The stopped scan in the next row has met only
    // the one at 3.
    QTest::newRow("scan to the end") << "scan" << true << "Scan complete: 2 found";
    QTest::newRow("scan stopped at 4") << "scan" << false << "Scan stopped: 1 found";
    QTest::newRow("selection of an answering counter, address in decimal") << "select" << true << "Counter 12 answered";
    QTest::newRow("selection of a silent counter") << "select" << false << "No answer from address 12";
    QTest::newRow("Read Cal complete") << "read cal" << true << "Read Cal complete";
    QTest::newRow("Read Cal refused at size 5") << "read cal" << false << "Read Cal aborted at size 5";
    QTest::newRow("Write v3.0 complete") << "write v3" << true << "Write v3.0 complete";
    QTest::newRow("Write v3.0 refused at size 5") << "write v3" << false << "Write v3.0 aborted at size 5";
    QTest::newRow("Write v4.0 complete") << "write v4" << true << "Write v4.0 complete";
    QTest::newRow("Write v4.0 refused at cell 6") << "write v4" << false << "Write v4.0 aborted at cell 6";
    // The text names the size and not the box: Thresh5 is size 6, just as position 1 is size 2 in
    // the unconfirmed rows.
    QTest::newRow("threshold edit written") << "threshold" << true << "Size 6 threshold 1300 written";
    QTest::newRow("threshold edit refused") << "threshold" << false << "Size 6 threshold not written";
    QTest::newRow("R reads the cell") << "R" << true << "Size 5 read: 777";
    QTest::newRow("R refused") << "R" << false << "Size 5 not read";
    QTest::newRow("W writes the cell") << "W" << true << "Size 5 written: 900";
    QTest::newRow("W refused") << "W" << false << "Size 5 not written";
    QTest::newRow("parameter edit written, named by its box") << "noise" << true << "Noise changed to 120";
    QTest::newRow("parameter edit not answered") << "noise" << false << "Noise not changed";
    QTest::newRow("parameter edit refused by its bounds") << "noise 20" << false << "Noise not changed";
    QTest::newRow("Size Ranges Set written") << "sizes" << true << "Sizes written";
    QTest::newRow("Size Ranges Set not answered") << "sizes" << false << "Sizes not written";
}

void TestOperationOutcomes::eachOperationEndsWithItsOutcome()
{
    QFETCH(QString, operation);
    QFETCH(bool, done);
    QFETCH(QString, outcome);

    Bench b;
    frmMain &w = *b.app.window;
    // An earlier outcome, to see that the operation replaces it.
    w.operationStatus().showOutcome(QStringLiteral("Counter 3 answered"));

    QVERIFY2(b.run(operation, done), qPrintable(operation));

    // The bar must be gone before the text is compared, because during an operation the panel
    // shows the bar and its text is empty.
    QVERIFY(!b.progress());
    QCOMPARE(b.panel2(), outcome);
    QCOMPARE(w.StatusBar1()->panel(2)->toolTip(), outcome);
}

void TestOperationOutcomes::unconfirmedWriteKeepsTheWindowsTextsAndTones_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("value"); // what the counter holds in the cell after the write

    // Cell and value show that the write really arrived: cell 20 holds 900 here, although the
    // sequence reports an abort.
    QTest::newRow("Write v3.0 ends at size 5 as for a refusal")
        << "write v3"
        << "Write v3.0 aborted at size 5: written but not confirmed" << 20 << 900;
    QTest::newRow("Write v4.0 ends at cell 6 as for a refusal")
        << "write v4"
        << "Write v4.0 aborted at cell 6: written but not confirmed" << 6 << 160;
    QTest::newRow("a threshold edit") << "threshold"
                                      << "Size 6 threshold 1300 written but not confirmed" << 24 << 1300;
    // Cell 6 holds 170 already, but the edit stops there, so the outcome says the threshold itself
    // was not written.
    QTest::newRow("an edit of position 1 stops at cell 6")
        << "threshold 1"
        << "Size 2 threshold not written: cell 6 written but not confirmed" << 6 << 170;
    QTest::newRow("W") << "W"
                       << "Size 5 written but not confirmed: 900" << 20 << 900;
}

// The counter took the write but its read-back was lost: the window sends,
// sounds and shows what it does for a refusal; only panel 2 tells the two apart.
void TestOperationOutcomes::unconfirmedWriteKeepsTheWindowsTextsAndTones()
{
    QFETCH(QString, operation);
    QFETCH(QString, outcome);
    QFETCH(int, cell);
    QFETCH(int, value);

    // The refused run is the reference. Both benches get the same operation, and the checks below
    // compare one with the other instead of with fixed lists.
    Bench refused;
    QVERIFY(refused.run(operation, false));
    Bench lost;
    // Must be set before run(), since fail() looks at it to choose between a refusal and a lost
    // read-back.
    lost.readBackLost = true;
    QVERIFY(lost.run(operation, false));

    QCOMPARE(lost.panel2(), outcome);
    // Guards the comparison: if both runs gave the same text, the two kinds of failure could not
    // be told apart.
    QVERIFY(refused.panel2() != outcome);
    QCOMPARE(lost.counter.cells.value(cell), value);
    QCOMPARE(calromCommands(lost.app.fake), calromCommands(refused.app.fake));
    QCOMPARE(lost.app.toneOutput.tones, refused.app.toneOutput.tones);
    QCOMPARE(lost.app.presenter.texts(), refused.app.presenter.texts());
    for (int panel : {0, 1})
        QCOMPARE(lost.app.window->statusText(panel), refused.app.window->statusText(panel));
    QCOMPARE(lost.app.state.CalBusy, refused.app.state.CalBusy);
    QCOMPARE(lost.app.state.DeviceReady, refused.app.state.DeviceReady);
}

void TestOperationOutcomes::scanProgress()
{
    Bench b;
    Subsystems &sub = *b.app.subsystems;
    frmscan *dialog = sub.scan().createDialog();
    dialog->FormActivate();

    QVERIFY(b.progress());
    // 33 probes: address 255 first, then 1 to 32.
    QCOMPARE(b.progress()->maximum(), 33);
    QCOMPARE(b.progress()->value(), 0);
    QCOMPARE(b.panel2(), QString());
    // After k probes the bar stands at k. The loop ends at 32, because the 33rd probe finishes the
    // scan and takes the bar away, so a value of 33 is never seen.
    for (int k = 1; k <= 32; ++k) {
        sub.scan().GetAddress();
        QVERIFY2(b.progress(), qPrintable(QString::number(k)));
        QCOMPARE(b.progress()->value(), k);
    }
    sub.scan().GetAddress(); // address 32, the last probe
    QVERIFY(!b.progress());
    QCOMPARE(b.panel2(), QStringLiteral("Scan complete: 2 found"));

    // "Scan" again: a new operation, whose bar replaces the outcome.
    dialog->buttscan()->click();
    QVERIFY(b.progress());
    QCOMPARE(b.progress()->value(), 0);
    QCOMPARE(b.panel2(), QString());
}

void TestOperationOutcomes::closingDuringAScanReportsItStopped()
{
    Bench b;
    Subsystems &sub = *b.app.subsystems;
    frmscan *dialog = sub.scan().createDialog();
    dialog->FormActivate();
    for (int i = 0; i < 5; ++i) // 255, 1, 2, 3, 4
        sub.scan().GetAddress();

    // Closing ends the scan at once, with no further probe needed, unlike the Stop button.
    dialog->reject();

    QVERIFY(!b.progress());
    // The device check at closing found the selected counter: the scan's outcome stays.
    QCOMPARE(b.panel2(), QStringLiteral("Scan stopped: 1 found"));
}

void TestOperationOutcomes::scanBeforeAnySelectionKeepsItsOutcome()
{
    // No address selected yet: the check at closing has no counter to name.
    TestApp app;
    // Set by hand because selectCounter() is left out on purpose; it would give the application a
    // current address.
    app.state.ComPort = 1;
    app.answerAt(3);
    app.fake.setReply(QStringLiteral("GetAuxes"), 12, sixteenWords({{16, 12}}));
    app.window->setStatusText(2, QStringLiteral("Demo bus"));
    frmscan *dialog = app.subsystems->scan().createDialog();
    dialog->FormActivate();
    for (int i = 0; i < 40 && dialog->ScanTimer()->isActive(); ++i)
        app.subsystems->scan().GetAddress();

    dialog->buttexit()->click();

    // Both checks confirm the precondition: the scan found counters but selected none, so there
    // was no address whose silence could replace the outcome.
    QCOMPARE(app.state.CurrentAddress, QString());
    QVERIFY(!app.state.DeviceReady);
    QCOMPARE(app.window->statusText(2), QStringLiteral("Scan complete: 2 found"));
}

void TestOperationOutcomes::sequenceProgress_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("outcome");
    // Each tick finishes one position; the write's last tick records position 16 too.
    QTest::newRow("Read Cal: sixteen ticks") << "Button3" << 16 << "Read Cal complete";
    QTest::newRow("Write v3.0: fifteen ticks") << "Button1" << 15 << "Write v3.0 complete";
}

void TestOperationOutcomes::sequenceProgress()
{
    QFETCH(QString, button);
    QFETCH(int, ticks);
    QFETCH(QString, outcome);

    Bench b;
    frmMain &w = *b.app.window;
    Subsystems &sub = *b.app.subsystems;
    CalromSequences &seq = sub.sequences();
    // Queued for the write, which asks for confirmation during the click.
    b.app.presenter.answers << MessageAnswer::Yes;
    w.findChild<QPushButton *>(button)->click();

    QVERIFY(b.progress());
    QCOMPARE(b.progress()->maximum(), 16);
    QCOMPARE(b.progress()->value(), 0);
    // Stops one tick short of the end, since the last tick removes the bar. For the write that is
    // 14 visible steps, and the fifteenth covers positions 15 and 16.
    for (int k = 1; k < ticks; ++k) {
        QVERIFY(seq.oCalValuesTimer()->isActive() || seq.oCalWriteTimer()->isActive());
        // The active timer tells which of the two sequences is running, and its tick is then
        // called by hand.
        if (seq.oCalValuesTimer()->isActive())
            seq.SelectCalValues();
        else
            seq.WriteCals();
        QVERIFY2(b.progress(), qPrintable(QString::number(k)));
        QCOMPARE(b.progress()->value(), k);
        QCOMPARE(b.panel2(), QString());
    }
    // Exactly one tick must be left. More would mean that the sequence takes longer than the row
    // says.
    QCOMPARE(runTicks(seq), 1);
    QVERIFY(!b.progress());
    QCOMPARE(b.panel2(), outcome);
}

void TestOperationOutcomes::silentCounterAfterAnOperationIsNamed()
{
    // Read Cal completes, but the device check that ends it finds no counter:
    // the technician sees the silence, not a success.
    Bench b;
    frmMain &w = *b.app.window;
    Subsystems &sub = *b.app.subsystems;
    w.Button3()->click();
    // Silenced after the click, so the sequence starts with a counter that answers and only the
    // check at its end gets the empty reply.
    b.app.fake.setReply(QStringLiteral("GetSizes"), 3, QString());

    runTicks(sub.sequences());

    QCOMPARE(b.panel2(), QStringLiteral("No answer from address 3"));
    QVERIFY(!b.app.state.DeviceReady);
}

// A main() of its own, so these tests form a separate program from the main window tests.
QTEST_MAIN(TestOperationOutcomes)
#include "test_operation_outcomes.moc"
