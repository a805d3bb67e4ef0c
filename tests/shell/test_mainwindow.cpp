// The main window's layout and start state, its control-state operations and
// its status line, on the real window with recorders behind it.
#include "support/TestApp.h"
#include "support/device/SessionLogs.h"

#include "calib/CalromSequences.h"
#include "device/bus/SessionLog.h"
#include "monitor/AddressSelection.h"
#include "monitor/PollingController.h"
#include "shell/PBEdit.h"
#include "shell/StartupController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// The four groups the control-state operations work on, plus ThreshLast,
// which none of them touches.
QList<TPBEdit *> group(frmMain &w, int which)
{
    QList<TPBEdit *> out;
    // An index outside 0 to 4 gives an empty list, and a loop over that would check nothing. The
    // indexes follow the order of the strings in the groupOperations() rows.
    switch (which) {
    case 0:
        for (int n = 1; n <= 13; ++n)
            out << w.Edit(n);
        break;
    case 1:
        for (int n = 1; n <= 16; ++n)
            out << w.Thresh(n);
        break;
    case 2:
        for (int n = 1; n <= 14; ++n)
            out << w.Addr(n);
        break;
    case 3: out << w.ThreshCustom() << w.ThreshCSize(); break;
    case 4: out << w.ThreshLast(); break;
    }
    return out;
}

// A shape that none of the rules in groupOperations_data() asks for, so finding it again shows
// that the cursor was left alone.
const Qt::CursorShape kMarkerCursor = Qt::CrossCursor;

// "RO EN CU" as three characters: read-only 1/0, enabled 1/0, cursor F
// (forbidden) or N (the edit's own I-beam); '-' for a property left alone.
void prepare(TPBEdit *w, bool flag)
{
    // Both properties start from the same flag, so describe() needs just one starting value to
    // recognise a change in either.
    w->setReadOnly(flag);
    w->setEnabled(flag);
    w->setCursor(kMarkerCursor);
}

// Writes the box's present state in the three-character form of the rules, with '-' for whatever
// still has its starting value. A box prepared with true that is then unlocked and given the
// I-beam reads "0-N": read-only changed to 0, enabled is still true, cursor N.
QString describe(TPBEdit *w, bool initialFlag)
{
    QString s;
    s += w->isReadOnly() == initialFlag ? QLatin1Char('-') : (w->isReadOnly() ? QLatin1Char('1') : QLatin1Char('0'));
    s += w->isEnabled() == initialFlag ? QLatin1Char('-') : (w->isEnabled() ? QLatin1Char('1') : QLatin1Char('0'));
    // A fourth cursor shape gives '?', which no rule contains, so the comparison fails instead of
    // passing unnoticed.
    if (w->cursor().shape() == Qt::IBeamCursor)
        s += QLatin1Char('N');
    else if (w->cursor().shape() == Qt::ForbiddenCursor)
        s += QLatin1Char('F');
    else if (w->cursor().shape() == kMarkerCursor)
        s += QLatin1Char('-');
    else
        s += QLatin1Char('?');
    return s;
}

// The expected description from a starting flag: a set value equal to the
// starting one reads as '-' too.
QString expectedFrom(const QString &rule, bool initialFlag)
{
    // A change to the value a box already had cannot be seen, so the rule is rewritten to what
    // describe() is able to report. The rule "01N" becomes "0-N" when the boxes start from true
    // and "-1N" when they start from false.
    QString s = rule;
    // Only the two flags need this. The cursor starts as the marker in both runs, so its character
    // stands as written.
    for (int i = 0; i < 2; ++i) {
        if (s[i] == QLatin1Char('1') && initialFlag)
            s[i] = QLatin1Char('-');
        if (s[i] == QLatin1Char('0') && !initialFlag)
            s[i] = QLatin1Char('-');
    }
    return s;
}

} // namespace

// Slots with a "_data" partner run once per row, the others once. The tests build their own
// objects, so a changed state does not carry over into the next test or row.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void windowFrameAndStatusBar();
    void namedControls_data();
    void namedControls();
    void startState();
    void boxesKeepTheirDesignValues();
    void groupOperations_data();
    void groupOperations();
    void updateButtonStatus_data();
    void updateButtonStatus();
    void clearParamsBlanksReadingsOnly();
    void displayAction_data();
    void displayAction();
    void disabledControlsLookDisabled_data();
    void disabledControlsLookDisabled();
    void statusChangesAreLogged();
    void messageBoxesAreLogged();
    void realMessageBoxes_data();
    void realMessageBoxes();
    void settingsThatCannotBeWrittenAreReportedOnce();
};

