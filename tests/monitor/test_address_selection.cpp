// Address selection, the device check and following an address change,
// driven through the real window with a scripted counter.
#include "support/TestApp.h"
#include "support/WindowReadings.h"
#include "support/device/Replies.h"

#include "monitor/AddressSelection.h"
#include "params/SizeRanges.h"
#include "params/SizeRangesDialog.h"
#include "shell/PBEdit.h"

#include <QTest>
#include <QTimer>

using namespace mirovex;
using namespace mirovex::test;

// Tests act on the real window or call the selection directly, then compare the scripted library's
// call log, the tones, the waits and the shared state. A call reads as name, port, decimal address
// and a last field, for example "GetSizes 2 3 -".
class TestAddressSelection : public QObject {
    Q_OBJECT

    std::unique_ptr<TestApp> app;

    AddressSelection &selection() { return app->subsystems->selection(); }
    frmMain &window() { return *app->window; }
    Subsystems &subsystems() { return *app->subsystems; }

    // Empties the records only. The scripted replies and the application state stay, so a counter
    // made to answer earlier still answers afterwards.
    void forget()
    {
        app->fake.clear();
        app->toneOutput.tones.clear();
        app->waiter.waits.clear();
    }

    // Selects `slot` with its counter answering, then forgets what that took.
    void selectAnswering(int slot)
    {
        // The reply is placed at the number the button shows, not at the slot number; the two
        // differ once a test gives the button another value.
        app->answerAt(static_cast<int>(window().Addr(slot)->Value()));
        app->select(slot);
        // A failing QVERIFY returns from this helper only, so the calling test records the failure
        // but runs on.
        QVERIFY(app->state.DeviceReady);
        forget();
    }

    // Stores a recognisable threshold row for a slot: 100 × slot + position.
    void storeRow(int slot)
    {
        // Positions count from 1 to 16, so slot 7 ends with 716. No two slots share a value, which
        // shows whose row ended up in a field.
        for (int n = 1; n <= 16; ++n)
            app->state.SlotThresholds[slot][n] = 100 * slot + n;
    }
    // Zero stands for "no threshold stored", so a row counts as empty when positions 1 to 16 are
    // all zero.
    bool rowIsEmpty(int slot) const
    {
        for (int n = 1; n <= 16; ++n)
            if (app->state.SlotThresholds[slot][n] != 0)
                return false;
        return true;
    }

    // What the parameter editor leaves behind after writing a new address.
    void addressWritten(const QString &previous, const QString &current)
    {
        // Both addresses are hexadecimal text, as in the state: "14" means 20. The timer is
        // started so that a test calling its handler directly can also check that the handler
        // stops it.
        app->state.PreviousAddress = previous;
        app->state.CurrentAddress = current;
        selection().TimerChangeAddress()->start();
    }

private slots:
    // Builds a new application for each test, so no selection, reply or colour carries over. Port
    // 2 is the first number in the expected calls.
    void init()
    {
        app = std::make_unique<TestApp>();
        app->state.ComPort = 2;
        app->fake.clear(); // the start-up call is not what these tests look at
    }
    void cleanup() { app.reset(); }

