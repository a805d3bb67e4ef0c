#pragma once

#include "BusSnapshot.h"

#include "device/bus/DeviceLibrary.h"
#include "device/protocol/OneBased.h"

#include <QMap>

#include <cstdint>
#include <functional>

namespace mirovex {

class DeviceOperations;
class LineStatistics;

// Polls every counter of one bus in turn, as the window's tick polls one:
// the status read, then counts and multipliers unless it samples, then the
// device check's auxiliary read. Keeps what each counter showed last.
class BusPoller {
public:
    struct Seams {
        std::function<qint64()> nowMs; // Unix time in ms
        // True once the program is asked to end: checked before each call.
        std::function<bool()> stopRequested;
        // Where the poller says what it found (a new counter, one without a unit id).
        std::function<void(const QString &line)> note;
    };
    BusPoller(DeviceOperations &ops, int port, const QList<int> &addresses, bool scan, Seams seams);

    // The scan at start when addresses are scanned: 255, then 1 to 32.
    void startScan(LinkHandleType handle);
    // One cycle: each polled counter in turn, then (when scanning) one
    // address not being polled is probed. Returns false when it stopped
    // early because the program is ending.
    bool runCycle(LinkHandleType handle);

    QList<int> addresses() const { return m_counters.keys(); }
    // The counters as they stand, with the line statistics and malformed
    // replies counted so far.
    BusSnapshot snapshot(const LineStatistics &statistics, const QMap<int, int> &malformedByAddress) const;

private:
    struct Counter {
        bool sizesKnown = false;
        OneBased<std::int32_t, 16> sizes;
        CounterSnapshot shown;
    };
    // How a step of one counter's poll ends: the program is ending, this
    // cycle's poll of the counter is over, or the next read follows.
    enum class Step { Stopped, Over, Next };
    bool poll(LinkHandleType handle, int address, Counter &counter);
    Step pollSizes(LinkHandleType handle, int address, Counter &counter);
    Step pollStatus(LinkHandleType handle, int address, Counter &counter);
    Step pollCounts(LinkHandleType handle, int address, Counter &counter);
    Step checkDevice(LinkHandleType handle, int address, CounterSnapshot &shown);
    static void markSilent(Counter &counter);
    void markAnswered(CounterSnapshot &shown) const;
    void probeNext(LinkHandleType handle);
    void add(int address);
    bool stopping() const { return m_seams.stopRequested && m_seams.stopRequested(); }

    DeviceOperations &m_ops;
    int m_port;
    bool m_scan;
    Seams m_seams;
    QMap<int, Counter> m_counters;
    int m_nextProbe = 1;
};

} // namespace mirovex
