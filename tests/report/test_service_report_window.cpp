// "Service Report…" in the window: the controller's slot on the real window
// over a simulated counter, with its dialogs answered in advance. The
// gathering's timer never fires by itself: the tests fire its ticks, or let
// it run with a short interval where the event loop between ticks matters.
#include "support/LinkedApp.h"
#include "support/Recorders.h"
#include "support/device/PdfText.h"
#include "support/device/ReportFixture.h"

#include "device/protocol/CalromCells.h"
#include "device/records/SettingKeys.h"
#include "device/sim/SimulatedBus.h"
#include "report/ServiceReportController.h"
#include "shell/MainWindow.h"
#include "shell/PBEdit.h"
#include "shell/StatusPanels.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace mirovex;
using namespace mirovex::test;

// Drives the window's service report over a simulated counter and checks what was asked of the
// user, what was asked of the counter, and what was shown and written. A test selects the counter,
// queues the answers to the name and file dialogs, then calls showServiceReport(), which asks both
// and starts a timer. Each tick makes the next exchange with the counter, and the last one also
// writes the PDF. init() builds bus, library and application in that order and cleanup() takes
// them down in reverse.
Q_DECLARE_METATYPE(QList<std::optional<QString>>)

class TestServiceReportWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The library is built on this bus and the application on that library. Declared in this
    // order, they are also destroyed application first, should cleanup() not have done it.
    std::unique_ptr<SimulatedBus> m_bus;
    // Notes each call made to the counter, so a test can tell what was read, in which order, and
    // that nothing was read at all.
    std::unique_ptr<NotingLibrary> m_library;
    RecordingToneOutput m_tones;
    RecordingWaiter m_waiter;
    std::unique_ptr<LinkedApp> m_app;

    // The folder lasts for the whole test class, so the names repeat from one test to the next and
    // init() clears the PDFs away.
    QString file(const QString &name) const { return m_dir.filePath(name); }
    ServiceReportController &reports() { return m_app->subsystems->serviceReport(); }
    QString outcome() const { return m_app->window->StatusBar1()->outcome(); }
    QStringList pdfFiles() const { return QDir(m_dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files); }

    // Selects the counter, as a click on its address button does.
    void selectCounter()
    {
        // The report is refused until a counter has answered, so a test that wants one has to call
        // this first.
        m_app->select(kReportAddress);
        QVERIFY(m_app->state.DeviceReady);
        // Forgets the calls made by selecting, leaving only those of the report for the test to
        // compare.
        m_library->calls.clear();
    }

    void keepTechnician(const QString &name) { m_app->settings->setText(setting::Technician.key(), name); }
    // The name each of the next reports is asked for is answered.
    void answerTechnician(int reports = 1)
    {
        // One answer per report. The file dialog's answers are queued apart, by the test itself.
        for (int i = 0; i < reports; ++i)
            m_app->prompts.texts << QStringLiteral("Dana Whitfield");
    }

    // Fires the gathering's armed tick until none is armed; returns how many.
    int runReportTicks(int limit = 100)
    {
        int ticks = 0;
        // Stops on the timer being armed, not on a count. A report with one known position takes
        // 18 ticks, so the limit of 100 only ends a gathering that would never finish.
        for (; ticks < limit && reports().oReportTimer()->isActive(); ++ticks)
            reports().reportTick();
        return ticks;
    }

    // A report from start to end, its ticks fired one after the other.
    void makeReport()
    {
        // The dialogs are answered inside this call. If the report is refused there, no timer is
        // armed and the ticks below end at once.
        reports().showServiceReport();
        runReportTicks();
    }

    // The controls a CalROM write locks: "" when all are as `locked` says,
    // else the first that is not.
    QString controlNotLocked(bool locked) const
    {
        frmMain &w = *m_app->window;
        // A locked button has to be disabled, so being enabled while `locked` is true, or disabled
        // while it is false, is the mismatch.
        for (QPushButton *b : {w.Button1(), w.Button2(), w.Button3(), w.Button4(), w.Button5(), w.btnPoll(),
                               w.btnSize(), w.btnScan(), w.btnOptions()}) {
            if (b->isEnabled() == locked)
                return b->text();
        }
        QList<QLineEdit *> fields;
        for (int n = 1; n <= 16; ++n)
            fields << w.Thresh(n);
        for (int n = 1; n <= 14; ++n)
            fields << w.Addr(n);
        for (int n = 1; n <= 13; ++n)
            fields << w.Edit(n);
        for (QLineEdit *field : fields) {
            // Fields are locked by being read-only, not by being disabled, so here equal values
            // are right.
            if (field->isReadOnly() != locked)
                return field->objectName();
        }
        // The state's own flag is checked last and has to agree with the controls.
        return m_app->state.CalBusy == locked ? QString() : QStringLiteral("CalBusy");
    }

    // The sixteen values of the two "Threshold" rows.
    static QStringList thresholdRow(const QString &text)
    {
        // The two rows are joined in page order, so element n - 1 is position n.
        QStringList values;
        for (const QStringList &row : rowsStartingWith(text, QStringLiteral("Threshold")))
            values += row.mid(1);
        return values;
    }

