// The bus scan dialog: probe order, tones, the found list, Stop, closing,
// and a finished list that stays readable. The counter at 40, outside the
// scanned range, is selected on port 3 before each scan; probes are run by
// calling GetAddress directly.
#include "support/TestApp.h"
#include "support/device/Replies.h"

#include "monitor/BusScan.h"
#include "monitor/ScanDialog.h"
#include "shell/PBEdit.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace mirovex;
using namespace mirovex::test;

namespace {
// Entries in presenter.shown are compared as whole strings, so the part before the colon belongs
// to the expected value.
const QString kComplete = QStringLiteral("Information: Scanning Complete.");
}

// Tests share one TestApp that is rebuilt for each of them. Most create the dialog, drop the
// records made so far, activate it and then call GetAddress themselves, so the number of probes is
// exact. Two tests go through btnScan or its handler instead and let the real timer run.
class TestScan : public QObject {
    Q_OBJECT

    std::unique_ptr<TestApp> app;

    BusScan &scan() { return app->subsystems->scan(); }
    SharedState &state() { return app->state; }

    // Empties the recorded calls, tones and messages so that later checks count only what follows.
    // Scripted replies survive this: counterAt runs before startScan, which calls forget, and the
    // scan still finds the counter.
    void forget()
    {
        app->fake.clear();
        app->toneOutput.tones.clear();
        app->presenter.shown.clear();
    }

    // Scripts an answer to GetAuxes for one address, with that address in word 16. An address
    // without such a reply counts as silent, which is how the tests build an empty bus.
    void counterAt(int address) { app->fake.setReply("GetAuxes", address, sixteenWords({{16, address}})); }

    // The dialog as "&Scan" makes it, activated for the first time (which starts a scan).
    frmscan *startScan()
    {
        // The records are cleared between creation and activation, so whatever the activation
        // itself sends or sounds is still seen by the test.
        frmscan *dialog = scan().createDialog();
        forget();
        dialog->FormActivate();
        return dialog;
    }

    // Runs probes while the scan re-arms its timer; returns how many ran.
    int probeToTheEnd(frmscan *dialog)
    {
        // A full scan takes 33 probes (255, then 1 to 32). The limit of 40 lies above that, so a
        // timer that never stops ends the loop with a count that fails the comparison instead of
        // hanging the test.
        int probes = 0;
        while (dialog->ScanTimer()->isActive() && probes < 40) {
            scan().GetAddress();
            ++probes;
        }
        return probes;
    }

    // Probes a fixed number of times without looking at the timer. The first probe of a scan goes
    // to 255, so probe(n) ends at address n - 1: probe(4) covers 255, 1, 2 and 3.
    void probe(int times)
    {
        for (int i = 0; i < times; ++i)
            scan().GetAddress();
    }

    QList<int> probedAddresses() const
    {
        // A recorded line reads like "GetAuxes 3 255 -". Split at blanks, field 0 is the call,
        // field 1 the port and field 2 the address, here 255.
        QList<int> out;
        for (const QString &line : app->fake.callsOf(QStringLiteral("GetAuxes")))
            out << line.section(QLatin1Char(' '), 2, 2).toInt();
        return out;
    }

    static QList<int> fullProbeOrder()
    {
        QList<int> order{255};
        for (int a = 1; a <= 32; ++a)
            order << a;
        return order;
    }

    // Judges the end by the timer and the three buttons. RunMode is left out because it differs: a
    // complete scan leaves it at Scanning, a stopped one at Idle.
    static bool ended(const frmscan *dialog)
    {
        return !dialog->ScanTimer()->isActive() && !dialog->buttstop()->isEnabled() && dialog->buttscan()->isEnabled()
               && dialog->buttexit()->isEnabled();
    }

private slots:
    void init()
    {
        // The port, the address and the scripted answer must be in place before select(1), because
        // DeviceReady is checked straight after it. The final forget keeps these setup calls out
        // of each test's counts.
        app = std::make_unique<TestApp>();
        app->state.ComPort = 3;
        app->window->Addr(1)->setValue(40);
        app->answerAt(40);
        app->select(1);
        QVERIFY(app->state.DeviceReady);
        forget();
    }
    // Qt Test runs this after a failed test too, so no window, timer or scripted reply carries
    // over into the next one.
    void cleanup() { app.reset(); }

