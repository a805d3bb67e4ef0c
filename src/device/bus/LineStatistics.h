#pragma once

#include "ForwardingLibrary.h"

#include <QMap>
#include <QPair>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace mirovex {

// How one counter (port and bus address) has answered since the start.
struct AddressStatistics {
    int calls = 0;
    int acknowledged = 0; // the reply began with "A"
    int refused = 0; // a reply that did not
    int noAnswer = 0; // an empty reply, or the backend failed
    // Reply times of the answered calls (acknowledged or refused), in
    // microseconds; a call without an answer has no reply time.
    std::vector<std::uint32_t> replyMicroseconds;

    // nullopt while no call was answered.
    std::optional<double> medianMs() const;
    std::optional<double> percentileMs(int percent) const; // nearest rank
    std::optional<double> maxMs() const;
};

// The line statistics of every counter a program has called, kept from the
// start of the program.
class LineStatistics {
public:
    using Key = QPair<int, int>; // port, bus address

    void count(int port, int address, const QString &reply, bool failed, std::int64_t nanoseconds);
    // A program that runs for months counts calls but keeps no reply
    // times, which would grow without end; the times then read "-".
    void setReplyTimesKept(bool kept) { m_replyTimesKept = kept; }
    const QMap<Key, AddressStatistics> &byAddress() const { return m_byAddress; }
    bool isEmpty() const { return m_byAddress.isEmpty(); }

    // One line per port and address, in that order:
    //   STATS PORT ADDRESS calls=N ack=N refused=N noanswer=N median_ms=X p95_ms=X max_ms=X
    // X with one decimal, "-" while no call was answered.
    QStringList lines() const;
    // The same figures, one line per port and address, filled into
    // `pattern`: %1 port, %2 address, %3 calls, %4 acknowledged, %5 refused,
    // %6 no answer, %7 median, %8 95th percentile, %9 maximum; a time with
    // one decimal and `unit` after it, "-" while no call was answered.
    QStringList filled(const QString &pattern, const QString &unit = QString()) const;

private:
    QMap<Key, AddressStatistics> m_byAddress;
    bool m_replyTimesKept = true;
};

// Counts every call that reaches a counter (the fourteen calls with a bus
// address) into a LineStatistics, with its reply time. Sits directly over
// the backend, so the time is the link's own.
class StatisticsLibrary final : public ForwardingLibrary {
public:
    using Clock = std::function<std::int64_t()>; // monotonic nanoseconds
    // `clock` unset: a steady clock.
    StatisticsLibrary(DeviceLibrary &inner, LineStatistics &statistics, Clock clock = {});

protected:
    QString forward(const ForwardedCall &call, const std::function<QString()> &invoke) override;

private:
    LineStatistics &m_statistics;
    Clock m_clock;
};

} // namespace mirovex
