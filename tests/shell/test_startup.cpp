// Start-up, the port dialogs and the ways out of the program, on the real
// main window with a scripted link and settings in a temporary file.
#include "support/TestApp.h"
#include "support/device/SessionLogs.h"

#include "calib/CalromSequences.h"
#include "device/bus/SessionLog.h"
#include "monitor/AddressSelection.h"
#include "shell/ComportDialog.h"
#include "shell/OptionsDialog.h"
#include "shell/PBEdit.h"
#include "shell/StartupController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// What the program does after FormCreate: the Options dialog made at start
// loads the port, then the one-shot timer runs SelectCom.
void startProgram(TestApp &app)
{
    // The order matters: the dialog's constructor loads the port that SelectCom then works with.
    // SelectCom returns only after the port dialog has closed, so a test that expects that dialog
    // creates its DialogDriver before calling startProgram.
    frmOptions createdAtStart(app.window.get(), app.subsystems->startup(), *app.services);
    app.subsystems->startup().SelectCom();
}

// The marker keeps an absent key apart from one stored with an empty text, so a test can check
// that nothing was written.
QString saved(TestApp &app, const QString &key)
{
    return app.settings->text(key).value_or(QStringLiteral("<missing>"));
}

// Counterpart of saved(): a data row that gives "<missing>" leaves the key unwritten, so the
// program meets a setting that does not exist.
void setSaved(TestApp &app, const QString &key, const QString &value)
{
    if (value != QLatin1String("<missing>"))
        app.settings->setText(key, value);
}

// The status panel 1 changes a session log recorded.
QStringList panel1Changes(const QString &logPath)
{
    // A missing log must not look like a log without reports, since several rows expect an empty
    // list.
    if (!QFile::exists(logPath))
        return {QStringLiteral("<no log>")};
    QStringList out;
    for (const QString &event : sessionLogEvents(logPath)) {
        // The prefix is nine characters long, so mid(9) leaves just the text as the log quotes it.
        if (event.startsWith(QLatin1String("STATUS 1 ")))
            out << event.mid(9);
    }
    return out;
}

// The interval of the CalROM write timer. Start-up and the Options dialog both set it from the
// delay: in these tests a delay of 0 gives 10 ms and the other delays give 150 ms.
int writeInterval(TestApp &app)
{
    return app.subsystems->sequences().oCalWriteTimer()->interval();
}
int valuesInterval(TestApp &app)
{
    return app.subsystems->sequences().oCalValuesTimer()->interval();
}

// Looks the button up by object name, not by caption. The result is null when there is no such
// button, and the callers click it without a check, so a renamed button crashes the test.
QPushButton *button(QWidget *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

// Each test function builds its own TestApp and reads the outcome from three places: the stored
// settings, app.state and the calls recorded by app.fake. A slot ending in _data fills the rows of
// the test of the same name; column names and types there must match the QFETCH lines exactly.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void noSettingsAsksForThePortAndLoadsDefaults();
    void savedPortIsUsedWithoutAsking_data();
    void savedPortIsUsedWithoutAsking();
    void delayOutOfRangeIsReportedOnce_data();
    void delayOutOfRangeIsReportedOnce();
    void checkedOtherThanTrueAsks_data();
    void checkedOtherThanTrueAsks();
    void comportDialogButtons_data();
    void comportDialogButtons();
    void choosingAPort_data();
    void choosingAPort();
    void comportExitAsksThenEndsTheProgram();
    void enterPressesTheFocusedPortButton_data();
    void enterPressesTheFocusedPortButton();
    void failingInitComPortIsIgnored();
    void optionsCancelStillReloadsThePort();
    void optionsOkAppliesPortAndDelay_data();
    void optionsOkAppliesPortAndDelay();
    void optionsOkRefusesAnInvalidDelay_data();
    void optionsOkRefusesAnInvalidDelay();
    void optionsWithNoPortSelectedOpensNone();
    void exitButtonStopsTimersAndClosesThePort();
    void closingTheWindowClosesThePortOnceEvenWhenItFails();
    void activationFocusesTheFirstAddress();
};

