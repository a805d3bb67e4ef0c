#pragma once

#include "device/protocol/OneBased.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <vector>

namespace mirovex {

// The readings of one counter over time, as the trend plot shows them: one
// sample per polling tick that read counts, with the eight channels and the
// total. Memory is bounded twice: a sample older than a day before the newest
// one goes, and so does the oldest one when the ring is full (ticks come every
// two seconds, so a full ring holds one day).
class TrendRing {
public:
    static constexpr int kSeries = 9; // Ch1-Ch8 and the total
    static constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    static constexpr int kDayOfTicks = 43200; // a day of two-second ticks

    using Values = std::array<double, kSeries>; // NaN: no value
    // What the tick's status read said besides the counts, so an export has
    // the columns of a recording: the auxiliary values and alarm texts, and
    // whether the counts are of a sample just ended.
    struct Status {
        OneBased<double, 16> aux; // as DeviceReadings::AuxValues
        QString backwash;
        QString flowAlarm;
        bool samplingEnded = false;
    };
    struct Sample {
        qint64 timeMs = 0; // milliseconds since the epoch
        Values values{};
        Status status;
    };

    explicit TrendRing(int capacity = kDayOfTicks, qint64 keptMs = kDayMs);

    // Adds the newest sample. A time before the newest one (the clock was
    // set back) empties the ring first: its samples would no longer be in
    // time order.
    void append(qint64 timeMs, const Values &values, const Status &status);
    void append(qint64 timeMs, const Values &values) { append(timeMs, values, Status()); }
    void clear();

    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    int capacity() const { return m_capacity; }
    qint64 keptMs() const { return m_keptMs; }
    // Oldest first.
    const Sample &at(int i) const { return m_slots[static_cast<std::size_t>((m_head + i) % m_capacity)]; }
    const Sample &newest() const { return at(m_count - 1); }
    // The samples whose time lies in [fromMs, toMs], as the index range [first, last).
    std::pair<int, int> indexRange(qint64 fromMs, qint64 toMs) const;

    // The plotted points of every series in [fromMs, toMs]. With more samples
    // than `maxPoints` the range is cut into maxPoints / 4 equal slices and
    // each slice gives its first, lowest, highest and last value in time
    // order: drawn as lines, this looks the same as every sample would, so a
    // spike stays visible however long the span. Values below `floor` are
    // drawn at `floor` (a log axis has no zero); missing values are left out.
    std::array<QList<QPointF>, kSeries> points(qint64 fromMs, qint64 toMs, int maxPoints, double floor) const;
    // The highest value in [fromMs, toMs], 0 when there is none.
    double highest(qint64 fromMs, qint64 toMs) const;

private:
    // Every sample of [first, last), and the sliced form of many samples.
    std::array<QList<QPointF>, kSeries> everyPoint(int first, int last, double floor) const;
    std::array<QList<QPointF>, kSeries> slicedPoints(int first, int last, qint64 fromMs, qint64 toMs, int maxPoints,
                                                     double floor) const;

    int m_capacity;
    qint64 m_keptMs;
    std::vector<Sample> m_slots; // grows to m_capacity, then wraps
    int m_head = 0; // the oldest sample's slot
    int m_count = 0;
};

// The samples in [fromMs, toMs] as CSV, in the columns and formats of a
// recording (see ReadingsCsv.h): the channels headed by the nine headings
// (Ch1-Ch8, total) as the window shows them, a missing count left empty,
// the time local.
QByteArray trendCsv(const TrendRing &ring, const QStringList &headings, int port, int address, qint64 fromMs,
                    qint64 toMs);

} // namespace mirovex
