/*
 * Keeps timed samples in a circular buffer and turns ranges of them into plot points, a maximum or
 * CSV. append holds the samples in time order and drops those that are too old or no longer fit;
 * the range queries depend on that order, as indexRange finds both ends by binary search and the
 * others walk the indices between. points returns the samples themselves while they are few and
 * otherwise thins them slice by slice. A NaN value stands for a missing reading throughout and
 * reaches neither the plot nor the maximum.
 */
#include "TrendRing.h"

#include "device/records/ReadingsCsv.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirovex {

TrendRing::TrendRing(int capacity, qint64 keptMs) : m_capacity(std::max(1, capacity)), m_keptMs(keptMs)
{
    // Reserved, not filled: pages are only taken as samples come, so an idle
    // plot holds no day's worth of memory, and the ring never moves.
    m_slots.reserve(static_cast<std::size_t>(m_capacity));
}

void TrendRing::append(qint64 timeMs, const Values &values, const Status &status)
{
    if (m_count > 0 && timeMs < newest().timeMs)
        clear();
    const Sample sample{timeMs, values, status};
    if (m_count < m_capacity) {
        // The next free slot lies just behind the newest sample. Until the vector has reached its
        // full size, that slot is either its end, so the sample is pushed, or one left over from
        // before a clear, which is overwritten. Dropping old samples moves the head up and the
        // count down by one, so their sum, and with it this slot, stays put.
        const int slot = (m_head + m_count) % m_capacity;
        if (slot == static_cast<int>(m_slots.size()))
            m_slots.push_back(sample);
        else
            m_slots[static_cast<std::size_t>(slot)] = sample;
        ++m_count;
    } else {
        // When the ring is full the oldest slot takes the new sample, and the head moves on to the
        // next oldest.
        m_slots[static_cast<std::size_t>(m_head)] = sample;
        m_head = (m_head + 1) % m_capacity;
    }
    // A sample exactly m_keptMs old goes too: with 1000 ms kept and a new sample at 5000, one at
    // 4000 is dropped and one at 4001 stays.
    while (m_count > 0 && at(0).timeMs <= timeMs - m_keptMs) {
        m_head = (m_head + 1) % m_capacity;
        --m_count;
    }
}

void TrendRing::clear()
{
    m_head = 0;
    m_count = 0;
}