void TestStartup::noSettingsAsksForThePortAndLoadsDefaults()
{
    TestApp app;
    QString title;
    bool boxUnticked = false;
    // The dialog frees itself when closed: keep the focused button's name, not the button.
    QString focusedName;
    // The callback runs inside startProgram while the dialog is open. It only copies values into
    // locals, because a failing QCOMPARE in a lambda would leave the lambda and not the test. The
    // locals are captured by reference, so they are declared before the driver.
    DialogDriver driver(QStringLiteral("frmcomport"), [&](QWidget *dialog) {
        title = dialog->windowTitle();
        if (QWidget *focused = dialog->focusWidget())
            focusedName = focused->objectName();
        boxUnticked = !dialog->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked();
        dialog->close();
    });

    startProgram(app);

    QVERIFY(driver.ran());
    QVERIFY(!driver.timedOut());
    QCOMPARE(title, QStringLiteral("Communications"));
    QCOMPARE(focusedName, QStringLiteral("Button1"));
    QVERIFY(boxUnticked);
    // Nothing was stored before, so loading the port both falls back to 1 and writes that default
    // to the settings.
    QCOMPARE(saved(app, QStringLiteral("ComPort")), QStringLiteral("1"));
    QCOMPARE(app.state.ComPort, 1);
    // Closing the dialog without a port opens none and records no choice.
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")), QStringList());
    QCOMPARE(saved(app, QStringLiteral("Checked")), QStringLiteral("<missing>"));
    QCOMPARE(app.state.CommDelay, 50);
    QCOMPARE(writeInterval(app), 150);
    QCOMPARE(valuesInterval(app), 150);
}

void TestStartup::savedPortIsUsedWithoutAsking_data()
{
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<QString>("delay");
    // The fake records a call as its name, the port number and two further fields, which are "-"
    // in the calls checked here. An empty list means that no port was opened.
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("comPortAfter");
    QTest::addColumn<int>("commDelay");
    QTest::addColumn<int>("interval");

    QTest::newRow("saved port 10 is opened and saved again")
        << "10"
        << "<missing>" << QStringList{"InitComPort 10 - -"} << "10" << 50 << 150;
    // 0 and 11 lie just outside the usable ports 1 to 10. With "Checked" set to "True" such a port
    // is neither opened nor corrected: the stored text stays, and start-up still goes on to the
    // delay.
    QTest::newRow("saved port 0 opens nothing, asks nothing, still loads the delay")
        << "0"
        << "30" << QStringList() << "0" << 30 << 150;
    QTest::newRow("saved port 11 opens nothing, asks nothing, still loads the delay")
        << "11"
        << "0" << QStringList() << "11" << 0 << 10;
    // The fallback is written back too: "COM4" in the settings is replaced by "1".
    QTest::newRow("a saved port that is no number gives port 1")
        << "COM4"
        << "<missing>" << QStringList{"InitComPort 1 - -"} << "1" << 50 << 150;
    QTest::newRow("delay 0 gives 10 ms CalROM timers") << "3"
                                                       << "0" << QStringList{"InitComPort 3 - -"} << "3" << 0 << 10;
    QTest::newRow("blank delay gives 50") << "3"
                                          << " " << QStringList{"InitComPort 3 - -"} << "3" << 50 << 150;
    // Only whole numbers count. "2.5" is not rounded to 2 or 3 but gives the default 50, and so
    // the 150 ms interval.
    QTest::newRow("fractional delay gives 50") << "3"
                                               << "2.5" << QStringList{"InitComPort 3 - -"} << "3" << 50 << 150;
    QTest::newRow("delay 100 is taken as it is") << "3"
                                                 << "100" << QStringList{"InitComPort 3 - -"} << "3" << 100 << 150;
}

void TestStartup::savedPortIsUsedWithoutAsking()
{
    QFETCH(QString, comPort);
    QFETCH(QString, delay);
    QFETCH(QStringList, opened);
    QFETCH(QString, comPortAfter);
    QFETCH(int, commDelay);
    QFETCH(int, interval);

    TestApp app;
    setSaved(app, QStringLiteral("Checked"), QStringLiteral("True"));
    setSaved(app, QStringLiteral("ComPort"), comPort);
    setSaved(app, QStringLiteral("Delay"), delay);
    // This driver is here for the failing case: should the dialog appear after all, it is closed,
    // so the test ends with a failed check instead of waiting on an open dialog.
    DialogDriver driver(QStringLiteral("frmcomport"), [](QWidget *dialog) { dialog->close(); });

    startProgram(app);

    QVERIFY(!driver.ran());
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")), opened);
    QCOMPARE(saved(app, QStringLiteral("ComPort")), comPortAfter);
    QCOMPARE(saved(app, QStringLiteral("Checked")), QStringLiteral("True"));
    // The flag in the state follows the stored "Checked" text, although no dialog was shown to set
    // it.
    QVERIFY(app.state.SaveComPort);
    QCOMPARE(app.state.CommDelay, commDelay);
    QCOMPARE(writeInterval(app), interval);
    QCOMPARE(valuesInterval(app), interval);
}

