// What the trend plot shows and when it changes, without a window: the range
// it follows at each span, how a reading, pause, zoom, another span or scale
// change it, and the value axis fitted to the counts.
#include "trend/TrendViewState.h"

#include <QDateTime>
#include <QTest>

using namespace mirovex;

// QFETCH and addColumn pass values through QVariant, which needs these types declared. The macro
// has to stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(mirovex::TrendSpan)
Q_DECLARE_METATYPE(mirovex::TrendScale)
Q_DECLARE_METATYPE(mirovex::TrendRedraw)
Q_DECLARE_METATYPE(mirovex::TrendRange)
Q_DECLARE_METATYPE(mirovex::TrendMoment)

namespace mirovex {

// QCOMPARE finds this overload through the namespace of its argument, so it must stay in mirovex;
// it is what names the values when a comparison fails. Qt Test frees the text with delete[], which
// is why it is made with qstrdup.
char *toString(TrendRedraw redraw)
{
    switch (redraw) {
    case TrendRedraw::Nothing: return qstrdup("Nothing");
    case TrendRedraw::Points: return qstrdup("Points");
    case TrendRedraw::Fit: return qstrdup("Fit");
    }
    return qstrdup("?");
}

// Prints in UTC while the tests write their times an hour east of it, so a range expected from
// 9:56 shows as 08:56 in a failure.
char *toString(const TrendRange &range)
{
    const auto utc = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    };
    // The text lives only until the end of this statement, so qstrdup has to copy it here.
    return qstrdup(
        qPrintable(QStringLiteral("%1 to %2 UTC, %3 ticks").arg(utc(range.fromMs), utc(range.toMs)).arg(range.ticks)));
}

} // namespace mirovex

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr int kOneHourEast = 3600;
constexpr qint64 kJan2 = 1767312000000LL; // 2026-01-02 00:00 UTC
// The plot's width in pixels: a pixel is 1.2 s of the 10 min span, 7 s of
// 1 h and 54 s of 8 h.
constexpr double kWidth = 600;

// A clock time on 2 January 2026 at `offset` seconds east of UTC.
qint64 local(int hour, int minute, int second = 0, int offset = kOneHourEast)
{
    // The 64-bit 60 keeps the whole sum in 64 bits. Local time runs ahead of UTC east of it, so
    // the offset is taken off: 10:00 at 3600 s east is 09:00 UTC.
    return kJan2 + ((hour * qint64{60} + minute) * 60 + second - offset) * kSecond;
}

// The default of 360 equals the highest count drawnAt draws, so a reading made without a count of
// its own never calls for a redraw by its height.
TrendMoment reading(qint64 timeMs, double highest = 360)
{
    return {timeMs, kOneHourEast, true, highest};
}

// The ring empty: the clock's time.
TrendMoment clockOnly(qint64 timeMs)
{
    return {timeMs, kOneHourEast, false, 0};
}

// A state of `span` drawn at `drawnMs` with counts up to 360, then zoomed
// in on 10:00-10:05 and/or paused as `mode` says.
TrendViewState drawnAt(TrendSpan span, qint64 drawnMs, const QString &mode)
{
    // The scale is left as a new state has it, which is Log; the last row of theUserActs_data
    // relies on that.
    TrendViewState state;
    // The span comes first, as it sets the following range that drawn then records as plotted.
    // Zoom and pause act on a plot already drawn.
    state.setSpan(span, reading(drawnMs));
    state.drawn(drawnMs, 360);
    // The mode is searched for words, so "zoomed paused" does both, zoom first, and "following"
    // does neither.
    if (mode.contains(QLatin1String("zoomed")))
        state.zoomTo(local(10, 0), local(10, 5));
    if (mode.contains(QLatin1String("paused")))
        state.setPaused(true, reading(drawnMs));
    return state;
}

} // namespace

