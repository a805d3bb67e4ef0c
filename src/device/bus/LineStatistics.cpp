/*
 * Counts and times the calls that reach a counter, and turns the figures into text lines.
 * StatisticsLibrary wraps the backend, times each call that has both port and address, and passes
 * the outcome to LineStatistics::count(), which files it under that pair. Medians, percentiles and
 * maxima are worked out from the stored times only when asked for, so counting stays cheap and
 * reading costs a sort. Nothing here locks, so counting and reading must not overlap across
 * threads.
 */
#include "LineStatistics.h"

#include "ReplyChecks.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace mirovex {

namespace {

// Sorts a copy, so the const figures leave the stored times in order of arrival.
std::vector<std::uint32_t> sorted(const std::vector<std::uint32_t> &values)
{
    std::vector<std::uint32_t> copy = values;
    std::sort(copy.begin(), copy.end());
    return copy;
}

} // namespace

std::optional<double> AddressStatistics::medianMs() const
{
    if (replyMicroseconds.empty())
        return std::nullopt;
    const std::vector<std::uint32_t> v = sorted(replyMicroseconds);
    const std::size_t n = v.size();
    // With an even count the two middle values are averaged: 1000, 2000, 3000 and 9000 µs give
    // 2500 µs, or 2.5 ms. The cast to double keeps the sum from overflowing 32 bits.
    const double us = n % 2 == 1 ? v[n / 2] : (static_cast<double>(v[n / 2 - 1]) + v[n / 2]) / 2.0;
    return us / 1000.0;
}

std::optional<double> AddressStatistics::percentileMs(int percent) const
{
    if (replyMicroseconds.empty())
        return std::nullopt;
    const std::vector<std::uint32_t> v = sorted(replyMicroseconds);
    // Nearest rank: the smallest value with at least `percent` % of the values at or below it.
    const auto rank = static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(v.size())));
    // Ten values at 95 % give 9.5, rounded up to rank 10, index 9. The clamp keeps the index valid
    // for a percent of 0 or above 100.
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1] / 1000.0;
}

std::optional<double> AddressStatistics::maxMs() const
{
    if (replyMicroseconds.empty())
        return std::nullopt;
    return *std::max_element(replyMicroseconds.begin(), replyMicroseconds.end()) / 1000.0;
}

void LineStatistics::count(int port, int address, const QString &reply, bool failed, std::int64_t nanoseconds)
{
    AddressStatistics &a = m_byAddress[{port, address}];
    ++a.calls;
    // Returns before a time is stored, so timeouts do not distort the reply times; each call lands
    // in exactly one of the three outcome counts.
    if (failed || reply.isEmpty()) {
        ++a.noAnswer;
        return;
    }
    if (isAcknowledged(reply))
        ++a.acknowledged;
    else
        ++a.refused;
    if (!m_replyTimesKept)
        return;
    // Whole microseconds, rounded down, with a negative time taken as 0 and a long one capped at
    // the 32-bit maximum, about 71 minutes.
    const std::int64_t us = std::max<std::int64_t>(0, nanoseconds / 1000);
    a.replyMicroseconds.push_back(
        static_cast<std::uint32_t>(std::min<std::int64_t>(us, std::numeric_limits<std::uint32_t>::max())));
}

QStringList LineStatistics::lines() const
{
    return filled(
        QStringLiteral("STATS %1 %2 calls=%3 ack=%4 refused=%5 noanswer=%6 median_ms=%7 p95_ms=%8 max_ms=%9"));
}

QStringList LineStatistics::filled(const QString &pattern, const QString &unit) const
{
    const auto time = [&unit](const std::optional<double> &ms) {
        return ms ? QString::number(*ms, 'f', 1) + unit : QStringLiteral("-");
    };
    QStringList out;
    for (auto it = m_byAddress.cbegin(); it != m_byAddress.cend(); ++it) {
        const AddressStatistics &a = it.value();
        // The three times go in through one arg() call, so a `unit` that contains something like
        // %8 is not taken for a placeholder.
        out << pattern.arg(it.key().first)
                   .arg(it.key().second)
                   .arg(a.calls)
                   .arg(a.acknowledged)
                   .arg(a.refused)
                   .arg(a.noAnswer)
                   .arg(time(a.medianMs()), time(a.percentileMs(95)), time(a.maxMs()));
    }
    return out;
}

StatisticsLibrary::StatisticsLibrary(DeviceLibrary &inner, LineStatistics &statistics, Clock clock)
    : ForwardingLibrary(inner), m_statistics(statistics), m_clock(std::move(clock))
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return static_cast<std::int64_t>(timer->nsecsElapsed()); };
    }
}

QString StatisticsLibrary::forward(const ForwardedCall &call, const std::function<QString()> &invoke)
{
    // InitializePC, InitComPort and CloseComPort reach no counter.
    if (!call.port || !call.address)
        return invoke();
    const std::int64_t start = m_clock();
    try {
        QString reply = invoke();
        m_statistics.count(*call.port, *call.address, reply, false, m_clock() - start);
        return reply;
    } catch (const std::exception &) {
        // The failure is counted and then rethrown, so a layer outside this one still gets to
        // handle it.
        m_statistics.count(*call.port, *call.address, QString(), true, m_clock() - start);
        throw;
    }
}

} // namespace mirovex