// Checks the fixed frame, the three status panels and the timers as they stand right after
// construction, before anything has been started.
void TestMainWindow::windowFrameAndStatusBar()
{
    TestApp app;
    frmMain &w = *app.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Mirovex"));
    QCOMPARE(w.size(), QSize(659, 423));
    // Equal minimum and maximum sizes are what keeps a Qt window from being resized.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);

    StatusPanels *bar = w.StatusBar1();
    QCOMPARE(bar->height(), 22);
    // The bar sits flush with the lower edge: with a height of 22 its top must be at 401 in the
    // 423 pixel high window.
    QCOMPARE(bar->y() + bar->height(), 423);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(bar->panel(i)->width(), 214);
        QCOMPARE(bar->panelText(i), QString());
    }
    QVERIFY(bar->panel(2)->alignment() & Qt::AlignHCenter);
    QCOMPARE(bar->font().family(), QStringLiteral("Arial"));
    QCOMPARE(bar->font().pointSize(), 9);
    QVERIFY(bar->font().bold());

    QCOMPARE(app.subsystems->startup().CommTimer()->objectName(), QStringLiteral("CommTimer"));
    QCOMPARE(app.subsystems->startup().CommTimer()->interval(), 100);
    QVERIFY(app.subsystems->startup().CommTimer()->isSingleShot());
    QVERIFY(!app.subsystems->startup().CommTimer()->isActive()); // the program starts it, not the window
    // QTimer intervals are in milliseconds, so polling repeats every two seconds, and the
    // selection and CalROM timers wait a tenth of a second.
    QCOMPARE(app.subsystems->polling().PollingTimer()->interval(), 2000);
    QCOMPARE(app.subsystems->selection().TimerChangeAddress()->interval(), 100);
    QCOMPARE(app.subsystems->sequences().oCalValuesTimer()->interval(), 100);
    QCOMPARE(app.subsystems->sequences().oCalWriteTimer()->interval(), 100);
    QVERIFY(!app.subsystems->polling().PollingTimer()->isActive());
    QVERIFY(!app.subsystems->sequences().oCalWriteTimer()->isActive());
}

// One row per push button. Only Scan, Options and E&xit are usable before a counter has been
// selected; the other eight wait for one.
void TestMainWindow::namedControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption"); // buttons only
    QTest::addColumn<bool>("enabledAtStart");

    const struct {
        const char *name;
        const char *caption;
        bool enabled;
    } buttons[] = {
        {"btnScan", "&Scan", true},       {"btnSize", "S&ize Ranges", false},
        {"btnOptions", "Options", true},  {"Button1", "Write v3.0", false},
        {"Button2", "Write v4.0", false}, {"Button3", "Read Cal", false},
        {"Button4", "R", false},          {"Button5", "W", false},
        {"btnPoll", "Po&ll", false},      {"btnStop", "Stop", false},
        {"btnExit", "E&xit", true},
    };
    // The object name doubles as the row name, so a failing row says which button it was.
    for (const auto &b : buttons)
        QTest::newRow(b.name) << QString::fromLatin1(b.name) << QString::fromLatin1(b.caption) << b.enabled;
}

void TestMainWindow::namedControls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, enabledAtStart);

    TestApp app;
    // findChildren() instead of findChild(), because a second button with the same object name
    // would otherwise stay hidden behind the first.
    const QList<QPushButton *> found = app.window->findChildren<QPushButton *>(name);
    QCOMPARE(found.size(), 1);
    QPushButton *b = found.first();
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->isEnabled(), enabledAtStart);
    // The accessible description has to repeat the object name exactly, while the accessible name
    // is free text that merely must not be empty.
    QCOMPARE(b->accessibleDescription(), name);
    QVERIFY(!b->accessibleName().isEmpty());
}

