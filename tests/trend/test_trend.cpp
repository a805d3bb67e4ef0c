// The "Trend" window: how it is opened, what it follows, its span, scale,
// pause and zoom, and its exports.
#include "support/TestApp.h"
#include "support/device/FullDisk.h"
#include "support/device/Replies.h"

#include "monitor/PollingController.h"
#include "shell/PBEdit.h"
#include "trend/TrendController.h"
#include "trend/TrendRing.h"
#include "trend/TrendWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>

#include <cmath>

using namespace mirovex;
using namespace mirovex::test;

Q_DECLARE_METATYPE(mirovex::TrendSpan)
Q_DECLARE_METATYPE(mirovex::TrendScale)

namespace {

// Times here are milliseconds since the epoch, the unit the ring and the plotted x values use.
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
// 2026-01-02 09:07:30 UTC, 10:07:30 in the test's zone.
constexpr qint64 kNewest = 1767344850000LL;
// The two status words differ only in bit 0x8000. A tick that reads the word with that bit set is
// expected to add no reading.
constexpr int kIdleStatus = 0x4000;
constexpr int kSamplingStatus = 0xC000;

// Local time, so it depends on the zone set in initTestCase: localMs(10, 7, 30) equals kNewest.
qint64 localMs(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 1, 2), QTime(hour, minute, second)).toMSecsSinceEpoch();
}

// Indexes 0 to 7 are the channels and 8 the total. The total is given separately and need not be
// the channels' sum, so a test can tell the two apart on the plot.
TrendRing::Values counts(double channel, double total)
{
    TrendRing::Values v;
    v.fill(channel);
    v[8] = total;
    return v;
}

// A window of its own over a ring the test fills.
struct LoneWindow {
    // The order of these members matters: window is built last, from the ring, prompts and
    // messages before it, and is destroyed first. Its clock reads `now`, so a test moves time by
    // assigning to it.
    TrendRing ring;
    ScriptedPrompts prompts;
    ScriptedPresenter presenter;
    MessageService messages{presenter};
    qint64 now = kNewest;
    TrendWindow window{ring, prompts, messages, [this] { return now; }};

    LoneWindow()
    {
        window.show();
        QApplication::processEvents();
    }
    // Two-second readings for `minutes` up to `newest`.
    void fill(int minutes, qint64 newest = kNewest)
    {
        // Both ends are included, which makes 30 readings a minute plus one: 5 minutes give 151.
        // The window is refreshed once at the end, not for each reading.
        for (qint64 t = newest - minutes * kMinute; t <= newest; t += 2 * kSecond)
            ring.append(t, counts(100, 360));
        now = newest;
        window.refresh();
    }
    // Adds one reading and moves the clock to its time before the refresh, so the window never
    // sees a reading newer than its clock.
    void tick(qint64 t, double channel = 100, double total = 360)
    {
        ring.append(t, counts(channel, total));
        now = t;
        window.refresh();
    }
};

} // namespace

// The tests of opening and following drive the whole application through `app` with scripted
// device replies. Those of span, scale, pause, zoom and export use a LoneWindow and put readings
// straight into its ring.
class TestTrend : public QObject {
    Q_OBJECT

    std::unique_ptr<TestApp> app;
    // Read by the responder at each GetAuxes call, so a change takes effect from the next tick
    // without selecting the counter again.
    bool sampling = false;
    // The trend controller's clock, moved on by pollTicks.
    qint64 now = kNewest;

    // These three reach through `app`, so they are valid only between init and cleanup.
    frmMain &window() { return *app->window; }
    TrendController &trend() { return app->subsystems->trend(); }
    PollingController &polling() { return app->subsystems->polling(); }

