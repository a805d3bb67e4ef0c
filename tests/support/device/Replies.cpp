/*
 * Builds device replies as text: one leading character, then words of four hex digits. sizesReply
 * fills a word map and lets sixteenWords lay it out.
 */
#include "Replies.h"

#include <QList>

namespace mirovex::test {

namespace {
QString hex4(int v)
{
    // Only the low 16 bits count, so -1 gives FFFF.
    return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}
} // namespace

QString sixteenWords(const QMap<int, int> &wordsByNumber, QChar status)
{
    QString reply(status);
    for (int n = 16; n >= 1; --n)
        reply += hex4(wordsByNumber.value(n, 0));
    return reply;
}

QString thresholdReply(int status, int value, int echoedAddress, QChar ack)
{
    return QString(ack) + hex4(status) + hex4(value) + hex4(echoedAddress) + hex4(0);
}

QString sizesReply(const QList<double> &sizes)
{
    QMap<int, int> words;
    // Boundary 0 goes to word 1; 2.5 becomes 5, written 0005.
    for (int i = 0; i < sizes.size(); ++i)
        words[i + 1] = static_cast<int>(sizes[i] * 2);
    return sixteenWords(words);
}

} // namespace mirovex::test