// Walks through the numbered controls of a new window: the reading and parameter boxes start
// locked and disabled, and the address boxes are ready for input.
void TestMainWindow::startState()
{
    TestApp app;
    frmMain &w = *app.window;
    for (int n = 1; n <= 13; ++n) {
        const QString name = QStringLiteral("Edit%1").arg(n);
        // The lookup by object name and the numbered accessor must lead to the same widget, so
        // that the two ways of reaching a box cannot drift apart.
        QCOMPARE(w.findChild<TPBEdit *>(name), w.Edit(n));
        QCOMPARE(w.Edit(n)->accessibleDescription(), name);
        QVERIFY(!w.Edit(n)->accessibleName().isEmpty());
        QVERIFY(w.Edit(n)->text().isEmpty());
        QVERIFY(w.Edit(n)->isReadOnly());
        QVERIFY(!w.Edit(n)->isEnabled());
        QCOMPARE(w.Edit(n)->cursor().shape(), Qt::ForbiddenCursor);
        // The edits change type at 8: Edit1 to Edit7 are plain boxes, for which the cast gives
        // null, and Edit8 to Edit13 are numeric ones. The comparison fails for a wrong type on
        // either side.
        QCOMPARE(qobject_cast<TPBNumEdit *>(w.Edit(n)) != nullptr, n >= 8);
    }
    for (int n = 1; n <= 16; ++n) {
        const QString name = QStringLiteral("Thresh%1").arg(n);
        QCOMPARE(w.findChild<TPBNumEdit *>(name), w.Thresh(n));
        QCOMPARE(w.Thresh(n)->accessibleDescription(), name);
        QVERIFY(!w.Thresh(n)->accessibleName().isEmpty());
        QVERIFY(w.Thresh(n)->text().isEmpty());
        QVERIFY(w.Thresh(n)->isReadOnly());
        QVERIFY(!w.Thresh(n)->isEnabled());
    }
    // Their text is not compared here, because these two boxes start with values;
    // boxesKeepTheirDesignValues() checks them.
    for (TPBNumEdit *box : {w.ThreshCustom(), w.ThreshCSize()}) {
        QVERIFY(box->isReadOnly());
        QVERIFY(!box->isEnabled());
    }
    QVERIFY(w.ThreshLast()->text().isEmpty());
    QVERIFY(w.ThreshLast()->isReadOnly());
    for (int n = 1; n <= 14; ++n) {
        QCOMPARE(w.findChild<TPBNumEdit *>(QStringLiteral("Addr%1").arg(n)), w.Addr(n));
        QVERIFY(w.Addr(n)->isEnabled());
        QVERIFY(!w.Addr(n)->isReadOnly());
    }
    for (int n = 1; n <= 8; ++n) {
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Ch%1").arg(n)), w.Ch(n));
        // With no reading to show, a channel label holds its own name. ClearParams() has to bring
        // back the same text.
        QCOMPARE(w.Ch(n)->text(), QStringLiteral("Ch%1").arg(n));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Chan%1").arg(n)), w.Chan(n));
        QCOMPARE(w.Chan(n)->size(), QSize(54, 23));
    }
    QCOMPARE(w.Comp()->text(), QStringLiteral("Comp"));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("ChanComp")), w.ChanComp());
    QCOMPARE(w.ChanComp()->palette().color(QPalette::WindowText), QColor(223, 223, 255));
}

void TestMainWindow::boxesKeepTheirDesignValues()
{
    TestApp app;
    frmMain &w = *app.window;
    for (int n = 1; n <= 14; ++n) {
        QCOMPARE(w.Addr(n)->Tag(), n);
        QCOMPARE(w.Addr(n)->text(), QString::number(n));
        QCOMPARE(w.Addr(n)->size(), QSize(60, 24));
        // The address boxes form two rows of seven: Addr8 to Addr14 must lie lower than Addr1, and
        // Addr2 to Addr7 must not.
        QCOMPARE(w.Addr(n)->y() > w.Addr(1)->y(), n > 7);
    }
    for (int n = 1; n <= 16; ++n) {
        QCOMPARE(w.Thresh(n)->Tag(), n);
        // The length and value limits belong together: 62500 needs all five characters. For the
        // boxes below, 400 and 255 need three and 99999 needs five, so raising a limit may mean
        // raising the length too.
        QCOMPARE(w.Thresh(n)->MaxLength(), 5);
        QCOMPARE(w.Thresh(n)->MaxValue(), 62500.0);
        QCOMPARE(w.Thresh(n)->size(), QSize(50, 23));
    }
    QCOMPARE(w.ThreshCSize()->text(), QStringLiteral("1"));
    QCOMPARE(w.ThreshCSize()->MinValue(), 1.0);
    QCOMPARE(w.ThreshCSize()->MaxValue(), 400.0);
    QCOMPARE(w.ThreshCSize()->MaxLength(), 3);
    QCOMPARE(w.ThreshCustom()->text(), QStringLiteral("160"));
    QCOMPARE(w.ThreshCustom()->MaxValue(), 99999.0);
    QCOMPARE(w.ThreshCustom()->MaxLength(), 5);
    QCOMPARE(w.NumEdit(10)->MinValue(), 1.0);
    QCOMPARE(w.NumEdit(10)->MaxValue(), 255.0);
    QCOMPARE(w.NumEdit(10)->MaxLength(), 3);
}

