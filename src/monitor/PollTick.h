#pragma once

#include "device/protocol/DeviceReadings.h"

#include <QString>

#include <array>

namespace mirovex {

// What one polling tick learned, for whoever keeps readings over time
// (recording, the trend plot). Counts are the texts the panels show.
struct PollTick {
    int port = 0;
    int address = 0;
    bool sampling = false; // the counter was sampling: no counts this tick
    bool countsRead = false;
    bool samplingEnded = false; // counts read on the first tick after sampling: a fresh sample
    // A reply of this tick (status, counts or multipliers) did not fit its
    // layout: the panels show it decoded, but it is no reading to keep.
    bool malformed = false;
    std::array<QString, 8> channels; // Chan1-Chan8 as shown
    QString total; // ChanComp as shown
    // The status read of this tick (its auxiliary values, alarm texts and
    // sampling bit all come from that one acknowledged reply), and the
    // counts when read.
    DeviceReadings readings;
};

} // namespace mirovex
