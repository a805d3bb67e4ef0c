#include "TrendViewState.h"

#include <algorithm>
#include <cmath>

namespace mirovex {

namespace {

constexpr qint64 kMinuteMs = qint64{60} * 1000;

qint64 stepMs(TrendSpan span)
{
    switch (span) {
    case TrendSpan::TenMinutes: return 2 * kMinuteMs;
    case TrendSpan::OneHour: return 10 * kMinuteMs;
    case TrendSpan::EightHours: return 60 * kMinuteMs;
    }
    return 2 * kMinuteMs;
}

qint64 floorTo(qint64 value, qint64 step)
{
    const qint64 q = value / step;
    return (value % step < 0 ? q - 1 : q) * step;
}

// 1, 2 or 5 times a power of ten, at or above `top`.
double niceAbove(double top)
{
    const double power = std::pow(10.0, std::floor(std::log10(top)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= top)
            return m * power;
    }
    return 10 * power;
}

} // namespace

qint64 spanMs(TrendSpan span)
{
    switch (span) {
    case TrendSpan::TenMinutes: return 10 * kMinuteMs;
    case TrendSpan::OneHour: return 60 * kMinuteMs;
    case TrendSpan::EightHours: return kMinuteMs * 60 * 8;
    }
    return 10 * kMinuteMs;
}

TrendRange followingRange(qint64 newestMs, TrendSpan span, int utcOffsetSeconds)
{
    const qint64 offset = static_cast<qint64>(utcOffsetSeconds) * 1000;
    const qint64 step = stepMs(span);
    const qint64 from = floorTo(newestMs + offset - spanMs(span), step) - offset;
    // One step more than the span: the newest reading is always inside.
    const qint64 to = from + spanMs(span) + step;
    return {from, to, static_cast<int>((to - from) / step) + 1};
}

TrendValueRange fittedValues(TrendScale scale, double highest)
{
    if (scale == TrendScale::Log)
        return {1.0, std::pow(10.0, std::ceil(std::log10(std::max(10.0, highest * 1.5))))};
    const double top = niceAbove(std::max(10.0, highest * 1.1));
    return {0.0, top, top / 5};
}

TrendRedraw TrendViewState::setSpan(TrendSpan span, const TrendMoment &now)
{
    m_span = span;
    m_zoomed = false;
    return follow(now);
}

TrendRedraw TrendViewState::setScale(TrendScale scale, const TrendMoment &now)
{
    if (scale == m_scale)
        return TrendRedraw::Nothing;
    m_scale = scale;
    return follow(now);
}

TrendRedraw TrendViewState::setPaused(bool paused, const TrendMoment &now)
{
    m_paused = paused;
    if (paused || m_zoomed)
        return TrendRedraw::Nothing;
    return follow(now);
}

TrendRedraw TrendViewState::zoomTo(qint64 fromMs, qint64 toMs)
{
    m_zoomed = true;
    m_shown = {fromMs, toMs, 6};
    // Every reading of the zoomed part, not the span's thinned-out ones.
    return TrendRedraw::Points;
}

TrendRedraw TrendViewState::resetZoom(const TrendMoment &now)
{
    m_zoomed = false;
    return follow(now);
}

TrendRedraw TrendViewState::shownAgain(const TrendMoment &now)
{
    if (m_paused || m_zoomed)
        return TrendRedraw::Nothing;
    return follow(now);
}

TrendRedraw TrendViewState::readingsChanged(const TrendMoment &now, double plotWidth)
{
    if (m_paused)
        return TrendRedraw::Nothing;
    if (m_zoomed) {
        // The axes stay; a reading that falls in the zoomed part shows.
        return now.isReading && now.timeMs <= m_shown.toMs ? TrendRedraw::Points : TrendRedraw::Nothing;
    }
    if (nothingNewToSee(now, plotWidth))
        return TrendRedraw::Nothing;
    return follow(now);
}

TrendRedraw TrendViewState::follow(const TrendMoment &now)
{
    if (!m_zoomed)
        m_shown = followingRange(now.timeMs, m_span, now.utcOffsetSeconds);
    return TrendRedraw::Fit;
}

void TrendViewState::drawn(qint64 newestMs, double highest)
{
    m_drawnNewestMs = newestMs;
    m_drawnHighest = highest;
}

bool TrendViewState::nothingNewToSee(const TrendMoment &now, double plotWidth) const
{
    // Over a long span a tick moves the line's end by a fraction of a pixel:
    // drawing waits until it moves a whole one, or the axes must change.
    if (!now.isReading || m_drawnNewestMs < 0)
        return false;
    const TrendRange range = followingRange(now.timeMs, m_span, now.utcOffsetSeconds);
    if (!(range == m_shown) || plotWidth < 1)
        return false;
    const double msPerPixel = static_cast<double>(range.toMs - range.fromMs) / plotWidth;
    if (static_cast<double>(now.timeMs - m_drawnNewestMs) >= msPerPixel)
        return false;
    return now.highest <= m_drawnHighest;
}

} // namespace mirovex
