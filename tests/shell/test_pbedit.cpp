// The window's edit boxes: the numeric edit's bounds on leaving, the keys it
// takes, and when enter and exit are raised.
#include "shell/PBEdit.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace mirovex;

namespace {

// A window with a numeric edit under test and a plain edit to move to.
struct TwoBoxes {
    // The window is declared first because members are built in order and both boxes take its
    // address as their parent. As the parent it also deletes them, so the raw pointers are not
    // freed here.
    QWidget window;
    TPBNumEdit *number = new TPBNumEdit(&window);
    TPBEdit *next = new TPBEdit(&window);
    int beeps = 0;

    // The numeric edit is created before the plain one, which is what makes Tab go from the first
    // to the second. The beep handler captures this, so the object has to stay where it was built;
    // the tests keep it as a local.
    TwoBoxes()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(number);
        layout->addWidget(next);
        number->setBeep([this] { ++beeps; });
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Gives false when the window is not active within Qt's time limit. Tests check it before they
    // move the focus, because hasFocus is true only in an active window.
    bool activate() { return QTest::qWaitForWindowActive(&window); }
};

} // namespace

class TestPBEdit : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slot with the _data suffix first and then calls the plain slot once for
    // each row it added.
    void leavingOutsideTheBounds_data();
    void leavingOutsideTheBounds();
    void clickingElsewhereOutsideTheBoundsKeepsTheFocus();
    void boundsAreNotCheckedWhenTheWindowLosesTheFocus();
    void numericEditTakesOnlyNumberKeys();
    void ctrlIsAKeyDownUnlessAShortcutTakesIt_data();
    void ctrlIsAKeyDownUnlessAShortcutTakesIt();
    void aHeldCtrlIsRaisedBeforeTheExit();
    void enterAndExitFollowFocusInsideTheWindowOnly();
    void readOnlyLeavesTheCursorAlone();
    void valueInGeneralFormat();
};

void TestPBEdit::leavingOutsideTheBounds_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("leaves"); // exit raised and focus moved on; otherwise a beep

    // 300 is over 255, so the text becomes 255, one beep sounds, no exit is raised and the focus
    // stays.
    QTest::newRow("above the maximum takes the maximum and stays") << 1.0 << 255.0 << "300"
                                                                   << "255" << false;
    QTest::newRow("below a non-zero minimum takes the minimum and stays") << 1.0 << 400.0 << "0"
                                                                          << "1" << false;
    QTest::newRow("below the minimum with a fraction") << 1.0 << 400.0 << "0.5"
                                                       << "1" << false;
    // -5 is below 0 and still leaves unchanged, because a minimum of 0 means that none is set.
    QTest::newRow("a zero minimum is no bound") << 0.0 << 62500.0 << "-5"
                                                << "-5" << true;
    QTest::newRow("within the bounds leaves normally") << 1.0 << 400.0 << "2.5"
                                                       << "2.5" << true;
    QTest::newRow("the bound itself is inside") << 1.0 << 255.0 << "255"
                                                << "255" << true;
    // An empty text is neither replaced by the minimum of 1 nor beeped at.
    QTest::newRow("an empty box is not checked") << 1.0 << 255.0 << ""
                                                 << "" << true;
    // 99999 is above a maximum of 0, so a 0 there switches the upper check off as well.
    QTest::newRow("no bounds at all") << 0.0 << 0.0 << "99999"
                                      << "99999" << true;
}

void TestPBEdit::leavingOutsideTheBounds()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(bool, leaves);

    TwoBoxes boxes;
    QVERIFY(boxes.activate());
    boxes.number->setMinValue(min);
    boxes.number->setMaxValue(max);
    boxes.number->setFocus(Qt::TabFocusReason);
    QVERIFY(boxes.number->hasFocus());
    QTest::keyClicks(boxes.number, typed);
    // The spies start after the focus and the typing, so they count only what the Tab below
    // causes.
    QSignalSpy numberExits(boxes.number, &TPBEdit::exited);
    QSignalSpy nextEnters(boxes.next, &TPBEdit::entered);
    QSignalSpy nextExits(boxes.next, &TPBEdit::exited);

    QTest::keyClick(boxes.number, Qt::Key_Tab);

    QCOMPARE(boxes.number->text(), after);
    QCOMPARE(numberExits.count(), leaves ? 1 : 0);
    QCOMPARE(boxes.beeps, leaves ? 0 : 1);
    // Focus and exit go together: a refused leave puts the focus back without the handlers seeing
    // an exit.
    QCOMPARE(boxes.number->hasFocus(), !leaves);
    QCOMPARE(boxes.next->hasFocus(), leaves);
    // The box that nearly got the focus neither entered nor left.
    QCOMPARE(nextEnters.count(), leaves ? 1 : 0);
    QCOMPARE(nextExits.count(), 0);
}

