// Enter and Escape do what the focused control says, in the real dialogs and
// the main window, driven by key events. One table per dialog: the control
// with the focus, the key, and what must follow (or that nothing does).
#include "support/TestApp.h"
#include "support/device/Replies.h"

#include "monitor/AddressSelection.h"
#include "monitor/BusScan.h"
#include "monitor/ScanDialog.h"
#include "params/SizeRanges.h"
#include "params/SizeRangesDialog.h"
#include "shell/ComportDialog.h"
#include "shell/OptionsDialog.h"
#include "shell/PBEdit.h"
#include "shell/StartupController.h"
#include "trend/TrendController.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// Sends real key events to the dialogs and the main window, then compares what follows with one
// row of a data table. Qt Test runs a test slot once per row of the slot with the same name plus
// "_data", and a fresh TestApp is built for that run. Where a dialog is modal, the call that opens
// it blocks, so a DialogDriver has to be set up first; its callback presses the key and copies the
// outcome into locals. The comparisons follow once the opening call has returned. Tests that
// select a counter clear the fake's call list just before the key, so that only calls caused by
// the key count.
QString saved(TestApp &app, const QString &key)
{
    // A setting that was never stored reads as "<missing>", which a row can tell apart from one
    // stored with empty text.
    return app.settings->text(key).value_or(QStringLiteral("<missing>"));
}

// The names of the device calls made, in order ("GetSizes 3 5 -" gives "GetSizes").
QStringList callNames(const TestApp &app)
{
    QStringList names;
    for (const QString &call : app.fake.calls)
        names << call.section(QLatin1Char(' '), 0, 0);
    return names;
}

// The key on `widget`, given the focus first; the key may open a modal
// dialog, which the caller's drivers close.
void pressOn(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // keyClick() delivers to the widget it is given, focused or not. Without the focus set first,
    // a handler that asks which control is focused would see another one than the row names.
    widget->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widget, Qt::Key(key), modifiers);
}

} // namespace

// Qt Test pairs the slots by name. Renaming a test without its "_data" partner leaves it without
// rows, and its QFETCH lines then have nothing to fetch.
class TestKeys : public QObject {
    Q_OBJECT

private slots:
    void communicationsDialog_data();
    void communicationsDialog();
    void optionsDialog_data();
    void optionsDialog();
    void mainWindow_data();
    void mainWindow();
    void scanDialog_data();
    void scanDialog();
    void sizeRangesDialog_data();
    void sizeRangesDialog();
    void addressButtons_data();
    void addressButtons();
};

// --- Communications: only a focused button answers Enter; Escape does nothing ---

void TestKeys::communicationsDialog_data()
{
    // The values streamed into a row must match these columns in order and type. That is why the
    // rows cast the key to int; string literals are converted to QString.
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("port"); // opened; 0 none
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<QString>("checkedSaved"); // the setting Checked afterwards
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("Enter on the check box opens no port")
        << "CheckBox1" << false << int(Qt::Key_Return) << 0 << true << "<missing>" << QStringList();
    QTest::newRow("Enter on the ticked check box opens and saves nothing")
        << "CheckBox1" << true << int(Qt::Key_Return) << 0 << true << "<missing>" << QStringList();
    // Qt has two codes, Key_Return for the main key and Key_Enter for the keypad. A handler that
    // knows only one of them passes the row above and fails here, or the reverse.
    QTest::newRow("keypad Enter on the check box opens no port")
        << "CheckBox1" << false << int(Qt::Key_Enter) << 0 << true << "<missing>" << QStringList();
    QTest::newRow("Escape on COM 1 leaves the dialog open")
        << "Button1" << false << int(Qt::Key_Escape) << 0 << true << "<missing>" << QStringList();
    QTest::newRow("Escape on the check box leaves the dialog open")
        << "CheckBox1" << true << int(Qt::Key_Escape) << 0 << true << "<missing>" << QStringList();
    // The number in the object name is not the port: Button4 opens port 3 and Button11 port 10,
    // while Button3 is E&XIT.
    QTest::newRow("Enter on COM 3 opens port 3")
        << "Button4" << false << int(Qt::Key_Return) << 3 << false << "False" << QStringList();
    QTest::newRow("keypad Enter on COM 10 with the box ticked opens and saves port 10")
        << "Button11" << true << int(Qt::Key_Enter) << 10 << false << "True" << QStringList();
    // No answer is scripted for this box, and the dialog is expected to be still open after it.
    QTest::newRow("Enter on E&XIT asks first") << "Button3" << false << int(Qt::Key_Return) << 0 << true << "<missing>"
                                               << QStringList{QStringLiteral("Confirmation: Are you sure?")};
}