void TestStartup::delayOutOfRangeIsReportedOnce_data()
{
    QTest::addColumn<QString>("delay");
    QTest::addColumn<int>("commDelay");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QStringList>("panel1"); // as the session log quotes them

    // The quoted text starts with a blank, which belongs to the message and has to match.
    QTest::newRow("101 is above the range: 50 and a report")
        << "101" << 50 << 150 << QStringList{"\" Delay setting 101 out of range: 50 ms used\""};
    QTest::newRow("a hand-edited 999999: 50 and a report")
        << "999999" << 50 << 150 << QStringList{"\" Delay setting 999999 out of range: 50 ms used\""};
    QTest::newRow("a negative delay: 50 and a report")
        << "-1" << 50 << 150 << QStringList{"\" Delay setting -1 out of range: 50 ms used\""};
    // 99999999999 does not fit an int, whose highest value is 2147483647. A plain conversion to
    // int would fail just as it does for "fast" and the value would be dropped silently, so this
    // row keeps the two cases apart.
    QTest::newRow("digits beyond an int are out of range, not no number")
        << "99999999999" << 50 << 150 << QStringList{"\" Delay setting 99999999999 out of range: 50 ms used\""};
    QTest::newRow("100 is the highest: no report") << "100" << 100 << 150 << QStringList();
    QTest::newRow("0 is the lowest: no report") << "0" << 0 << 10 << QStringList();
    // Text that is not a whole number falls back to 50 like the values out of range, but without a
    // report.
    QTest::newRow("a text that is no number stays silent") << "fast" << 50 << 150 << QStringList();
    QTest::newRow("a fraction stays silent") << "2.5" << 50 << 150 << QStringList();
}

void TestStartup::delayOutOfRangeIsReportedOnce()
{
    QFETCH(QString, delay);
    QFETCH(int, commDelay);
    QFETCH(int, interval);
    QFETCH(QStringList, panel1);

    // Declared before app so that it is destroyed after it: app's services hold a pointer to this
    // log.
    ScratchLog session;
    QVERIFY(session.log.isOpen());
    TestApp app;
    // The log has to be in place before startProgram, because the report is made while the delay
    // is loaded.
    app.services->log = &session.log;
    app.settings->setText(QStringLiteral("Checked"), QStringLiteral("True"));
    app.settings->setText(QStringLiteral("ComPort"), QStringLiteral("3"));
    app.settings->setText(QStringLiteral("Delay"), delay);

    startProgram(app);

    QCOMPARE(app.state.CommDelay, commDelay);
    QCOMPARE(writeInterval(app), interval);
    // The whole list is compared, so a second report of the same delay would fail as well as a
    // missing one.
    QCOMPARE(panel1Changes(session.path), panel1);
    // The stored text is left as it is: only the Options dialog writes it.
    QCOMPARE(saved(app, QStringLiteral("Delay")), delay);
}

void TestStartup::checkedOtherThanTrueAsks_data()
{
    // The column is a QVariant and not a QString, so that a row can also stand for a missing key
    // or for a value of another type.
    QTest::addColumn<QVariant>("checked"); // invalid: not written
    QTest::newRow("lower-case true asks") << QVariant(QStringLiteral("true"));
    QTest::newRow("Yes asks") << QVariant(QStringLiteral("Yes"));
    QTest::newRow("False asks") << QVariant(QStringLiteral("False"));
    QTest::newRow("empty asks") << QVariant(QString(""));
    QTest::newRow("a single blank asks") << QVariant(QStringLiteral(" "));
    QTest::newRow("missing asks") << QVariant();
    // The letters are the ones that would be accepted as text, so only the type makes this row
    // ask.
    QTest::newRow("a value that is not text counts as False") << QVariant(QByteArray("True"));
}