private slots:
    void init()
    {
        if (!havePdfToText())
            QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh --test adds it");
        // Files of an earlier test would otherwise be counted by pdfFiles() as written by this
        // one.
        for (const QString &name : pdfFiles())
            QFile::remove(file(name));
        BusModel bus;
        QVERIFY(bus.addCounter(reportCounter()));
        m_bus = std::make_unique<SimulatedBus>(std::move(bus));
        m_library = std::make_unique<NotingLibrary>(*m_bus);
        m_app = std::make_unique<LinkedApp>(*m_library, m_tones, m_waiter);
        // A day, so the timer counts as armed, which runReportTicks() relies on, but does not fire
        // while a test runs.
        reports().setTimerInterval(24 * 3600 * 1000);
    }
    void cleanup()
    {
        // The application goes first because it uses the library, which in turn uses the bus.
        m_app.reset();
        m_library.reset();
        m_bus.reset();
    }

    void unavailableUntilACounterAnswered()
    {
        // Both answers are ready, so if no report is made it is because the slot refused, not
        // because a dialog went unanswered.
        answerTechnician();
        m_app->prompts.files << file(QStringLiteral("r.pdf"));

        reports().showServiceReport();

        QVERIFY(!reports().gathering());
        // Not even the dialogs may appear before a counter has answered.
        QCOMPARE(m_app->prompts.asked, QStringList{});
        QCOMPARE(m_library->calls, QStringList{});
        QCOMPARE(pdfFiles(), QStringList{});
    }

    void technicianIsAskedEachTimeWithTheLastFilledIn()
    {
        selectCounter();
        // The blanks around the first name must be gone when it is offered again, as the second
        // report shows.
        m_app->prompts.texts << QStringLiteral("  Dana Whitfield ") << QStringLiteral("Dana Whitfield")
                             << QStringLiteral("Lee Okafor");
        m_app->prompts.files << file(QStringLiteral("first.pdf")) << file(QStringLiteral("second.pdf"))
                             << file(QStringLiteral("third.pdf"));

        reports().reportAction()->trigger(); // as the panel menu does
        runReportTicks();
        QCOMPARE(outcome(), QStringLiteral("Service report written: first.pdf"));
        makeReport(); // the same technician confirms
        makeReport(); // another one takes over

        // Two questions per report, the name and then the file, so even indexes are names and odd
        // ones are files.
        QCOMPARE(m_app->prompts.asked.size(), 6);
        for (int i : {0, 2, 4})
            QVERIFY2(m_app->prompts.asked[i].startsWith(QLatin1String("Text: Technician's name")),
                     qPrintable(m_app->prompts.asked[i]));
        // The proposed file name carries the counter's address, 7.
        QVERIFY2(m_app->prompts.asked[1].contains(QLatin1String("service-report-7-")),
                 qPrintable(m_app->prompts.asked[1]));
        // Each entry is what the dialog offered before the answer: nothing the first time, then
        // the last name used. "Lee Okafor" is typed into the third dialog, so it is not offered in
        // any of them.
        QCOMPARE(m_app->prompts.filledIn, (QStringList{"", "Dana Whitfield", "Dana Whitfield"}));
        QVERIFY(hasRow(pdfText(file(QStringLiteral("first.pdf"))), QStringList{"Technician", "Dana", "Whitfield"}));
        QVERIFY(hasRow(pdfText(file(QStringLiteral("second.pdf"))), QStringList{"Technician", "Dana", "Whitfield"}));
        QVERIFY(hasRow(pdfText(file(QStringLiteral("third.pdf"))), QStringList{"Technician", "Lee", "Okafor"}));
        QCOMPARE(m_app->settings->text(setting::Technician.key()), std::optional<QString>("Lee Okafor"));
        QCOMPARE(m_app->presenter.shown, QStringList{});
    }

    void unreadableJournalLinesAreCountedOnPanel2()
    {
        selectCounter();
        answerTechnician();
        // Written past the journal's own class, which is the way to get a broken line into it. The
        // newline at its end keeps the lines the report adds apart from it.
        QFile journal(m_app->journal.path());
        // The folder may not exist before anything was journaled, and opening a file does not
        // create it.
        QVERIFY(QDir().mkpath(QFileInfo(journal).absolutePath()));
        QVERIFY(journal.open(QIODevice::WriteOnly | QIODevice::Append));
        journal.write("{\"address\":7,\"before\":null,\"cell\":8,\"li\n");
        journal.close();
        m_app->prompts.files << file(QStringLiteral("r.pdf"));

        makeReport();

        // One line, so the singular is expected. The note stands beside the success message and
        // does not turn it into a failure.
        QCOMPARE(outcome(), QStringLiteral("Service report written: r.pdf (1 unreadable journal line skipped)"));
        QVERIFY(!pdfText(file(QStringLiteral("r.pdf"))).contains(QLatin1String("unreadable")));
        QCOMPARE(m_app->presenter.shown, QStringList{});
    }

    void fieldsAreReportedAsShownAndEmptyOnesReadFirst()
    {
        selectCounter();
        answerTechnician();
        // Selecting a counter leaves the threshold fields empty, and the rest of this test depends
        // on it.
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(m_app->window->Thresh(n)->text(), QString());
        // Only typed, not sent to the counter: the report has to take the field's text as it
        // stands.
        m_app->window->Thresh(5)->setText(QStringLiteral("1234"));
        m_app->prompts.files << file(QStringLiteral("r.pdf"));

        makeReport();

        // The cell of a position is four times its size. Position 5, size 6, would be cell 24 and
        // has to be missing, as its field is filled.
        QList<int> cells;
        for (int n = 1; n <= 16; ++n) {
            if (n != 5)
                cells << threshSize(n) * 4;
        }
        // Compares the order as well as the cells, and would show a cell read twice.
        QCOMPARE(m_library->cellsRead(), cells);
        QStringList expected;
        for (int n = 1; n <= 16; ++n)
            expected << (n == 5 ? QStringLiteral("1234") : QString::number(reportThreshold(n)));
        QCOMPARE(thresholdRow(pdfText(file(QStringLiteral("r.pdf")))), expected);
        // The report shows; it does not fill the fields.
        QCOMPARE(m_app->window->Thresh(1)->text(), QString());
    }

    void thresholdEditOfTheSessionIsReported()
    {
        selectCounter();
        answerTechnician(2);
        m_app->prompts.files << file(QStringLiteral("before.pdf")) << file(QStringLiteral("after.pdf"));
        makeReport(); // reads, and so journals, the thresholds
        TPBNumEdit *field = m_app->window->Thresh(5);
        // Enter, new text, Return: the steps of a user's edit. The write has reached the simulated
        // counter when the key handler returns, as the next check shows.
        m_app->subsystems->thresholds().Thresh1aEnter(field);
        field->setText(QStringLiteral("1300"));
        m_app->subsystems->thresholds().Thresh1aKeyDown(field, Qt::Key_Return);
        QCOMPARE(int(m_bus->bus().counter(kReportAddress)->config().calrom.value(24)), 1300);

        makeReport();

        const QString text = pdfText(file(QStringLiteral("after.pdf")));
        // Exactly one row: the sixteen reads journaled by the first report are not changes. The
        // value before is the one that report read.
        const QList<QStringList> rows = rowsStartingWith(text, QStringLiteral("6"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].mid(0, 3), (QStringList{"6", QString::number(reportThreshold(5)), "1300"}));
    }

    void cancelledDialogsReadAndWriteNothing_data()
    {
        QTest::addColumn<QString>("technician"); // "-": kept in the settings already
        // An empty optional is the Cancel button, a string is OK with that text. This column type
        // is why the metatype is declared at the top of the file.
        QTest::addColumn<QList<std::optional<QString>>>("names");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("name dialog cancelled")
            << "" << QList<std::optional<QString>>{std::nullopt} << QStringList{"r.pdf"};
        QTest::newRow("a blank name counts as none")
            << "" << QList<std::optional<QString>>{QStringLiteral("   ")} << QStringList{"r.pdf"};
        QTest::newRow("name dialog cancelled with a name kept")
            << "Dana Whitfield" << QList<std::optional<QString>>{std::nullopt} << QStringList{"r.pdf"};
        // No file name is queued, which stands for cancelling the second dialog.
        QTest::newRow("file dialog cancelled")
            << "Dana Whitfield" << QList<std::optional<QString>>{QStringLiteral("Dana Whitfield")} << QStringList{};
    }
    void cancelledDialogsReadAndWriteNothing()
    {
        QFETCH(QString, technician);
        QFETCH(QList<std::optional<QString>>, names);
        QFETCH(QStringList, files);
        selectCounter();
        if (!technician.isEmpty())
            keepTechnician(technician);
        // Replaces the whole queue, so the row alone decides how the name dialog is answered.
        m_app->prompts.texts = names;
        for (const QString &name : files)
            m_app->prompts.files << file(name);
        // Selecting the counter may have left a message there, so it is compared with itself and
        // not with an empty text.
        const QString outcomeBefore = outcome();

        reports().showServiceReport();

        QVERIFY(!reports().gathering());
        QCOMPARE(m_library->calls, QStringList{});
        QCOMPARE(pdfFiles(), QStringList{});
        // A setting that was never written counts as an empty name here. Cancelling must neither
        // store a blank name nor drop the one that was kept.
        QCOMPARE(m_app->settings->text(setting::Technician.key()).value_or(QString()), technician);
        QCOMPARE(m_app->presenter.shown, QStringList{});
        QCOMPARE(outcome(), outcomeBefore);
    }

    void silentCounterIsReportedAndNothingWritten()
    {
        selectCounter();
        answerTechnician();
        m_app->prompts.files << file(QStringLiteral("r.pdf"));
        // Only after the selection, which needs the counter's answer.
        m_library->silent = true;

        makeReport();

        // The first exchange of the gathering is the size read, so that is the step named.
        QCOMPARE(m_app->presenter.texts(),
                 QStringList{"ERROR!!!\rThe service report was not written: the counter at address 7 did not "
                             "acknowledge the size read."});
        QCOMPARE(outcome(), QStringLiteral("Service report not written"));
        QCOMPARE(pdfFiles(), QStringList{});
        // A failed gathering has to hand the window back just like a finished one.
        QCOMPARE(controlNotLocked(false), QString());
    }

    // The gathering runs on the window's timer: the event loop runs between
    // any two exchanges with the counter, so the window repaints and answers.
    void theWindowAnswersBetweenExchanges()
    {
        selectCounter();
        answerTechnician();
        m_app->prompts.files << file(QStringLiteral("r.pdf"));
        // Replaces the day set by init(): from here on the event loop fires the ticks, not the
        // test.
        reports().setTimerInterval(1);

        reports().showServiceReport();

        // Nothing has been asked yet: the slot came back at once.
        QCOMPARE(m_library->calls, QStringList{});
        QCOMPARE(pdfFiles(), QStringList{});
        // Holds how many cells had been read each time the heartbeat ran, so two reads within one
        // tick would leave a number out.
        QSet<int> seenBetween; // cells read whenever the event loop ran
        QTimer heartbeat;
        // A timer of interval 0 fires on every pass of the event loop.
        heartbeat.setInterval(0);
        connect(&heartbeat, &QTimer::timeout, this, [&] { seenBetween << int(m_library->cellsRead().size()); });
        heartbeat.start();
        // Runs the event loop until the gathering is over, and fails after 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!reports().gathering(), 20000);
        heartbeat.stop();

        // Stops at 15: the sixteenth read shares its tick with the writing of the file, so the
        // event loop need not run in between.
        for (int cells = 1; cells < 16; ++cells)
            QVERIFY2(seenBetween.contains(cells), qPrintable(QStringLiteral("not after %1 cells").arg(cells)));
        QCOMPARE(outcome(), QStringLiteral("Service report written: r.pdf"));
        QCOMPARE(pdfFiles(), QStringList{"r.pdf"});
    }

    // Locked as during a CalROM write, one exchange a tick, the positions
    // done shown as k of 16, and the window handed back at the end.
    void gatheringLocksTheWindowAndShowsItsProgress()
    {
        selectCounter();
        answerTechnician();
        m_app->window->Thresh(5)->setText(QStringLiteral("1234")); // known: not read
        m_app->prompts.files << file(QStringLiteral("r.pdf"));
        StatusPanels *panels = m_app->window->StatusBar1();

        reports().showServiceReport();

        // The lock is in place when the slot returns, before the first tick, so nothing can be
        // edited in between.
        QCOMPARE(controlNotLocked(true), QString());
        QVERIFY(panels->progressBar());
        // The bar counts all sixteen positions although only fifteen are read. The known one is
        // counted as done when its turn comes, so the bar goes from 3 to 5.
        QCOMPARE(panels->progressBar()->maximum(), 16);
        QVERIFY(panels->stopButton() && panels->stopButton()->isEnabled());
        QStringList progress; // the bar after each tick, "-" once it is gone
        QList<qsizetype> callsPerTick;
        while (reports().oReportTimer()->isActive() && progress.size() < 100) {
            const qsizetype before = m_library->calls.size();
            reports().reportTick();
            callsPerTick << m_library->calls.size() - before;
            // Fetched again after every tick, because the last one removes the bar.
            QProgressBar *bar = panels->progressBar();
            progress << (bar ? QStringLiteral("%1/%2").arg(bar->value()).arg(bar->maximum()) : QStringLiteral("-"));
            if (bar)
                QCOMPARE(controlNotLocked(true), QString());
        }

        // Sizes, status and counts, then positions 1-4 and 6-16 (5 is known).
        QCOMPARE(progress, (QStringList{"0/16", "0/16", "0/16", "1/16", "2/16", "3/16", "5/16", "6/16", "7/16", "8/16",
                                        "9/16", "10/16", "11/16", "12/16", "13/16", "14/16", "15/16", "-"}));
        // A CalROM read is its command and its reply; the last tick adds the device check.
        const QList<qsizetype> perRead{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
        // Ticks 4 to 17 are the fourteen reads of positions 1-4 and 6-15. Position 16 is read in
        // the last tick, which makes further calls and is left out here.
        QCOMPARE(callsPerTick.mid(3, 14), perRead);
        QCOMPARE(outcome(), QStringLiteral("Service report written: r.pdf"));
        QCOMPARE(controlNotLocked(false), QString());
        QVERIFY(!panels->progressBar() && !panels->stopButton());
    }

    // The stop button beside the bar, or Escape in the window, ends the
    // gathering: nothing more is asked, no file is written, panel 2 says so.
    void stoppingEndsTheGatheringUnwritten_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("the stop button") << false;
        QTest::newRow("Escape in the window") << true;
    }
    void stoppingEndsTheGatheringUnwritten()
    {
        QFETCH(bool, escape);
        selectCounter();
        answerTechnician();
        m_app->prompts.files << file(QStringLiteral("r.pdf"));
        frmMain &w = *m_app->window;
        // A key press reaches the window's handling of Escape only while the window is active, so
        // it is shown for this row.
        if (escape) {
            w.show();
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
        }
        reports().showServiceReport();
        // Three ticks for sizes, status and counts, then two for the first two positions: stopped
        // in the middle of the thresholds.
        for (int tick = 0; tick < 5; ++tick)
            reports().reportTick();
        QCOMPARE(m_library->cellsRead().size(), 2);

        if (escape)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            QTest::mouseClick(w.StatusBar1()->stopButton(), Qt::LeftButton);

        QVERIFY(!reports().gathering());
        // The timer has to be stopped as well, or the next tick would come after the window was
        // handed back.
        QVERIFY(!reports().oReportTimer()->isActive());
        QCOMPARE(outcome(), QStringLiteral("Service report stopped: nothing written"));
        QCOMPARE(controlNotLocked(false), QString());
        // Cleared so that the late tick below is judged alone: it must find the gathering ended
        // and leave the counter in peace.
        m_library->calls.clear();
        reports().reportTick(); // a tick that was already due
        QCOMPARE(m_library->calls, QStringList{});
        QCOMPARE(pdfFiles(), QStringList{});
        QCOMPARE(m_app->presenter.shown, QStringList{});
    }
};

// The window is made of widgets, so the test needs a full application object.
QTEST_MAIN(TestServiceReportWindow)
#include "test_service_report_window.moc"