// SelectCom() returns only when the dialog has ended, so the key is pressed and the state read
// inside the driver's callback, and the checks on port, settings and boxes come after it.
void TestKeys::communicationsDialog()
{
    QFETCH(QString, focused);
    QFETCH(bool, ticked);
    QFETCH(int, key);
    QFETCH(int, port);
    QFETCH(bool, staysOpen);
    QFETCH(QString, checkedSaved);
    QFETCH(QStringList, boxes);

    TestApp app;
    bool openAfterKey = false;
    // Starts as the opposite of the expected value, so the comparison below fails if the callback
    // never got as far as reading the check box.
    bool stillTicked = !ticked;
    DialogDriver driver(QStringLiteral("frmcomport"), [&](QWidget *dialog) {
        auto *comport = qobject_cast<frmcomport *>(dialog);
        comport->CheckBox1()->setChecked(ticked);
        auto *control = dialog->findChild<QWidget *>(focused);
        // A failure here leaves only the lambda; the test function still goes on to its own
        // checks.
        QVERIFY(control);
        pressOn(control, key);
        // Must be read before the close() below, after which a dialog the key left open looks the
        // same as one the key closed.
        openAfterKey = dialog->isVisible();
        stillTicked = comport->CheckBox1()->isChecked();
        // The close box: no port.
        dialog->close();
    });

    // Has to exist before SelectCom() runs: the ComPort value of 1 that the last settings check
    // expects comes from it.
    frmOptions createdAtStart(app.window.get(), app.subsystems->startup(), *app.services);
    app.subsystems->startup().SelectCom();

    QVERIFY(driver.ran());
    QVERIFY(!driver.timedOut());
    QCOMPARE(openAfterKey, staysOpen);
    QCOMPARE(stillTicked, ticked);
    // Comparing the whole list also catches a port opened twice. A row with port 3 expects exactly
    // "InitComPort 3 - -", one with port 0 an empty list.
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")),
             port ? QStringList{QStringLiteral("InitComPort %1 - -").arg(port)} : QStringList());
    QCOMPARE(saved(app, QStringLiteral("Checked")), checkedSaved);
    // Written back by the Options dialog made at start; a ticked choice replaces it.
    QCOMPARE(saved(app, QStringLiteral("ComPort")),
             checkedSaved == QLatin1String("True") ? QString::number(port) : QStringLiteral("1"));
    QCOMPARE(app.presenter.shown, boxes);
}

// --- Options: Enter presses the focused button, elsewhere "&OK" ---------------

void TestKeys::optionsDialog_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("applies"); // "&OK" ran: the port opened, Delay written
    QTest::addColumn<bool>("aboutOpens");
    QTest::addColumn<bool>("closes");

    QTest::newRow("Enter on &Cancel cancels") << "Button1" << int(Qt::Key_Return) << false << false << true;
    QTest::newRow("keypad Enter on &Cancel cancels") << "Button1" << int(Qt::Key_Enter) << false << false << true;
    QTest::newRow("Enter on About… opens About and keeps Options open")
        << "AboutButton" << int(Qt::Key_Return) << false << true << false;
    QTest::newRow("Enter on &OK applies") << "Button2" << int(Qt::Key_Return) << true << false << true;
    QTest::newRow("Enter in the delay box presses &OK") << "Delay1" << int(Qt::Key_Return) << true << false << true;
    QTest::newRow("keypad Enter on a check box presses &OK")
        << "RecordReadings" << int(Qt::Key_Enter) << true << false << true;
    // The focus is on &OK here, so an Escape that acted like Enter would open the port and fail
    // the row.
    QTest::newRow("Escape cancels") << "Button2" << int(Qt::Key_Escape) << false << false << true;
}