void TestStartup::checkedOtherThanTrueAsks()
{
    QFETCH(QVariant, checked);

    TestApp app;
    // Written through raw() because setText stores text only. The raw key needs the "Settings/"
    // group in front, while text(), setText() and isText() take the bare name.
    if (checked.isValid())
        app.settings->raw().setValue(QStringLiteral("Settings/Checked"), checked);
    // Checks the setup itself: if the byte array came back as text, the row would no longer test
    // what its name says.
    if (checked.typeId() == QMetaType::QByteArray)
        QVERIFY(!app.settings->isText(QStringLiteral("Checked")));
    app.settings->setText(QStringLiteral("ComPort"), QStringLiteral("4"));
    app.settings->setText(QStringLiteral("Delay"), QStringLiteral("20"));
    DialogDriver driver(QStringLiteral("frmcomport"), [](QWidget *dialog) { dialog->close(); });

    startProgram(app);

    QVERIFY(driver.ran());
    QVERIFY(!app.state.SaveComPort);
    // Port 4 is saved, yet it is not opened: without "True" the port has to come from the dialog,
    // and the driver closes that without choosing one.
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")), QStringList());
    // Start-up goes on after the dialog: the delay and the timers are loaded.
    QCOMPARE(app.state.CommDelay, 20);
    QCOMPARE(writeInterval(app), 150);
}

void TestStartup::comportDialogButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // The tag carries the port number, and 0 marks the exit button.
    QTest::addColumn<int>("tag");
    const struct {
        const char *name;
        const char *caption;
        int tag;
    } rows[] = {
        {"Button1", "COM 1", 1},  {"Button2", "COM 2", 2},    {"Button4", "COM 3", 3}, {"Button5", "COM 4", 4},
        {"Button10", "COM 5", 5}, {"Button6", "COM 6", 6},    {"Button7", "COM 7", 7}, {"Button8", "COM 8", 8},
        {"Button9", "COM 9", 9},  {"Button11", "COM 10", 10}, {"Button3", "E&XIT", 0},
    };
    // The object names do not follow the ports: Button4 is COM 3, Button3 is E&XIT and Button10 is
    // COM 5. The table therefore ties name, caption and tag together, and code that needs a port
    // should go by the tag.
    for (const auto &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.caption) << r.tag;
}

void TestStartup::comportDialogButtons()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, tag);

    TestApp app;
    frmcomport dialog(*app.window, app.state, *app.messages);
    auto *b = dialog.findChild<QPushButton *>(name);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->property("Tag").toInt(), tag);
    // The lookup by tag has to give the very same button, so a tag used twice would show up here
    // for one of the two.
    QCOMPARE(dialog.buttonWithTag(tag), b);
    QCOMPARE(b->accessibleDescription(), name);
    QVERIFY(!b->accessibleName().isEmpty());
    // Row one holds COM 1-5 from left to right, row two COM 6-10, E&XIT below them.
    if (tag >= 1) {
        // For tag 8 the row is 1 and the column is (8 - 1) % 5 = 2, so the button must stand two
        // column steps to the right of COM 6. The step is the distance from COM 1 to COM 2.
        const int row = tag <= 5 ? 0 : 1;
        // Both sides are booleans: a button of row one must not be lower than COM 1, and a button
        // of row two must be.
        QCOMPARE(b->y() > dialog.buttonWithTag(1)->y(), row == 1);
        QCOMPARE(b->x(), dialog.buttonWithTag(row == 0 ? 1 : 6)->x()
                             + ((tag - 1) % 5) * (dialog.buttonWithTag(2)->x() - dialog.buttonWithTag(1)->x()));
    } else {
        QVERIFY(b->y() > dialog.buttonWithTag(6)->y());
        QVERIFY(b->x() > dialog.CheckBox1()->x());
    }
    QCOMPARE(dialog.CheckBox1()->text(), QStringLiteral("Save comport setting as default"));
}

void TestStartup::choosingAPort_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("comPortAfter");
    QTest::addColumn<QString>("checkedAfter");

    // Without the tick the choice holds for this run only: port 3 is opened and kept in the state,
    // while the stored "7" remains. "Checked" is written in either case, as "False" or "True".
    QTest::newRow("COM 3 unticked opens port 3 and keeps the saved port") << "Button4" << false << 3 << "7"
                                                                          << "False";
    QTest::newRow("COM 3 ticked saves port 3 as the default") << "Button4" << true << 3 << "3"
                                                              << "True";
    QTest::newRow("COM 5 unticked opens port 5") << "Button10" << false << 5 << "7"
                                                 << "False";
    QTest::newRow("COM 10 ticked saves port 10") << "Button11" << true << 10 << "10"
                                                 << "True";
}

