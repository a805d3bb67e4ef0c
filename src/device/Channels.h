#pragma once

#include "OneBased.h"

#include <QString>

#include <cstdint>

namespace mirovex {

// A counter sorts particles into eight channels and a composite by its nine
// size boundaries (entries 1-9; entry n is channel n's lower boundary and
// entry n + 1 its upper one, entry 10 always 0). One home for the rules, so
// the window and the service report label and sum the channels alike.

// The channel headings: "9-10u" for a channel closed by its upper boundary;
// the first channel without one reads from the lowest boundary ("2-17u");
// channels above it "N/A". The composite reads from the lowest boundary to
// the top one reached.
struct ChannelHeadingTexts {
    OneBased<QString, 8> channel;
    QString composite;
};
ChannelHeadingTexts channelHeadingTexts(const OneBased<std::int32_t, 16> &sizes);

// The counts the channels show: its own (rounded, halves to even) for a
// channel with an upper boundary, and for every channel when no boundary is
// known; the first channel without an upper boundary shows the total of
// those below it instead. The composite is the sum of what is shown.
struct ChannelCountsShown {
    OneBased<long long, 8> channel;
    long long composite = 0;
};
ChannelCountsShown channelCountsShown(const OneBased<double, 16> &counts, const OneBased<std::int32_t, 16> &sizes);

} // namespace mirovex
