/*
 * Drives the threshold fields of the main window with simulated focus changes and key presses,
 * then checks which CalROM commands result. A test builds its own TestApp and CalromCounter, calls
 * prepare, seeds state and field text, and acts through focusInto and typeInto. Results are read
 * from the calls recorded by the fake, the state object, the window texts and the presenter's
 * messages. Seeding has to come before the focus change, because entering a field looks up its
 * last value and stores its current text as the old text.
 */
#include "calib/CalibFixture.h"

#include "shell/MainWindow.h"
#include "shell/PBEdit.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// Compared in full with the text the presenter received, so the carriage return after the heading
// is part of the expectation.
const QString kInvalid = QStringLiteral("ERROR!!!\rThis is an invalid value. Please try again!!!");

// The window must be active before a test moves the focus, since a widget in an inactive window
// does not report hasFocus and focusInto would fail. A failing QVERIFY returns from this helper
// alone: the test is marked as failed, but its body goes on.
void prepare(TestApp &app, CalromCounter &counter)
{
    counter.install(app.fake);
    selectCounter(app);
    app.showActive();
    QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
}

// Moves the focus into the field as a click would.
void focusInto(TPBNumEdit *field)
{
    // The check follows at once, so the field must take the focus and keep it. Tests in which
    // another field pulls the focus back call setFocus directly instead.
    field->setFocus(Qt::MouseFocusReason);
    QVERIFY(field->hasFocus());
}

// Replaces the field's text by typing (an empty text by deleting it).
void typeInto(TPBNumEdit *field, const QString &text)
{
    // With the whole text selected, the first key replaces it; otherwise the digits would be added
    // to the old text. An empty string gives keyClicks nothing to send, hence the Backspace on the
    // selection.
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

} // namespace

// Each data row builds a new application and counter inside the test function, so no slot value,
// recorded call or pending edit passes from one row to the next.
class TestThresholdTable : public QObject {
    Q_OBJECT

private slots:
    void enterWritesTheTypedThreshold_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("commands");

