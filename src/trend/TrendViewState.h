#pragma once

#include <QtGlobal>

namespace mirovex {

// How far back the plot looks while it follows the newest reading.
enum class TrendSpan { TenMinutes, OneHour, EightHours };
enum class TrendScale { Linear, Log };

qint64 spanMs(TrendSpan span);

// A time range of the plot, in milliseconds since the epoch.
struct TrendRange {
    qint64 fromMs = 0;
    qint64 toMs = 0;
    int ticks = 2; // labelled ticks of the time axis, both ends included
    bool operator==(const TrendRange &) const = default;
};

// The time axis while following: at least the last `span` before `newestMs`,
// from and to on whole steps of local time (2 min, 10 min, 1 h) so the tick
// labels are round. `utcOffsetSeconds` is the local offset at `newestMs`.
TrendRange followingRange(qint64 newestMs, TrendSpan span, int utcOffsetSeconds);

// The value axis fitted to the highest count in view: a log axis from 1 (a
// count of 0 sits on the bottom edge) to a power of ten, a linear one from 0
// to a round value in five ticks.
struct TrendValueRange {
    double bottom = 0;
    double top = 0;
    double tickInterval = 0; // linear only
    bool operator==(const TrendValueRange &) const = default;
};
TrendValueRange fittedValues(TrendScale scale, double highest);

// The moment the plot is drawn for: the newest reading, or the clock's time
// while there is none.
struct TrendMoment {
    qint64 timeMs = 0;
    int utcOffsetSeconds = 0; // the local offset at timeMs
    bool isReading = false;
    double highest = 0; // the reading's highest value; 0 when it has none
};

// What the window draws after a change of the view.
enum class TrendRedraw {
    Nothing,
    Points, // the axes stay; the points of the range on screen are drawn anew
    Fit, // the value axis fits the readings in view, then the points
};

// What the trend plot shows and when it changes: the span it follows, the
// scale, pause and zoom, and the time range on screen. No widgets: the
// window hands over what happened and draws what this answers.
//
// While following, the range is followingRange() of the newest reading and
// moves with it; paused, it stays until resumed; zoomed, it is the part the
// user chose until the zoom is reset or another span is chosen, and only a
// reading that falls inside that part shows.
class TrendViewState {
public:
    TrendSpan span() const { return m_span; }
    TrendScale scale() const { return m_scale; }
    bool isPaused() const { return m_paused; }
    bool isZoomed() const { return m_zoomed; }
    // The time range on screen.
    TrendRange shown() const { return m_shown; }

    // A span chosen ends a zoom, paused or not.
    TrendRedraw setSpan(TrendSpan span, const TrendMoment &now);
    TrendRedraw setScale(TrendScale scale, const TrendMoment &now);
    TrendRedraw setPaused(bool paused, const TrendMoment &now);
    TrendRedraw zoomTo(qint64 fromMs, qint64 toMs);
    TrendRedraw resetZoom(const TrendMoment &now);
    // The window came into view (a closed one catches up when shown again).
    TrendRedraw shownAgain(const TrendMoment &now);
    // The ring changed: `now` is its newest reading, `plotWidth` the plot's
    // width in pixels.
    TrendRedraw readingsChanged(const TrendMoment &now, double plotWidth);

    // Unless zoomed, the range goes to `now` at the span (the first drawing).
    TrendRedraw follow(const TrendMoment &now);
    // What was drawn last: the newest reading (-1: none) and the highest value.
    void drawn(qint64 newestMs, double highest);

private:
    bool nothingNewToSee(const TrendMoment &now, double plotWidth) const;

    TrendSpan m_span = TrendSpan::TenMinutes;
    TrendScale m_scale = TrendScale::Log;
    bool m_paused = false;
    bool m_zoomed = false;
    TrendRange m_shown;
    qint64 m_drawnNewestMs = -1;
    double m_drawnHighest = 0;
};

} // namespace mirovex
