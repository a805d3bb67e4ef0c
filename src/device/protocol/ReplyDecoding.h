#pragma once

#include "device/bus/ReplyChecks.h"

#include <QString>

#include <array>

namespace mirovex {

// Hexadecimal text of up to six characters to an integer. Seven or more
// characters give 0; a character that is not an ASCII hex digit (either
// case) counts as a 0 digit but still takes its place. A character is one
// UTF-16 unit: reply texts come from single bytes.
int HextoInt(const QString &text);

// Word n (1-16) of a 16-word reply: characters 66-4n to 69-4n, so word 1 is
// the last group. Missing characters shorten the word; no characters give 0.
int replyWord(const QString &reply, int n);

// Element k (0-3) of a threshold reply: characters 14-4k to 17-4k.
int thresholdReplyElement(const QString &reply, int k);

struct AlarmTexts {
    QString backwash;
    QString flowAlarm;
};

// The two alarm states from the first character of auxiliary word 8,
// compared exactly (lower-case letters give "N/A").
AlarmTexts decodeAlarmTexts(QChar firstOfWord8);
AlarmTexts decodeAlarmTexts(const QString &auxReply);

// Nearest integer with exact halves going to the even neighbour. Values
// beyond the range of long long (±inf too) give its nearest end; NaN gives 0.
long long roundHalfEven(double value);

// Shortest decimal text of a value with at most 15 significant digits, no
// trailing zeros, and the given decimal separator.
QString generalFormat(double value, QChar decimalSeparator = QLatin1Char('.'));

} // namespace mirovex