    // Counters 3 and 5 answer; counts 1..8 x 10 (total 360); the status
    // word follows `sampling`.
    void selectCounter(int address)
    {
        // Both addresses are set up whichever one is selected. A multiplier of 100 leaves a count
        // as it is: channel 1's 10 is plotted as 10.
        for (int a : {3, 5}) {
            app->answerAt(a);
            QMap<int, int> counts;
            QMap<int, int> mults;
            for (int n = 1; n <= 16; ++n) {
                counts[n] = n <= 8 ? n * 10 : 0;
                mults[n] = 100;
            }
            app->fake.setReply("GetCounts", a, sixteenWords(counts));
            app->fake.setReply("GetMults", a, sixteenWords(mults));
        }
        // The status reply is built at call time, from the current `sampling` and the address
        // asked, not the one selected. Other calls get a null string here, and the counts and
        // multipliers come from the replies set above.
        app->fake.responder = [this](const QString &name, int address, const QString &) {
            if (name == QLatin1String("GetAuxes"))
                return sixteenWords({{8, sampling ? kSamplingStatus : kIdleStatus}, {11, 60}, {16, address}});
            return QString();
        };
        app->select(address);
        // A failed QVERIFY returns from this helper only and the calling test runs on, so nothing
        // that a test relies on may come after it.
        QVERIFY(app->state.DeviceReady);
    }

    // Calls the poll directly instead of waiting for a timer. The clock moves before each tick, so
    // readings lie 2 s apart. btnPollClick has already taken a tick at the unmoved time, hence one
    // click and pollTicks(2) give three readings.
    void pollTicks(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            now += 2 * kSecond;
            polling().PollingPC();
        }
    }

