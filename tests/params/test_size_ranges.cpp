// The Size Ranges dialog: Read, Set with the presets and typed sizes, the
// spinner limits, and the device check on closing, with the counter at
// address 5 on port 3.
#include "support/TestApp.h"
#include "support/WindowReadings.h"
#include "support/device/Replies.h"

#include "params/SizeRanges.h"
#include "params/SizeRangesDialog.h"
#include "shell/PBEdit.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

using Limits = QList<QPair<int, int>>;

// A font too wide for the radio items makes the Size Ranges dialog wider and
// taller: the radio group and the panel grow by the extra, whatever lies
// below moves down, and the columns and buttons move by half the extra width
// to stay centred.
enum Grows { Wider, Centred, CentredBelow };

// QTest calls init and cleanup around each data row, so a row starts with its own TestApp, a
// counter already selected at address 5, and empty records. A test then works the dialog by clicks
// or direct calls and compares whole lists: the calls the fake received, the tones sounded, the
// messages shown, and the texts left in the Read and Set columns. Because the lists are compared
// whole, an extra call or tone fails a test just as a missing one does.
class TestSizeRanges : public QObject {
    Q_OBJECT

    std::unique_ptr<TestApp> app;

    // Valid only between init and cleanup, while app holds a TestApp.
    SharedState &state() { return app->state; }

    // Empties the three records so that a later whole-list comparison sees only what happens
    // afterwards. Several tests queue or set replies first and call this next, so fake.clear() has
    // to leave the prepared replies in place.
    void forget()
    {
        app->fake.clear();
        app->toneOutput.tones.clear();
        app->presenter.shown.clear();
    }

    // Creates the dialog through the same subsystem the Size button uses but does not show it, so
    // no modal loop blocks the test. The records are cleared after the creation, which keeps
    // anything logged by it out of the comparisons.
    frmSizes *openUnshown()
    {
        frmSizes *dialog = app->subsystems->sizeRanges().createDialog();
        forget();
        return dialog;
    }

    // Rows count from 1 as in the dialog, while the list counts from 0: the text of Read9 is at
    // index 8.
    static QStringList readTexts(const frmSizes *dialog)
    {
        QStringList out;
        for (int row = 1; row <= 9; ++row)
            out << dialog->Read(row)->text();
        return out;
    }
    static QStringList setTexts(const frmSizes *dialog)
    {
        QStringList out;
        for (int row = 1; row <= 9; ++row)
            out << dialog->Set(row)->text();
        return out;
    }
    // Needs nine texts, since texts[row - 1] is read for every row without a check. setText also
    // works on a disabled box, so tests may fill the column before User Definable is chosen.
    static void typeSetTexts(frmSizes *dialog, const QStringList &texts)
    {
        for (int row = 1; row <= 9; ++row)
            dialog->Set(row)->setText(texts[row - 1]);
    }
    // One (minimum, maximum) pair for each row, top to bottom. A minimum above the maximum is a
    // legal result here and is compared like the others.
    static Limits limits(const frmSizes *dialog)
    {
        Limits out;
        for (int row = 1; row <= 9; ++row)
            out << qMakePair(dialog->UpDown(row)->Min(), dialog->UpDown(row)->Max());
        return out;
    }
    // CurrentSizes is used from index 1, so the entry at 0 is left out and list index 0 holds size
    // 1.
    QList<int> currentSizes() const
    {
        QList<int> out;
        for (int n = 1; n <= 16; ++n)
            out << app->state.CurrentSizes[n];
        return out;
    }
    // Counts by the exact log text, so a size read on another port or at another address is not
    // included.
    int sizeReadsAt5() const { return app->fake.calls.count(QStringLiteral("GetSizes 3 5 -")); }

private slots:
    // The order matters: the port must be set and the counter at 5 must have its replies before
    // select runs the device check, or the check fails. The records are cleared last, so the calls
    // and tones of that check do not reach the tests.
    void init()
    {
        app = std::make_unique<TestApp>();
        app->state.ComPort = 3;
        app->answerAt(5, {2, 3, 4, 5, 6, 7, 8, 9, 10});
        app->select(5);
        // A failure here makes QTest skip the test function, so no test runs against a counter
        // that is not ready.
        QVERIFY(app->state.DeviceReady);
        forget();
    }
    // Destroys the application before the next row builds its own, so no state or prepared reply
    // carries over.
    void cleanup() { app.reset(); }