// Two drivers are needed because About opens on top of Options while the key is still being
// handled: pressOn() comes back only after `about` has closed it, and Options can then be looked
// at.
void TestKeys::optionsDialog()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(bool, applies);
    QFETCH(bool, aboutOpens);
    QFETCH(bool, closes);

    TestApp app;
    bool openAfterKey = false;
    DialogDriver about(QStringLiteral("AboutDialog"), [](QWidget *dialog) { dialog->close(); });
    DialogDriver driver(QStringLiteral("frmOptions"), [&](QWidget *dialog) {
        auto *control = dialog->findChild<QWidget *>(focused);
        QVERIFY(control);
        pressOn(control, key);
        openAfterKey = dialog->isVisible();
        // An Options dialog that is still open is left through &Cancel, since &OK would open the
        // port and write Delay, which the checks below count as applying.
        if (openAfterKey)
            qobject_cast<frmOptions *>(dialog)->Button1()->click();
    });

    app.subsystems->startup().btnOptionsClick();

    QVERIFY(driver.ran());
    QVERIFY(!driver.timedOut());
    QVERIFY(!about.timedOut());
    QCOMPARE(about.ran(), aboutOpens);
    QCOMPARE(openAfterKey, !closes);
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")),
             applies ? QStringList{QStringLiteral("InitComPort 1 - -")} : QStringList());
    // The presence of the setting is enough: a cancelled dialog must not have written Delay at
    // all.
    QCOMPARE(app.settings->text(QStringLiteral("Delay")).has_value(), applies);
}

// --- Main window: Enter on a focused button presses it -----------------------

void TestKeys::mainWindow_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("effect"); // the dialog that opens, or "closed": the program ends

    QTest::newRow("Enter on &Scan opens the scan") << "btnScan" << int(Qt::Key_Return) << "frmscan";
    QTest::newRow("keypad Enter on Options opens Options") << "btnOptions" << int(Qt::Key_Enter) << "frmOptions";
    QTest::newRow("Enter on S&ize Ranges opens Size Ranges") << "btnSize" << int(Qt::Key_Return) << "frmSizes";
    // Space is Qt's own key for pressing a button; this row notices if the handling of Enter
    // displaces it.
    QTest::newRow("Space on Options still opens Options") << "btnOptions" << int(Qt::Key_Space) << "frmOptions";
    QTest::newRow("Enter on E&xit ends the program") << "btnExit" << int(Qt::Key_Return) << "closed";
}

void TestKeys::mainWindow()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(QString, effect);

    TestApp app;
    // The port and an answering counter have to be in place before select(), or the Size Ranges
    // button would not be enabled for its row.
    app.state.ComPort = 1;
    app.answerAt(1);
    app.select(1); // S&ize Ranges needs a counter that answered
    app.showActive();
    // Keyboard focus takes effect only in the active window, so the test waits for activation
    // before pressOn() sets it.
    QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
    auto *button = app.window->findChild<QPushButton *>(focused);
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    const bool closes = effect == QLatin1String("closed");
    // The exit row expects no dialog. Its driver waits for a name that is not meant to match, and
    // ran() must stay false.
    DialogDriver driver(closes ? QStringLiteral("<none>") : effect, [](QWidget *dialog) { dialog->close(); });
    // Drops the calls made while selecting the counter.
    app.fake.clear();

    pressOn(button, key);

    QVERIFY(!driver.timedOut());
    QCOMPARE(driver.ran(), !closes);
    QCOMPARE(app.window->isVisible(), !closes);
    // Ending the program must close port 1 exactly once; opening a dialog must not close it.
    QCOMPARE(app.fake.callsOf(QStringLiteral("CloseComPort")),
             closes ? QStringList{QStringLiteral("CloseComPort 1 - -")} : QStringList());
}

// --- Scan: Escape is "&Close" while it can be used; Enter presses the focused button ---