void TestPBEdit::clickingElsewhereOutsideTheBoundsKeepsTheFocus()
{
    TwoBoxes boxes;
    QVERIFY(boxes.activate());
    // Only the maximum is set. 150 is over it, so the first click is refused and the text becomes
    // 100.
    boxes.number->setMaxValue(100);
    boxes.number->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(boxes.number, QStringLiteral("150"));
    QSignalSpy numberExits(boxes.number, &TPBEdit::exited);
    // Made once the box already has the focus, so any count here would be a second enter caused by
    // handing the focus back.
    QSignalSpy numberEnters(boxes.number, &TPBEdit::entered);

    QTest::mouseClick(boxes.next, Qt::LeftButton);

    QCOMPARE(boxes.number->text(), QStringLiteral("100"));
    QCOMPARE(boxes.beeps, 1);
    QVERIFY(boxes.number->hasFocus());
    QCOMPARE(numberExits.count(), 0);
    QCOMPARE(numberEnters.count(), 0); // it never left, so it does not enter again

    // Now within the bound it leaves normally.
    QTest::mouseClick(boxes.next, Qt::LeftButton);
    QVERIFY(boxes.next->hasFocus());
    QCOMPARE(numberExits.count(), 1);
    // Still 1: the text is now 100, which equals the maximum and is therefore accepted without
    // another beep.
    QCOMPARE(boxes.beeps, 1);
}

void TestPBEdit::boundsAreNotCheckedWhenTheWindowLosesTheFocus()
{
    TwoBoxes boxes;
    QVERIFY(boxes.activate());
    boxes.number->setMaxValue(100);
    boxes.number->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(boxes.number, QStringLiteral("150"));
    QSignalSpy numberExits(boxes.number, &TPBEdit::exited);

    // A second top-level window takes the activation away while the numeric edit remains the focus
    // widget of its own window.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QTRY_VERIFY(!boxes.window.isActiveWindow());

    // The value over the maximum is left as typed, since switching windows is not leaving the box.
    QCOMPARE(boxes.number->text(), QStringLiteral("150"));
    QCOMPARE(boxes.beeps, 0);
    QCOMPARE(numberExits.count(), 0);
}

void TestPBEdit::numericEditTakesOnlyNumberKeys()
{
    TwoBoxes boxes;
    QVERIFY(boxes.activate());
    boxes.number->setFocus();
    QSignalSpy keys(boxes.number, &TPBEdit::keyDown);

    // Twelve keys: 1, 2, the point, 5, E, the minus and 3 are taken; a, x, the lower-case e after
    // the exponent, the plus and the blank are refused. That leaves 12.5E-3.
    QTest::keyClicks(boxes.number, QStringLiteral("1a2.5xE-e+3 "));

    QCOMPARE(boxes.number->text(), QStringLiteral("12.5E-3"));
    // Every key is still a key-down for the handlers, the refused ones too.
    QCOMPARE(keys.count(), 12);
    // Backspace carries no number character but has to pass the key filter, or typing could not be
    // corrected.
    QTest::keyClick(boxes.number, Qt::Key_Backspace);
    QCOMPARE(boxes.number->text(), QStringLiteral("12.5E-"));

    // The plain edit takes anything.
    boxes.next->setFocus();
    QTest::keyClicks(boxes.next, QStringLiteral("On x"));
    QCOMPARE(boxes.next->text(), QStringLiteral("On x"));
}

void TestPBEdit::ctrlIsAKeyDownUnlessAShortcutTakesIt_data()
{
    QTest::addColumn<int>("key"); // pressed with Ctrl held; 0: Ctrl alone
    // The expected keys in the order they are raised, so a Ctrl arriving after its partner key
    // fails as well.
    QTest::addColumn<QList<int>>("keyDowns");
    QTest::addColumn<int>("shortcutRuns");

    QTest::newRow("a shortcut's combination raises none") << int(Qt::Key_T) << QList<int>{} << 1;
    QTest::newRow("a combination the box takes raises Ctrl and the key")
        << int(Qt::Key_C) << QList<int>{Qt::Key_Control, Qt::Key_C} << 0;
    QTest::newRow("a combination nobody takes raises Ctrl and the key")
        << int(Qt::Key_Q) << QList<int>{Qt::Key_Control, Qt::Key_Q} << 0;
    // The key 0 makes the test press and release Ctrl by itself instead of clicking a combination.
    QTest::newRow("Ctrl alone is raised on its release") << 0 << QList<int>{Qt::Key_Control} << 0;
}

