/*
 * Turns size boundaries and counts into the texts shown for eight channels and their composite.
 * Both functions choose a channel's case by the same test, first whether boundary n + 1 is
 * non-zero and then boundary n, so headings and counts match only when both are given the same
 * boundaries.
 */
#include "ChannelTexts.h"

#include "ReplyDecoding.h"

namespace mirovex {

ChannelTexts channelHeadings(const OneBased<std::int32_t, 16> &S)
{
    const auto range = [](std::int32_t from, std::int32_t to) { return QStringLiteral("%1-%2u").arg(from).arg(to); };

    ChannelTexts headings;
    std::int32_t top = 0;
    for (int n = 1; n <= 9; ++n) {
        QString heading;
        if (S[n + 1] != 0) {
            heading = range(S[n], S[n + 1]);
        } else if (S[n] != 0) {
            // Boundaries 2, 5, 17, 0, 0 give "2-5u", "5-17u", then "2-17u" here for channel 3, and
            // "N/A" for channel 4.
            heading = range(S[1], S[n]);
            top = S[n];
        } else {
            heading = QStringLiteral("N/A");
            top = 0;
        }
        // The ninth pass only decides the top size; there is no ninth heading.
        if (n <= 8)
            headings.channels[static_cast<std::size_t>(n - 1)] = heading;
    }
    headings.composite = range(S[1], top);
    return headings;
}

ChannelTexts shownCounts(const OneBased<double, 16> &counts, const OneBased<std::int32_t, 16> &sizes)
{
    ChannelTexts shown;
    long long running = 0;
    long long composite = 0;
    for (int n = 1; n <= 8; ++n) {
        const long long c = roundHalfEven(counts[n]);
        long long value = c;
        if (sizes[n + 1] != 0) {
            running += c;
            composite += c;
        } else if (sizes[n] != 0) {
            // The channel that closes the ranges shows the total of those below it.
            value = running;
            // With counts 3, 4, 9 and boundaries 2, 5, 17, 0, channel 3 shows 7 instead of its own
            // 9, and the composite goes from 7 to 14.
            composite += running;
        } else {
            composite += c;
        }
        shown.channels[static_cast<std::size_t>(n - 1)] = QString::number(value);
    }
    shown.composite = QString::number(composite);
    return shown;
}

} // namespace mirovex
