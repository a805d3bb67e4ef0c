/*
 * Holds samples in a ring bounded both by number and by age, and reads them back in time order as
 * plot points, a highest value or CSV text. append() keeps the times from ever decreasing, and the
 * readers rely on it: indexRange() finds a stretch of time by binary search, and points(),
 * highest() and trendCsv() walk the half-open index pair it returns. A missing value is a NaN,
 * which the readers skip or leave blank instead of taking it for zero.
 */
#include "TrendRing.h"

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

void TrendRing::append(qint64 timeMs, const Values &values)
{
    // A clock set back would break the time order the searches need, so the ring starts afresh.
    // Equal times are accepted.
    if (m_count > 0 && timeMs < newest().timeMs)
        clear();
    const Sample sample{timeMs, values};
    if (m_count < m_capacity) {
        // While the vector is still growing, the next slot may lie just past its end and is
        // pushed; otherwise an old slot is reused. With capacity 5, head 2 and count 3, the slot
        // is (2 + 3) % 5 = 0.
        const int slot = (m_head + m_count) % m_capacity;
        if (slot == static_cast<int>(m_slots.size()))
            m_slots.push_back(sample);
        else
            m_slots[static_cast<std::size_t>(slot)] = sample;
        ++m_count;
    } else {
        // Full: the oldest sample is overwritten and the head moves on. With capacity 4 and head
        // 1, slot 1 becomes the newest and the order is then 2, 3, 0, 1.
        m_slots[static_cast<std::size_t>(m_head)] = sample;
        m_head = (m_head + 1) % m_capacity;
    }
    // A sample exactly m_keptMs old goes too: keeping 1000 ms at time 5000 drops 4000 and keeps
    // 4001.
    while (m_count > 0 && at(0).timeMs <= timeMs - m_keptMs) {
        m_head = (m_head + 1) % m_capacity;
        --m_count;
    }
}

// Resets the indexes only; the slots stay allocated and append() writes over them.
void TrendRing::clear()
{
    m_head = 0;
    m_count = 0;
}

// Both times are inclusive, the returned indexes half-open. For samples at 10, 20 and 30, the
// range 15 to 30 gives {1, 3}.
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
    const int first = lowerBound(fromMs);
    // The largest time means "no upper end"; adding 1 to it would overflow.
    const int last = toMs == std::numeric_limits<qint64>::max() ? m_count : lowerBound(toMs + 1);
    return {first, std::max(first, last)};
}

std::array<QList<QPointF>, TrendRing::kSeries> TrendRing::points(qint64 fromMs, qint64 toMs, int maxPoints,
                                                                 double floor) const
{
    std::array<QList<QPointF>, kSeries> out;
    const auto [first, last] = indexRange(fromMs, toMs);
    const int count = last - first;
    if (count <= 0)
        return out;
    // Applied only on output, so lows and highs are compared by their real values.
    const auto shown = [floor](double v) { return v < floor ? floor : v; };

    if (count <= std::max(2, maxPoints)) {
        for (auto &series : out)
            series.reserve(count);
        for (int i = first; i < last; ++i) {
            const Sample &s = at(i);
            for (int n = 0; n < kSeries; ++n) {
                if (!std::isnan(s.values[static_cast<std::size_t>(n)]))
                    out[static_cast<std::size_t>(n)].append(
                        QPointF(static_cast<double>(s.timeMs), shown(s.values[static_cast<std::size_t>(n)])));
            }
        }
        return out;
    }

    // Each slice yields up to four points per series: 800 allowed points make 200 slices, and a
    // ten-minute range then has about 3000 ms in each.
    const int slices = std::max(1, maxPoints / 4);
    const double width = static_cast<double>(toMs - fromMs + 1) / slices;
    struct Point {
        qint64 at = 0;
        double value = 0;
    };
    struct Slice {
        bool any = false;
        Point first, low, high, last;
    };
    std::array<Slice, kSeries> slice{};
    for (auto &series : out)
        series.reserve(4 * slices);
    const auto flush = [&] {
        for (int n = 0; n < kSeries; ++n) {
            Slice &e = slice[static_cast<std::size_t>(n)];
            if (!e.any)
                continue;
            // The low may come before or after the high, so the four are put in time order and
            // repeated times dropped. Values 5, 9, 4 at times 1, 2, 3 leave three points, as the
            // low is also the last.
            std::array<Point, 4> four{e.first, e.low, e.high, e.last};
            std::sort(four.begin(), four.end(), [](const Point &a, const Point &b) { return a.at < b.at; });
            QList<QPointF> &series = out[static_cast<std::size_t>(n)];
            for (std::size_t i = 0; i < four.size(); ++i) {
                if (i > 0 && four[i].at == four[i - 1].at)
                    continue;
                series.append(QPointF(static_cast<double>(four[i].at), shown(four[i].value)));
            }
            e = Slice{};
        }
    };
    int current = -1;
    for (int i = first; i < last; ++i) {
        const Sample &s = at(i);
        // Times never decrease, so neither does the index, and a new index means the slice before
        // it is complete. The clamp keeps rounding from producing an index past the last slice.
        const int index = std::min(slices - 1, static_cast<int>(static_cast<double>(s.timeMs - fromMs) / width));
        if (index != current) {
            flush();
            current = index;
        }
        for (int n = 0; n < kSeries; ++n) {
            const double v = s.values[static_cast<std::size_t>(n)];
            if (std::isnan(v))
                continue;
            Slice &e = slice[static_cast<std::size_t>(n)];
            const Point p{s.timeMs, v};
            if (!e.any) {
                e = Slice{true, p, p, p, p};
                continue;
            }
            if (v < e.low.value)
                e.low = p;
            if (v > e.high.value)
                e.high = p;
            e.last = p;
        }
    }
    // No change of index follows the last slice, so it is written out here.
    flush();
    return out;
}

// Starts from 0, so an empty range or one with nothing but missing values gives 0.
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

namespace {

// A field with a comma, quote or line break is put in quotes with its own quotes doubled: a"b
// becomes "a""b".
QByteArray csvField(const QString &text)
{
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
                       || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    if (!quote)
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

} // namespace

QByteArray trendCsv(const TrendRing &ring, const QStringList &headings, int port, int address, qint64 fromMs,
                    qint64 toMs)
{
    QByteArray out = "time,port,address";
    // value() gives an empty text for an index past the end, so a short heading list still yields
    // a column for each series.
    for (int n = 0; n < TrendRing::kSeries; ++n)
        out += ',' + csvField(headings.value(n));
    out += "\r\n";
    const QByteArray where = ',' + QByteArray::number(port) + ',' + QByteArray::number(address);
    const auto [first, last] = ring.indexRange(fromMs, toMs);
    for (int i = first; i < last; ++i) {
        const TrendRing::Sample &s = ring.at(i);
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(s.timeMs);
        // The conversion makes the text carry its UTC offset. It is taken per sample, so the hour
        // repeated when summer time ends stays unambiguous.
        out += local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs).toLatin1();
        out += where;
        for (double v : s.values) {
            out += ',';
            // Counts are whole numbers; a missing one leaves its field empty.
            if (!std::isnan(v))
                out += QByteArray::number(v, 'f', 0);
        }
        out += "\r\n";
    }
    return out;
}

} // namespace mirovex
