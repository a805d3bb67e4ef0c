/*
 * Derives the headings and displayed counts of the channel columns from the size boundaries. Two
 * templates hold the rules, and the public overloads only choose between whole and half sizes.
 * Both look at a channel's own boundary and the next one, with zero meaning no boundary, so
 * headings and counts agree on which channel closes the ranges.
 */
#include "ChannelTexts.h"

#include "ReplyDecoding.h"

namespace mirovex {

namespace {

template<typename Size, typename Text> ChannelTexts headingsOf(const OneBased<Size, 16> &S, Text text)
{
    const auto range = [&text](Size from, Size to) { return QStringLiteral("%1-%2u").arg(text(from), text(to)); };

    ChannelTexts headings;
    Size top = 0;
    for (int n = 1; n <= 9; ++n) {
        QString heading;
        if (S[n + 1] != 0) {
            heading = range(S[n], S[n + 1]);
        } else if (S[n] != 0) {
            // Boundaries 2, 3, 5, 0 give "2-3u", "3-5u", then "2-5u" for the third channel, and
            // "N/A" after it.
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

// With the same boundaries, counts 10, 4, 7, 2 show as 10, 4, 14, 2. The closing channel's own 7
// is replaced by the running total, and the composite is 30.
template<typename Size> ChannelTexts countsOf(const OneBased<double, 16> &counts, const OneBased<Size, 16> &sizes)
{
    ChannelTexts shown;
    long long running = 0;
    long long composite = 0;
    for (int n = 1; n <= 8; ++n) {
        // Rounding comes before adding, so the totals match the whole numbers on display.
        const long long c = roundHalfEven(counts[n]);
        long long value = c;
        if (sizes[n + 1] != 0) {
            running += c;
            composite += c;
        } else if (sizes[n] != 0) {
            // The channel that closes the ranges shows the total of those below it.
            value = running;
            composite += running;
        } else {
            composite += c;
        }
        shown.channels[static_cast<std::size_t>(n - 1)] = QString::number(value);
    }
    shown.composite = QString::number(composite);
    return shown;
}

} // namespace

ChannelTexts channelHeadings(const OneBased<std::int32_t, 16> &sizes)
{
    return headingsOf(sizes, [](std::int32_t size) { return QString::number(size); });
}

ChannelTexts channelHeadings(const OneBased<double, 16> &sizes, QChar decimalSeparator)
{
    return headingsOf(sizes, [decimalSeparator](double size) { return generalFormat(size, decimalSeparator); });
}

ChannelTexts shownCounts(const OneBased<double, 16> &counts, const OneBased<std::int32_t, 16> &sizes)
{
    return countsOf(counts, sizes);
}

ChannelTexts shownCounts(const OneBased<double, 16> &counts, const OneBased<double, 16> &sizes)
{
    return countsOf(counts, sizes);
}

} // namespace mirovex
