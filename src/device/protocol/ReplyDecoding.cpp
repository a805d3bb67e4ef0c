#include "ReplyDecoding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirovex {

int HextoInt(const QString &text)
{
    // Upper case is taken character by character and for ASCII only: a
    // full Unicode upper-casing changes the length ("ß" becomes "SS") and
    // turns some non-ASCII letters into hex digits (U+FB00 "ﬀ" into "FF").
    if (text.size() >= 7)
        return 0;
    int result = 0;
    int weight = 1;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9')
            result += (c - u'0') * weight;
        else if (c >= u'A' && c <= u'F')
            result += (c - u'A' + 10) * weight;
        else if (c >= u'a' && c <= u'f')
            result += (c - u'a' + 10) * weight;
        weight *= 16;
    }
    return result;
}

namespace {
// Characters from..to (1-based, inclusive), clipped to what the reply has.
QString slice(const QString &reply, int from, int to)
{
    if (from > reply.size())
        return {};
    const int last = std::min<int>(to, static_cast<int>(reply.size()));
    return reply.mid(from - 1, last - from + 1);
}
} // namespace

int replyWord(const QString &reply, int n)
{
    return HextoInt(slice(reply, 66 - 4 * n, 69 - 4 * n));
}

int thresholdReplyElement(const QString &reply, int k)
{
    return HextoInt(slice(reply, 14 - 4 * k, 17 - 4 * k));
}

AlarmTexts decodeAlarmTexts(QChar c)
{
    switch (c.unicode()) {
    case '6':
    case 'E': return {QStringLiteral("Off"), QStringLiteral("On")};
    case 'F':
    case '7': return {QStringLiteral("On"), QStringLiteral("On")};
    case 'D':
    case '5': return {QStringLiteral("On"), QStringLiteral("Off")};
    case 'C':
    case '4': return {QStringLiteral("Off"), QStringLiteral("Off")};
    default: return {QStringLiteral("N/A"), QStringLiteral("N/A")};
    }
}

AlarmTexts decodeAlarmTexts(const QString &auxReply)
{
    // Word 8 starts at character 66 - 32 = 34.
    return decodeAlarmTexts(auxReply.size() >= 34 ? auxReply.at(33) : QChar());
}

long long roundHalfEven(double value)
{
    // Converting a double outside the range of long long is undefined, so
    // the ends are clamped here, and NaN (no nearest integer) gives 0.
    constexpr double Limit = 9223372036854775808.0; // 2^63, exact as a double
    if (std::isnan(value))
        return 0;
    if (value >= Limit)
        return std::numeric_limits<long long>::max();
    if (value < -Limit)
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(std::nearbyint(value)); // default FE_TONEAREST
}

QString generalFormat(double value, QChar decimalSeparator)
{
    // Qt's own formatter: the C library's would follow LC_NUMERIC, which a
    // Qt application takes from the user's environment, and could already
    // write a comma where the caller asked for a point.
    QString text = QString::asprintf("%.15g", value);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

} // namespace mirovex