void TestMainWindow::groupOperations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("groups"); // Edit1-13, Thresh1-16, Addr1-14, ThreshCustom+CSize, ThreshLast

    // A rule reads from left to right: "01N" asks for read-only off, enabled on and the I-beam,
    // while "0-N" does the same without touching the enabled state.
    QTest::newRow("disablefalse unlocks and enables the edits, unlocks thresholds, leaves addresses")
        << "disablefalse" << QStringList{"01N", "0-N", "---", "0-N", "---"};
    QTest::newRow("disabletrue locks and disables the edits, locks thresholds, leaves addresses")
        << "disabletrue" << QStringList{"10F", "1-F", "---", "1-F", "---"};
    // The two readonly operations are the only ones in the table that reach the address boxes, the
    // third string.
    QTest::newRow("readonlyfalse unlocks all four groups without enabling")
        << "readonlyfalse" << QStringList{"0-N", "0-N", "0-N", "0-N", "---"};
    QTest::newRow("readonlytrue locks all four groups without disabling")
        << "readonlytrue" << QStringList{"1-F", "1-F", "1-F", "1-F", "---"};
    // The mirror image of the readonly rows: here the enabled state changes and the read-only flag
    // stays, so a box may end up enabled and still locked.
    QTest::newRow("threshfalse enables the thresholds only")
        << "threshfalse" << QStringList{"---", "-1N", "---", "-1N", "---"};
    QTest::newRow("threshtrue disables the thresholds only")
        << "threshtrue" << QStringList{"---", "-0F", "---", "-0F", "---"};
}

// Puts the five groups into a known state, runs one operation by name and compares box by box with
// the rule translated for that starting state.
void TestMainWindow::groupOperations()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, groups);

    // From both starting states, so that "left alone" cannot pass by accident.
    for (const bool initial : {true, false}) {
        // Built anew for both starting states, so the second pass does not inherit anything from
        // the first.
        TestApp app;
        frmMain &w = *app.window;
        for (int g = 0; g < 5; ++g)
            for (TPBEdit *box : group(w, g))
                prepare(box, initial);
        // A control outside the groups; it must keep its state whichever operation runs.
        w.btnPoll()->setEnabled(initial);

        const QHash<QString, void (frmMain::*)()> operations{
            {QStringLiteral("disablefalse"), &frmMain::disablefalse},
            {QStringLiteral("disabletrue"), &frmMain::disabletrue},
            {QStringLiteral("readonlyfalse"), &frmMain::readonlyfalse},
            {QStringLiteral("readonlytrue"), &frmMain::readonlytrue},
            {QStringLiteral("threshfalse"), &frmMain::threshfalse},
            {QStringLiteral("threshtrue"), &frmMain::threshtrue},
        };
        // Needed before the call: value() gives a null member pointer for an unknown name, and
        // calling through that is undefined behaviour.
        QVERIFY(operations.contains(operation));
        (w.*operations.value(operation))();

        for (int g = 0; g < 5; ++g) {
            // One expectation serves the whole group, since its boxes were prepared with the same
            // flag and fall under the same rule.
            const QString expected = expectedFrom(groups[g], initial);
            for (TPBEdit *box : group(w, g))
                QVERIFY2(describe(box, initial) == expected, qPrintable(QStringLiteral("%1 from %2: %3, expected %4")
                                                                            .arg(box->objectName())
                                                                            .arg(initial)
                                                                            .arg(describe(box, initial), expected)));
        }
        QCOMPARE(w.btnPoll()->isEnabled(), initial);
    }
}

