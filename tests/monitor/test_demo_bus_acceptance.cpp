// Acceptance on the built-in demo bus: the window over the simulated
// counters at 1, 3 and 12, as a technician would use it. The run keeps a
// session log, with the state of every named control after each test, in
// MIROVEX_ACCEPTANCE_LOG when that is set: two builds that should behave
// alike can be compared by their logs, times left aside.
#include "support/LinkedApp.h"
#include "support/Recorders.h"
#include "support/WindowReadings.h"

#include "device/LinkFactory.h"
#include "device/bus/SessionLog.h"
#include "monitor/PollingController.h"
#include "params/ParameterEditor.h"
#include "shell/PBEdit.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

// Drives the whole window over a simulated link. init() builds a new link and a new application
// for each test and data row, while the log and the two recorders live as long as the test object
// and are shared by all tests. Because of that, tones must be cleared between tests, and the log
// gathers the run in one place.
class TestDemoBusAcceptance : public QObject {
    Q_OBJECT

    QTemporaryDir logDir;
    // Opened once in initTestCase() and handed by pointer to each application, so the
    // application's entries and those of the tests end up in one sequence.
    SessionLog log;
    std::unique_ptr<DeviceLibrary> link;
    RecordingToneOutput toneOutput;
    RecordingWaiter waiter;
    // Built from the link, the recorders and the log, so it is declared after them and is
    // destroyed first.
    std::unique_ptr<LinkedApp> app;

    frmMain &window() { return *app->window; }
    Subsystems &subsystems() { return *app->subsystems; }

    // Enabled, read-only and text of each named button and edit box.
    void logControlStates()
    {
        for (QWidget *w : window().findChildren<QWidget *>()) {
            // A widget without a name could not be matched between two logs, so it is left out.
            if (w->objectName().isEmpty())
                continue;
            // Only buttons and line edits get a line; for any other named widget this text is
            // built and dropped. isEnabled() is also false when a parent is disabled, so the log
            // shows what the user could really operate.
            QString line =
                QStringLiteral("CONTROL %1 %2").arg(w->objectName(), w->isEnabled() ? "enabled" : "disabled");
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                log.write(line + QLatin1Char(' ') + SessionLog::quoted(button->text()));
            else if (auto *edit = qobject_cast<QLineEdit *>(w))
                log.write(line + (edit->isReadOnly() ? " read-only " : " ") + SessionLog::quoted(edit->text()));
        }
        for (int panel = 0; panel < 3; ++panel)
            log.write(
                QStringLiteral("CONTROL status %1 %2").arg(panel).arg(SessionLog::quoted(window().statusText(panel))));
    }

private slots:
    void initTestCase()
    {
        const QString path = qEnvironmentVariable("MIROVEX_ACCEPTANCE_LOG");
        // An earlier log at the same path is deleted so that the file holds this run alone.
        if (!path.isEmpty())
            QFile::remove(path);
        // Without the variable the log goes to the temporary directory, which is removed together
        // with the test object.
        QVERIFY2(log.open(path.isEmpty() ? logDir.filePath(QStringLiteral("acceptance.log")) : path),
                 qPrintable(log.errorString()));
    }
    // Checked at the end so that trouble reported by the log during the run fails the run, instead
    // of leaving an incomplete log to be compared.
    void cleanupTestCase() { QVERIFY2(log.failure().isEmpty(), qPrintable(log.failure())); }

    void init()
    {
        // Written before the link is made, so everything logged until the next TEST line belongs
        // to this test and row. The tag is empty for tests without data.
        log.write(QStringLiteral("TEST %1 %2")
                      .arg(QLatin1String(QTest::currentTestFunction()), QLatin1String(QTest::currentDataTag())));
        QString error;
        // One parameter row moves counter 3 to address 7, and the polling test after it selects 3
        // again, so the tests cannot work on one shared bus.
        link = createLink(QStringLiteral("sim"), &error);
        QVERIFY2(link, qPrintable(error));
        // Cleared before the application is built, so a tone sounded during start-up would count
        // in tests that compare the whole list.
        toneOutput.tones.clear();
        app = std::make_unique<LinkedApp>(*link, toneOutput, waiter, 1, &log);
    }
    void cleanup()
    {
        // The states are read from the live window, so this comes before the reset. The
        // application then goes before the link it was built on.
        logControlStates();
        app.reset();
        link.reset();
    }

    void demoCountersAnswer_data()
    {
        QTest::addColumn<int>("slot");
        QTest::newRow("counter 1") << 1;
        QTest::newRow("counter 3") << 3;
        QTest::newRow("counter 12") << 12;
    }
    void demoCountersAnswer()
    {
        QFETCH(int, slot);

        // Selecting the address is the only action here; the readiness, the colours and the filled
        // fields checked below must all follow from it.
        app->select(slot);

        // Exactly one tone: 800 Hz when a counter answers, against 400 Hz for an empty address in
        // the next test.
        QCOMPARE(toneOutput.tones, QStringList{"800/100"});
        QVERIFY(app->state.DeviceReady);
        QCOMPARE(addressColours(window().Addr(slot)), QStringLiteral("teal/white"));
        QVERIFY(window().btnPoll()->isEnabled());
        QCOMPARE(window().Edit(10)->text(), QString::number(slot)); // the counter reports its address
        QVERIFY(window().Ch(1)->text().endsWith(QLatin1Char('u')));
        QVERIFY(window().Edit(5)->text().endsWith(QLatin1Char('V')));
        // "N/A" is what this box shows when the alarm state is not a known one, so the demo
        // counter has to report a known state.
        QVERIFY(window().Edit(6)->text() != QLatin1String("N/A"));
    }

