#pragma once

#include <QMap>
#include <QString>

namespace mirovex::test {

// A 16-word reply "A" + words 16..1, each four upper-case hex digits; words not
// given are 0. status is the first character.
QString sixteenWords(const QMap<int, int> &wordsByNumber, QChar status = QLatin1Char('A'));
// A threshold reply: status word, cell value, echoed address, 0.
QString thresholdReply(int status, int value, int echoedAddress, QChar ack = QLatin1Char('A'));
// A size reply for up to nine boundaries in micrometres (word = size × 2).
QString sizesReply(const QList<double> &sizes);

} // namespace mirovex::test