// The time reaches the state only through the arguments, so no test waits or reads the clock, and
// each row starts from a state of its own.
class TestTrendViewState : public QObject {
    Q_OBJECT

private slots:
    void followingRangeIsOnWholeSteps_data()
    {
        QTest::addColumn<TrendSpan>("span");
        QTest::addColumn<int>("offset"); // seconds east of UTC
        QTest::addColumn<qint64>("newest");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("ticks");

        // Ten minutes before 10:07:30 is 9:57:30, which rounds down to 9:56; the end is the next
        // whole step, 10:08. Twelve minutes in steps of two make six steps and so seven ticks, one
        // at each end.
        QTest::newRow("10 min: from the whole 2 min at or before ten minutes back to a step past the newest")
            << TrendSpan::TenMinutes << kOneHourEast << local(10, 7, 30) << local(9, 56) << local(10, 8) << 7;
        // The end is always past the newest reading: 10:08 is itself a whole step, so the range
        // runs on to 10:10.
        QTest::newRow("10 min: a reading on a whole step still has a step after it")
            << TrendSpan::TenMinutes << kOneHourEast << local(10, 8) << local(9, 58) << local(10, 10) << 7;
        QTest::newRow("1 h: on whole ten minutes")
            << TrendSpan::OneHour << kOneHourEast << local(10, 7, 30) << local(9, 0) << local(10, 10) << 8;
        QTest::newRow("8 h: on whole hours")
            << TrendSpan::EightHours << kOneHourEast << local(10, 7, 30) << local(2, 0) << local(11, 0) << 10;
        // 19800 s is five and a half hours, so whole local hours fall on the half hours of UTC.
        // Rounding in UTC would put the ticks at half past.
        QTest::newRow("8 h half an hour off UTC: on whole hours of local time")
            << TrendSpan::EightHours << 19800 << local(10, 7, 30, 19800) << local(2, 0, 0, 19800)
            << local(11, 0, 0, 19800) << 10;
        // 23:05 on 31 December 1969, an hour west of UTC: the span starts
        // before the epoch's local count, and still on a whole step below.
        QTest::newRow("10 min: a start before the epoch rounds down, not towards it")
            << TrendSpan::TenMinutes << -3600 << 5 * kMinute << -6 * kMinute << 6 * kMinute << 7;
    }
    void followingRangeIsOnWholeSteps()
    {
        QFETCH(TrendSpan, span);
        QFETCH(int, offset);
        QFETCH(qint64, newest);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, ticks);