        // A command holds the value and then the cell, four hex digits each, followed by eight
        // zeros: 1300 is 0514 and cell 24 is 0018. Position 5 belongs to size 6, and the cell is
        // four times the size.
        QTest::newRow("Thresh5 1300 writes cell 24") << 5 << "1300" << QStringList{"0514001800000000"};
        QTest::newRow("Thresh1 170 writes cell 6 and then cell 8")
            << 1 << "170" << QStringList{"00AA000600000000", "00AA000800000000"};
        // 62500 is F424 and cell 400 is 0190. The value lies above 32767, so it has to travel as
        // an unsigned 16-bit word.
        QTest::newRow("Thresh16 at its maximum writes cell 400") << 16 << "62500" << QStringList{"F424019000000000"};
        // Zero is a value to write, unlike an emptied field, which refusedTextsSendNothing expects
        // to be rejected.
        QTest::newRow("Thresh9 0 writes cell 40") << 9 << "0" << QStringList{"0000002800000000"};
    }

    void enterWritesTheTypedThreshold()
    {
        QFETCH(int, position);
        QFETCH(QString, typed);
        QFETCH(QStringList, commands);

        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        // Slot 3 is the one the edit must change. The same position in slot 4 holds a different
        // number, so a write to the wrong slot would show.
        app.state.SlotThresholds[3][position] = 999;
        app.state.SlotThresholds[4][position] = 444;
        TPBNumEdit *field = app.window->Thresh(position);
        field->setText(QStringLiteral("999"));

        focusInto(field);
        typeInto(field, typed);
        // Drops the calls made while preparing and typing, so the commands and the GetSizes count
        // below belong to Enter alone.
        app.fake.clear();
        QTest::keyClick(field, Qt::Key_Return);

        QCOMPARE(calromCommands(app.fake), commands);
        // The replaced value becomes the last value: 999 moves to ThreshLast and to slot 3's
        // last-value table, while the typed number takes its place in SlotThresholds.
        QCOMPARE(app.window->ThreshLast()->text(), QStringLiteral("999"));
        QCOMPARE(app.state.SlotLastThresholds[3][position], 999);
        QCOMPARE(app.state.SlotThresholds[3][position], typed.toInt());
        QCOMPARE(app.state.SlotThresholds[4][position], 444);
        QCOMPARE(field->text(), typed);
        // The device check ran after the write and the status line says so.
        QCOMPARE(app.fake.callsOf(QStringLiteral("GetSizes")).size(), 1);
        QCOMPARE(app.window->statusText(0), QStringLiteral(" Threshold Changed"));
        QCOMPARE(app.toneOutput.tones, QStringList{"800/100"});
        QVERIFY(!app.state.EditPending);
    }

    void refusedWriteKeepsTheSlotTables_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QStringList>("commands");

        // Position 1 needs two writes, cell 6 before cell 8. A refusal of the first must keep the
        // second from being sent.
        QTest::newRow("refused cell-6 write sends nothing more")
            << 1 << "00AA000600000000" << QStringList{"00AA000600000000"};
        // Here cell 6 has already been accepted when cell 8 is refused. The tables must still keep
        // their old values, because the threshold counts as changed only after both writes.
        QTest::newRow("refused cell-8 write after cell 6")
            << 1 << "00AA000800000000" << QStringList{"00AA000600000000", "00AA000800000000"};
        QTest::newRow("refused size-6 write") << 5 << "00AA001800000000" << QStringList{"00AA001800000000"};
    }

    void refusedWriteKeepsTheSlotTables()
    {
        QFETCH(int, position);
        QFETCH(QString, refused);
        QFETCH(QStringList, commands);

        TestApp app;
        CalromCounter counter;
        // The refusal matches one complete command, value and cell included, so it has to agree
        // with the 170 typed below: 170 is 00AA.
        counter.refused << refused;
        prepare(app, counter);
        app.state.SlotThresholds[3][position] = 999;
        app.state.SlotLastThresholds[3][position] = 555;
        TPBNumEdit *field = app.window->Thresh(position);
        field->setText(QStringLiteral("999"));

        focusInto(field);
        // Entering the field already shows 555, since it differs from the field's 999. The same
        // text after Enter therefore means that the refused write left it alone.
        QCOMPARE(app.window->ThreshLast()->text(), QStringLiteral("555"));
        typeInto(field, QStringLiteral("170"));
        app.fake.clear();
        QTest::keyClick(field, Qt::Key_Return);

        QCOMPARE(calromCommands(app.fake), commands);
        // A refused write starts with a tone of 400, where the accepted write in
        // enterWritesTheTypedThreshold gives a single 800.
        QCOMPARE(app.toneOutput.frequencies().first(), 400);
        QCOMPARE(app.state.SlotThresholds[3][position], 999);
        QCOMPARE(app.state.SlotLastThresholds[3][position], 555);
        QCOMPARE(app.window->ThreshLast()->text(), QStringLiteral("555"));
        // The typed text stays in the field although the tables keep 999, so field and table
        // differ after a refusal.
        QCOMPARE(field->text(), QStringLiteral("170"));
        QCOMPARE(app.window->statusText(0), QStringLiteral(" Writing CalROM"));
        // The device check still runs.
        QCOMPARE(app.fake.callsOf(QStringLiteral("GetSizes")).size(), 1);
        QVERIFY(!app.state.EditPending);
    }

    void enteringAFieldShowsItsLastValue_data()
    {
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("oldTextAfter");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("no earlier value shows N/A") << 0 << "450"
                                                    << "N/A"
                                                    << "450" << QStringList{};
        QTest::newRow("an earlier value equal to the field shows N/A") << 450 << "450"
                                                                       << "N/A"
                                                                       << "450" << QStringList{};
        QTest::newRow("another earlier value is shown") << 300 << "450"
                                                        << "300"
                                                        << "450" << QStringList{};
        // Comparing the last value with the field needs a number, and an empty text has none. The
        // error ends the step before ThreshLast or the old text is updated, so both keep their
        // seeded words.
        QTest::newRow("an empty field with an earlier value shows the conversion error")
            << 300 << ""
            << "untouched"
            << "before" << QStringList{"ERROR!!!\r'' is not a valid integer value"};
        // With a last value of 0 there is nothing to compare, so the empty text is not converted
        // and no error appears.
        QTest::newRow("an empty field without an earlier value shows N/A") << 0 << ""
                                                                           << "N/A"
                                                                           << "" << QStringList{};
    }

    void enteringAFieldShowsItsLastValue()
    {
        QFETCH(int, last);
        QFETCH(QString, fieldText);
        QFETCH(QString, shown);
        QFETCH(QString, oldTextAfter);
        QFETCH(QStringList, messages);

        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        app.state.SlotLastThresholds[3][7] = last;
        // A different last value in the neighbouring slot would turn up in ThreshLast if the wrong
        // slot were read.
        app.state.SlotLastThresholds[2][7] = 1;
        app.state.EditOldText = QStringLiteral("before");
        // Starts as true so that the false expected at the end proves that entering the field
        // cleared it, even in the row that reports an error.
        app.state.EditPending = true;
        app.window->ThreshLast()->setText(QStringLiteral("untouched"));
        app.window->Thresh(7)->setText(fieldText);

        focusInto(app.window->Thresh(7));

        QCOMPARE(app.window->ThreshLast()->text(), shown);
        QCOMPARE(app.state.EditOldText, oldTextAfter);
        QCOMPARE(app.presenter.texts(), messages);
        QVERIFY(!app.state.EditPending);
        QVERIFY(calromCommands(app.fake).isEmpty());
    }

    void focusAndKeysDecideWhetherAFieldIsWritten_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("setByProgram");
        QTest::addColumn<bool>("pressEnter");
        QTest::addColumn<QStringList>("commands");

        QTest::newRow("typing and leaving writes once")
            << "1300" << QString() << false << QStringList{"0514001800000000"};
        // Enter writes and clears the pending edit, so the focus change that follows finds nothing
        // left to write.
        QTest::newRow("Enter and then leaving writes once")
            << "1300" << QString() << true << QStringList{"0514001800000000"};
        // A text set by the program is no edit: without a key press, leaving the field must not
        // send it.
        QTest::newRow("leaving without a key press writes nothing") << QString() << "1300" << false << QStringList{};
    }

    void focusAndKeysDecideWhetherAFieldIsWritten()
    {
        QFETCH(QString, typed);
        QFETCH(QString, setByProgram);
        QFETCH(bool, pressEnter);
        QFETCH(QStringList, commands);

        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        TPBNumEdit *field = app.window->Thresh(5);
        field->setText(QStringLiteral("1200"));

        focusInto(field);
        if (!typed.isEmpty())
            typeInto(field, typed);
        if (!setByProgram.isEmpty())
            field->setText(setByProgram);
        if (pressEnter)
            QTest::keyClick(field, Qt::Key_Return);
        focusInto(app.window->Thresh(6));

        QCOMPARE(calromCommands(app.fake), commands);
    }

    void refusedTextsSendNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<bool>("pendingAfter");

        QTest::newRow("an emptied field gets its old text back") << "" << kInvalid << "450" << false;
        // This is the one refusal that keeps the typed text and the pending flag, so the user can
        // correct it. The other rows restore 450 and end the edit.
        QTest::newRow("a text that is no whole number keeps the edit pending")
            << "1E3"
            << "ERROR!!!\r'1E3' is not a valid integer value"
            << "1E3" << true;
        QTest::newRow("a negative value gets the old text back") << "-5" << kInvalid << "450" << false;
        // The value field of a command has four hex digits, so it ends at 65535 and 70000 does not
        // fit.
        QTest::newRow("a value beyond one command word gets the old text back")
            << "70000" << kInvalid << "450" << false;
    }

    void refusedTextsSendNothing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, textAfter);
        QFETCH(bool, pendingAfter);

        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        TPBNumEdit *field = app.window->Thresh(2);
        field->setText(QStringLiteral("450"));

        focusInto(field);
        typeInto(field, typed);
        QTest::keyClick(field, Qt::Key_Return);

        QCOMPARE(app.presenter.texts(), QStringList{message});
        QVERIFY(calromCommands(app.fake).isEmpty());
        QCOMPARE(field->text(), textAfter);
        QCOMPARE(app.state.EditPending, pendingAfter);
        // The focus may come back through a later event, so this waits for it rather than checking
        // once.
        QTRY_VERIFY(field->hasFocus());
    }

    void emptiedFieldLeftKeepsTheFocus()
    {
        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        TPBNumEdit *field = app.window->Thresh(2);
        field->setText(QStringLiteral("450"));

        focusInto(field);
        typeInto(field, QString());
        // Calls setFocus directly because the focus is expected to return to the emptied field,
        // which the immediate check in focusInto could reject.
        app.window->Thresh(3)->setFocus(Qt::MouseFocusReason);

        QCOMPARE(app.presenter.texts(), QStringList{kInvalid});
        QCOMPARE(field->text(), QStringLiteral("450"));
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(calromCommands(app.fake).isEmpty());
    }

    void enterInAReadOnlyFieldWritesWhatItShows()
    {
        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        TPBNumEdit *field = app.window->Thresh(3);
        field->setText(QStringLiteral("600"));
        app.window->disabletrue(); // a failed device check: read-only ...
        app.window->threshfalse(); // ... but still enabled

        // Nothing is typed here: Enter by itself writes the shown 600 (0258) to position 3's cell
        // 16 (0010), whereas leaving an untouched field writes nothing.
        focusInto(field);
        QTest::keyClick(field, Qt::Key_Return);

        QCOMPARE(calromCommands(app.fake), QStringList{"0258001000000000"});
    }

    void threshLastTakesNoInput()
    {
        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        TPBNumEdit *last = app.window->ThreshLast();
        last->setText(QStringLiteral("300"));
        app.state.EditOldText = QStringLiteral("before");

        focusInto(last);
        QTest::keyClicks(last, QStringLiteral("12"));
        QTest::keyClick(last, Qt::Key_Return);
        QCOMPARE(last->text(), QStringLiteral("300"));
        // Has to be checked before the focus moves on, because entering a threshold field stores
        // that field's text as the old text.
        QCOMPARE(app.state.EditOldText, QStringLiteral("before"));
        focusInto(app.window->Thresh(1));

        QVERIFY(calromCommands(app.fake).isEmpty());
        QVERIFY(app.presenter.shown.isEmpty());
    }

    void enterWhileBusyWritesNothing_data()
    {
        QTest::addColumn<bool>("polling");
        QTest::newRow("while polling") << true;
        QTest::newRow("while a CalROM sequence runs") << false;
    }

    void enterWhileBusyWritesNothing()
    {
        // Selects which of the two busy flags is set; either one alone must block the write, both
        // on Enter and on leaving the field.
        QFETCH(bool, polling);

        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        (polling ? app.state.PollingOn : app.state.CalBusy) = true;
        TPBNumEdit *field = app.window->Thresh(5);
        field->setText(QStringLiteral("1200"));

        focusInto(field);
        typeInto(field, QStringLiteral("1300"));
        QTest::keyClick(field, Qt::Key_Return);
        focusInto(app.window->Thresh(6));

        QVERIFY(calromCommands(app.fake).isEmpty());
        QVERIFY(!app.state.EditPending);
    }

    void pendingEditIsUndoneWhenPollingStarted()
    {
        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        TPBNumEdit *field = app.window->Thresh(5);
        field->setText(QStringLiteral("1200"));

        focusInto(field);
        typeInto(field, QStringLiteral("13"));
        // Polling begins after the typing, so a pending edit already exists. Leaving then restores
        // 1200 instead of sending the unfinished 13.
        app.state.PollingOn = true;
        app.window->Thresh(6)->setFocus(Qt::MouseFocusReason);

        QCOMPARE(field->text(), QStringLiteral("1200"));
        QVERIFY(calromCommands(app.fake).isEmpty());
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(!app.state.EditPending);
    }
};

// QTEST_MAIN creates the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestThresholdTable)
#include "test_threshold_table.moc"