std::pair<int, int> TrendRing::indexRange(qint64 fromMs, qint64 toMs) const
{
    // Binary searches over the ring in time order.
    const auto lowerBound = [this](qint64 t) {
        int lo = 0;
        int hi = m_count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (at(mid).timeMs < t)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    // The end is the first sample after toMs, so equal times stay together: for times 10, 20, 20,
    // 30 the range [20, 20] gives {1, 3}. The largest qint64 is handled apart because adding 1
    // would overflow, and a reversed range comes out empty.
    const int first = lowerBound(fromMs);
    const int last = toMs == std::numeric_limits<qint64>::max() ? m_count : lowerBound(toMs + 1);
    return {first, std::max(first, last)};
}

namespace {

double notBelow(double value, double floor)
{
    return value < floor ? floor : value;
}

struct SlicePoint {
    qint64 at = 0;
    double value = 0;
};

// What one series keeps of the samples in one time slice: enough to draw
// its spikes and its ends as they are.
struct Slice {
    bool any = false;
    SlicePoint first, low, high, last;

    void add(qint64 at, double value)
    {
        const SlicePoint p{at, value};
        // The first value fills all four roles, so later ones have something to be compared with.
        // Ties keep the earlier low or high.
        if (!any) {
            *this = Slice{true, p, p, p, p};
            return;
        }
        if (value < low.value)
            low = p;
        if (value > high.value)
            high = p;
        last = p;
    }

    // Its points in time order, each time once; then the slice is empty.
    void flushInto(QList<QPointF> &series, double floor)
    {
        if (!any)
            return;
        // Values 5, 9, 2, 4 at times 1 to 4 are held as 5, 2, 9, 4 here and sorted back to 5, 9,
        // 2, 4. A slice with one sample holds it four times and yields one point.
        std::array<SlicePoint, 4> four{first, low, high, last};
        std::sort(four.begin(), four.end(), [](const SlicePoint &a, const SlicePoint &b) { return a.at < b.at; });
        for (std::size_t i = 0; i < four.size(); ++i) {
            if (i > 0 && four[i].at == four[i - 1].at)
                continue;
            series.append(QPointF(static_cast<double>(four[i].at), notBelow(four[i].value, floor)));
        }
        *this = Slice{};
    }
};

} // namespace

std::array<QList<QPointF>, TrendRing::kSeries> TrendRing::points(qint64 fromMs, qint64 toMs, int maxPoints,
                                                                 double floor) const
{
    const auto [first, last] = indexRange(fromMs, toMs);
    if (last - first <= std::max(2, maxPoints))
        return everyPoint(first, last, floor);
    return slicedPoints(first, last, fromMs, toMs, maxPoints, floor);
}

std::array<QList<QPointF>, TrendRing::kSeries> TrendRing::everyPoint(int first, int last, double floor) const
{
    std::array<QList<QPointF>, kSeries> out;
    for (auto &series : out)
        series.reserve(std::max(0, last - first));
    for (int i = first; i < last; ++i) {
        const Sample &s = at(i);
        for (std::size_t n = 0; n < kSeries; ++n) {
            // A missing value adds no point, so the line runs straight between its neighbours and
            // the series may differ in length.
            if (!std::isnan(s.values[n]))
                out[n].append(QPointF(static_cast<double>(s.timeMs), notBelow(s.values[n], floor)));
        }
    }
    return out;
}

std::array<QList<QPointF>, TrendRing::kSeries> TrendRing::slicedPoints(int first, int last, qint64 fromMs, qint64 toMs,
                                                                       int maxPoints, double floor) const
{
    std::array<QList<QPointF>, kSeries> out;
    // A slice yields up to four points per series, hence the division: 400 points allow 100
    // slices.
    const int slices = std::max(1, maxPoints / 4);
    // Both ends belong to the range, hence the 1: from 0 to 999 with 100 slices the width is 10,
    // time 25 falls in slice 2 and 999 in slice 99.
    const double width = static_cast<double>(toMs - fromMs + 1) / slices;
    std::array<Slice, kSeries> slice{};
    for (auto &series : out)
        series.reserve(qsizetype{4} * slices);
    const auto flush = [&] {
        for (std::size_t n = 0; n < kSeries; ++n)
            slice[n].flushInto(out[n], floor);
    };
    int current = -1;
    for (int i = first; i < last; ++i) {
        const Sample &s = at(i);
        const int index = std::min(slices - 1, static_cast<int>(static_cast<double>(s.timeMs - fromMs) / width));
        // Time order means a slice is never returned to once left, so one running Slice per series
        // is enough. Slices without samples are passed over.
        if (index != current) {
            flush();
            current = index;
        }
        for (std::size_t n = 0; n < kSeries; ++n) {
            if (!std::isnan(s.values[n]))
                slice[n].add(s.timeMs, s.values[n]);
        }
    }
    // The last slice has no successor to trigger its flush.
    flush();
    return out;
}

double TrendRing::highest(qint64 fromMs, qint64 toMs) const
{
    const auto [first, last] = indexRange(fromMs, toMs);
    double top = 0;
    for (int i = first; i < last; ++i) {
        for (double v : at(i).values) {
            if (!std::isnan(v) && v > top)
                top = v;
        }
    }
    return top;
}

QByteArray trendCsv(const TrendRing &ring, const QStringList &headings, int port, int address, qint64 fromMs,
                    qint64 toMs)
{
    ChannelTexts shownHeadings;
    // value() gives an empty text for an index past the end, so a short list of headings leaves
    // columns unnamed.
    for (int n = 0; n < 8; ++n)
        shownHeadings.channels[static_cast<std::size_t>(n)] = headings.value(n);
    shownHeadings.composite = headings.value(8);
    QByteArray out = csvRecord(readingsHeader(shownHeadings));

    const auto countText = [](double v) {
        // Counts are whole numbers; a missing one leaves its field empty.
        return std::isnan(v) ? QString() : QString::number(v, 'f', 0);
    };
    const auto [first, last] = ring.indexRange(fromMs, toMs);
    for (int i = first; i < last; ++i) {
        const TrendRing::Sample &s = ring.at(i);
        ReadingsRow row;
        row.time = QDateTime::fromMSecsSinceEpoch(s.timeMs);
        row.port = port;
        row.address = address;
        for (int n = 0; n < 8; ++n)
            row.counts.channels[static_cast<std::size_t>(n)] = countText(s.values[static_cast<std::size_t>(n)]);
        row.counts.composite = countText(s.values[8]);
        row.readings.AuxValues = s.status.aux;
        row.readings.BackwashText = s.status.backwash;
        row.readings.FlowAlarmText = s.status.flowAlarm;
        row.samplingEnded = s.status.samplingEnded;
        out += csvRecord(readingsFields(row));
    }
    return out;
}

} // namespace mirovex