void TestStartup::choosingAPort()
{
    QFETCH(QString, button);
    QFETCH(bool, tick);
    QFETCH(int, port);
    QFETCH(QString, comPortAfter);
    QFETCH(QString, checkedAfter);

    TestApp app;
    // 7 is none of the ports chosen in the rows, so the test can tell a kept setting from an
    // overwritten one. "Checked" is left out, which makes start-up ask.
    app.settings->setText(QStringLiteral("ComPort"), QStringLiteral("7"));
    bool stillOpenAfterClick = true;
    DialogDriver driver(QStringLiteral("frmcomport"), [&](QWidget *dialog) {
        // The tick has to be set before the click, because the click takes over the choice and
        // closes the dialog.
        dialog->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(tick);
        dialog->findChild<QPushButton *>(button)->click();
        stillOpenAfterClick = dialog->isVisible();
    });

    startProgram(app);

    QVERIFY(driver.ran());
    QVERIFY(!stillOpenAfterClick);
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")),
             QStringList{QStringLiteral("InitComPort %1 - -").arg(port)});
    QCOMPARE(app.state.ComPort, port);
    QCOMPARE(app.state.ChosenComPort, port);
    QCOMPARE(app.state.SaveComPort, tick);
    QCOMPARE(saved(app, QStringLiteral("ComPort")), comPortAfter);
    QCOMPARE(saved(app, QStringLiteral("Checked")), checkedAfter);
}

// Exit is pressed twice in one run of the dialog. The first answer is No, which must leave both
// the dialog and the main window open; the second is Yes, which must close both.
void TestStartup::comportExitAsksThenEndsTheProgram()
{
    TestApp app;
    app.showActive();
    // The presenter gives these answers in order, one for each confirmation.
    app.presenter.answers = {MessageAnswer::No, MessageAnswer::Yes};
    bool openAfterNo = false;
    bool windowOpenAfterNo = false;
    // Starts with the value that fails the check below, so a callback that never got this far
    // cannot pass.
    bool openAfterYes = true;
    DialogDriver driver(QStringLiteral("frmcomport"), [&](QWidget *dialog) {
        button(dialog, "Button3")->click();
        openAfterNo = dialog->isVisible();
        windowOpenAfterNo = app.window->isVisible();
        button(dialog, "Button3")->click();
        openAfterYes = dialog->isVisible();
    });

    startProgram(app);

    QVERIFY(driver.ran());
    QVERIFY(!driver.timedOut());
    QVERIFY(openAfterNo);
    QVERIFY(windowOpenAfterNo);
    QVERIFY(!openAfterYes);
    QVERIFY(!app.window->isVisible());
    // Two entries prove that the question is asked again at the second click and that the first No
    // is not remembered.
    QCOMPARE(app.presenter.shown, (QStringList{QStringLiteral("Confirmation: Are you sure?"),
                                               QStringLiteral("Confirmation: Are you sure?")}));
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")), QStringList());
    // Leaving through the main window's close closes the port (the one loaded at start).
    QCOMPARE(app.fake.callsOf(QStringLiteral("CloseComPort")), QStringList{QStringLiteral("CloseComPort 1 - -")});
}

void TestStartup::enterPressesTheFocusedPortButton_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("port");
    // Qt tells the two keys apart: Key_Enter is the one on the keypad, Key_Return the one on the
    // main block. Both must press the focused button.
    QTest::newRow("Enter on COM 1, focused at start, opens port 1") << 0 << int(Qt::Key_Enter) << 1;
    QTest::newRow("Return on COM 1 opens port 1") << 0 << int(Qt::Key_Return) << 1;
    QTest::newRow("Enter after Tab presses COM 2") << 1 << int(Qt::Key_Enter) << 2;
}

void TestStartup::enterPressesTheFocusedPortButton()
{
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(int, port);

    TestApp app;
    QString focusedAtStart;
    bool stillOpenAfterKey = true;
    DialogDriver driver(QStringLiteral("frmcomport"), [&](QWidget *dialog) {
        focusedAtStart = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
        // The focused widget is looked up anew for each key, because Tab moves the focus: after
        // one Tab the key goes to COM 2 and no longer to COM 1.
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        QTest::keyClick(dialog->focusWidget(), Qt::Key(key));
        stillOpenAfterKey = dialog->isVisible();
    });

    startProgram(app);

    QVERIFY(driver.ran());
    QCOMPARE(focusedAtStart, QStringLiteral("Button1"));
    QVERIFY(!stillOpenAfterKey);
    QVERIFY(!driver.timedOut());
    QCOMPARE(app.state.ComPort, port);
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")),
             QStringList{QStringLiteral("InitComPort %1 - -").arg(port)});
}

