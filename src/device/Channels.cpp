#include "Channels.h"

#include "ReplyDecoding.h"

namespace mirovex {

ChannelHeadingTexts channelHeadingTexts(const OneBased<std::int32_t, 16> &S)
{
    const auto range = [](std::int32_t from, std::int32_t to) { return QStringLiteral("%1-%2u").arg(from).arg(to); };
    ChannelHeadingTexts texts;
    std::int32_t top = 0;
    for (int n = 1; n <= 9; ++n) {
        QString heading;
        if (S[n + 1] != 0) {
            heading = range(S[n], S[n + 1]);
        } else if (S[n] != 0) {
            heading = range(S[1], S[n]);
            top = S[n];
        } else {
            heading = QStringLiteral("N/A");
            top = 0;
        }
        // The ninth pass only decides the top size; there is no ninth heading.
        if (n <= 8)
            texts.channel[n] = heading;
    }
    texts.composite = range(S[1], top);
    return texts;
}

ChannelCountsShown channelCountsShown(const OneBased<double, 16> &counts, const OneBased<std::int32_t, 16> &sizes)
{
    ChannelCountsShown shown;
    long long running = 0;
    for (int n = 1; n <= 8; ++n) {
        const long long c = roundHalfEven(counts[n]);
        long long value = c;
        if (sizes[n + 1] != 0) {
            running += c;
        } else if (sizes[n] != 0) {
            // The channel that closes the ranges shows the total of those below it.
            value = running;
        }
        shown.channel[n] = value;
        shown.composite += value;
    }
    return shown;
}

} // namespace mirovex
