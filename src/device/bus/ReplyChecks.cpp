/*
 * Judges a reply by its characters alone: the export gives the word count, which fixes the allowed
 * lengths and the stretch that must be hexadecimal.
 */
#include "ReplyChecks.h"

namespace mirovex {

bool isAcknowledged(const QString &reply)
{
    return !reply.isEmpty() && reply.at(0) == QLatin1Char('A');
}

bool isMalformedReply(DeviceCall call, const QString &reply)
{
    qsizetype words = 0;
    switch (call) {
    case DeviceCall::GetCounts:
    case DeviceCall::GetMults:
    case DeviceCall::GetSizes:
    case DeviceCall::GetAuxes: words = 16; break;
    case DeviceCall::GetThreshHold: words = 4; break;
    // Other exports keep words at 0, which ends the check below.
    default: break;
    }
    if (words == 0 || !isAcknowledged(reply))
        return false;
    const qsizetype digits = 4 * words;
    // Sixteen words allow lengths 65 to 81, four words 17 to 33.
    if (reply.size() < 1 + digits || reply.size() > 1 + digits + ReplyTailAllowance)
        return true;
    // Index 0 holds the "A"; the length check above keeps at(i) in range.
    for (qsizetype i = 1; i <= digits; ++i) {
        const char16_t c = reply.at(i).unicode();
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
        if (!hex)
            return true;
    }
    return false;
}

QString malformedReplyText(int address, DeviceCall call)
{
    return QStringLiteral("malformed reply from counter %1 to %2").arg(address).arg(callName(call));
}

} // namespace mirovex