    // Places as designed for a 271 x 293 dialog; see Grows for a wider font.
    void layoutNamesAndPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        // Held as an int because Grows is not registered as a meta-type, which a column type has
        // to be.
        QTest::addColumn<int>("grows");
        QTest::newRow("RadioGroup1") << "RadioGroup1" << QRect(6, 8, 259, 89) << int(Wider);
        QTest::newRow("Panel1") << "Panel1" << QRect(6, 100, 259, 157) << int(Wider);
        QTest::newRow("Read1 top left") << "Read1" << QRect(21, 19, 37, 23) << int(Centred);
        QTest::newRow("Set4 bottom of the left column") << "Set4" << QRect(62, 97, 45, 23) << int(Centred);
        QTest::newRow("UpDown5 top right") << "UpDown5" << QRect(228, 19, 15, 23) << int(Centred);
        QTest::newRow("Read9 alone in the last row") << "Read9" << QRect(142, 124, 37, 23) << int(Centred);
        QTest::newRow("Set9") << "Set9" << QRect(183, 124, 45, 23) << int(Centred);
        QTest::newRow("Button1") << "Button1" << QRect(17, 263, 75, 25) << int(CentredBelow);
        QTest::newRow("Button2") << "Button2" << QRect(99, 263, 75, 25) << int(CentredBelow);
        QTest::newRow("Button3") << "Button3" << QRect(181, 263, 75, 25) << int(CentredBelow);
    }
    // Measures how far the dialog outgrew 271 x 293 and shifts the designed place by the rule for
    // its kind. With a dialog of 281 x 299, dx is 10 and dy is 6, so Button1 is expected at left
    // 17 + 5 = 22 and top 263 + 6 = 269, its size unchanged.
    void layoutNamesAndPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(int, grows);
        frmSizes *dialog = openUnshown();
        auto *w = dialog->findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->accessibleDescription(), name);
        const int dx = dialog->width() - 271;
        const int dy = dialog->height() - 293;
        // The dialog may grow but not shrink; the rules below describe growth only.
        QVERIFY(dx >= 0 && dy >= 0);
        QRect expected = geometry;
        // setWidth keeps the left edge, so both full-width boxes grow to the right.
        if (grows == Wider)
            expected.setWidth(geometry.width() + dx);
        // The extra height belongs to the radio group alone. The panel keeps its 157 and moves
        // down by the same amount, so the gap between the two stays as designed.
        if (grows == Wider && name == QLatin1String("RadioGroup1"))
            expected.setHeight(geometry.height() + dy);
        if (grows == Wider && name == QLatin1String("Panel1"))
            expected.moveTop(geometry.top() + dy);
        // Whole-number halving: an extra width of 5 moves the columns by 2, so the dialog has to
        // round the same way.
        if (grows == Centred || grows == CentredBelow)
            expected.moveLeft(geometry.left() + dx / 2);
        if (grows == CentredBelow)
            expected.moveTop(geometry.top() + dy);
        QCOMPARE(w->geometry(), expected);
    }

    // Compares each item with its own size hint, the room its text and button need in the current
    // font, so the test holds for whatever font the machine has.
    void radioItemsShowInFull()
    {
        frmSizes *dialog = openUnshown();
        dialog->show();
        // Sizes are compared only once the window is really on screen, when the layout has been
        // applied.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        for (int i = 0; i < 3; ++i) {
            QRadioButton *item = dialog->RadioItem(i);
            QVERIFY2(item->width() >= item->sizeHint().width(), qPrintable(item->text()));
            QVERIFY2(item->height() >= item->sizeHint().height(), qPrintable(item->text()));
            // Inside the group's frame, not cut off by it.
            QVERIFY(dialog->RadioGroup1()->contentsRect().contains(item->geometry()));
        }
        dialog->hide();
    }

    // Although High End is chosen at the start, the Set column shows zeros and not the preset,
    // because choosing an item does not copy its sizes.
    void startsWithHighEndAndAnEmptyReadColumn()
    {
        frmSizes *dialog = openUnshown();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Size Ranges"));
        QVERIFY(dialog->width() >= 271 && dialog->height() >= 293);
        QCOMPARE(dialog->ItemIndex(), 0);
        QCOMPARE(dialog->RadioItem(0)->text(), QStringLiteral("High End - (2,9,10,11,13,14,15,16,17)"));
        QCOMPARE(dialog->RadioItem(1)->text(), QStringLiteral("Low End - (2,3,4,5,6,7,8,9,10)"));
        QCOMPARE(dialog->RadioItem(2)->text(), QStringLiteral("User Definable"));
        QCOMPARE(readTexts(dialog), QStringList(9, QString()));
        QCOMPARE(setTexts(dialog), QStringList(9, QStringLiteral("0")));
        QVERIFY(dialog->Read(1)->isReadOnly());
        QVERIFY(!dialog->Set(1)->isEnabled());
        QCOMPARE(dialog->Button1()->text(), QStringLiteral("&Read"));
        QCOMPARE(dialog->Button2()->text(), QStringLiteral("&Set"));
        QCOMPARE(dialog->Button3()->text(), QStringLiteral("&Close"));
    }

    // Each row pairs the sizes the counter reports with the nine texts they must produce.
    void readFillsTheReadColumn_data()
    {
        QTest::addColumn<QList<double>>("sizes");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("High End sizes fill all nine")
            << QList<double>{2, 9, 10, 11, 13, 14, 15, 16, 17}
            << QStringList{"2", "9", "10", "11", "13", "14", "15", "16", "17"};
        // A ninth size of 0 is shown as an empty box, not as "0".
        QTest::newRow("a zero ninth size leaves Read9 empty")
            << QList<double>{2, 3, 4, 5, 6, 7, 8, 10, 0} << QStringList{"2", "3", "4", "5", "6", "7", "8", "10", ""};
    }
    // One click must cause exactly one size read and one high tone, with the result shown in the
    // Read column.
    void readFillsTheReadColumn()
    {
        QFETCH(QList<double>, sizes);
        QFETCH(QStringList, expected);
        frmSizes *dialog = openUnshown();
        const QStringList headingsBefore = headings(*app->window);
        app->fake.setReply("GetSizes", 5, sizesReply(sizes));

        QTest::mouseClick(dialog->Button1(), Qt::LeftButton);

        QCOMPARE(app->fake.calls, QStringList{"GetSizes 3 5 -"});
        QCOMPARE(readTexts(dialog), expected);
        QCOMPARE(app->toneOutput.tones, QStringList{"1200/100"});
        // The request is used up by the answer; left standing, it would send the next size read to
        // the dialog as well.
        QVERIFY(!state().SizeReadRequested);
        // The reading goes to the dialog, not to the channel headings.
        QCOMPARE(headings(*app->window), headingsBefore);
    }

    // A refused read leaves its request standing, so the next successful size read, whoever starts
    // it, is taken as the answer. Here that is the read made by the device check on closing.
    void failedReadReportsToTheDialogAtTheNextSizeRead()
    {
        frmSizes *dialog = openUnshown();
        // Only one refusal is queued. After it the fake goes back to the sizes 2 to 10 that init
        // prepared, which the second read then returns.
        app->fake.queueReplies("GetSizes", {"N"});

        dialog->GetReadSizes();

        QCOMPARE(readTexts(dialog), QStringList(9, QString()));
        QCOMPARE(app->toneOutput.tones, QStringList{});
        QVERIFY(state().SizeReadRequested);

        // Closing runs the device check; its size read lands in the Read
        // column, so the check reports the counter as not answering.
        dialog->FormClose();
        QCOMPARE(readTexts(dialog), (QStringList{"2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        // The high tone comes from the size read filling the dialog, the low one from the device
        // check that then fails.
        QCOMPARE(app->toneOutput.tones, (QStringList{"1200/100", "400/100"}));
        QVERIFY(!state().DeviceReady);
    }

    // The replies column holds one entry for each write the dialog is expected to make, so a row
    // with a single "N" also says that no second write follows.
    void setWritesTheChosenSizes_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::addColumn<QString>("expectedTone");
        QTest::addColumn<QStringList>("expectedSetTexts");
        QTest::addColumn<bool>("written");

        const QStringList lowEnd{"2", "3", "4", "5", "6", "7", "8", "9", "10"};
        QTest::newRow("Low End writes eight sizes, then the ninth and seven zeros")
            << 1 << QStringList{"A", "A"}
            << QStringList{"Write8Sizes 3 5 2,3,4,5,6,7,8,9", "WriteLast8Sizes 3 5 10,0,0,0,0,0,0,0"} << "1200/100"
            << lowEnd << true;
        QTest::newRow("High End writes its nine sizes")
            << 0 << QStringList{"A", "A"}
            << QStringList{"Write8Sizes 3 5 2,9,10,11,13,14,15,16", "WriteLast8Sizes 3 5 17,0,0,0,0,0,0,0"}
            << "1200/100" << QStringList{"2", "9", "10", "11", "13", "14", "15", "16", "17"} << true;
        // The texts are still the starting zeros, and zeros are valid whole numbers, so they are
        // sent like any others.
        QTest::newRow("untouched User Definable texts write nine zeros")
            << 2 << QStringList{"A", "A"}
            << QStringList{"Write8Sizes 3 5 0,0,0,0,0,0,0,0", "WriteLast8Sizes 3 5 0,0,0,0,0,0,0,0"} << "1200/100"
            << QStringList(9, QStringLiteral("0")) << true;
        QTest::newRow("refused first write makes no second call")
            << 1 << QStringList{"N"} << QStringList{"Write8Sizes 3 5 2,3,4,5,6,7,8,9"} << "400/100" << lowEnd << false;
        QTest::newRow("refused second write sounds the low tone")
            << 1 << QStringList{"A", "N"}
            << QStringList{"Write8Sizes 3 5 2,3,4,5,6,7,8,9", "WriteLast8Sizes 3 5 10,0,0,0,0,0,0,0"} << "400/100"
            << lowEnd << false;
    }
    // Both writes belong to one Set: eight sizes go first, then the ninth with seven zeros behind
    // it. SizesWritten may be true only if both were taken, while the column and CurrentSizes are
    // filled in either case.
    void setWritesTheChosenSizes()
    {
        QFETCH(int, item);
        QFETCH(QStringList, replies);
        QFETCH(QStringList, expectedCalls);
        QFETCH(QString, expectedTone);
        QFETCH(QStringList, expectedSetTexts);
        QFETCH(bool, written);
        frmSizes *dialog = openUnshown();
        dialog->RadioItem(item)->click();
        app->fake.queueReplies("Write8Sizes", {replies.value(0)});
        // Queued only for rows that reach the second write.
        if (replies.size() > 1)
            app->fake.queueReplies("WriteLast8Sizes", {replies.value(1)});
        const QStringList headingsBefore = headings(*app->window);
        // Cleared after the radio click and the queueing, so the calls and tones compared below
        // come from Set alone.
        forget();

        QTest::mouseClick(dialog->Button2(), Qt::LeftButton);

        QCOMPARE(app->fake.calls, expectedCalls);
        QCOMPARE(app->toneOutput.tones, QStringList{expectedTone});
        QCOMPARE(setTexts(dialog), expectedSetTexts);
        QCOMPARE(state().SizesWritten, written);
        // CurrentSizes holds what was sent, whether or not it was taken.
        QList<int> expectedSizes;
        // The nine texts as numbers, then seven zeros, make the sixteen entries: Low End gives 2
        // to 10 followed by 0 seven times.
        for (const QString &t : expectedSetTexts)
            expectedSizes << t.toInt();
        expectedSizes << QList<int>(7, 0);
        QCOMPARE(currentSizes(), expectedSizes);
        // Set shows no message and leaves the headings until the dialog closes.
        QCOMPARE(app->presenter.shown, QStringList{});
        QCOMPARE(headings(*app->window), headingsBefore);
    }

    // With User Definable the texts in the boxes are the source. The split is the same as for a
    // preset: 1 to 15 fill the first write, and 40 leads the second.
    void typedSizesAreWritten()
    {
        frmSizes *dialog = openUnshown();
        // Must come before Set, because with a preset chosen Set puts the preset's sizes over the
        // typed texts.
        dialog->RadioItem(2)->click();
        typeSetTexts(dialog, {"1", "3", "5", "7", "9", "11", "13", "15", "40"});
        app->fake.setReply("Write8Sizes", "A");
        app->fake.setReply("WriteLast8Sizes", "A");
        forget();

        dialog->Button2Click();

        QCOMPARE(app->fake.calls,
                 (QStringList{"Write8Sizes 3 5 1,3,5,7,9,11,13,15", "WriteLast8Sizes 3 5 40,0,0,0,0,0,0,0"}));
        QCOMPARE(app->toneOutput.tones, QStringList{"1200/100"});
    }

    // The texts are converted from the top and the first bad one ends the Set. All nine have to
    // convert before anything is sent, so the counter never gets part of a list.
    void typedSizeThatIsNoWholeNumberWritesNothing()
    {
        frmSizes *dialog = openUnshown();
        dialog->RadioItem(2)->click();
        typeSetTexts(dialog, {"1", "3", "5", "7.5", "9", "11", "13", "15", "40"});
        // A write sent by mistake would be accepted and would show up as a call.
        app->fake.setReply("Write8Sizes", "A");
        forget();

        dialog->Button2Click();

        QCOMPARE(app->presenter.shown, QStringList{"Information: ERROR!!!\r'7.5' is not a valid integer value"});
        QCOMPARE(app->fake.calls, QStringList{});
        QCOMPARE(app->toneOutput.tones, QStringList{});
        // The check in init had stored 2 to 10, so the zeros from entry 4 on show that the array
        // is emptied before the conversion begins. Sizes 1, 3 and 5 were stored before 7.5 failed.
        QCOMPARE(currentSizes(), (QList<int>{1, 3, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }

    // Choosing an item only switches the boxes and spinners between editable and locked. It
    // neither changes the texts nor talks to the counter.
    void radioChoiceSetsUpTheSetColumnOnly()
    {
        frmSizes *dialog = openUnshown();
        // Texts that match neither preset, so an unwanted copy of one would be noticed.
        typeSetTexts(dialog, {"4", "5", "6", "7", "8", "9", "10", "11", "12"});

        dialog->RadioItem(2)->click();
        for (int row = 1; row <= 9; ++row) {
            QVERIFY(dialog->Set(row)->isEnabled());
            QVERIFY(!dialog->Set(row)->isReadOnly());
            QVERIFY(dialog->Set(row)->font().bold());
            QVERIFY(dialog->UpDown(row)->isEnabled());
        }
        dialog->RadioItem(1)->click();
        for (int row = 1; row <= 9; ++row) {
            QVERIFY(!dialog->Set(row)->isEnabled());
            QVERIFY(dialog->Set(row)->isReadOnly());
            QVERIFY(!dialog->Set(row)->font().bold());
            QVERIFY(!dialog->UpDown(row)->isEnabled());
        }
        // The preset reaches the Set column only with Set.
        QCOMPARE(setTexts(dialog), (QStringList{"4", "5", "6", "7", "8", "9", "10", "11", "12"}));
        QCOMPARE(app->fake.calls, QStringList{});
    }

    // A row's minimum is the size above it plus 1, and its maximum is the size below it minus 1,
    // which keeps the sizes ascending. The first row has no size above and starts at 1; the last
    // has none below and ends at 400.
    void spinnerLimits_data()
    {
        QTest::addColumn<QStringList>("setTexts");
        QTest::addColumn<Limits>("expected");
        // Between two zeros the rule gives 0 + 1 = 1 and 0 - 1 = -1, a range with nothing in it.
        QTest::newRow("an all-zero Set column gives minimum above maximum")
            << QStringList(9, QStringLiteral("0"))
            << Limits{{1, -1}, {1, -1}, {1, -1}, {1, -1}, {1, -1}, {1, -1}, {1, -1}, {1, -1}, {1, 400}};
        // Row 2 lies between 2 and 4, so it may run from 3 to 3 and its spinner cannot move it.
        QTest::newRow("Low End sizes leave one step between neighbours")
            << QStringList{"2", "3", "4", "5", "6", "7", "8", "9", "10"}
            << Limits{{1, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 400}};
        // Row 3 lies between 10 and 30, which gives 11 to 29.
        QTest::newRow("wide gaps give wide ranges")
            << QStringList{"2", "10", "20", "30", "40", "50", "60", "70", "80"}
            << Limits{{1, 9}, {3, 19}, {11, 29}, {21, 39}, {31, 49}, {41, 59}, {51, 69}, {61, 79}, {71, 400}};
    }
    // The texts go in first because the limits are worked out from them at the moment User
    // Definable is clicked.
    void spinnerLimits()
    {
        QFETCH(QStringList, setTexts);
        QFETCH(Limits, expected);
        frmSizes *dialog = openUnshown();
        typeSetTexts(dialog, setTexts);

        dialog->RadioItem(2)->click();

        QCOMPARE(limits(dialog), expected);
        QCOMPARE(app->presenter.shown, QStringList{});
    }

    // The limits are worked out row by row and stop at the first text that does not convert,
    // leaving later rows with their earlier limits.
    void setTextThatIsNoNumberStopsTheLimitsThere()
    {
        frmSizes *dialog = openUnshown();
        // Zeros first give every row known limits, so the rows not reached the second time can be
        // told apart.
        typeSetTexts(dialog, QStringList(9, QStringLiteral("0")));
        dialog->RadioItem(2)->click();
        typeSetTexts(dialog, {"2", "10", "20", "30", "", "50", "60", "70", "80"});
        forget();

        // Clicking the item that is already chosen works the limits out again.
        dialog->RadioItem(2)->click();

        QCOMPARE(app->presenter.shown, QStringList{"Information: ERROR!!!\r'' is not a valid integer value"});
        // Rows 1-3 are set; row 4 gets its minimum but stops at the empty Set5.
        QCOMPARE(limits(dialog),
                 (Limits{{1, 9}, {3, 19}, {11, 29}, {21, -1}, {1, -1}, {1, -1}, {1, -1}, {1, -1}, {1, 400}}));
    }

    // The first click on User Definable succeeds with zeros; the second fails on the "x" and shows
    // the one message. Later activations must add no other.
    void reactivationDoesNotRepeatTheConversionError()
    {
        // The error box's closing hands the activation back to the dialog;
        // that must not raise the same box again and again.
        frmSizes *dialog = openUnshown();
        dialog->RadioItem(2)->click();
        dialog->Set(3)->setText(QStringLiteral("x"));
        dialog->RadioItem(2)->click();
        QCOMPARE(app->presenter.shown.size(), 1);

        QEvent activate(QEvent::WindowActivate);
        // sendEvent delivers at once and does not take the event over, so the same local object
        // can be sent twice.
        QApplication::sendEvent(dialog, &activate);
        QApplication::sendEvent(dialog, &activate);

        QCOMPARE(app->presenter.shown.size(), 1);
        // The activation still set up the column for the chosen item.
        QVERIFY(dialog->Set(1)->isEnabled());
    }

    // Row 1 stands above a 6, so it may run from 1 to 5. From 3, one step gives 4 and two more
    // stop at 5; with 1 typed in, a step down stays at 1.
    void spinnerStepsWithinItsLimitsAndFocusesItsBox()
    {
        frmSizes *dialog = openUnshown();
        dialog->show();
        // A box can have the keyboard focus only in the active window, so the focus check below
        // depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        typeSetTexts(dialog, {"3", "6", "0", "0", "0", "0", "0", "0", "0"});
        dialog->RadioItem(2)->click();
        QCOMPARE(qMakePair(dialog->UpDown(1)->Min(), dialog->UpDown(1)->Max()), qMakePair(1, 5));

        dialog->UpDown(1)->stepUp();
        QCOMPARE(dialog->Set(1)->text(), QStringLiteral("4"));
        // Retries for a while, since the focus may arrive only after events have been processed.
        QTRY_VERIFY(dialog->Set(1)->hasFocus());
        dialog->UpDown(1)->stepUp();
        dialog->UpDown(1)->stepUp();
        QCOMPARE(dialog->Set(1)->text(), QStringLiteral("5"));
        // The step starts from the text in the box, not from the last value stepped to: going down
        // from 5 would have given 4.
        dialog->Set(1)->setText(QStringLiteral("1"));
        dialog->UpDown(1)->stepDown();
        QCOMPARE(dialog->Set(1)->text(), QStringLiteral("1"));
        // Minimum above maximum: nothing to step to.
        dialog->UpDown(4)->stepUp();
        dialog->UpDown(4)->stepDown();
        QCOMPARE(dialog->Set(4)->text(), QStringLiteral("0"));
        dialog->reject();
    }

    // Each opening builds a new dialog, so nothing typed in the last one comes back, and the
    // state's pointer moves on to the new one.
    void buttonOpensAFreshModalDialogEachTime()
    {
        QVERIFY(app->window->btnSize()->isEnabled());
        // A QPointer becomes null when its object is deleted, so the later checks on first prove
        // that the closed dialog still exists.
        QPointer<frmSizes> first;
        {
            // The driver has to exist before the click, because the click does not return until
            // the modal dialog closes; the lambda runs while it is open.
            DialogDriver driver(QStringLiteral("frmSizes"), [&](QWidget *dialog) {
                first = qobject_cast<frmSizes *>(dialog);
                QVERIFY(dialog->isModal());
                // A mark that must not show up in the second dialog.
                first->Set(1)->setText(QStringLiteral("77"));
                first->Button3()->click();
            });
            QTest::mouseClick(app->window->btnSize(), Qt::LeftButton);
            QVERIFY(driver.ran());
            QVERIFY(!driver.timedOut());
        }
        QVERIFY(first);
        // Closing does not clear the pointer; the state goes on naming the closed dialog until
        // another is opened.
        QCOMPARE(state().SizesDialog.data(), first.data());

        QPointer<frmSizes> second;
        QStringList secondSetTexts;
        {
            DialogDriver driver(QStringLiteral("frmSizes"), [&](QWidget *dialog) {
                second = qobject_cast<frmSizes *>(dialog);
                secondSetTexts = setTexts(second);
                second->reject();
            });
            app->subsystems->sizeRanges().btnSizeClick();
            QVERIFY(driver.ran());
        }
        QVERIFY(second && second != first);
        QCOMPARE(secondSetTexts, QStringList(9, QStringLiteral("0")));
        QCOMPARE(state().SizesDialog.data(), second.data());
        // The old dialog is kept, owned by the main window.
        QVERIFY(first);
        QCOMPARE(first->parent(), app->window.get());
    }

    // Three ways out that must all end in the same single check.
    void closingRunsOneDeviceCheck_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close button") << "button";
        QTest::newRow("Esc") << "escape";
        QTest::newRow("close box") << "closebox";
    }
    // A button or key could close the dialog by a path that runs the check twice or not at all, so
    // the size reads are counted exactly. No clearing is needed first, as init has just done it.
    void closingRunsOneDeviceCheck()
    {
        QFETCH(QString, how);
        // The counter now reports other sizes; the headings follow on closing.
        app->fake.setReply("GetSizes", 5, sizesReply({2, 9, 10, 11, 13, 14, 15, 16, 17}));
        DialogDriver driver(QStringLiteral("frmSizes"), [&](QWidget *dialog) {
            auto *sizes = qobject_cast<frmSizes *>(dialog);
            if (how == QLatin1String("button"))
                QTest::mouseClick(sizes->Button3(), Qt::LeftButton);
            else if (how == QLatin1String("escape"))
                QTest::keyClick(sizes, Qt::Key_Escape);
            else
                sizes->close();
        });

        app->subsystems->sizeRanges().btnSizeClick();

        QVERIFY(driver.ran());
        QVERIFY(!driver.timedOut());
        QCOMPARE(sizeReadsAt5(), 1);
        // The new sizes have reached the main window: 2 and 9 make the first heading, and the
        // first and ninth size make the last, 2-17u.
        QCOMPARE(headings(*app->window),
                 (QStringList{"2-9u", "9-10u", "10-11u", "11-13u", "13-14u", "14-15u", "15-16u", "16-17u", "2-17u"}));
    }

    // The outcome of a Set is its own: a refused Set right after one that
    // was taken must not report the earlier success.
    void refusedSetAfterATakenOneIsNotWritten_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::newRow("first write refused") << QStringList{"N"};
        QTest::newRow("second write refused") << QStringList{"A", "N"};
        QTest::newRow("first write unanswered") << QStringList{""};
    }
    // Runs Set twice with the High End preset that is chosen from the start. The first Set leaves
    // SizesWritten true, and the second has to take it back at whichever write it fails.
    void refusedSetAfterATakenOneIsNotWritten()
    {
        QFETCH(QStringList, replies);
        frmSizes *dialog = openUnshown();
        // One acceptance for each write, used up by the first Set, so the second meets only the
        // replies queued after it.
        app->fake.queueReplies("Write8Sizes", {"A"});
        app->fake.queueReplies("WriteLast8Sizes", {"A"});
        QTest::mouseClick(dialog->Button2(), Qt::LeftButton);
        // Without this the final check would prove nothing, since the flag might never have been
        // true.
        QVERIFY(state().SizesWritten);
        app->fake.queueReplies("Write8Sizes", {replies.value(0)});
        if (replies.size() > 1)
            app->fake.queueReplies("WriteLast8Sizes", {replies.value(1)});
        forget();

        QTest::mouseClick(dialog->Button2(), Qt::LeftButton);

        // A refused or unanswered first write is not tried again.
        QCOMPARE(app->fake.callsOf("Write8Sizes").size(), 1);
        QVERIFY(!state().SizesWritten);
        QCOMPARE(app->toneOutput.tones, QStringList{"400/100"});
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(TestSizeRanges)
#include "test_size_ranges.moc"
