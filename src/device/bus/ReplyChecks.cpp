/*
 * Judges raw reply text by its first character, length and digits, without converting a number.
 */
#include "ReplyChecks.h"

#include <QStringList>

namespace mirovex {

bool isAcknowledged(const QString &reply)
{
    return !reply.isEmpty() && reply.at(0) == QLatin1Char('A');
}

bool isMalformedReply(const QString &exportName, const QString &reply)
{
    static const QStringList sixteenWords{QStringLiteral("GetCounts"), QStringLiteral("GetMults"),
                                          QStringLiteral("GetSizes"), QStringLiteral("GetAuxes")};
    int words = 0;
    if (sixteenWords.contains(exportName))
        words = 16;
    else if (exportName == QLatin1String("GetThreshHold"))
        words = 4;
    // Zero words means no layout is checked for this export.
    if (words == 0 || !isAcknowledged(reply))
        return false;
    // Four digits a word after the "A": GetThreshHold's 4 words give 16 digits, so lengths 17 to
    // 33 pass; sixteen words need 65 to 81. The lower bound also keeps at(i) in the loop inside
    // the text.
    const qsizetype digits = 4 * words;
    if (reply.size() < 1 + digits || reply.size() > 1 + digits + ReplyTailAllowance)
        return true;
    for (qsizetype i = 1; i <= digits; ++i) {
        const char16_t c = reply.at(i).unicode();
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
        if (!hex)
            return true;
    }
    return false;
}

QString malformedReplyText(int address, const QString &exportName)
{
    return QStringLiteral("malformed reply from counter %1 to %2").arg(address).arg(exportName);
}

} // namespace mirovex
