#pragma once

#include "device/DeviceReadings.h"

#include <QString>

#include <array>

namespace mirovex {

// What one polling tick learned, for whoever keeps readings over time
// (recording, the trend plot). Counts are the texts the panels show.
struct PollTick {
    int port = 0;
    int address = 0;
    bool sampling = false;  // the counter was sampling: no counts this tick
    bool countsRead = false;
    std::array<QString, 8> channels; // Chan1-Chan8 as shown
    QString total;                   // ChanComp as shown
    DeviceReadings readings;         // the aux read of this tick (and the counts when read)
};

} // namespace mirovex