private slots:
    // POSIX zone strings count hours west of Greenwich as positive, so "-1" means UTC+1. This runs
    // before any data function, whose localMs values need the zone, and the +01:00 in the expected
    // CSV comes from it too.
    void initTestCase()
    {
        // One hour east of UTC, no summer time: the clock times are known.
        qputenv("TZ", "MXT-1");
    }

    // Runs before every data row. The test object itself lives through the whole run, so
    // `sampling` and `now` must be put back by hand or one test's changes would leak into the
    // next.
    void init()
    {
        app = std::make_unique<TestApp>();
        app->state.ComPort = 1;
        sampling = false;
        now = kNewest;
        trend().setClock([this] { return now; });
    }
    // Runs after a failed test as well, so the old application is gone before init builds another.
    void cleanup() { app.reset(); }

    // --- opening ---------------------------------------------------------------

    void ctrlTOpensTheTrendAndIsNoEditKey_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("slot"); // AddrSlot afterwards

        QTest::newRow("a threshold field is not marked edited and keeps the slot") << "Thresh1" << 3;
        // Every key in an address button sets the slot, a shortcut's too.
        QTest::newRow("an address button sets its slot") << "Addr5" << 5;
    }
    void ctrlTOpensTheTrendAndIsNoEditKey()
    {
        QFETCH(QString, field);
        QFETCH(int, slot);
        selectCounter(3);
        // The flag is cleared after the text is set, so that if it is found set later, the key
        // press did it.
        window().threshfalse();
        window().Thresh(1)->setText(QStringLiteral("160"));
        app->state.EditPending = false;
        app->showActive();
        // Keyboard focus and shortcuts need an active window; without this wait the focus check or
        // the key press could fail for reasons unrelated to the trend.
        QVERIFY(QTest::qWaitForWindowActive(app->window.get()));
        auto *box = window().findChild<TPBEdit *>(field);
        QVERIFY(box);
        box->setFocus(Qt::MouseFocusReason);
        QVERIFY(box->hasFocus());
        QVERIFY(!app->state.EditPending);
        // The starting slot is 3, so the address button's row has to change it to 5, while the
        // threshold field's row has to leave it alone.
        QCOMPARE(app->state.AddrSlot, 3);
        const QString text = box->text();

        QTest::keyClick(box, Qt::Key_T, Qt::ControlModifier);

        QVERIFY(trend().trendWindow());
        QVERIFY(trend().trendWindow()->isVisible());
        QCOMPARE(trend().trendWindow()->windowTitle(), QStringLiteral("Trend"));
        QVERIFY(!app->state.EditPending);
        QCOMPARE(app->state.AddrSlot, slot);
        QCOMPARE(box->text(), text);
        // Opening the trend must send nothing to the device: no recorded call may have "Write" in
        // its text.
        QVERIFY(app->fake.calls.filter(QStringLiteral("Write")).isEmpty());
    }

    void theCountsPanelsContextMenuOpensTheTrend()
    {
        selectCounter(3);
        app->showActive();
        QVERIFY(QTest::qWaitForWindowActive(app->window.get()));
        QStringList offered;
        // The timer is armed before the event is sent because the menu is expected to keep
        // sendEvent busy in its own event loop. The lambda runs inside that loop, while the menu
        // is the active popup.
        QTimer::singleShot(50, this, [&offered] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // With no menu, `offered` stays empty and the comparison below fails, instead of a
            // null pointer being used.
            if (!menu)
                return;
            for (QAction *a : menu->actions()) {
                offered << a->text() + QLatin1Char(' ') + a->shortcut().toString();
                if (a->text() == QLatin1String("Trend"))
                    a->trigger();
            }
            // Triggering an action from code does not close its menu, so it is closed here to let
            // sendEvent return.
            menu->close();
        });

        // A right click on a count goes up to its panel.
        QLabel *count = window().Chan(4);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), count->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(count, &event);

        // Compares the whole list, so the menu may hold this one entry and no other.
        QCOMPARE(offered, QStringList{"Trend Ctrl+T"});
        QVERIFY(trend().trendWindow() && trend().trendWindow()->isVisible());
    }

    void closingTheMainWindowClosesTheTrend()
    {
        selectCounter(3);
        app->showActive();
        trend().open();
        QVERIFY(trend().trendWindow()->isVisible());

        window().close();

        // Closing only hides the trend window: the controller still hands out the object
        // afterwards.
        QVERIFY(!trend().trendWindow()->isVisible());
        // Nor does it ever keep the program running by itself.
        QVERIFY(!trend().trendWindow()->testAttribute(Qt::WA_QuitOnClose));
    }

    // --- what it follows -----------------------------------------------------------

    void pollingFillsTheTrendWithTheCountsShown()
    {
        // The click and the two ticks give three readings, the sampling tick none, and the last
        // tick the fourth. The clock moves on in the skipped tick too, so the readings lie at 0,
        // 2, 4 and 8 s after kNewest.
        selectCounter(3);
        polling().btnPollClick(); // the first tick
        pollTicks(2);
        sampling = true;
        pollTicks(1); // no counts: no reading
        sampling = false;
        pollTicks(1);

        // Kept while the window was closed; opened, it shows them.
        QCOMPARE(trend().ring().size(), 4);
        trend().open();
        TrendWindow *w = trend().trendWindow();
        QApplication::processEvents();
        QCOMPARE(w->plotted(0).size(), 4);
        // The fourth point carries the time of the latest tick, not that of the skipped one before
        // it.
        QCOMPARE(w->plotted(0).at(3), QPointF(double(now), 10));
        QCOMPARE(w->plotted(7).at(3).y(), 80.0);
        // 10 + 20 + ... + 80 = 360, the total's series.
        QCOMPARE(w->plotted(8).at(3).y(), 360.0);
        // The first reading was taken by the click itself, before pollTicks moved the clock.
        QCOMPARE(w->plotted(2).at(0).x(), double(kNewest));
        // The legend carries the channel headings the window shows.
        QStringList legend;
        for (QLegendMarker *m : w->chart()->legend()->markers())
            legend << m->label();
        QCOMPARE(legend,
                 (QStringList{"2-9u", "9-10u", "10-11u", "11-13u", "13-14u", "14-15u", "15-16u", "16-17u", "2-17u"}));
        QCOMPARE(window().Ch(1)->text(), QStringLiteral("2-9u"));
        QCOMPARE(w->findChild<QLabel *>("lblTrendInfo")->text(), QStringLiteral("Address 3: 4 readings"));

        // The open window follows the next tick.
        pollTicks(1);
        QCOMPARE(w->plotted(8).size(), 5);
    }

    void malformedTickGivesNoPoint_data()
    {
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<QString>("reply");
        // The length is right, sixteen words of four digits after the A, but Z is no hex digit.
        QTest::newRow("counts with garbage after A") << "GetCounts"
                                                     << "A" + QString(64, QLatin1Char('Z'));
        // Well-formed, but a single word (0x0064 = 100) where sixteen belong.
        QTest::newRow("multipliers with too few characters") << "GetMults"
                                                             << "A0064";
        QTest::newRow("a status of 4,090 characters") << "GetAuxes"
                                                      << "A" + QString(4089, QLatin1Char('0'));
    }

    // The tick in the middle gets one reply that does not fit its layout:
    // the panels show it decoded, the trend keeps no point of it.
    void malformedTickGivesNoPoint()
    {
        // Three ticks are taken: the click's, the one with the bad reply, and a normal one. Only
        // the first and the last may leave a point, which makes two.
        QFETCH(QString, exportName);
        QFETCH(QString, reply);
        selectCounter(3);
        polling().btnPollClick();
        // Queued after the click, so the first tick still gets the usual replies. The queue holds
        // one reply, and the third tick is back to normal.
        app->fake.queueReplies(exportName, {reply});
        pollTicks(1);
        QCOMPARE(app->fake.callsOf(QStringLiteral("GetCounts")).size(), 2); // the tick read counts all the same
        pollTicks(1);

        QCOMPARE(trend().ring().size(), 2);
    }

    void selectingACounter_data()
    {
        // Three readings exist before the selection, one from the click and two from pollTicks.
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("info");

        QTest::newRow("another address starts empty") << 5 << 0 << "Address 5: no readings yet";
        QTest::newRow("the same address again keeps the readings") << 3 << 3 << "Address 3: 3 readings";
    }
    void selectingACounter()
    {
        QFETCH(int, next);
        QFETCH(int, kept);
        QFETCH(QString, info);
        selectCounter(3);
        trend().open();
        polling().btnPollClick();
        pollTicks(2);
        // Polling is stopped first, so that no tick can add a reading between the selection and
        // the checks.
        polling().btnStopClick();
        QCOMPARE(trend().ring().size(), 3);

        selectCounter(next);

        TrendWindow *w = trend().trendWindow();
        // The window was open all along, so its plot and info line must follow the selection at
        // once, without a new tick.
        QCOMPARE(trend().ring().size(), kept);
        QCOMPARE(w->plotted(8).size(), kept);
        QCOMPARE(w->findChild<QLabel *>("lblTrendInfo")->text(), info);

        // Polling the new one fills it with that counter's readings only.
        polling().btnPollClick();
        // The click takes a tick at once: 0 + 1 for the new address, 3 + 1 for the same one.
        QCOMPARE(trend().ring().size(), kept + 1);
    }

    // --- span, scale, pause, zoom ----------------------------------------------------

    void spanChoiceSetsTheTimeAxis_data()
    {
        QTest::addColumn<int>("choice"); // index in the span box
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("ticks");

        // The newest reading at 10:07:30: at least the span before it, on
        // whole steps of 2 min, 10 min, 1 h.
        QTest::newRow("10 min: 09:56 to 10:08 in 2 min steps") << 0 << localMs(9, 56) << localMs(10, 8) << 7;
        QTest::newRow("1 h: 09:00 to 10:10 in 10 min steps") << 1 << localMs(9, 0) << localMs(10, 10) << 8;
        QTest::newRow("8 h: 02:00 to 11:00 in 1 h steps") << 2 << localMs(2, 0) << localMs(11, 0) << 10;
    }
    void spanChoiceSetsTheTimeAxis()
    {
        QFETCH(int, choice);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, ticks);
        LoneWindow lone;
        // Nine hours of readings start at 01:07:30, before the earliest axis start of 02:00, so
        // each choice has older readings to leave out.
        lone.fill(9 * 60);
        QCOMPARE(lone.ring.size(), 9 * 30 * 60 + 1);

        auto *box = lone.window.findChild<QComboBox *>("cboSpan");
        QCOMPARE(box->count(), 3);
        box->setCurrentIndex(choice);
        // setCurrentIndex does not emit activated, which Qt keeps for the user's own choice, so
        // the test emits it.
        emit box->activated(choice);

        QDateTimeAxis *axis = lone.window.timeAxis();
        QCOMPARE(axis->min().toMSecsSinceEpoch(), from);
        QCOMPARE(axis->max().toMSecsSinceEpoch(), to);
        QCOMPARE(axis->tickCount(), ticks);
        QCOMPARE(axis->format(), QStringLiteral("hh:mm"));
        // Only readings inside the range are plotted, up to the newest.
        for (int n = 0; n < 9; ++n) {
            const QList<QPointF> &points = lone.window.plotted(n);
            QVERIFY(!points.isEmpty());
            QVERIFY(points.constFirst().x() >= double(from));
            // A reading falls exactly on each axis start. The bound accepts that one or the next,
            // 2 s later, so thinning may drop one reading at the edge but no more.
            QVERIFY(points.constFirst().x() < double(from + 4 * kSecond));
            QCOMPARE(points.constLast().x(), double(kNewest));
        }
    }

    // Uses the span the window starts with. At 10:08:02 the newest reading has passed the old
    // right edge of 10:08, so the axis moves one 2 min step, to 09:58 and 10:10.
    void spanFollowsTheNewestReading()
    {
        LoneWindow lone;
        lone.fill(5);
        QCOMPARE(lone.window.timeAxis()->max().toMSecsSinceEpoch(), localMs(10, 8));
        lone.tick(localMs(10, 8, 2));
        QCOMPARE(lone.window.timeAxis()->min().toMSecsSinceEpoch(), localMs(9, 58));
        QCOMPARE(lone.window.timeAxis()->max().toMSecsSinceEpoch(), localMs(10, 10));
    }

    void scaleChoice_data()
    {
        QTest::addColumn<int>("choice"); // index in the scale box
        QTest::addColumn<bool>("log");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("zeroDrawnAt");

        // The highest value is the total of 360: the log axis ends at the next power of ten, 1000,
        // and the linear one at 500. A log axis has no place for zero, so it is drawn at 1.
        QTest::newRow("log: powers of ten, a zero on the bottom edge") << 0 << true << 1.0 << 1000.0 << 1.0;
        QTest::newRow("linear: from 0 to a round value above the highest") << 1 << false << 0.0 << 500.0 << 0.0;
    }
    void scaleChoice()
    {
        QFETCH(int, choice);
        QFETCH(bool, log);
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(double, zeroDrawnAt);
        LoneWindow lone;
        lone.tick(kNewest - 4 * kSecond, 0, 360);
        lone.tick(kNewest - 2 * kSecond, 20, 360);
        // Going to the other scale first and back: one value axis at a time.
        auto *box = lone.window.findChild<QComboBox *>("cboScale");
        // There are two choices, 0 and 1, so 1 - choice is the other one.
        box->setCurrentIndex(1 - choice);
        emit box->activated(1 - choice);
        box->setCurrentIndex(choice);
        emit box->activated(choice);

        QAbstractAxis *axis = lone.window.valueAxis();
        QCOMPARE(lone.window.chart()->axes(Qt::Vertical).size(), 1);
        // One time axis and one value axis; a third would mean the series still hung on to the
        // axis of the scale it left.
        QCOMPARE(lone.window.series(0)->attachedAxes().size(), 2);
        QCOMPARE(axis->type(), log ? QAbstractAxis::AxisTypeLogValue : QAbstractAxis::AxisTypeValue);
        if (log) {
            // The cast relies on the type comparison above, which ends the test if the axis is of
            // the other kind.
            auto *logAxis = static_cast<QLogValueAxis *>(axis);
            QCOMPARE(logAxis->min(), bottom);
            QCOMPARE(logAxis->max(), top);
        } else {
            auto *valueAxis = static_cast<QValueAxis *>(axis);
            QCOMPARE(valueAxis->min(), bottom);
            QCOMPARE(valueAxis->max(), top);
        }
        QCOMPARE(lone.window.plotted(0).at(0).y(), zeroDrawnAt);
        QCOMPARE(lone.window.plotted(0).at(1).y(), 20.0);
    }

    void pauseHoldsTheViewUntilResumed()
    {
        LoneWindow lone;
        lone.fill(5);
        auto *pause = lone.window.findChild<QPushButton *>("btnPause");
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("Resume"));
        const int shown = lone.window.plotted(8).size();
        const QDateTime max = lone.window.timeAxis()->max();

        // Ninety readings take the newest to 10:10:30, beyond the held axis end of 10:08, so a
        // view that was not held would have to move. The total of 9000 marks them as new.
        for (int i = 1; i <= 90; ++i)
            lone.tick(kNewest + 2 * kSecond * i, 100, 9000);

        QCOMPARE(lone.window.plotted(8).size(), shown);
        QCOMPARE(lone.window.timeAxis()->max(), max);
        // This sum also needs all 151 readings from before the pause to have been drawn, with none
        // thinned out.
        QCOMPARE(lone.ring.size(), shown + 90); // still recorded

        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("Pause"));
        // Resuming catches up at once, without waiting for another reading.
        QCOMPARE(lone.window.plotted(8).at(lone.window.plotted(8).size() - 1).y(), 9000.0);
        QVERIFY(lone.window.timeAxis()->max() > max);
    }

    void aRubberBandZoomsAndARightClickGoesBack()
    {
        LoneWindow lone;
        lone.fill(5);
        const QDateTime followingMin = lone.window.timeAxis()->min();
        const QDateTime followingMax = lone.window.timeAxis()->max();
        QWidget *viewport = lone.window.chartView()->viewport();
        const QRectF plot = lone.window.chart()->plotArea();
        // Drags from the middle of the plot, 10 pixels below its top, to 3 pixels short of the
        // right edge. The axis runs from 09:56 to 10:08, so the band starts near 10:02.
        const QPoint a = plot.topLeft().toPoint() + QPoint(plot.width() / 2, 10);
        // From the middle to just before the right edge, past the newest reading.
        const QPoint b = plot.bottomRight().toPoint() - QPoint(3, 10);

        QTest::mousePress(viewport, Qt::LeftButton, {}, a);
        // The move between press and release is what stretches the band; a press and release alone
        // would be a click.
        QTest::mouseMove(viewport, b);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, b);

        QVERIFY(lone.window.isZoomed());
        auto *reset = lone.window.findChild<QPushButton *>("btnResetZoom");
        QVERIFY(reset->isEnabled());
        const QDateTime zoomedMin = lone.window.timeAxis()->min();
        const QDateTime zoomedMax = lone.window.timeAxis()->max();
        QVERIFY(zoomedMin > followingMin);
        QVERIFY(zoomedMax < followingMax);
        // Leaves room for the reading added below at 2 s after the newest, which must fall inside
        // the zoomed part.
        QVERIFY(zoomedMax.toMSecsSinceEpoch() > kNewest + 2 * kSecond);
        // Zoomed in, every reading of the part is drawn, not a thinned-out few.
        const QList<QPointF> &zoomed = lone.window.plotted(0);
        QVERIFY(zoomed.size() > 10);
        QVERIFY(zoomed.constFirst().x() >= double(zoomedMin.toMSecsSinceEpoch()));
        // Steps of exactly 2 s between neighbours show that no reading was skipped.
        for (int i = 1; i < zoomed.size(); ++i)
            QCOMPARE(zoomed.at(i).x() - zoomed.at(i - 1).x(), double(2 * kSecond));
        // A new reading inside the part shows; the axes stay.
        lone.tick(kNewest + 2 * kSecond, 100, 5000);
        QCOMPARE(lone.window.plotted(8).constLast(), QPointF(double(kNewest + 2 * kSecond), 5000));
        QCOMPARE(lone.window.timeAxis()->min(), zoomedMin);
        QCOMPARE(lone.window.timeAxis()->max(), zoomedMax);

        QTest::mouseClick(viewport, Qt::RightButton, {}, a);

        QVERIFY(!lone.window.isZoomed());
        QVERIFY(!reset->isEnabled());
        // The window follows again. The newest reading is now 10:07:32, and ten minutes before
        // that still rounds down to 09:56, so the left edge is the same as before the zoom.
        QCOMPARE(lone.window.timeAxis()->min(), followingMin);
        QCOMPARE(lone.window.plotted(0).at(lone.window.plotted(0).size() - 1).x(), double(kNewest + 2 * kSecond));
    }

    // --- exports -----------------------------------------------------------------

    void exportCsv_data()
    {
        QTest::addColumn<QString>("answer"); // relative to a temporary folder; "" cancels
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("refused");

        QTest::newRow("the shown readings go to the chosen file") << "out.csv"
                                                                  << "out.csv" << false;
        QTest::newRow("a name without suffix gets .csv") << "out"
                                                         << "out.csv" << false;
        QTest::newRow("cancelling writes nothing") << ""
                                                   << "" << false;
        // The folder "missing" is never made, so the file cannot be created in it.
        QTest::newRow("an unwritable place says so") << "missing/out.csv"
                                                     << "" << true;
    }
    void exportCsv()
    {
        QFETCH(QString, answer);
        QFETCH(QString, written);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        LoneWindow lone;
        lone.window.setCounter(1, 3);
        lone.window.setHeadings({"2-9u", "9-10u", "10-11u", "11-13u", "13-14u", "14-15u", "15-16u", "16-17u", "2-17u"});
        // 09:50 lies before the axis start of 09:56, so this reading must not appear among the two
        // rows expected below.
        lone.tick(localMs(9, 50)); // before the 10 min shown
        lone.tick(localMs(10, 7, 28), 0, 40);
        lone.tick(kNewest, 7, 70);
        // When cancelling, no file name is queued, so the dialog has no answer to give.
        if (!answer.isEmpty())
            lone.prompts.files << dir.filePath(answer);

        lone.window.findChild<QPushButton *>("btnExportCsv")->click();

        // The dialog is asked for exactly once, in the cancelled case too.
        QCOMPARE(lone.prompts.saveTitles, QStringList{"Export CSV"});
        if (!written.isEmpty()) {
            QFile file(dir.filePath(written));
            // Opened without text mode, so the \r\n line ends are compared as written.
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Only counts were put in the ring, so the columns after the total hold zeros, or
            // nothing for Backwash and FlowAlarm. The times carry the zone's offset.
            QCOMPARE(
                file.readAll(),
                QByteArray("Time,Port,BusAddress,2-9u,9-10u,10-11u,11-13u,13-14u,14-15u,15-16u,16-17u,2-17u,"
                           "AuxInA,AuxInB,AuxInC,AuxInD,Cell (V),Period,Freq,Noise,Index,Address,Flow,Backwash,"
                           "FlowAlarm,Sampling\r\n"
                           "2026-01-02T10:07:28.000+01:00,1,3,0,0,0,0,0,0,0,0,40,0,0,0,0,0.000,0,0,0,0,0,0,,,no\r\n"
                           "2026-01-02T10:07:30.000+01:00,1,3,7,7,7,7,7,7,7,7,70,0,0,0,0,0.000,0,0,0,0,0,0,,,no\r\n"));
        }
        // Listing the folder also catches leftovers: a temporary file, or one under the name
        // without its suffix.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), written.isEmpty() ? QStringList{} : QStringList{written});
        if (refused) {
            QCOMPARE(lone.presenter.texts().size(), 1);
            QVERIFY2(lone.presenter.texts().constFirst().startsWith(QStringLiteral("ERROR!!!\r")),
                     qPrintable(lone.presenter.texts().constFirst()));
            QVERIFY(lone.presenter.texts().constFirst().contains(QStringLiteral("out.csv cannot be written")));
        } else {
            QVERIFY(lone.presenter.shown.isEmpty());
        }
    }

    void exportOnAFullDiskKeepsTheOldFileAndSaysWhy_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::newRow("CSV") << "btnExportCsv"
                             << "out.csv";
        QTest::newRow("PNG") << "btnExportPng"
                             << "out.png";
    }
    void exportOnAFullDiskKeepsTheOldFileAndSaysWhy()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QByteArray old = "an earlier export";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
        // Closed before the export, so the old bytes are on disk and the same QFile can be opened
        // again for reading.
        file.close();
        LoneWindow lone;
        // 301 readings, far more than 100 bytes as CSV.
        lone.fill(10);
        lone.prompts.files << path;

        {
            // No file beyond 100 bytes: the disk is full before the export is.
            FileSizeLimit limit(100);
            // The inner block keeps the limit to the click alone; the checks below run after it
            // has ended.
            lone.window.findChild<QPushButton *>(button)->click();
        }

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        // Only the old file may remain, with no half-written one beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
        // EFBIG is the system's error for a file that outgrows its size limit, so the message must
        // pass on the real cause.
        QCOMPARE(lone.presenter.texts(), QStringList{QStringLiteral("ERROR!!!\r%1 cannot be written: %2")
                                                         .arg(QDir::toNativeSeparators(path), qt_error_string(EFBIG))});
    }

    void exportPngWritesThePlotAsShown()
    {
        QTemporaryDir dir;
        LoneWindow lone;
        // Channels apart, so no line hides another.
        TrendRing::Values apart;
        // Each series has twice the value of the one before, from 10 to 2560.
        for (int n = 0; n < 9; ++n)
            apart[static_cast<std::size_t>(n)] = 10 * std::pow(2, n);
        for (qint64 t = kNewest - 5 * kMinute; t <= kNewest; t += 2 * kSecond)
            lone.ring.append(t, apart);
        lone.window.refresh();
        lone.prompts.files << dir.filePath("trend");

        lone.window.findChild<QPushButton *>("btnExportPng")->click();

        QCOMPARE(lone.prompts.saveTitles, QStringList{"Export PNG"});
        QImage image(dir.filePath("trend.png"), "PNG");
        QVERIFY(!image.isNull());
        // The image is in device pixels, so the view's size is multiplied by the screen's ratio.
        QCOMPARE(image.size(), lone.window.chartView()->size() * lone.window.chartView()->devicePixelRatio());
        // The lines are in it: every series' colour inside the plot area.
        const QRect plot = lone.window.chart()
                               ->plotArea()
                               .toRect()
                               .translated(lone.window.chartView()->viewport()->pos())
                               .adjusted(1, 1, -1, -1);
        // Collects every colour in the plot area, moved by the viewport's offset in the view and
        // cut by a pixel on each side to leave out the border. Each series then needs at least one
        // pixel of exactly its own colour.
        QSet<QRgb> colours;
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            for (int x = plot.left(); x <= plot.right(); ++x)
                colours.insert(image.pixel(x, y));
        }
        for (int n = 0; n < 9; ++n)
            QVERIFY2(colours.contains(lone.window.series(n)->color().rgb()), qPrintable(QString::number(n)));
        QVERIFY(lone.presenter.shown.isEmpty());
    }
};

// Supplies a main with a QApplication, which the widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestTrend)
#include "test_trend.moc"