void TestMainWindow::updateButtonStatus_data()
{
    // The rows follow three simple relations: Scan and Options need both polling and the CalROM
    // sequence to be off, Stop follows polling, and the device buttons follow the ready flag
    // alone.
    QTest::addColumn<bool>("polling");
    QTest::addColumn<bool>("calBusy");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("scanAndOptions");
    QTest::addColumn<bool>("stop");

    QTest::newRow("idle without a counter: scan and options only") << false << false << false << true << false;
    QTest::newRow("idle with a counter: the device buttons too") << false << false << true << true << false;
    QTest::newRow("polling with a counter: poll and stop, no scan or options")
        << true << false << true << false << true;
    QTest::newRow("polling without a counter: stop only") << true << false << false << false << true;
    // A running CalROM sequence blocks Scan and Options but does not offer Stop, which belongs to
    // polling.
    QTest::newRow("CalROM sequence: no scan, options or stop") << false << true << true << false << false;
}

void TestMainWindow::updateButtonStatus()
{
    QFETCH(bool, polling);
    QFETCH(bool, calBusy);
    QFETCH(bool, ready);
    QFETCH(bool, scanAndOptions);
    QFETCH(bool, stop);

    TestApp app;
    frmMain &w = *app.window;
    // Enabled state and cursor of the edits are not this operation's business.
    w.Edit(3)->setEnabled(true);
    w.Edit(3)->setCursor(kMarkerCursor);
    // Edit3 is enabled and Edit9 disabled beforehand, so that both a stray enabling and a stray
    // disabling would show.
    w.Edit(9)->setEnabled(false);
    w.Edit(9)->setReadOnly(ready); // the opposite of what follows
    // The flags are set directly in the shared state; the controls are expected to follow only
    // through the call to Updatebuttonstatus() below.
    app.state.PollingOn = polling;
    app.state.CalBusy = calBusy;
    app.state.DeviceReady = ready;

    w.Updatebuttonstatus();

    QCOMPARE(w.btnScan()->isEnabled(), scanAndOptions);
    QCOMPARE(w.btnOptions()->isEnabled(), scanAndOptions);
    QCOMPARE(w.btnStop()->isEnabled(), stop);
    for (QPushButton *b : {w.btnPoll(), w.btnSize(), w.Button1(), w.Button2(), w.Button3(), w.Button4(), w.Button5()})
        QCOMPARE(b->isEnabled(), ready);
    QVERIFY(w.btnExit()->isEnabled());
    // With a counter the edits are unlocked, without one they are locked. Edit9 was prepared the
    // other way round, so in every row at least that box must really have been changed.
    for (int n = 1; n <= 13; ++n)
        QCOMPARE(w.Edit(n)->isReadOnly(), !ready);
    QVERIFY(w.Edit(3)->isEnabled());
    QCOMPARE(w.Edit(3)->cursor().shape(), kMarkerCursor);
    QVERIFY(!w.Edit(9)->isEnabled());
    // Thresholds are not edits: left as they were.
    QVERIFY(w.Thresh(1)->isReadOnly());
}

// Fills the readings and the boxes next to them with text, clears once, and checks both what had
// to go and what had to stay.
void TestMainWindow::clearParamsBlanksReadingsOnly()
{
    TestApp app;
    frmMain &w = *app.window;
    for (int n = 1; n <= 8; ++n) {
        w.Ch(n)->setText(QStringLiteral("%1.5").arg(n));
        w.Chan(n)->setText(QStringLiteral("123"));
    }
    w.Comp()->setText(QStringLiteral(">17"));
    w.ChanComp()->setText(QStringLiteral("999"));
    for (int n = 1; n <= 16; ++n)
        w.Thresh(n)->setText(QStringLiteral("160"));
    for (int n = 1; n <= 13; ++n)
        w.Edit(n)->setText(QStringLiteral("7"));
    // These four boxes get values that differ from their design values (9 instead of 1, 777
    // instead of 160, 12 instead of 3), so resetting them is caught as well as blanking them.
    w.ThreshLast()->setText(QStringLiteral("450"));
    w.ThreshCSize()->setText(QStringLiteral("9"));
    w.ThreshCustom()->setText(QStringLiteral("777"));
    w.Addr(3)->setText(QStringLiteral("12"));

    w.ClearParams();

    // The captions go back to the channel names and only the values below them become empty, as in
    // startState().
    for (int n = 1; n <= 8; ++n) {
        QCOMPARE(w.Ch(n)->text(), QStringLiteral("Ch%1").arg(n));
        QCOMPARE(w.Chan(n)->text(), QString());
    }
    QCOMPARE(w.Comp()->text(), QStringLiteral("Comp"));
    QCOMPARE(w.ChanComp()->text(), QString());
    for (int n = 1; n <= 16; ++n)
        QCOMPARE(w.Thresh(n)->text(), QString());
    for (int n = 1; n <= 13; ++n)
        QCOMPARE(w.Edit(n)->text(), QString());
    QCOMPARE(w.ThreshLast()->text(), QStringLiteral("450"));
    QCOMPARE(w.ThreshCSize()->text(), QStringLiteral("9"));
    QCOMPARE(w.ThreshCustom()->text(), QStringLiteral("777"));
    QCOMPARE(w.Addr(3)->text(), QStringLiteral("12"));
}

