#pragma once

#include "device/protocol/ChannelTexts.h"
#include "device/protocol/DeviceReadings.h"

#include <QList>
#include <QString>

#include <optional>

namespace mirovex {

// One polled counter as the last cycle left it.
struct CounterSnapshot {
    int port = 1;
    int address = 0;
    bool up = false; // answered its last poll
    // The readings below may be exported: the counter is up and no reply of
    // its last poll was malformed.
    bool hasReadings = false;
    std::optional<qint64> lastAnswerMs; // Unix time in ms of the last answered poll
    ChannelTexts headings; // from its size read
    DeviceReadings status; // its last auxiliary read, decoded
    bool sampling = false;
    std::optional<ChannelTexts> counts; // as shown; none until counts were read since it came up
    // Line statistics since the start.
    int acknowledged = 0;
    int refused = 0;
    int noAnswer = 0;
    int malformed = 0;
};

// Everything the servers show, made by the poll cycle and handed over whole.
struct BusSnapshot {
    int port = 1;
    QList<CounterSnapshot> counters; // ascending address
    std::optional<double> cycleSeconds; // duration of the last cycle
    QString linkProblem; // empty while the link is open

    const CounterSnapshot *counter(int address) const
    {
        for (const CounterSnapshot &c : counters) {
            if (c.address == address)
                return &c;
        }
        return nullptr;
    }
};

} // namespace mirovex