    void answeringCounterIsSelected()
    {
        // The first list gives the size boundaries, the map gives aux words by number. Boundaries
        // 2 and 9 make the first heading "2-9u"; word 1 = 2500 appears as 2.5, word 6 = 2500 as
        // 2.500V, and word 11 = 60 in Edit(12).
        app->answerAt(3, {2, 9, 10, 11, 13, 14, 15, 16, 17}, {{1, 2500}, {6, 2500}, {11, 60}});

        QTest::mouseClick(window().Addr(3), Qt::LeftButton);

        // The size read comes first and decides whether the counter is there; the aux read follows
        // only after it succeeds.
        QCOMPARE(app->fake.calls, (QStringList{"GetSizes 2 3 -", "GetAuxes 2 3 -"}));
        QCOMPARE(app->waiter.waits, QList<int>{25});
        // The higher tone marks an accepted counter. A refusal sounds 400/100 instead, as the
        // tests below expect.
        QCOMPARE(app->toneOutput.tones, QStringList{"800/100"});
        // CurrentAddress is hexadecimal with at least two digits, while LastAddressText keeps the
        // button's own decimal text.
        QCOMPARE(app->state.CurrentAddress, QStringLiteral("03"));
        QCOMPARE(app->state.AddrSlot, 3);
        QVERIFY(app->state.DeviceReady);
        QVERIFY(!app->state.SelectionBusy);
        QCOMPARE(app->state.LastAddressText, QStringLiteral("3"));
        QCOMPARE(addressColours(window().Addr(3)), QStringLiteral("teal/white"));
        QCOMPARE(window().Ch(1)->text(), QStringLiteral("2-9u"));
        QCOMPARE(window().Edit(1)->text(), QStringLiteral("2.5"));
        QCOMPARE(window().Edit(5)->text(), QStringLiteral("2.500V"));
        QCOMPARE(window().Edit(12)->text(), QStringLiteral("60"));
        QCOMPARE(window().Edit(10)->text(), QStringLiteral("3"));
        QVERIFY(window().btnPoll()->isEnabled());
        QVERIFY(window().Button3()->isEnabled());
        QVERIFY(window().Edit(12)->isEnabled());
        QVERIFY(!window().Edit(12)->isReadOnly());
    }

    void selectedButtonGetsTheFocus()
    {
        // Qt reports focus only for widgets in the active window, so the window has to be shown
        // and activated first. The focus is then parked on another field to make the move visible.
        app->showActive();
        window().Edit(1)->setFocus();
        app->answerAt(9);

        app->select(9);

        QVERIFY(window().Addr(9)->hasFocus());
    }

    // Starts from a good selection to show what a refusal takes away: the ready flag, the teal
    // colour and the enabled controls.
    void silentCounterIsRefused()
    {
        selectAnswering(2);

        app->select(5); // nothing answers at 5

        // One unanswered size read ends the check, with no aux read after it.
        QCOMPARE(app->fake.calls, QStringList{"GetSizes 2 5 -"});
        QCOMPARE(app->toneOutput.tones, QStringList{"400/100"});
        // CurrentAddress has already moved to the refused counter, while LastAddressText still
        // names the last one that answered. The two may therefore disagree after a refusal.
        QCOMPARE(app->state.CurrentAddress, QStringLiteral("05"));
        QVERIFY(!app->state.DeviceReady);
        QCOMPARE(app->state.LastAddressText, QStringLiteral("2"));
        QCOMPARE(addressColours(window().Addr(5)), QStringLiteral("white/black"));
        QCOMPARE(addressColours(window().Addr(2)), QStringLiteral("white/black"));
        QVERIFY(!window().btnPoll()->isEnabled());
        QVERIFY(!window().Edit(12)->isEnabled());
        QVERIFY(window().Edit(12)->isReadOnly());
        QVERIFY(!app->state.SelectionBusy);
    }

    void throwingLibraryEndsAsRefusal()
    {
        app->answerAt(4);
        // The counter would answer at 4, so the refusal can come only from the exception, whose
        // text has to reach the status bar.
        app->fake.setThrow("GetSizes", "port gone");

        app->select(4);

        QCOMPARE(app->toneOutput.tones, QStringList{"400/100"});
        QVERIFY(!app->state.DeviceReady);
        QVERIFY(!app->state.SelectionBusy);
        QVERIFY(app->fake.callsOf("GetAuxes").isEmpty());
        QCOMPARE(window().statusText(1), QStringLiteral(" GetSizes: port gone"));
        QCOMPARE(addressColours(window().Addr(4)), QStringLiteral("white/black"));
    }