void TestMainWindow::displayAction_data()
{
    // The column type is uint, so the codes need the u suffix: a plain int would not match the
    // column. The test casts the number to Action.
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 empties") << 0u << "";
    QTest::newRow("1") << 1u << " Reading CalROM";
    QTest::newRow("2") << 2u << " Reading Complete";
    QTest::newRow("3") << 3u << " Writing CalROM";
    QTest::newRow("4") << 4u << " Writing Complete";
    QTest::newRow("5") << 5u << " Process Aborted";
    QTest::newRow("6") << 6u << " Polling";
    QTest::newRow("7") << 7u << " Sampling";
    QTest::newRow("8") << 8u << " Polling Aborted";
    QTest::newRow("9") << 9u << " Calibration Started";
    QTest::newRow("10") << 10u << " Calibration Aborted";
    // One past the last code that has a text; it must empty the panel just as 0 does, and not
    // leave the old text standing.
    QTest::newRow("11 empties") << 11u << "";
}

void TestMainWindow::displayAction()
{
    QFETCH(uint, code);
    QFETCH(QString, text);

    TestApp app;
    // Both panels are filled first. An empty panel 0 is then the work of the call, and the text in
    // panel 1 shows that the neighbour was not touched.
    app.window->setStatusText(0, QStringLiteral(" Period Changed"));
    app.window->setStatusText(1, QStringLiteral(" error"));

    app.window->DisplayAction(static_cast<Action>(code));

    QCOMPARE(app.window->statusText(0), text);
    // The text the window reports and the text in the panel itself are compared separately, since
    // they have to agree.
    QCOMPARE(app.window->StatusBar1()->panelText(0), text);
    QCOMPARE(app.window->statusText(1), QStringLiteral(" error"));
}

namespace {

// The window with its controls enabled (a selected counter, nothing running)
// or disabled (polling without a counter, the boxes locked).
void putInState(frmMain &w, SharedState &s, bool enabled)
{
    // True gives the row "idle with a counter" of updateButtonStatus_data(), false the row
    // "polling without a counter", in which Scan, Options and Size Ranges are disabled together.
    s.PollingOn = !enabled;
    s.DeviceReady = enabled;
    w.Updatebuttonstatus();
    if (enabled) {
        // Both calls are needed: disablefalse() enables the edits but only unlocks the threshold
        // boxes, whose enabled state is left to threshfalse(). The same split holds for the pair
        // in the other branch.
        w.disablefalse();
        w.threshfalse();
    } else {
        w.disabletrue();
        w.threshtrue();
    }
}

// Pixels of the widget's rendering close to `colour` (antialiased text edges
// blend towards the background, so the core strokes are what counts).
int pixelsNear(QWidget *widget, const QColor &colour)
{
    // grab() paints the widget into a pixmap, which can be larger than the widget on a
    // high-density screen. The loops therefore run over the image's size and not the widget's.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when it differs by less than 40 in each of the three channels. For
            // maroon (128, 0, 0) that means red from 89 to 167 with green and blue below 40, so
            // black text is not counted.
            if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40
                && qAbs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

} // namespace

void TestMainWindow::disabledControlsLookDisabled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    // Buttons are looked for by the maroon of their caption, boxes by the navy of their text.
    const QColor maroon(128, 0, 0);
    const QColor navy(0, 0, 128);
    QTest::newRow("Scan caption maroon") << "btnScan" << maroon;
    QTest::newRow("Size Ranges caption maroon") << "btnSize" << maroon;
    QTest::newRow("Options caption maroon") << "btnOptions" << maroon;
    QTest::newRow("custom threshold text navy") << "ThreshCustom" << navy;
    QTest::newRow("custom size text navy") << "ThreshCSize" << navy;
    QTest::newRow("threshold box text navy") << "Thresh1" << navy;
    QTest::newRow("parameter box text navy") << "Edit12" << navy;
}