// A port that cannot be opened must not stop start-up. The error raised by the fake may not leave
// SelectCom, and the delay, which is loaded afterwards, must still arrive.
void TestStartup::failingInitComPortIsIgnored()
{
    TestApp app;
    app.settings->setText(QStringLiteral("Checked"), QStringLiteral("True"));
    app.settings->setText(QStringLiteral("ComPort"), QStringLiteral("2"));
    app.fake.setThrow(QStringLiteral("InitComPort"), QStringLiteral("port busy"));

    startProgram(app);

    // The fake records the call even though it throws. The single entry shows that the port was
    // tried once and not again.
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")), QStringList{QStringLiteral("InitComPort 2 - -")});
    QCOMPARE(saved(app, QStringLiteral("Checked")), QStringLiteral("True"));
    QCOMPARE(app.state.CommDelay, 50);
}

void TestStartup::optionsCancelStillReloadsThePort()
{
    TestApp app;
    // The leading zero makes the rewrite visible: "07" is read as 7 and stored as "7". The state
    // starts with port 2, so a 7 there can only come from the settings.
    app.settings->setText(QStringLiteral("ComPort"), QStringLiteral("07"));
    app.state.ComPort = 2;
    app.state.CommDelay = 35;
    app.state.SaveComPort = true;
    // Neither a list index nor the -1 a combo box gives for no selection, so a callback that never
    // ran cannot be mistaken for a result.
    int selected = -2;
    QStringList items;
    QString delayShown;
    bool ticked = false;
    DialogDriver driver(QStringLiteral("frmOptions"), [&](QWidget *dialog) {
        auto *list = dialog->findChild<QComboBox *>(QStringLiteral("COM1"));
        selected = list->currentIndex();
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        delayShown = dialog->findChild<TPBNumEdit *>(QStringLiteral("Delay1"))->text();
        ticked = dialog->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked();
        button(dialog, "Button1")->click();
    });

    app.window->btnOptions()->click();

    QVERIFY(driver.ran());
    // The index is the port less one: port 7 is entry 6.
    QCOMPARE(selected, 6);
    QCOMPARE(items,
             (QStringList{"COM 1", "COM 2", "COM 3", "COM 4", "COM 5", "COM 6", "COM 7", "COM 8", "COM 9", "COM 10"}));
    // The box shows the delay in use, taken from the state; no "Delay" is stored in this test.
    QCOMPARE(delayShown, QStringLiteral("35"));
    QVERIFY(ticked);
    QVERIFY(!visibleTopLevel(QStringLiteral("frmOptions")));
    // Reloaded and written back although cancelled; nothing opened or changed.
    QCOMPARE(app.state.ComPort, 7);
    QCOMPARE(saved(app, QStringLiteral("ComPort")), QStringLiteral("7"));
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")), QStringList());
    QCOMPARE(app.state.CommDelay, 35);
    QCOMPARE(saved(app, QStringLiteral("Delay")), QStringLiteral("<missing>"));
}

void TestStartup::optionsOkAppliesPortAndDelay_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QString>("comPortAfter");
    QTest::addColumn<QString>("checkedAfter");
    QTest::addColumn<int>("commDelay");
    QTest::addColumn<int>("interval");

    QTest::newRow("COM 5 saved with delay 0 gives 10 ms timers") << 4 << true << "0"
                                                                 << "5"
                                                                 << "True" << 0 << 10;
    // Index 1 is COM 2. It is opened and becomes the current port, but without the tick the stored
    // "9" stays. The delay has no such condition and is stored in each row.
    QTest::newRow("COM 2 unsaved with delay 100 keeps the saved port") << 1 << false << "100"
                                                                       << "9"
                                                                       << "False" << 100 << 150;
    QTest::newRow("COM 10 saved with delay 50") << 9 << true << "50"
                                                << "10"
                                                << "True" << 50 << 150;
}