    // The button's decimal text becomes upper-case hexadecimal padded to two digits, so 10 gives
    // 0A; larger numbers simply grow, as 300 gives 12C. -1 turns into its 32-bit pattern FFFFFFFF,
    // and the library is then called with address 0.
    void addressTextBecomesHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("call");
        QTest::newRow("5 gives two digits 05") << "5"
                                               << "05"
                                               << "GetSizes 2 5 -";
        QTest::newRow("10 gives 0A") << "10"
                                     << "0A"
                                     << "GetSizes 2 10 -";
        QTest::newRow("255 gives FF") << "255"
                                      << "FF"
                                      << "GetSizes 2 255 -";
        QTest::newRow("300 gives three digits 12C") << "300"
                                                    << "12C"
                                                    << "GetSizes 2 300 -";
        QTest::newRow("negative number names no counter") << "-1"
                                                          << "FFFFFFFF"
                                                          << "GetSizes 2 0 -";
    }
    void addressTextBecomesHex()
    {
        QFETCH(QString, text);
        QFETCH(QString, current);
        QFETCH(QString, call);
        window().Addr(6)->setText(text);

        app->select(6);

        QCOMPARE(app->state.CurrentAddress, current);
        QCOMPARE(app->fake.callsOf("GetSizes"), QStringList{call});
    }

    // These texts are not whole decimal numbers that fit in 32 bits. The last row is 2^32, one
    // above the largest unsigned 32-bit value.
    void unconvertibleTextStopsTheSelection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << "abc";
        QTest::newRow("a fraction") << "1.5";
        QTest::newRow("an exponent") << "1E2";
        QTest::newRow("beyond 32 bits") << "4294967296";
    }
    void unconvertibleTextStopsTheSelection()
    {
        selectAnswering(2);
        QFETCH(QString, text);
        window().Addr(6)->setText(text);
        // Set by hand so that the check below proves the selection clears the old answer before it
        // tries to convert the text.
        app->state.DeviceAnswered = true;

        app->select(6);

        QCOMPARE(app->presenter.texts(), QStringList{"ERROR!!!\r'" + text + "' is not a valid integer value"});
        QVERIFY(app->fake.calls.isEmpty());
        QVERIFY(app->toneOutput.tones.isEmpty());
        QVERIFY(!app->state.SelectionBusy);
        QVERIFY(!app->state.DeviceAnswered);
        // The conversion error leaves the earlier counter selected and ready, but AddrSlot has
        // already moved to 6, because the slot is stored before the text is read.
        QCOMPARE(app->state.CurrentAddress, QStringLiteral("02"));
        QVERIFY(app->state.DeviceReady);
        QCOMPARE(app->state.AddrSlot, 6);

        // The guard is released: the next click selects.
        app->answerAt(4);
        // If the failed attempt had left SelectionBusy set, this click would be ignored like the
        // one in clickDuringASelectionIsIgnored.
        app->select(4);
        QCOMPARE(app->state.CurrentAddress, QStringLiteral("04"));
        QVERIFY(app->state.DeviceReady);
    }

    void blankOrQuotedTextMakesNoCall_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty text") << "";
        QTest::newRow("text beginning with a quote") << "'7";
    }
    // Such a text ends the selection quietly, without message, tone or call. Unlike an
    // unconvertible text it does take the ready state away, although CurrentAddress still names
    // the old counter.
    void blankOrQuotedTextMakesNoCall()
    {
        selectAnswering(2);
        QFETCH(QString, text);
        window().Addr(9)->setText(text);

        app->select(9);

        QVERIFY(app->fake.calls.isEmpty());
        QVERIFY(app->waiter.waits.isEmpty());
        QVERIFY(app->toneOutput.tones.isEmpty());
        QVERIFY(app->presenter.shown.isEmpty());
        QVERIFY(!app->state.DeviceReady);
        QVERIFY(!window().btnPoll()->isEnabled());
        QVERIFY(!app->state.SelectionBusy);
        QCOMPARE(app->state.CurrentAddress, QStringLiteral("02"));
    }

    // Selecting the text that was selected last keeps the readings on screen, but the counter is
    // still asked again whether it is there.
    void reselectingKeepsTheReadings()
    {
        selectAnswering(3);
        window().Chan(1)->setText("42");

        app->select(3);

        QCOMPARE(window().Chan(1)->text(), QStringLiteral("42"));
        QCOMPARE(app->fake.callsOf("GetSizes"), QStringList{"GetSizes 2 3 -"});
        QCOMPARE(addressColours(window().Addr(3)), QStringLiteral("teal/white"));
    }

    void anotherAddressClearsTheReadings()
    {
        selectAnswering(3);
        window().Chan(1)->setText("42");
        window().ThreshLast()->setText("77");
        // The new counter answers with nine zero boundaries; it is accepted all the same.
        app->answerAt(4, {0, 0, 0, 0, 0, 0, 0, 0, 0});

        app->select(4);

        QCOMPARE(window().Chan(1)->text(), QString());
        // ThreshLast is not among the fields that a change of address clears.
        QCOMPARE(window().ThreshLast()->text(), QStringLiteral("77"));
        QCOMPARE(addressColours(window().Addr(3)), QStringLiteral("white/black"));
        QCOMPARE(addressColours(window().Addr(4)), QStringLiteral("teal/white"));
        QCOMPARE(app->state.LastAddressText, QStringLiteral("4"));
    }

    void storedThresholdsOfTheSlotAreShown()
    {
        app->state.SlotThresholds[5][1] = 160;
        app->state.SlotThresholds[5][16] = 900;
        app->state.SlotThresholds[4][2] = 333; // another slot's row stays out
        app->answerAt(5);

        app->select(5);

        // Zeros in the stored row appear as empty fields, so only positions 1 and 16 carry text,
        // at list indexes 0 and 15.
        QStringList expected(16, QString());
        expected[0] = "160";
        expected[15] = "900";
        QCOMPARE(thresholdTexts(window()), expected);
        QVERIFY(window().Thresh(1)->isEnabled());
        QVERIFY(window().ThreshCustom()->isEnabled());
    }

    // Goes from a slot with a stored row to one without. The fields unlocked by the first
    // selection must be emptied and locked again by the second.
    void emptyThresholdRowLeavesTheFieldsLocked()
    {
        app->state.SlotThresholds[4][2] = 333;
        selectAnswering(4);
        QVERIFY(window().Thresh(1)->isEnabled());

        app->answerAt(5);
        app->select(5);

        QCOMPARE(thresholdTexts(window()), QStringList(16, QString()));
        QVERIFY(!window().Thresh(1)->isEnabled());
        QVERIFY(!window().ThreshCSize()->isEnabled());
    }

    // While polling runs, the click does not even store the new slot: slot, address and colour
    // stay with counter 3, so the running poll keeps its target.
    void clickWhilePollingOnlyLocksThresholds()
    {
        app->state.SlotThresholds[3][1] = 5;
        selectAnswering(3);
        QVERIFY(window().Thresh(1)->isEnabled());
        app->state.PollingOn = true;

        app->select(8);

        QVERIFY(!window().Thresh(1)->isEnabled());
        QCOMPARE(app->state.AddrSlot, 3);
        QCOMPARE(app->state.CurrentAddress, QStringLiteral("03"));
        QCOMPARE(addressColours(window().Addr(3)), QStringLiteral("teal/white"));
        QVERIFY(app->fake.calls.isEmpty());
    }

    // Unlike a click during polling, this one stores slot 8 and takes the colour from the old
    // button before it stops. The address stays 03, so slot and address name different counters
    // afterwards.
    void clickDuringCalromSequenceMakesNoCall()
    {
        selectAnswering(3);
        app->state.CalBusy = true;

        app->select(8);

        QVERIFY(!window().Thresh(1)->isEnabled());
        QCOMPARE(app->state.AddrSlot, 8);
        QCOMPARE(app->state.CurrentAddress, QStringLiteral("03"));
        QCOMPARE(addressColours(window().Addr(3)), QStringLiteral("white/black"));
        QVERIFY(app->fake.calls.isEmpty());
        QVERIFY(app->toneOutput.tones.isEmpty());
        QVERIFY(!app->state.SelectionBusy);
    }

    void clickDuringASelectionIsIgnored()
    {
        app->answerAt(3);
        // Simulates a selection still in progress. The ignored click must leave the flag set,
        // because it belongs to that other selection and is not this click's to release.
        app->state.SelectionBusy = true;

        app->select(3);

        QVERIFY(app->fake.calls.isEmpty());
        QCOMPARE(app->state.AddrSlot, 0);
        QVERIFY(app->state.SelectionBusy);
    }

    // A key stores the slot in each of these cases, even while polling, where a mouse click does
    // not. Going on to select takes Enter or keypad Enter with neither polling nor a CalROM
    // sequence running.
    void keysInAnAddressButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("polling");
        QTest::addColumn<bool>("calBusy");
        QTest::addColumn<bool>("selects");
        QTest::newRow("Enter selects") << int(Qt::Key_Return) << false << false << true;
        QTest::newRow("keypad Enter selects") << int(Qt::Key_Enter) << false << false << true;
        QTest::newRow("another key only sets the slot") << int(Qt::Key_5) << false << false << false;
        QTest::newRow("Enter while polling only sets the slot") << int(Qt::Key_Return) << true << false << false;
        QTest::newRow("Enter during a CalROM sequence only sets the slot")
            << int(Qt::Key_Return) << false << true << false;
    }
    void keysInAnAddressButton()
    {
        QFETCH(int, key);
        QFETCH(bool, polling);
        QFETCH(bool, calBusy);
        QFETCH(bool, selects);
        app->answerAt(11);
        app->state.PollingOn = polling;
        app->state.CalBusy = calBusy;

        QTest::keyClick(window().Addr(11), Qt::Key(key));

        QCOMPARE(app->state.AddrSlot, 11);
        QCOMPARE(app->fake.calls.isEmpty(), !selects);
        // CurrentAddress is empty until a first selection, so an empty text proves that none was
        // made. Slot 11 shows 11, which is 0B.
        QCOMPARE(app->state.CurrentAddress, selects ? QStringLiteral("0B") : QString());
    }

    // Follows the handler from start to end: it clears row 5 of the old address, checks the new
    // one, finds the button that shows 7 and selects it. Row 7 must survive, since it belongs to
    // the counter's new place.
    void addressChangeFollowsTheCounter()
    {
        storeRow(5);
        storeRow(7);
        selectAnswering(5);
        app->answerAt(7);
        // The handler is expected to release the busy cursor; without this line the check for no
        // override cursor would prove nothing.
        window().setBusyCursor(true);
        addressWritten("05", "07");

        selection().TimerChangeAddressTimer();

        QVERIFY(!selection().TimerChangeAddress()->isActive());
        QVERIFY(rowIsEmpty(5));
        QCOMPARE(app->state.SlotThresholds[7][16], 716);
        // Counter 7 is asked twice, once by the handler's own device check and once by the
        // selection that follows.
        QCOMPARE(app->fake.callsOf("GetSizes"), (QStringList{"GetSizes 2 7 -", "GetSizes 2 7 -"}));
        QCOMPARE(app->state.AddrSlot, 7);
        QCOMPARE(app->state.CurrentAddress, QStringLiteral("07"));
        QCOMPARE(app->state.LastAddressText, QStringLiteral("7"));
        QCOMPARE(addressColours(window().Addr(7)), QStringLiteral("teal/white"));
        QCOMPARE(addressColours(window().Addr(5)), QStringLiteral("white/black"));
        QVERIFY(!window().Edit(10)->isReadOnly());
        QVERIFY(!QGuiApplication::overrideCursor());
        // The selection cleared the fields ("257"), then showed row 7.
        QCOMPARE(window().Thresh(1)->text(), QStringLiteral("701"));
    }

    // Hexadecimal 14 is 20, shown by buttons 3 and 9. The higher slot wins, so a search that
    // stopped at the first match would fail here.
    void addressChangeToANumberTwoButtonsShow()
    {
        window().Addr(3)->setValue(20);
        window().Addr(9)->setValue(20);
        selectAnswering(5);
        app->answerAt(20);
        addressWritten("05", "14");

        selection().TimerChangeAddressTimer();

        QCOMPARE(app->state.AddrSlot, 9);
        QCOMPARE(addressColours(window().Addr(9)), QStringLiteral("teal/white"));
        QCOMPARE(addressColours(window().Addr(3)), QStringLiteral("white/black"));
        QCOMPARE(app->state.LastAddressText, QStringLiteral("20"));
    }

    // No button shows 99, so the handler checks 99 first and then selects the first button, which
    // gives the two size reads expected below.
    void addressChangeToANumberNoButtonShowsFallsBackToAddr1()
    {
        selectAnswering(1);
        window().Chan(1)->setText("42");
        addressWritten("01", "63"); // 99

        selection().TimerChangeAddressTimer();

        QCOMPARE(app->fake.callsOf("GetSizes"), (QStringList{"GetSizes 2 99 -", "GetSizes 2 1 -"}));
        QCOMPARE(app->state.CurrentAddress, QStringLiteral("01"));
        QCOMPARE(app->state.AddrSlot, 1);
        QCOMPARE(addressColours(window().Addr(1)), QStringLiteral("teal/white"));
        // Addr1 shows the text last selected, yet the fields are cleared.
        QCOMPARE(window().Chan(1)->text(), QString());
    }

    // The fallback button itself cannot be selected here, so the handler's check of 99 stays the
    // only size read and CurrentAddress keeps 63. The rows differ in whether the text raises an
    // error or is passed over silently.
    void addressChangeFallingBackToAnUnusableAddr1_data()
    {
        QTest::addColumn<QString>("addr1Text");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("addressBoxEditable");
        QTest::newRow("a text that is no number: error, the address box editable again")
            << "abc" << QStringList{"ERROR!!!\r'abc' is not a valid integer value"} << true;
        QTest::newRow("an empty text: no error, the address box stays read-only") << "" << QStringList{} << false;
    }
    void addressChangeFallingBackToAnUnusableAddr1()
    {
        QFETCH(QString, addr1Text);
        QFETCH(QStringList, messages);
        QFETCH(bool, addressBoxEditable);
        selectAnswering(5);
        window().Addr(1)->setText(addr1Text);
        addressWritten("05", "63"); // 99

        selection().TimerChangeAddressTimer();

        QCOMPARE(app->presenter.texts(), messages);
        QCOMPARE(app->fake.callsOf("GetSizes"), QStringList{"GetSizes 2 99 -"});
        QCOMPARE(app->state.CurrentAddress, QStringLiteral("63"));
        QCOMPARE(window().Edit(10)->isReadOnly(), !addressBoxEditable);
        QVERIFY(!app->state.SelectionBusy);
    }

    // "006" and "06" are different texts for the same number 6. The handler clears the old row
    // first and then stops, with no call made and the selection left as it was.
    void addressChangeToTheSameNumberStopsAfterClearing()
    {
        storeRow(6);
        selectAnswering(6);
        addressWritten("06", "006");

        selection().TimerChangeAddressTimer();

        QVERIFY(rowIsEmpty(6));
        QVERIFY(app->fake.calls.isEmpty());
        QCOMPARE(app->state.LastAddressText, QStringLiteral("6"));
        QCOMPARE(addressColours(window().Addr(6)), QStringLiteral("teal/white"));
    }

    // There are 14 slots, so an old address such as C8 = 200 names no row directly; the row is
    // that of the button showing the number. Nothing shows C9 = 201.
    void previousAddressBeyondTheSlots_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<int>("clearedSlot"); // 0: nothing cleared
        QTest::newRow("the row of the button that showed it is cleared") << "C8" << 4;
        QTest::newRow("no button showed it: nothing is cleared") << "C9" << 0;
        QTest::newRow("address 0 does not match a blank button") << "00" << 0;
    }
    void previousAddressBeyondTheSlots()
    {
        QFETCH(QString, previous);
        QFETCH(int, clearedSlot);
        window().Addr(4)->setValue(200);
        // A blank button would match address 0 if its empty text were taken as zero; the last row
        // guards against that.
        window().Addr(12)->clear();
        for (int slot = 1; slot <= 14; ++slot)
            storeRow(slot);
        app->answerAt(7);
        addressWritten(previous, "07");

        selection().TimerChangeAddressTimer();

        // Goes through the 14 rows, so a wrongly cleared neighbour is noticed as well as a missing
        // clear. With clearedSlot 0 no slot matches and each row must still be filled.
        for (int slot = 1; slot <= 14; ++slot)
            QCOMPARE(rowIsEmpty(slot), slot == clearedSlot);
    }

    void addressChangeTimerFiresOnce()
    {
        app->answerAt(7);
        addressWritten("05", "07");
        QCOMPARE(selection().TimerChangeAddress()->interval(), 100);
        // The normal interval has been checked above; zero lets the running timer fire at the next
        // pass of the event loop instead of after 100 ms.
        selection().TimerChangeAddress()->setInterval(0);

        QVERIFY(QTest::qWaitFor([&] { return app->state.AddrSlot == 7; }, 1000));

        // Still inactive after firing by itself, so the change is handled once and not repeated.
        QVERIFY(!selection().TimerChangeAddress()->isActive());
    }

    // With polling on, the check goes straight to the aux read, and the wait and the tone that
    // come with a normal check are left out. The counter stays ready without a new size read.
    void deviceCheckWhilePollingSkipsTheSizeRead()
    {
        selectAnswering(3);
        app->state.PollingOn = true;

        selection().updatecomm(app->state.CurrentAddress);

        QCOMPARE(app->fake.calls, QStringList{"GetAuxes 2 3 -"});
        QVERIFY(app->waiter.waits.isEmpty());
        QVERIFY(app->toneOutput.tones.isEmpty());
        QVERIFY(app->state.DeviceReady);
    }

    // A device check that follows other work, not a new selection, must find
    // out afresh whether the counter answers: the answer of the last check
    // says nothing about a counter that has since fallen silent.
    void deviceCheckNoticesACounterGoneSilent_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::newRow("a caller's own device check") << "updatecomm";
        QTest::newRow("closing the Size Ranges dialog") << "sizes";
    }
    void deviceCheckNoticesACounterGoneSilent()
    {
        QFETCH(QString, caller);
        selectAnswering(3);
        // Makes sure the stale answer is really there; otherwise the test could pass without the
        // flag ever being reset.
        QVERIFY(app->state.DeviceAnswered);
        // A null reply stands for no answer. It replaces the good one that selectAnswering put in
        // place.
        app->fake.setReply("GetSizes", 3, QString()); // unplugged

        if (caller == QLatin1String("sizes")) {
            frmSizes *dialog = subsystems().sizeRanges().createDialog();
            // Opening the dialog may leave records of its own, so they are dropped and the lists
            // below show only what closing it caused.
            forget();
            QTest::mouseClick(dialog->Button3(), Qt::LeftButton);
        } else {
            selection().updatecomm(app->state.CurrentAddress);
        }

        QCOMPARE(app->fake.calls, QStringList{"GetSizes 2 3 -"});
        QCOMPARE(app->toneOutput.tones, QStringList{"400/100"});
        QVERIFY(!app->state.DeviceAnswered);
        QVERIFY(!app->state.DeviceReady);
        QVERIFY(window().Edit(12)->isReadOnly());
    }
};

// Real widgets need a full application object with GUI, which this macro creates.
QTEST_MAIN(TestAddressSelection)
#include "test_address_selection.moc"