void TestKeys::scanDialog_data()
{
    QTest::addColumn<bool>("scanning"); // before the key; else the scan of all 33 has ended
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("open"); // afterwards
    QTest::addColumn<bool>("running");

    QTest::newRow("Escape during a scan is ignored") << true << "buttstop" << int(Qt::Key_Escape) << true << true;
    QTest::newRow("Escape after the scan does what &Close does")
        << false << "buttscan" << int(Qt::Key_Escape) << false << false;
    QTest::newRow("Enter on Stop stops the scan") << true << "buttstop" << int(Qt::Key_Return) << true << false;
    QTest::newRow("Enter on Scan scans again") << false << "buttscan" << int(Qt::Key_Return) << true << true;
    QTest::newRow("keypad Enter on &Close closes") << false << "buttexit" << int(Qt::Key_Enter) << false << false;
}

void TestKeys::scanDialog()
{
    QFETCH(bool, scanning);
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(bool, open);
    QFETCH(bool, running);

    // The counter at 40, outside the scanned range, selected before the scan.
    TestApp app;
    app.state.ComPort = 3;
    app.window->Addr(1)->setValue(40);
    app.answerAt(40);
    app.select(1);
    QVERIFY(app.state.DeviceReady);
    BusScan &scan = app.subsystems->scan();
    // The dialog may be deleted when it closes. A QPointer then turns null instead of dangling,
    // and the checks below read null as closed.
    QPointer<frmscan> dialog = scan.createDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QVERIFY(dialog->ScanTimer()->isActive());
    if (!scanning) {
        // Steps the scan by hand instead of waiting for its timer. The limit of 40 lies above the
        // 33 addresses, so the loop ends even if the scan never stops its timer.
        for (int probes = 0; dialog->ScanTimer()->isActive() && probes < 40; ++probes)
            scan.GetAddress();
        // Tells a scan that really ended from a loop that merely ran into its limit.
        QVERIFY(!dialog->buttstop()->isEnabled());
    }
    auto *button = dialog->findChild<QPushButton *>(focused);
    QVERIFY(button && button->isEnabled());
    // Moves the main window's focus away from Addr1, so that finding it there afterwards proves
    // that closing put it back.
    app.window->btnScan()->setFocus();
    app.fake.clear();

    pressOn(button, key);

    QCOMPARE(!dialog.isNull() && dialog->isVisible(), open);
    if (open) {
        // Stop and &Close are enabled in turn: one while the scan runs, the other once it has
        // ended.
        QCOMPARE(dialog->buttstop()->isEnabled(), running);
        QCOMPARE(dialog->buttexit()->isEnabled(), !running);
        QCOMPARE(app.state.RunMode == Run::Scanning, running);
    }
    // Closing is "&Close": the device check on the counter selected before,
    // and the focus back on Addr1.
    const QStringList check = {QStringLiteral("GetSizes 3 40 -"), QStringLiteral("GetAuxes 3 40 -")};
    // The spaces around 40 make the filter match the address alone. The scan's own probes stay out
    // of it, because 40 is not among the addresses scanned.
    QCOMPARE(app.fake.calls.filter(QStringLiteral(" 40 ")), open ? QStringList() : check);
    QCOMPARE(app.window->focusWidget() == app.window->Addr(1), !open);
    // Left until after the checks, because closing causes the very device calls and focus change
    // they look for.
    if (dialog)
        dialog->close();
}

// --- Size Ranges: Enter on a focused button presses it, in a Set box none ---

void TestKeys::sizeRangesDialog_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("open");

    QTest::newRow("Enter on &Read reads the sizes")
        << "Button1" << int(Qt::Key_Return) << QStringList{"GetSizes"} << true;
    QTest::newRow("keypad Enter on &Set writes the sizes")
        << "Button2" << int(Qt::Key_Enter) << QStringList{"Write8Sizes", "WriteLast8Sizes"} << true;
    QTest::newRow("Enter on &Close closes with the device check")
        << "Button3" << int(Qt::Key_Return) << QStringList{"GetSizes", "GetAuxes"} << false;
    QTest::newRow("Enter in a Set box presses no button") << "Set1" << int(Qt::Key_Return) << QStringList() << true;
}