    void emptyAddressIsRefused()
    {
        app->select(5);

        QCOMPARE(toneOutput.tones, QStringList{"400/100"});
        QVERIFY(!app->state.DeviceReady);
        // These buttons need a counter that answers, so they must stay disabled.
        for (QPushButton *b : {window().btnPoll(), window().btnSize(), window().Button1(), window().Button3()})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QCOMPARE(addressColours(window().Addr(5)), QStringLiteral("white/black"));
    }

    // The technician types into a parameter box of counter 3 and presses Enter.
    void parameterEdits_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("status"); // the action line afterwards
        // "OLD" is a marker for the text the box held before the edit, which the test reads at run
        // time, so the row need not know the demo value.
        QTest::addColumn<QString>("boxAfter");
        QTest::addColumn<QStringList>("shown"); // message boxes
        const QString invalid = QStringLiteral("Information: ERROR!!!\rThis is an invalid value. Please try again!!!");
        const QString warning = QStringLiteral(
            "Warning: WARNING!!!\rYou are about to change the units address!!!\rAre you sure you want to continue?");
        QTest::newRow("a period of 1 is written") << 12 << "1"
                                                  << " Period Changed"
                                                  << "1" << QStringList{};
        QTest::newRow("a noise out of range is refused and the old value comes back") << 9 << "70000"
                                                                                      << ""
                                                                                      << "OLD" << QStringList{invalid};
        // 7 is free because the simulated counters sit at 1, 3 and 12. The warning is expected
        // even though the change is confirmed and written.
        QTest::newRow("a free address, confirmed, is written") << 10 << "7"
                                                               << " Address Changed"
                                                               << "7" << QStringList{warning};
    }
    void parameterEdits()
    {
        QFETCH(int, box);
        QFETCH(QString, typed);
        QFETCH(QString, status);
        QFETCH(QString, boxAfter);
        QFETCH(QStringList, shown);
        app->select(3);
        QVERIFY(app->state.DeviceReady);
        TPBNumEdit *edit = window().NumEdit(box);
        // Read after select(), which fills the box, and before the typing replaces the text.
        const QString old = edit->text();
        // Queued beforehand because the question comes up while the Enter key is being handled,
        // when the test cannot step in.
        if (box == 10)
            app->presenter.answers << MessageAnswer::Yes; // to the address warning

        // Called directly in place of the user entering the box, and before the text changes, so
        // the handler still sees the old value.
        subsystems().parameters().Edit12Enter(edit);
        edit->setText(typed);
        QTest::keyClick(edit, Qt::Key_Return);

        // The whole list is compared, so a row with an empty list also proves that no message box
        // came up.
        QCOMPARE(app->presenter.shown, shown);
        QCOMPARE(window().statusText(0), status);
        QCOMPARE(edit->text(), boxAfter == QLatin1String("OLD") ? old : boxAfter);
    }

    void pollingRunsThroughSamplingAndCounting()
    {
        app->select(3);
        // Drops the tone from select(), so that the first tone checked below is the one from the
        // poll button.
        toneOutput.tones.clear();

        window().btnPoll()->click();
        QStringList statuses{window().statusText(0)};
        for (int tick = 0; tick < 12; ++tick) {
            // Ticks are made by hand, so the number of steps is fixed. With the text taken right
            // after the click, 13 status texts are collected, and both states must appear among
            // them.
            subsystems().polling().PollingPC();
            statuses << window().statusText(0);
        }

        QVERIFY(statuses.contains(QStringLiteral(" Sampling")));
        QVERIFY(statuses.contains(QStringLiteral(" Polling")));
        QCOMPARE(toneOutput.tones.first(), QStringLiteral("1200/100"));
        // Each sampling spell starts with 400 Hz and ends, when counts are read, with 1200 Hz.
        const QList<int> afterStart = toneOutput.frequencies().mid(1);
        // Without this, the next comparison would also pass with no sampling at all, as 0 equals
        // 0.
        QVERIFY(afterStart.contains(400));
        // The last tick may fall inside a sampling spell, whose closing tone is then still to
        // come; SamplingNoted accounts for it. For example, three tones of 400 Hz and two of 1200
        // Hz match when it is set, since 3 = 2 + 1.
        QCOMPARE(afterStart.count(400), afterStart.count(1200) + (app->state.SamplingNoted ? 1 : 0));
        // Counts of the demo counter are shown, and the composite is their sum.
        long long sum = 0;
        for (int n = 1; n <= 8; ++n) {
            bool ok = false;
            sum += window().Chan(n)->text().toLongLong(&ok);
            QVERIFY2(ok, qPrintable(window().Chan(n)->text()));
        }
        // Guards against eight zeros, which would match a composite of "0" without any counts
        // having been read.
        QVERIFY(sum > 0);
        QCOMPARE(window().ChanComp()->text(), QString::number(sum));

        window().btnStop()->click();

        QVERIFY(!app->state.PollingOn);
        // Stopping ends the polling but keeps the counter selected, so the buttons below come back
        // without a new select().
        QVERIFY(app->state.DeviceReady);
        for (QPushButton *b : {window().btnPoll(), window().btnScan(), window().btnOptions(), window().btnSize(),
                               window().Button1(), window().Button2(), window().Button3()})
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(!window().btnStop()->isEnabled());
        QVERIFY(!window().Addr(1)->isReadOnly());
        QCOMPARE(window().statusText(0), QString());
    }
};

QTEST_MAIN(TestDemoBusAcceptance)
#include "test_demo_bus_acceptance.moc"