    void dialogLayout()
    {
        // The dialog is created but not activated, so these are the values before any scan: an
        // empty address label and a timer that is set to 100 ms but not running.
        frmscan *dialog = scan().createDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Scan Com Port - RS485"));
        QCOMPARE(dialog->height(), 109);
        QVERIFY(dialog->width() >= 215);
        QCOMPARE(dialog->Label2()->text(), QStringLiteral("Scanning for Device:"));
        QCOMPARE(dialog->Label1()->text(), QStringLiteral("Found:"));
        QCOMPARE(dialog->devicenum()->text(), QString());
        QCOMPARE(dialog->DeviceFound()->width(), dialog->width() - 16);
        QCOMPARE(dialog->buttscan()->text(), QStringLiteral("Scan"));
        QCOMPARE(dialog->buttstop()->text(), QStringLiteral("Stop"));
        QCOMPARE(dialog->buttexit()->text(), QStringLiteral("&Close"));
        QCOMPARE(dialog->ScanTimer()->objectName(), QStringLiteral("ScanTimer"));
        QCOMPARE(dialog->ScanTimer()->interval(), 100);
        QVERIFY(!dialog->ScanTimer()->isActive());
        // The accessible description must equal the object name, by which findChild looks the
        // widget up. The pointer is verified first, since the next line dereferences it.
        for (const char *name : {"Label2", "devicenum", "Label1", "DeviceFound", "buttscan", "buttstop", "buttexit"}) {
            auto *w = dialog->findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(w, name);
            QCOMPARE(w->accessibleDescription(), QLatin1String(name));
        }
    }

