// Reply texts as the device layer decodes them, from any text a device
// library or a bus file may hand back; the first eight bytes also make a
// double for the rounding and number formatting.
#include "FuzzCheck.h"

#include "device/protocol/ReplyDecoding.h"

#include <QStringList>

#include <cctype>
#include <cmath>
#include <cstring>

using namespace mirovex;

namespace {

bool inWord(int value)
{
    return value >= 0 && value <= 0xFFFF;
}

void checkAlarms(const AlarmTexts &alarms, const QString &reply)
{
    const QStringList states{QStringLiteral("On"), QStringLiteral("Off")};
    const bool known = states.contains(alarms.backwash) && states.contains(alarms.flowAlarm);
    const bool unknown = alarms.backwash == QLatin1String("N/A") && alarms.flowAlarm == QLatin1String("N/A");
    FUZZ_CHECK(known != unknown, reply);
}

void checkText(const QString &reply)
{
    // Six hex digits at most fit; more give 0; no text decodes below 0.
    const int whole = HextoInt(reply);
    FUZZ_CHECK(whole >= 0 && whole <= 0xFFFFFF, reply + QStringLiteral(" -> %1").arg(whole));
    if (reply.size() >= 7)
        FUZZ_CHECK(whole == 0, reply);
    // Four characters make one word, whatever they are.
    for (int n = 1; n <= 16; ++n)
        FUZZ_CHECK(inWord(replyWord(reply, n)), reply + QStringLiteral(" word %1").arg(n));
    for (int k = 0; k < 4; ++k)
        FUZZ_CHECK(inWord(thresholdReplyElement(reply, k)), reply + QStringLiteral(" element %1").arg(k));
    checkAlarms(decodeAlarmTexts(reply), reply);

    // Each character is one digit place: an ASCII hex digit gives its value,
    // anything else 0 (so "1\u00DF00" is 0x1000, not 0x10000).
    const QString head = reply.left(6);
    int expected = 0;
    for (const QChar c : head) {
        const char16_t u = c.unicode();
        expected = expected * 16 + (u < 0x80 && std::isxdigit(u) ? QString(c).toInt(nullptr, 16) : 0);
    }
    FUZZ_CHECK(HextoInt(head) == expected, head + QStringLiteral(" -> %1, not %2").arg(HextoInt(head)).arg(expected));
}

void checkNumber(double value)
{
    const long long rounded = roundHalfEven(value);
    if (std::isfinite(value) && std::fabs(value) < 0x1p52) {
        FUZZ_CHECK(std::fabs(double(rounded) - value) <= 0.5, QString::number(value, 'g', 17));
        // Exact halves go to the even neighbour.
        if (std::fabs(double(rounded) - value) == 0.5)
            FUZZ_CHECK(rounded % 2 == 0, QString::number(value, 'g', 17));
    }
    // Fifteen significant digits survive the trip through a normal double,
    // so the text read back formats to the same text.
    if (!(std::isnormal(value) || value == 0) || std::fabs(value) > 1e300)
        return;
    const QString text = generalFormat(value, QLatin1Char(','));
    FUZZ_CHECK(!text.contains(QLatin1Char('.')), text);
    bool ok = false;
    const double back = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    FUZZ_CHECK(ok && generalFormat(back, QLatin1Char(',')) == text, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    checkText(QString::fromUtf8(bytes));
    checkText(QString::fromLatin1(bytes));
    if (size >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        checkNumber(value);
    }
    return 0;
}