void TestPBEdit::ctrlIsAKeyDownUnlessAShortcutTakesIt()
{
    QFETCH(int, key);
    QFETCH(QList<int>, keyDowns);
    QFETCH(int, shortcutRuns);
    TwoBoxes boxes;
    // The action has to be added to the window: its shortcut then works while a child box has the
    // focus, which puts it in competition with the box for Ctrl+T.
    auto *shortcut = new QAction(&boxes.window);
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    boxes.window.addAction(shortcut);
    int runs = 0;
    connect(shortcut, &QAction::triggered, this, [&runs] { ++runs; });
    QVERIFY(boxes.activate());
    boxes.number->setFocus();
    QSignalSpy keys(boxes.number, &TPBEdit::keyDown);

    // Press and release are sent apart to show that nothing is raised at the press, when it is
    // still open whether a shortcut will follow.
    if (key == 0) {
        QTest::keyPress(boxes.number, Qt::Key_Control);
        QCOMPARE(keys.count(), 0);
        QTest::keyRelease(boxes.number, Qt::Key_Control);
    } else {
        // Qt Test sends the Ctrl press and release around the key itself. The single Ctrl in the
        // expected lists means the release does not raise it again.
        QTest::keyClick(boxes.number, static_cast<Qt::Key>(key), Qt::ControlModifier);
    }

    QList<int> raised;
    for (const QList<QVariant> &args : keys)
        raised << args.at(0).toInt();
    QCOMPARE(raised, keyDowns);
    QCOMPARE(runs, shortcutRuns);
    QCOMPARE(boxes.number->text(), QString());
}

void TestPBEdit::aHeldCtrlIsRaisedBeforeTheExit()
{
    TwoBoxes boxes;
    QVERIFY(boxes.activate());
    boxes.number->setFocus(Qt::TabFocusReason);
    // Both handlers write to one list because the order matters here, and two separate spies would
    // give only counts.
    QStringList events;
    connect(boxes.number, &TPBEdit::keyDown, this, [&events](int key) { events << QString::number(key); });
    connect(boxes.number, &TPBEdit::exited, this, [&events] { events << QStringLiteral("exit"); });

    // Ctrl is never released, so its key-down is still pending when the focus moves; it must come
    // out before the exit or it would be lost or arrive late.
    QTest::keyPress(boxes.number, Qt::Key_Control);
    boxes.next->setFocus(Qt::TabFocusReason);

    QCOMPARE(events, (QStringList{QString::number(Qt::Key_Control), QStringLiteral("exit")}));
}

void TestPBEdit::enterAndExitFollowFocusInsideTheWindowOnly()
{
    TwoBoxes boxes;
    QVERIFY(boxes.activate());
    QSignalSpy enters(boxes.next, &TPBEdit::entered);
    QSignalSpy exits(boxes.next, &TPBEdit::exited);
    QSignalSpy changes(boxes.next, &TPBEdit::changed);

    boxes.next->setFocus(Qt::MouseFocusReason);
    QCOMPARE(enters.count(), 1);

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QTRY_VERIFY(!boxes.window.isActiveWindow());
    // Coming back gives the focus to the same box again. Neither the loss nor the return may
    // count, so the totals stay at one enter and no exit.
    QApplication::setActiveWindow(&boxes.window);
    QTRY_VERIFY(boxes.window.isActiveWindow());
    QTRY_VERIFY(boxes.next->hasFocus());
    QCOMPARE(exits.count(), 0);
    QCOMPARE(enters.count(), 1);

    boxes.number->setFocus(Qt::TabFocusReason);
    QCOMPARE(exits.count(), 1);

    // The box no longer has the focus and the text is set from code, yet changed is raised.
    boxes.next->setText(QStringLiteral("x"));
    QCOMPARE(changes.count(), 1);
}

void TestPBEdit::readOnlyLeavesTheCursorAlone()
{
    TPBEdit box;
    // NoEntryCursor shows as Qt::ForbiddenCursor. Both switches of read-only are checked because
    // either could replace the cursor.
    box.setCursor(TPBEdit::NoEntryCursor);
    box.setReadOnly(true);
    QCOMPARE(box.cursor().shape(), Qt::ForbiddenCursor);
    box.setReadOnly(false);
    QCOMPARE(box.cursor().shape(), Qt::ForbiddenCursor);
    QVERIFY(!box.isReadOnly());
}

void TestPBEdit::valueInGeneralFormat()
{
    TPBNumEdit box;
    box.setValue(160);
    QCOMPARE(box.text(), QStringLiteral("160"));
    box.setValue(2.5);
    QCOMPARE(box.text(), QStringLiteral("2.5"));
    QCOMPARE(box.Value(), 2.5);
    // Text that is no number reads as 0 instead of failing, so a caller cannot tell it from a real
    // 0 by the value.
    box.setText(QStringLiteral("abc"));
    QCOMPARE(box.Value(), 0.0);
    // With decimals set the format becomes fixed: 3 is written as 3.00, where 160 above had no
    // decimals at all.
    box.setDecimals(2);
    box.setValue(3);
    QCOMPARE(box.text(), QStringLiteral("3.00"));
}

QTEST_MAIN(TestPBEdit)
#include "test_pbedit.moc"