// Renders the same widget twice, first enabled and then disabled, and counts the pixels in the
// designed text colour both times.
void TestMainWindow::disabledControlsLookDisabled()
{
    QFETCH(QString, name);
    QFETCH(QColor, colour);

    TestApp app;
    frmMain &w = *app.window;
    // A box without text would draw nothing in its text colour. The two custom threshold boxes
    // need no filling, because they start with 160 and 1.
    for (int n = 1; n <= 13; ++n)
        w.Edit(n)->setText(QStringLiteral("888"));
    for (int n = 1; n <= 16; ++n)
        w.Thresh(n)->setText(QStringLiteral("888"));
    // Looked up as a plain QWidget, because the rows mix buttons and edit boxes.
    auto *widget = w.findChild<QWidget *>(name);
    QVERIFY(widget);

    putInState(w, app.state, true);
    QVERIFY(widget->isEnabled());
    const int enabledPixels = pixelsNear(widget, colour);
    putInState(w, app.state, false);
    // Without this check a widget that putInState() failed to disable would show up only as a
    // puzzling pixel count.
    QVERIFY(!widget->isEnabled());
    const int disabledPixels = pixelsNear(widget, colour);

    // The designed colour shows while the control works, and is gone, the
    // style's disabled look in its place, while it does not.
    QVERIFY2(enabledPixels > 5, qPrintable(QString::number(enabledPixels)));
    QCOMPARE(disabledPixels, 0);
}

void TestMainWindow::statusChangesAreLogged()
{
    // Declared before the TestApp and therefore destroyed after it, so the log pointer stored in
    // the services stays valid for as long as the application exists.
    ScratchLog session;
    QVERIFY(session.log.isOpen());
    TestApp app;
    // Attached only now, so that whatever building the window does to the panels is not among the
    // events.
    app.services->log = &session.log;

    app.window->DisplayAction(Action::Polling);
    app.window->DisplayAction(Action::Polling); // no change, no line
    // Emptying a panel is a change as well and gets its own line, with empty quotes.
    app.window->DisplayAction(Action::None);
    // The quotes inside the text check the escaping: the log has to write them with a backslash,
    // so that the end of the text stays recognisable.
    app.window->setStatusText(1, QStringLiteral(" Process \"Aborted\""));
    app.window->setStatusText(2, QStringLiteral("Demo bus"));
    app.window->setStatusText(1, QString());

    QCOMPARE(session.events(), (QStringList{
                                   QStringLiteral("STATUS 0 \" Polling\""),
                                   QStringLiteral("STATUS 0 \"\""),
                                   QStringLiteral("STATUS 1 \" Process \\\"Aborted\\\"\""),
                                   QStringLiteral("STATUS 2 \"Demo bus\""),
                                   QStringLiteral("STATUS 1 \"\""),
                               }));
}

// Runs the message service on a scripted presenter, without a window, and compares the log lines
// with the texts and answers of the three boxes.
void TestMainWindow::messageBoxesAreLogged()
{
    ScratchLog session;
    QVERIFY(session.log.isOpen());
    ScriptedPresenter presenter;
    // Two answers for three boxes: the last question finds none left and is expected to end as No,
    // both in the return value and in the log.
    presenter.answers = {MessageAnswer::Ok, MessageAnswer::Yes};
    MessageService messages(presenter, &session.log);

    messages.error(QStringLiteral("'2.5' is not a valid integer value"));
    QVERIFY(messages.warningYes(QStringLiteral("WARNING!!!\rWrite v3.0\rAre you sure you want to continue?")));
    QVERIFY(!messages.confirmYes(QStringLiteral("Are you sure?")));

    // The carriage returns appear in the log as a backslash and an r, which keeps a box of several
    // lines on one log line.
    QCOMPARE(session.events(),
             (QStringList{
                 QStringLiteral("MSGBOX \"ERROR!!!\\r'2.5' is not a valid integer value\" -> OK"),
                 QStringLiteral("MSGBOX \"WARNING!!!\\rWrite v3.0\\rAre you sure you want to continue?\" -> Yes"),
                 QStringLiteral("MSGBOX \"Are you sure?\" -> No"),
             }));
    // The presenter, unlike the log, receives the real carriage return, and error() has put its
    // "ERROR!!!" line in front of the text.
    QCOMPARE(presenter.shown.first(), QStringLiteral("Information: ERROR!!!\r'2.5' is not a valid integer value"));
}