void TestKeys::sizeRangesDialog()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(QStringList, calls);
    QFETCH(bool, open);

    TestApp app;
    app.state.ComPort = 3;
    app.answerAt(5, {2, 3, 4, 5, 6, 7, 8, 9, 10});
    app.select(5);
    QVERIFY(app.state.DeviceReady);
    app.fake.setReply(QStringLiteral("Write8Sizes"), QStringLiteral("A"));
    app.fake.setReply(QStringLiteral("WriteLast8Sizes"), QStringLiteral("A"));
    QStringList made;
    bool openAfterKey = false;
    DialogDriver driver(QStringLiteral("frmSizes"), [&](QWidget *dialog) {
        auto *sizes = qobject_cast<frmSizes *>(dialog);
        // "User definable": the Set boxes take input.
        sizes->RadioItem(2)->click();
        auto *control = dialog->findChild<QWidget *>(focused);
        // A disabled Set box would ignore the key and pass its row without testing anything.
        QVERIFY(control && control->isEnabled());
        // Cleared here and not earlier, so that calls made by opening the dialog or by picking the
        // radio button do not count.
        app.fake.clear();
        pressOn(control, key);
        // Copied before close(), so that calls made by closing the dialog cannot slip into a row
        // that expects it to stay open.
        made = callNames(app);
        openAfterKey = dialog->isVisible();
        dialog->close();
    });

    app.subsystems->sizeRanges().btnSizeClick();

    QVERIFY(driver.ran());
    QVERIFY(!driver.timedOut());
    QCOMPARE(made, calls);
    QCOMPARE(openAfterKey, open);
}

// --- Address buttons: every key sets the slot first, shortcuts included -----

void TestKeys::addressButtons_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("opens"); // the window the key opens, if any

    QTest::newRow("Ctrl+T sets the slot before the trend opens")
        << int(Qt::Key_T) << int(Qt::ControlModifier) << "frmTrend";
    QTest::newRow("F1 sets the slot before About opens") << int(Qt::Key_F1) << int(Qt::NoModifier) << "AboutDialog";
    QTest::newRow("a digit sets the slot") << int(Qt::Key_7) << int(Qt::NoModifier) << "";
    QTest::newRow("Ctrl+Q, no shortcut, sets the slot") << int(Qt::Key_Q) << int(Qt::ControlModifier) << "";
}

// Selecting counter 3 puts the slot at 3, and the key then goes to Addr5. A slot of 5 afterwards
// can therefore come only from that step, while the selected address must remain "03".
void TestKeys::addressButtons()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opens);

    TestApp app;
    app.state.ComPort = 1;
    app.answerAt(3);
    app.select(3);
    QCOMPARE(app.state.AddrSlot, 3);
    app.showActive();
    QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
    int slotWhenOpened = 0;
    DialogDriver about(QStringLiteral("AboutDialog"), [&](QWidget *dialog) {
        // Sampled while About is open: after the key, the slot would be 5 whether it was set
        // before or after the dialog opened.
        slotWhenOpened = app.state.AddrSlot;
        dialog->close();
    });
    app.fake.clear();

    pressOn(app.window->Addr(5), key, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(app.state.AddrSlot, 5);
    QVERIFY(!about.timedOut());
    QCOMPARE(about.ran(), opens == QLatin1String("AboutDialog"));
    if (about.ran())
        QCOMPARE(slotWhenOpened, 5);
    // The trend window has no driver; it is looked up among the visible windows once the key has
    // been handled, and must be absent in the other rows.
    QCOMPARE(bool(visibleTopLevel(QStringLiteral("frmTrend"))), opens == QLatin1String("frmTrend"));
    // Only a key: nothing is selected and the counter is not called.
    QCOMPARE(app.state.CurrentAddress, QStringLiteral("03"));
    QCOMPARE(app.fake.calls, QStringList());
}

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TestKeys)
#include "test_keys.moc"
