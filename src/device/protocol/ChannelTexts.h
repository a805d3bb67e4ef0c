#pragma once

#include "OneBased.h"

#include <QString>

#include <array>
#include <cstdint>

namespace mirovex {

// What the eight channel columns and the composite column show: headings
// over them, or counts in them. One rule for the window and mirovex-cli.
struct ChannelTexts {
    std::array<QString, 8> channels; // channels 1-8
    QString composite; // the total, under "Comp"
};

// The headings a size read gives, from the nine size boundaries (entries
// 1-9 of `sizes`, entry 10 closing the last channel): "2-9u" for a channel
// with both boundaries, the first zero upper boundary heads the range of all
// channels below it, "N/A" a channel without boundaries.
ChannelTexts channelHeadings(const OneBased<std::int32_t, 16> &sizes);
// The same for a document, whose boundaries keep their halves ("2.5-3u"),
// written with `decimalSeparator`. The window rounds them for its headings.
ChannelTexts channelHeadings(const OneBased<double, 16> &sizes, QChar decimalSeparator);

// The counts as the panels show them: each count rounded half to even; the
// channel whose upper boundary is the first 0 shows the total of the
// channels below it; the composite is the sum of the eight values shown.
ChannelTexts shownCounts(const OneBased<double, 16> &counts, const OneBased<std::int32_t, 16> &sizes);
// The same against boundaries with their halves: a half micrometre is a boundary.
ChannelTexts shownCounts(const OneBased<double, 16> &counts, const OneBased<double, 16> &sizes);

} // namespace mirovex