void TestStartup::optionsOkAppliesPortAndDelay()
{
    QFETCH(int, index);
    QFETCH(bool, tick);
    QFETCH(QString, delay);
    QFETCH(QString, comPortAfter);
    QFETCH(QString, checkedAfter);
    QFETCH(int, commDelay);
    QFETCH(int, interval);

    TestApp app;
    app.settings->setText(QStringLiteral("ComPort"), QStringLiteral("9"));
    app.state.CommDelay = 25;
    // A selected, answering counter with its fields unlocked.
    app.state.DeviceReady = true;
    // Starts from the opposite of what is checked at the end; otherwise the locked fields would
    // prove nothing about the OK button.
    app.window->Updatebuttonstatus();
    app.window->disablefalse();
    app.window->threshfalse();
    DialogDriver driver(QStringLiteral("frmOptions"), [&](QWidget *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("COM1"))->setCurrentIndex(index);
        dialog->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(tick);
        dialog->findChild<TPBNumEdit *>(QStringLiteral("Delay1"))->setText(delay);
        button(dialog, "Button2")->click();
    });

    app.window->btnOptions()->click();

    QVERIFY(driver.ran());
    QVERIFY(!visibleTopLevel(QStringLiteral("frmOptions")));
    // The list counts from 0 and the ports from 1, so index 9 has to open port 10.
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")),
             QStringList{QStringLiteral("InitComPort %1 - -").arg(index + 1)});
    QCOMPARE(app.state.ComPort, index + 1);
    QCOMPARE(saved(app, QStringLiteral("ComPort")), comPortAfter);
    QCOMPARE(saved(app, QStringLiteral("Checked")), checkedAfter);
    QCOMPARE(saved(app, QStringLiteral("Delay")), delay);
    QCOMPARE(app.state.CommDelay, commDelay);
    QCOMPARE(writeInterval(app), interval);
    QCOMPARE(valuesInterval(app), interval);
    // The counter has to be selected again: everything is locked.
    QVERIFY(!app.state.DeviceReady);
    QVERIFY(!app.window->btnPoll()->isEnabled());
    QVERIFY(!app.window->Button3()->isEnabled());
    QVERIFY(!app.window->Edit(12)->isEnabled());
    QVERIFY(app.window->Edit(12)->isReadOnly());
    QVERIFY(!app.window->Thresh(1)->isEnabled());
    QVERIFY(!app.window->ThreshCustom()->isEnabled());
    // Scanning stays available while the other controls checked here are locked.
    QVERIFY(app.window->btnScan()->isEnabled());
}

// In contrast to start-up, where a bad stored delay is replaced by 50, a bad entry in the dialog
// is refused and the user is asked to try again.
void TestStartup::optionsOkRefusesAnInvalidDelay_data()
{
    QTest::addColumn<QString>("delay");
    QTest::newRow("an emptied box") << "";
    QTest::newRow("a fraction") << "2.5";
    QTest::newRow("above 100") << "101";
    QTest::newRow("below 0") << "-1";
    // As a real number 1E2 is 100 and would be in range, so this row shows that only plain whole
    // numbers are taken.
    QTest::newRow("an exponent") << "1E2";
    QTest::newRow("a lone minus") << "-";
}

void TestStartup::optionsOkRefusesAnInvalidDelay()
{
    QFETCH(QString, delay);

    TestApp app;
    // Differs from the default 50, so a silent fall back to the default would be noticed.
    app.state.CommDelay = 40;
    app.subsystems->sequences().setTimerIntervals(150);
    bool openAfterOk = false;
    QStringList shownAfterOk;
    DialogDriver driver(QStringLiteral("frmOptions"), [&](QWidget *dialog) {
        // Port and tick are changed as well, to show that a bad delay holds back the whole entry
        // and not just the delay.
        dialog->findChild<QComboBox *>(QStringLiteral("COM1"))->setCurrentIndex(2);
        dialog->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
        dialog->findChild<TPBNumEdit *>(QStringLiteral("Delay1"))->setText(delay);
        button(dialog, "Button2")->click();
        openAfterOk = dialog->isVisible();
        // Copied before the dialog is cancelled, so that only what the OK button showed is
        // compared.
        shownAfterOk = app.presenter.shown;
        // The refusal leaves the dialog open, so it has to be cancelled here for the click on
        // btnOptions to return.
        button(dialog, "Button1")->click();
    });

    app.window->btnOptions()->click();

    QVERIFY(driver.ran());
    QVERIFY(openAfterOk);
    QCOMPARE(shownAfterOk,
             QStringList{QStringLiteral("Information: ERROR!!!\rThis is an invalid value. Please try again!!!")});
    // Nothing stored, nothing opened.
    QCOMPARE(saved(app, QStringLiteral("Delay")), QStringLiteral("<missing>"));
    QCOMPARE(saved(app, QStringLiteral("Checked")), QStringLiteral("<missing>"));
    // This "1" comes from loading the port when the dialog is made, not from the OK button: list
    // entry 2 would have stored "3".
    QCOMPARE(saved(app, QStringLiteral("ComPort")), QStringLiteral("1"));
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")), QStringList());
    QCOMPARE(app.state.CommDelay, 40);
    QCOMPARE(app.state.ComPort, 1);
    QVERIFY(!app.state.SaveComPort);
}