        // In the last row the newest is -3300 s in local time and ten minutes back is -3900 s.
        // Rounded down to 120 s that is -3960 s, or six minutes before the epoch in UTC. Rounding
        // towards zero would give -3840 s, four minutes before it, and show only nine minutes up
        // to the newest.
        const TrendRange range = followingRange(newest, span, offset);

        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(range, (TrendRange{from, to, ticks}));
        // The start is at or before a full span back and the end is past the newest, so the range
        // is longer than the span, never equal to it.
        QVERIFY(range.toMs - range.fromMs > spanMs(span));
        QVERIFY(newest < range.toMs);
    }

    // Drawn with a reading at `drawn` (counts up to 360), then a reading
    // comes: whether and what the window draws, and the range afterwards.
    void aReadingComes_data()
    {
        QTest::addColumn<TrendSpan>("span");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("drawn");
        QTest::addColumn<qint64>("newest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<TrendRedraw>("redraw");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");

        const auto at = [](int h, int m, int s) { return local(h, m, s); };
        // Fit goes with a following range, where time and value axes may both change; Points is
        // for a zoomed part, whose range stays.
        QTest::newRow("10 min following: a reading two seconds on redraws (a pixel is 1.2 s)")
            << TrendSpan::TenMinutes << "following" << at(10, 7, 30) << at(10, 7, 32) << 360.0 << TrendRedraw::Fit
            << at(9, 56, 0) << at(10, 8, 0);
        // Ten minutes before 10:08:02 is 9:58:02, so the start moves to 9:58 as the end moves to
        // 10:10.
        QTest::newRow("10 min following: a reading past the range's end moves it a step on")
            << TrendSpan::TenMinutes << "following" << at(10, 7, 30) << at(10, 8, 2) << 360.0 << TrendRedraw::Fit
            << at(9, 58, 0) << at(10, 10, 0);
        QTest::newRow("1 h following: a reading within a pixel waits")
            << TrendSpan::OneHour << "following" << at(10, 7, 30) << at(10, 7, 32) << 360.0 << TrendRedraw::Nothing
            << at(9, 0, 0) << at(10, 10, 0);
        // The end is not part of the following range, so a reading at exactly 10:10 already moves
        // it, though only two seconds have passed and a pixel is seven.
        QTest::newRow("1 h following: a reading that moves the range redraws even within a pixel")
            << TrendSpan::OneHour << "following" << at(10, 9, 58) << at(10, 10, 0) << 360.0 << TrendRedraw::Fit
            << at(9, 10, 0) << at(10, 20, 0);
        // 52 seconds after the drawing, just short of the 54 s pixel. The next row is exactly 54 s
        // on and draws, so a full pixel is enough.
        QTest::newRow("8 h following: a reading within a pixel waits")
            << TrendSpan::EightHours << "following" << at(10, 7, 30) << at(10, 8, 22) << 360.0 << TrendRedraw::Nothing
            << at(2, 0, 0) << at(11, 0, 0);
        QTest::newRow("8 h following: a reading a whole pixel on redraws")
            << TrendSpan::EightHours << "following" << at(10, 7, 30) << at(10, 8, 24) << 360.0 << TrendRedraw::Fit
            << at(2, 0, 0) << at(11, 0, 0);
        // The count is compared with the highest drawn, 360, not with the top of the axis: 361
        // would still fit under 1000 on the log scale.
        QTest::newRow("8 h following: a count above any drawn redraws at once")
            << TrendSpan::EightHours << "following" << at(10, 7, 30) << at(10, 7, 32) << 361.0 << TrendRedraw::Fit
            << at(2, 0, 0) << at(11, 0, 0);
        QTest::newRow("10 min paused: a reading past the range's end leaves it")
            << TrendSpan::TenMinutes << "paused" << at(10, 7, 30) << at(10, 8, 2) << 360.0 << TrendRedraw::Nothing
            << at(9, 56, 0) << at(10, 8, 0);
        // The same times as the following row that moves to 9:10-10:20; only the pause differs.
        QTest::newRow("1 h paused: a reading that would move the range leaves it")
            << TrendSpan::OneHour << "paused" << at(10, 9, 58) << at(10, 10, 0) << 360.0 << TrendRedraw::Nothing
            << at(9, 0, 0) << at(10, 10, 0);
        QTest::newRow("8 h paused: a count above any drawn changes nothing")
            << TrendSpan::EightHours << "paused" << at(10, 7, 30) << at(10, 9, 30) << 9000.0 << TrendRedraw::Nothing
            << at(2, 0, 0) << at(11, 0, 0);
        QTest::newRow("10 min zoomed: a reading inside the zoomed part redraws its points, the range stays")
            << TrendSpan::TenMinutes << "zoomed" << at(10, 4, 0) << at(10, 4, 2) << 360.0 << TrendRedraw::Points
            << at(10, 0, 0) << at(10, 5, 0);
        // A zoomed part includes its end, unlike the following range: a reading at 10:05:00 is
        // drawn in 10:00-10:05.
        QTest::newRow("1 h zoomed: a reading on the zoomed part's end shows")
            << TrendSpan::OneHour << "zoomed" << at(10, 4, 58) << at(10, 5, 0) << 360.0 << TrendRedraw::Points
            << at(10, 0, 0) << at(10, 5, 0);
        // The reading lies outside the zoomed part, so neither its time nor its count of 9000
        // matters to what is shown.
        QTest::newRow("8 h zoomed: a reading past the zoomed part changes nothing")
            << TrendSpan::EightHours << "zoomed" << at(10, 4, 58) << at(10, 5, 2) << 9000.0 << TrendRedraw::Nothing
            << at(10, 0, 0) << at(10, 5, 0);
        // Pause outranks zoom: the first zoomed row has the same reading and draws its points.
        QTest::newRow("10 min zoomed and paused: even a reading inside the zoomed part waits")
            << TrendSpan::TenMinutes << "zoomed paused" << at(10, 4, 0) << at(10, 4, 2) << 360.0 << TrendRedraw::Nothing
            << at(10, 0, 0) << at(10, 5, 0);
    }
    void aReadingComes()
    {
        QFETCH(TrendSpan, span);
        QFETCH(QString, mode);
        QFETCH(qint64, drawn);
        QFETCH(qint64, newest);
        QFETCH(double, highest);
        QFETCH(TrendRedraw, redraw);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        TrendViewState state = drawnAt(span, drawn, mode);

        // This call may move the range, so shown is checked after it. The width turns time since
        // the drawing into pixels.
        QCOMPARE(state.readingsChanged(reading(newest, highest), kWidth), redraw);

        QCOMPARE(state.shown().fromMs, from);
        QCOMPARE(state.shown().toMs, to);
        QCOMPARE(state.span(), span);
    }

    void anEmptyRing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<TrendMoment>("now");
        QTest::addColumn<TrendRedraw>("redraw");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");

        // A tick's worth after the drawing, on the same range and below the
        // counts drawn: a reading would wait, the old lines may not.
        QTest::newRow("following: emptied, the plot is drawn anew at once")
            << "following" << clockOnly(local(10, 4, 1)) << TrendRedraw::Fit << local(9, 54) << local(10, 6);
        // With no reading to follow, the clock stands in for the newest: ten minutes back from
        // 10:20 is 10:10, and the end is the step after it, 10:22.
        QTest::newRow("following: emptied, the range follows the clock")
            << "following" << clockOnly(local(10, 20)) << TrendRedraw::Fit << local(10, 10) << local(10, 22);
        // 10:04:01 is inside the zoomed part, but it is the clock's time and not a reading, so it
        // brings no points to draw.
        QTest::newRow("zoomed: emptied, nothing falls in the zoomed part")
            << "zoomed" << clockOnly(local(10, 4, 1)) << TrendRedraw::Nothing << local(10, 0) << local(10, 5);
    }
    void anEmptyRing()
    {
        QFETCH(QString, mode);
        QFETCH(TrendMoment, now);
        QFETCH(TrendRedraw, redraw);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        TrendViewState state = drawnAt(TrendSpan::TenMinutes, local(10, 4), mode);

        QCOMPARE(state.readingsChanged(now, kWidth), redraw);

        QCOMPARE(state.shown().fromMs, from);
        QCOMPARE(state.shown().toMs, to);
    }

    // Drawn at 10:07:30 in `mode`; the newest reading is at 10:20 when the
    // user acts.
    void theUserActs_data()
    {
        QTest::addColumn<TrendSpan>("span");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("action");
        QTest::addColumn<TrendRedraw>("redraw");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<TrendRange>("shown");

        // Five minutes with six ticks, both ends included, puts them a minute apart.
        const TrendRange zoom{local(10, 0), local(10, 5), 6};
        // 10:20 lies on a whole two minutes, so the end goes a step further to 10:22. At 8 h the
        // start is 2:20 rounded down to 2:00.
        const TrendRange tenMinutesAt1020{local(10, 10), local(10, 22), 7};
        const TrendRange eightHoursAt1020{local(2, 0), local(11, 0), 10};

        // The range held is the one drawn at 10:07:30; pausing does not first catch up with the
        // reading at 10:20.
        QTest::newRow("10 min following: pausing holds the range")
            << TrendSpan::TenMinutes << "following"
            << "pause" << TrendRedraw::Nothing << true << false << TrendRange{local(9, 56), local(10, 8), 7};
        QTest::newRow("10 min paused: resuming follows the readings that came meanwhile")
            << TrendSpan::TenMinutes << "paused"
            << "resume" << TrendRedraw::Fit << false << false << tenMinutesAt1020;
        // The zoomed part ends at 10:05, before the drawing at 10:07:30, so nothing that came
        // during the pause belongs in it.
        QTest::newRow("1 h zoomed and paused: resuming keeps the zoom")
            << TrendSpan::OneHour << "zoomed paused"
            << "resume" << TrendRedraw::Nothing << false << true << zoom;
        QTest::newRow("10 min following: zooming shows every reading of the part, in six ticks")
            << TrendSpan::TenMinutes << "following"
            << "zoom" << TrendRedraw::Points << false << true << zoom;
        QTest::newRow("8 h zoomed: resetting the zoom follows the newest at the span")
            << TrendSpan::EightHours << "zoomed"
            << "reset zoom" << TrendRedraw::Fit << false << false << eightHoursAt1020;
        // Pause and zoom are kept apart: ending the zoom moves the range to the newest once, and
        // the pause then holds it there.
        QTest::newRow("10 min zoomed and paused: resetting the zoom follows but stays paused")
            << TrendSpan::TenMinutes << "zoomed paused"
            << "reset zoom" << TrendRedraw::Fit << true << false << tenMinutesAt1020;
        QTest::newRow("1 h zoomed: choosing a span ends the zoom")
            << TrendSpan::OneHour << "zoomed"
            << "choose 8 h" << TrendRedraw::Fit << false << false << eightHoursAt1020;
        // A pause holds the plot against new readings, not against the user's own choice of span.
        QTest::newRow("8 h paused: choosing a span follows the newest at it, still paused")
            << TrendSpan::EightHours << "paused"
            << "choose 10 min" << TrendRedraw::Fit << true << false << tenMinutesAt1020;
        // The range is 2:00-11:00 at 10:07:30 and at 10:20 alike, so the redraw is for the
        // readings that came meanwhile, not for a moved range.
        QTest::newRow("8 h following: shown again, it catches up")
            << TrendSpan::EightHours << "following"
            << "show" << TrendRedraw::Fit << false << false << eightHoursAt1020;
        QTest::newRow("1 h paused: shown again, it stays")
            << TrendSpan::OneHour << "paused"
            << "show" << TrendRedraw::Nothing << true << false << TrendRange{local(9, 0), local(10, 10), 8};
        QTest::newRow("10 min zoomed: shown again, it keeps the zoom")
            << TrendSpan::TenMinutes << "zoomed"
            << "show" << TrendRedraw::Nothing << false << true << zoom;
        // Fit is also the answer when only the value axis changes; it does not mean that the time
        // range moved.
        QTest::newRow("1 h zoomed: another scale fits the values, the zoomed range stays")
            << TrendSpan::OneHour << "zoomed"
            << "linear" << TrendRedraw::Fit << false << true << zoom;
        QTest::newRow("8 h following: the same scale again draws nothing")
            << TrendSpan::EightHours << "following"
            << "log" << TrendRedraw::Nothing << false << false << TrendRange{local(2, 0), local(11, 0), 10};
    }
    void theUserActs()
    {
        QFETCH(TrendSpan, span);
        QFETCH(QString, mode);
        QFETCH(QString, action);
        QFETCH(TrendRedraw, redraw);
        QFETCH(bool, paused);
        QFETCH(bool, zoomed);
        QFETCH(TrendRange, shown);
        TrendViewState state = drawnAt(span, local(10, 7, 30), mode);
        const TrendMoment now = reading(local(10, 20));

        // Starts as Nothing, which some rows expect, so an action not handled below must fail the
        // test; QFAIL returns from the slot before the comparisons.
        TrendRedraw actual = TrendRedraw::Nothing;
        if (action == QLatin1String("pause"))
            actual = state.setPaused(true, now);
        else if (action == QLatin1String("resume"))
            actual = state.setPaused(false, now);
        else if (action == QLatin1String("zoom"))
            actual = state.zoomTo(local(10, 0), local(10, 5));
        else if (action == QLatin1String("reset zoom"))
            actual = state.resetZoom(now);
        else if (action == QLatin1String("choose 8 h"))
            actual = state.setSpan(TrendSpan::EightHours, now);
        else if (action == QLatin1String("choose 10 min"))
            actual = state.setSpan(TrendSpan::TenMinutes, now);
        else if (action == QLatin1String("show"))
            actual = state.shownAgain(now);
        else if (action == QLatin1String("linear"))
            actual = state.setScale(TrendScale::Linear, now);
        else if (action == QLatin1String("log"))
            actual = state.setScale(TrendScale::Log, now);
        else
            QFAIL(qPrintable(action));

        QCOMPARE(actual, redraw);
        QCOMPARE(state.isPaused(), paused);
        QCOMPARE(state.isZoomed(), zoomed);
        QCOMPARE(state.shown(), shown);
    }

    void valuesFitTheHighestCount_data()
    {
        QTest::addColumn<TrendScale>("scale");
        QTest::addColumn<double>("highest");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("tick");

        QTest::newRow("log: no counts still show a decade") << TrendScale::Log << 0.0 << 1.0 << 10.0 << 0.0;
        // Half as much again as 360 is 540, and the next power of ten is 1000. For 700 it is 1050,
        // just past 1000, so the top goes to 10000.
        QTest::newRow("log: the power of ten above half as much again")
            << TrendScale::Log << 360.0 << 1.0 << 1000.0 << 0.0;
        QTest::newRow("log: close under a power of ten goes one further")
            << TrendScale::Log << 700.0 << 1.0 << 10000.0 << 0.0;
        // Linear rows start at 0 and expect a tick interval of a fifth of the top, here 10 / 5 =
        // 2; log rows start at 1 and expect an interval of 0.
        QTest::newRow("linear: no counts still span 0 to 10") << TrendScale::Linear << 0.0 << 0.0 << 10.0 << 2.0;
        // A tenth more than 360 is 396, and the next of 1, 2 or 5 times a power of ten is 500.
        QTest::newRow("linear: 1, 2 or 5 times a power of ten above a tenth more, five ticks")
            << TrendScale::Linear << 360.0 << 0.0 << 500.0 << 100.0;
        QTest::newRow("linear: a tenth more past a power of ten goes to twice it")
            << TrendScale::Linear << 1000.0 << 0.0 << 2000.0 << 400.0;
        // A tenth more than 90 is 99, past 50 but still under 100, so 100 is the top. 1000 in the
        // row before gives 1100 and so 2000.
        QTest::newRow("linear: a tenth more past five times a power of ten goes to the next power")
            << TrendScale::Linear << 90.0 << 0.0 << 100.0 << 20.0;
    }
    void valuesFitTheHighestCount()
    {
        QFETCH(TrendScale, scale);
        QFETCH(double, highest);
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(double, tick);

        const TrendValueRange values = fittedValues(scale, highest);

        QCOMPARE(values.bottom, bottom);
        QCOMPARE(values.top, top);
        QCOMPARE(values.tickInterval, tick);
    }
};

// Runs without an application object, since nothing here needs an event loop or a window.
QTEST_APPLESS_MAIN(TestTrendViewState)
#include "test_trend_view_state.moc"