    void titleFitsBesideTheTitleButtons()
    {
        frmscan *dialog = scan().createDialog();
        // The needed width depends on the system's title font, so it is measured here rather than
        // fixed. Bold is used because it normally gives the wider text.
        QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        titleFont.setBold(true);
        // A window icon and three title buttons of 20 pixels each beside the title.
        const int needed = QFontMetrics(titleFont).horizontalAdvance(dialog->windowTitle()) + 4 * 20;
        QVERIFY2(dialog->width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(dialog->width()).arg(needed)));
        // The buttons stay inside the dialog, in a row.
        QCOMPARE(dialog->buttexit()->geometry().right(), dialog->width() - 10);
        // QRect::right() is x + width - 1, the last column inside the button. A strictly greater x
        // therefore means that the neighbours do not overlap, though they may touch.
        QVERIFY(dialog->buttstop()->x() > dialog->buttscan()->geometry().right());
        QVERIFY(dialog->buttexit()->x() > dialog->buttstop()->geometry().right());
    }

    void shownValuesAreTheirAccessibleNames()
    {
        counterAt(3);
        counterAt(12);
        frmscan *dialog = startScan();
        probe(14); // 255, 1 ... 13

        // Checked after the probes and not on a new dialog, because the accessible name has to
        // follow each change of the label's text.
        for (QLabel *label : {dialog->DeviceFound(), dialog->devicenum()}) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), label->text());
        }
        // Fixed texts are compared as well, since two empty strings would also pass the comparison
        // in the loop.
        QCOMPARE(dialog->DeviceFound()->text(), QStringLiteral("  3, 12"));
        QCOMPARE(dialog->devicenum()->text(), QStringLiteral("13"));
    }

    void firstActivationStartsAScan()
    {
        // The buttons must be enabled beforehand, or finding them disabled after the activation
        // would prove nothing.
        QVERIFY(app->window->btnSize()->isEnabled());
        QVERIFY(app->window->Button1()->isEnabled());
        frmscan *dialog = startScan();

        QCOMPARE(state().RunMode, Run::Scanning);
        // ScanAddress starts at 0 although 255 is the first address probed. The two blanks that
        // FoundList starts with explain why found lists read "  3" and not "3".
        QCOMPARE(state().ScanAddress, 0);
        QCOMPARE(state().FoundList, QStringLiteral("  "));
        QVERIFY(dialog->ScanTimer()->isActive());
        QVERIFY(dialog->buttstop()->isEnabled());
        QVERIFY(!dialog->buttscan()->isEnabled());
        QVERIFY(!dialog->buttexit()->isEnabled());
        for (QPushButton *b : {app->window->btnSize(), app->window->Button1(), app->window->Button2(),
                               app->window->Button3(), app->window->Button4(), app->window->Button5()})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        // Polling's button is the exception and stays enabled. No call has been sent either:
        // activation only arms the timer, and the first probe comes with its tick.
        QVERIFY(app->window->btnPoll()->isEnabled());
        QCOMPARE(app->fake.calls, QStringList{});
    }

    void devicesAt3And12AreListedInProbeOrder()
    {
        counterAt(3);
        counterAt(12);
        frmscan *dialog = startScan();

        probe(4); // 255, 1, 2, 3
        QCOMPARE(dialog->DeviceFound()->text(), QStringLiteral("  3"));
        QCOMPARE(dialog->devicenum()->text(), QStringLiteral("3"));
        // Four of the 33 probes have run, so 29 are left.
        QCOMPARE(probeToTheEnd(dialog), 29);

        QCOMPARE(app->fake.calls.first(), QStringLiteral("GetAuxes 3 255 -"));
        QCOMPARE(app->fake.calls.at(1), QStringLiteral("GetAuxes 3 1 -"));
        QCOMPARE(app->fake.calls.last(), QStringLiteral("GetAuxes 3 32 -"));
        QCOMPARE(probedAddresses(), fullProbeOrder());
        QCOMPARE(app->fake.calls.size(), 33);
        QCOMPARE(dialog->DeviceFound()->text(), QStringLiteral("  3, 12"));
        QCOMPARE(dialog->devicenum()->text(), QStringLiteral("32"));

        // One tone per probe, 1200 for a find and 400 for silence. 255, 1 and 2 are low and 3 is
        // high; 4 to 11 give eight low ones, 12 is high, and 13 to 32 give twenty low ones: 3 + 1
        // + 8 + 1 + 20 = 33.
        QList<int> tones{400, 400, 400, 1200};
        tones << QList<int>(8, 400) << 1200 << QList<int>(20, 400);
        QCOMPARE(app->toneOutput.frequencies(), tones);
        QCOMPARE(app->presenter.shown, QStringList{kComplete});
        QVERIFY(ended(dialog));
        // A complete scan leaves RunMode at 90 and the selection alone.
        QCOMPARE(state().RunMode, Run::Scanning);
        // CurrentAddress is hexadecimal text, so "28" is the address 40 selected in init.
        QCOMPARE(state().CurrentAddress, QStringLiteral("28"));
    }

    void deviceAt255IsListedFirst()
    {
        counterAt(255);
        frmscan *dialog = startScan();

        probe(1);
        QCOMPARE(dialog->DeviceFound()->text(), QStringLiteral("  255"));
        QCOMPARE(app->toneOutput.frequencies(), QList<int>{1200});
        // The remaining 32 addresses are silent, so the list must still hold 255 exactly once at
        // the end.
        probeToTheEnd(dialog);
        QCOMPARE(dialog->DeviceFound()->text(), QStringLiteral("  255"));
        QCOMPARE(app->presenter.shown, QStringList{kComplete});
    }

    void emptyBusGivesThirtyThreeLowTones()
    {
        frmscan *dialog = startScan();

        QCOMPARE(probeToTheEnd(dialog), 33);

        // The label stays empty without a find, even though FoundList itself starts with two
        // blanks.
        QCOMPARE(dialog->DeviceFound()->text(), QString());
        QCOMPARE(app->toneOutput.tones, QStringList(33, QStringLiteral("400/100")));
        QCOMPARE(app->presenter.shown, QStringList{kComplete});
        QCOMPARE(dialog->devicenum()->text(), QStringLiteral("32"));
    }

    void replyThatIsNoAcknowledgementCountsAsSilence()
    {
        // Address 4 does answer, but with "N" in front instead of "A". It must give the low tone
        // and no list entry, so all 33 tones are 400.
        app->fake.setReply("GetAuxes", 4, QStringLiteral("N0000"));
        frmscan *dialog = startScan();
        probeToTheEnd(dialog);
        QCOMPARE(dialog->DeviceFound()->text(), QString());
        QCOMPARE(app->toneOutput.frequencies(), QList<int>(33, 400));
    }

    void stopLetsTheDueProbeRun_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<QString>("lastShown");
        QTest::addColumn<bool>("completeBox");
        // The rows differ in what the leftover probe reaches. After 7 it is 8, in mid-range, and
        // the scan ends quietly; after 31 it is 32, the last address, and the completion box
        // appears despite the Stop.
        QTest::newRow("Stop while 7 is probed ends after 8 without a box") << 7 << "8" << false;
        QTest::newRow("Stop while 31 is probed still reaches 32 and its box") << 31 << "32" << true;
    }
    void stopLetsTheDueProbeRun()
    {
        QFETCH(int, stopAfter);
        QFETCH(QString, lastShown);
        QFETCH(bool, completeBox);
        counterAt(stopAfter + 1); // the extra probe still lists what it finds
        frmscan *dialog = startScan();
        probe(stopAfter + 1); // 255, then 1 … stopAfter
        QCOMPARE(dialog->devicenum()->text(), QString::number(stopAfter));

        QTest::mouseClick(dialog->buttstop(), Qt::LeftButton);

        QCOMPARE(state().RunMode, Run::Idle);
        QVERIFY(!dialog->buttstop()->isEnabled());
        QVERIFY(dialog->buttscan()->isEnabled());
        QVERIFY(dialog->buttexit()->isEnabled());
        // The probe already due is not cancelled.
        QVERIFY(dialog->ScanTimer()->isActive());

        // Exactly one probe is left. The only scripted counter sits at that address, so the list,
        // the last tone and the address label all prove that it was probed in full.
        QCOMPARE(probeToTheEnd(dialog), 1);
        QCOMPARE(dialog->devicenum()->text(), lastShown);
        QCOMPARE(dialog->DeviceFound()->text(), QStringLiteral("  ") + lastShown);
        QCOMPARE(app->toneOutput.frequencies().last(), 1200);
        QCOMPARE(app->presenter.shown, completeBox ? QStringList{kComplete} : QStringList{});
        QVERIFY(ended(dialog));
    }

    void scanAfterStopStartsOverFrom255()
    {
        counterAt(2);
        frmscan *dialog = startScan();
        probe(3); // 255, 1, 2
        // StopScan leaves one probe due, so the next call goes to 3 and ends the scan. The list
        // keeps its entry for 2 until a new scan starts.
        dialog->StopScan();
        probe(1);
        QCOMPARE(dialog->DeviceFound()->text(), QStringLiteral("  2"));
        app->fake.clear();

        QTest::mouseClick(dialog->buttscan(), Qt::LeftButton);

        // The click empties the list at once, before any probe has run.
        QCOMPARE(dialog->DeviceFound()->text(), QString());
        QCOMPARE(state().RunMode, Run::Scanning);
        probe(1);
        QCOMPARE(app->fake.calls, QStringList{"GetAuxes 3 255 -"});
    }

    void laterActivationKeepsTheFinishedList()
    {
        counterAt(3);
        frmscan *dialog = startScan();
        probeToTheEnd(dialog);
        QCOMPARE(app->presenter.shown, QStringList{kComplete});
        forget();

        // Closing the "Scanning Complete." box activates the dialog again.
        QEvent activate(QEvent::WindowActivate);
        // The activation is tried both ways, as an event sent through Qt and as a direct call of
        // the handler. A restart by either would set ScanAddress back to 0 and empty the list.
        QApplication::sendEvent(dialog, &activate);
        dialog->FormActivate();

        QCOMPARE(dialog->DeviceFound()->text(), QStringLiteral("  3"));
        QCOMPARE(dialog->devicenum()->text(), QStringLiteral("32"));
        QCOMPARE(state().ScanAddress, 32);
        QVERIFY(ended(dialog));
        QCOMPARE(app->fake.calls, QStringList{});
    }

    void finishedListSurvivesTheMessageBoxClosing()
    {
        // End to end with the real timer: the scan runs by itself, then a box
        // takes the activation and gives it back, as "Scanning Complete." does.
        counterAt(3);
        QStringList foundAfterBox;
        // Starts at -1 so that a callback which never gets to its end cannot pass for one that
        // counted 0 probes.
        int probesAfterBox = -1;
        DialogDriver driver(
            QStringLiteral("frmscan"),
            [&](QWidget *w) {
                auto *dialog = qobject_cast<frmscan *>(w);
                // A full scan needs about 3.3 seconds, 33 probes at 100 ms each, so the 10 seconds
                // leave room for a slow machine.
                QTRY_VERIFY_WITH_TIMEOUT(app->presenter.shown.contains(kComplete), 10000);
                const int probesBefore = app->fake.callsOf(QStringLiteral("GetAuxes")).size();
                {
                    // The inner block destroys the box at its closing brace, before the dialog is
                    // activated again. The box is a real one and is not recorded in
                    // presenter.shown.
                    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                                    QStringLiteral("Scanning Complete."), QMessageBox::Ok, dialog);
                    box.show();
                    QVERIFY(QTest::qWaitForWindowActive(&box));
                }
                dialog->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(dialog));
                // Three timer intervals pass here, enough for a wrongly restarted scan to probe
                // and show up in the count.
                QTest::qWait(300);
                foundAfterBox << dialog->DeviceFound()->text() << dialog->devicenum()->text();
                probesAfterBox = app->fake.callsOf(QStringLiteral("GetAuxes")).size() - probesBefore;
                dialog->buttexit()->click();
            },
            15000);

        app->subsystems->scan().btnScanClick();

        QVERIFY(driver.ran());
        QVERIFY(!driver.timedOut());
        QCOMPARE(foundAfterBox, (QStringList{"  3", "32"}));
        QCOMPARE(probesAfterBox, 0);
        QCOMPARE(app->presenter.shown, QStringList{kComplete});
    }

    void closeBoxDuringAScanStopsChecksAndFrees()
    {
        // The QPointer turns null when the dialog is deleted, which is how the test sees that it
        // was freed.
        QPointer<frmscan> shown;
        int probesAtClose = 0;
        DialogDriver driver(QStringLiteral("frmscan"), [&](QWidget *w) {
            shown = qobject_cast<frmscan *>(w);
            // The first activation has to start the scan before the explicit probes run. The real
            // timer may add probes of its own, so the check below asks for at least two and not
            // for exactly two.
            QTRY_COMPARE(state().RunMode, Run::Scanning);
            scan().GetAddress();
            scan().GetAddress();
            probesAtClose = app->fake.callsOf(QStringLiteral("GetAuxes")).size();
            app->fake.clear();
            shown->close();
        });

        QTest::mouseClick(app->window->btnScan(), Qt::LeftButton);

        QVERIFY(driver.ran());
        QVERIFY(!driver.timedOut());
        QVERIFY(probesAtClose >= 2);
        QCOMPARE(state().RunMode, Run::Idle);
        // One device check on the address selected before.
        QCOMPARE(app->fake.calls, (QStringList{"GetSizes 3 40 -", "GetAuxes 3 40 -"}));
        // Deletion may need a turn of the event loop, so this waits for it. The 250 ms afterwards
        // span two timer intervals, in which a timer still running would add a third call.
        QTRY_VERIFY(shown.isNull());
        QVERIFY(scan().dialog() == nullptr);
        QTest::qWait(250);
        QCOMPARE(app->fake.calls.size(), 2);
    }

    void closeButtonFocusesAddr1AndChecksOnce()
    {
        frmscan *dialog = startScan();
        probeToTheEnd(dialog);
        forget();
        QPointer<frmscan> guard(dialog);

        dialog->buttexit()->click();

        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(app->fake.calls, (QStringList{"GetSizes 3 40 -", "GetAuxes 3 40 -"}));
        QCOMPARE(state().RunMode, Run::Idle);
        QCOMPARE(app->window->focusWidget(), app->window->Addr(1));
        // The test runs no event loop of its own here, so the deferred deletion is delivered by
        // hand before the guard is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
    }
};

// The Q_OBJECT class is defined in this source file and not in a header, so the moc output has to
// be included at its end.
QTEST_MAIN(TestScan)
#include "test_scan.moc"