// A saved port 11 has no entry in the list of ten. OK then skips the port part, opening nothing
// and leaving "Checked" unwritten, but still stores and applies the delay.
void TestStartup::optionsWithNoPortSelectedOpensNone()
{
    TestApp app;
    app.settings->setText(QStringLiteral("ComPort"), QStringLiteral("11"));
    int selected = -2;
    DialogDriver driver(QStringLiteral("frmOptions"), [&](QWidget *dialog) {
        selected = dialog->findChild<QComboBox *>(QStringLiteral("COM1"))->currentIndex();
        dialog->findChild<TPBNumEdit *>(QStringLiteral("Delay1"))->setText(QStringLiteral("60"));
        button(dialog, "Button2")->click();
    });

    app.window->btnOptions()->click();

    QVERIFY(driver.ran());
    QCOMPARE(selected, -1);
    QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")), QStringList());
    // The port out of range stays in the state as it was loaded; it is not moved to a valid one.
    QCOMPARE(app.state.ComPort, 11);
    QCOMPARE(saved(app, QStringLiteral("Checked")), QStringLiteral("<missing>"));
    QCOMPARE(saved(app, QStringLiteral("Delay")), QStringLiteral("60"));
    QCOMPARE(app.state.CommDelay, 60);
}

// The three timers belong to different parts of the program: start-up, the CalROM sequences and
// the address selection. Leaving has to stop each of them.
void TestStartup::exitButtonStopsTimersAndClosesThePort()
{
    TestApp app;
    app.showActive();
    // Set by hand, since no port is opened in this test. The recorded call must carry this number,
    // which shows that the port to close is taken from the state.
    app.state.ComPort = 4;
    app.subsystems->startup().CommTimer()->start();
    app.subsystems->sequences().oCalValuesTimer()->start();
    app.subsystems->selection().TimerChangeAddress()->start();

    app.window->btnExit()->click();

    QVERIFY(!app.subsystems->startup().CommTimer()->isActive());
    QVERIFY(!app.subsystems->sequences().oCalValuesTimer()->isActive());
    QVERIFY(!app.subsystems->selection().TimerChangeAddress()->isActive());
    QVERIFY(!app.window->isVisible());
    QCOMPARE(app.fake.callsOf(QStringLiteral("CloseComPort")), QStringList{QStringLiteral("CloseComPort 4 - -")});
}

void TestStartup::closingTheWindowClosesThePortOnceEvenWhenItFails()
{
    TestApp app;
    app.showActive();
    app.state.ComPort = 6;
    app.fake.setThrow(QStringLiteral("CloseComPort"), QStringLiteral("port gone"));

    // close() returns true only if the window accepts it, so the error from CloseComPort must
    // neither escape nor keep the window open.
    QVERIFY(app.window->close());
    // A second close must not call CloseComPort again, not even after the first attempt failed.
    app.window->close();

    QVERIFY(!app.window->isVisible());
    QCOMPARE(app.fake.callsOf(QStringLiteral("CloseComPort")), QStringList{QStringLiteral("CloseComPort 6 - -")});
}

void TestStartup::activationFocusesTheFirstAddress()
{
    TestApp app;
    app.showActive();
    // Activation arrives through the event loop, so the check is repeated until the focus has
    // moved or the time is up.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(app.window->Addr(1)));

    // Moves the focus away from the first address; without this the last check would pass even if
    // activation did nothing.
    app.window->Addr(9)->setFocus();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(app.window->Addr(9)));
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    // Wait until the window has really lost activation, or making it active again would be no
    // change and would trigger nothing.
    QTRY_VERIFY(!app.window->isActiveWindow());
    QApplication::setActiveWindow(app.window.get());
    // Qt by itself would give the focus back to the widget that last had it, Addr(9). Finding
    // Addr(1) shows that the window sets it on each activation.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(app.window->Addr(1)));
}

// The tests use real widgets, so this main creates a full QApplication.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