void TestMainWindow::realMessageBoxes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("buttons"); // without their '&'
    QTest::addColumn<QString>("press"); // "Enter", "Escape" or a button
    QTest::addColumn<int>("answer");

    const QStringList ok{QStringLiteral("OK")};
    // In alphabetical order, because the test sorts the captions it finds; the order of the
    // buttons on screen depends on the platform.
    const QStringList yesNo{QStringLiteral("No"), QStringLiteral("Yes")};
    QTest::newRow("information has OK only")
        << int(MessageKind::Information) << "Information" << ok << "OK" << int(MessageAnswer::Ok);
    // Enter has to reach the box's default button, which for a warning is Yes, while Escape in the
    // next row must find No.
    QTest::newRow("warning: Enter answers Yes")
        << int(MessageKind::Warning) << "Warning" << yesNo << "Enter" << int(MessageAnswer::Yes);
    QTest::newRow("warning: Esc answers No")
        << int(MessageKind::Warning) << "Warning" << yesNo << "Escape" << int(MessageAnswer::No);
    QTest::newRow("warning: the No button answers No")
        << int(MessageKind::Warning) << "Warning" << yesNo << "No" << int(MessageAnswer::No);
    QTest::newRow("confirmation: Esc answers No")
        << int(MessageKind::Confirmation) << "Confirm" << yesNo << "Escape" << int(MessageAnswer::No);
    QTest::newRow("confirmation: the Yes button answers Yes")
        << int(MessageKind::Confirmation) << "Confirm" << yesNo << "Yes" << int(MessageAnswer::Yes);
}

// Shows a real QMessageBox. present() blocks until the box is answered, so a timer callback looks
// at the box and answers it from inside the box's own event loop.
void TestMainWindow::realMessageBoxes()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    QFETCH(QString, press);
    QFETCH(int, answer);

    // Button captions may carry an '&' for their shortcut; it is removed so that rows and captions
    // can be compared directly.
    const auto plain = [](const QAbstractButton *b) { return b->text().remove(QLatin1Char('&')); };
    QtMessagePresenter presenter;
    QString seenTitle;
    QString seenText;
    QStringList seenButtons;
    DialogDriver driver(QStringLiteral("<any message box>"), [](QWidget *) {}); // closes the box if this test breaks
    // Has to be queued before present() is called. The zero timeout fires as soon as the event
    // loop of the modal box runs.
    QTimer::singleShot(0, [&] {
        // The box may not be the active modal widget yet at this moment, so the check is retried
        // while events are processed.
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Title, text and captions are copied into locals, because the box is out of reach once
        // present() has returned.
        seenTitle = box->windowTitle();
        seenText = box->text();
        for (QAbstractButton *b : box->buttons())
            seenButtons << plain(b);
        if (press == QLatin1String("Enter")) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (press == QLatin1String("Escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            // Clicks the button by its caption, which covers the answers that have no key in the
            // table, including the single OK.
            for (QAbstractButton *b : box->buttons())
                if (plain(b) == press)
                    b->click();
        }
    });

    const MessageAnswer got = presenter.present(MessageKind(kind), QStringLiteral("ERROR!!!\rsecond line"));

    QVERIFY(!driver.timedOut());
    QCOMPARE(int(got), answer);
    QCOMPARE(seenTitle, title);
    // The text went in with a carriage return and must be shown with a line feed, so that the
    // second line really starts a new line in the box.
    QCOMPARE(seenText, QStringLiteral("ERROR!!!\nsecond line"));
    seenButtons.sort();
    QCOMPARE(seenButtons, buttons);
}

void TestMainWindow::settingsThatCannotBeWrittenAreReportedOnce()
{
    ScratchLog session;
    QVERIFY(session.log.isOpen());
    TestApp app;
    app.services->log = &session.log;

    app.subsystems->startup().reportUnwritableSettings();
    // Clearing the panel in between is what makes a second report visible: setting the same text
    // again writes no log line, so without this step a repeated report would go unnoticed.
    app.window->setStatusText(1, QString());
    app.subsystems->startup().reportUnwritableSettings();

    // The empty text must be the last event; a second report would add a third line after it.
    QCOMPARE(session.events(),
             (QStringList{QStringLiteral("STATUS 1 \" Settings cannot be saved\""), QStringLiteral("STATUS 1 \"\"")}));
}

// Supplies main() with a QApplication, which the widgets need. The moc include has to stay at the
// end, after the class it refers to.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
