/*
 * Checks how the text of a device reply becomes numbers, alarm texts and a verdict on its layout,
 * and how numbers are rounded and written out. The replies that carry words have one status
 * character and then groups of four hexadecimal digits, highest word first, so the rows mostly
 * probe positions, cut replies and odd characters. Each check is a pair: a slot ending in _data
 * fills a table, and the slot it is named after runs once for each row, fetches the columns and
 * compares. The functions get plain values, so the rows share no device, clock or state and can
 * run in any order.
 */
#include "device/protocol/ReplyDecoding.h"

#include <QTest>

#include <limits>

using namespace mirovex;

namespace {
// Sixteen words 0010 (word 16) down to 0001 (word 1), so every word's value is
// its own number.
const QString NumberedWords = QStringLiteral("A"
                                             "0010"
                                             "000F"
                                             "000E"
                                             "000D"
                                             "000C"
                                             "000B"
                                             "000A"
                                             "0009"
                                             "0008"
                                             "0007"
                                             "0006"
                                             "0005"
                                             "0004"
                                             "0003"
                                             "0002"
                                             "0001");

// An auxiliary reply whose word 8 (characters 34-37) is the given text.
QString auxWithWord8(const QString &word8)
{
    // One status character and 32 zeros fill characters 1-33, that is words 16 to 9, and 28 zeros
    // fill words 7 to 1. The reply has the full 65 characters only if the text has four; with a
    // shorter one the zeros behind it move forward into word 8, so the rows that pass "E" cut the
    // reply.
    return QStringLiteral("A") + QString(32, QLatin1Char('0')) + word8 + QString(28, QLatin1Char('0'));
}
} // namespace

// Qt Test finds the tests by their names as private slots, so a _data slot must keep the exact
// name of its partner. The column names and types must also match the QFETCH lines, since a
// mismatch shows up only when the test runs.
class TestReplyDecoding : public QObject {
    Q_OBJECT
private slots:
    // The rule behind the rows: up to six characters are read, each takes one hexadecimal place,
    // and one that is not an ASCII hexadecimal digit puts a zero there. So "1G" is 1 * 16 + 0 =
    // 16.
    void hextoInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty text is 0") << "" << 0;
        QTest::newRow("lower-case ff is 255") << "ff" << 255;
        // A blank is not trimmed: behind the digit it moves the 1 up one place, 1 * 16 + 0 = 16,
        // while in front it only adds a leading zero.
        QTest::newRow("trailing blank still takes a place") << "1 " << 16;
        QTest::newRow("leading blank counts nothing") << " 1" << 1;
        QTest::newRow("non-hex letter counts as zero digit") << "1G" << 16;
        // 16^6 - 1, the top of the six places, which still fits an int.
        QTest::newRow("six F is the largest") << "FFFFFF" << 16777215;
        // The length alone decides here: the value would be 1, but seven characters are over the
        // limit.
        QTest::newRow("seven characters give 0") << "0000001" << 0;
        QTest::newRow("mixed case digits") << "aB" << 171;
        QTest::newRow("sign is not a digit") << "-1" << 1;
        // Upper-casing the whole string first would turn the sharp s into "SS" and push the 1 up a
        // place, giving 65536 instead of 1 * 16^3 = 4096.
        QTest::newRow("sharp s is one place, not two") << QStringLiteral("1\u00df00") << 4096;
        // Full Unicode upper-casing would make "FF" of this one character and give 255.
        QTest::newRow("a ligature that upper-cases to FF is no digit") << QStringLiteral("\ufb00") << 0;
        // These are decimal digits to Unicode, so a digit test wider than ASCII would read "10"
        // and give 16.
        QTest::newRow("fullwidth digits are no digits") << QStringLiteral("\uff11\uff10") << 0;
        // Five sharp s and an A are six characters but eleven UTF-8 bytes, and eleven letters once
        // upper-cased. Counting either of those would exceed six and give 0 instead of 10.
        QTest::newRow("six non-ASCII characters still count as six")
            << QStringLiteral("\u00df\u00df\u00df\u00df\u00dfA") << 10;
    }
    void hextoInt()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(HextoInt(text), expected);
    }

    // Word w starts at character 2 + 4 * (16 - w), counted from 1: word 16 at 2, word 8 at 34,
    // word 1 at 62. Positions run from the front, so a reply cut short loses its low-numbered
    // words first.
    void replyWord_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("expected");
        QTest::newRow("word 1 is the last group") << NumberedWords << 1 << 1;
        QTest::newRow("word 8 is characters 34-37") << NumberedWords << 8 << 8;
        QTest::newRow("word 16 is characters 2-5") << NumberedWords << 16 << 16;
        // Counting the groups from the end of the reply would take the added FFFF for word 1.
        QTest::newRow("characters after 65 are ignored") << NumberedWords + QStringLiteral("FFFF") << 1 << 1;
        QTest::newRow("status character is not part of word 16") << QStringLiteral("F0010") << 16 << 16;
        // Word 16 is left with "001", which is read as it stands and gives 1; it is not filled up
        // on the right to 0010, which would be 16.
        QTest::newRow("short reply: a cut word keeps the characters that exist") << QStringLiteral("A001") << 16 << 1;
        // Word 14 would start at character 10, and this reply has nine.
        QTest::newRow("short reply: a word with no characters is 0") << QStringLiteral("A0010000F") << 14 << 0;
        QTest::newRow("short reply: word 1 missing is 0") << QStringLiteral("A0010000F") << 1 << 0;
        QTest::newRow("reply A alone gives 0") << QStringLiteral("A") << 5 << 0;
        QTest::newRow("empty reply gives 0") << QString() << 16 << 0;
        QTest::newRow("lower-case digits count") << QStringLiteral("A00ff") << 16 << 255;
        QTest::newRow("non-hex character counts as a zero digit in its place") << QStringLiteral("A0G10") << 16 << 16;
        // The four places are blank, 1, blank, 1, so the value is 256 + 1 = 257.
        QTest::newRow("blanks count as zero digits in their place") << QStringLiteral("A 1 1") << 16 << 257;
    }
    void replyWord()
    {
        QFETCH(QString, reply);
        QFETCH(int, word);
        QFETCH(int, expected);
        // Inside the class the plain name would find this slot instead of the function, so the
        // namespace has to be written out. The same holds for the other slots that share their
        // function's name.
        QCOMPARE(mirovex::replyWord(reply, word), expected);
    }

    // Element k starts at character 2 + 4 * (3 - k), so the index falls from 3 to 0 as the reply
    // is read from left to right.
    void thresholdReplyElement_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("expected");
        const QString full = QStringLiteral("A"
                                            "8000"
                                            "00A0"
                                            "0008"
                                            "0000");
        QTest::newRow("[3] is the status word, characters 2-5") << full << 3 << 0x8000;
        QTest::newRow("[2] is the cell value, characters 6-9") << full << 2 << 160;
        QTest::newRow("[1] is the echoed address, characters 10-13") << full << 1 << 8;
        QTest::newRow("[0] is characters 14-17") << QStringLiteral("A"
                                                                   "0000"
                                                                   "0000"
                                                                   "0000"
                                                                   "1234")
                                                 << 0 << 0x1234;
        QTest::newRow("characters after 17 are ignored") << QStringLiteral("A"
                                                                           "0000"
                                                                           "0000"
                                                                           "0000"
                                                                           "0001"
                                                                           "FFFF")
                                                         << 0 << 1;
        // Characters 6-8 are "00A", which gives 10; the full group 00A0 would give 160.
        QTest::newRow("short reply: cut value word keeps its characters") << QStringLiteral("A800000A") << 2 << 10;
        QTest::newRow("short reply: missing echo is 0") << QStringLiteral("A800000A") << 1 << 0;
        // The top bit of the word is not a sign: the result is the positive 49152.
        QTest::newRow("lower-case status digits count") << QStringLiteral("Ac000") << 3 << 0xC000;
        QTest::newRow("non-hex character in the value counts as zero") << QStringLiteral("A"
                                                                                         "0000"
                                                                                         "0X10"
                                                                                         "0008"
                                                                                         "0000")
                                                                       << 2 << 16;
        QTest::newRow("empty reply gives 0") << QString() << 3 << 0;
    }
    void thresholdReplyElement()
    {
        QFETCH(QString, reply);
        QFETCH(int, k);
        QFETCH(int, expected);
        QCOMPARE(mirovex::thresholdReplyElement(reply, k), expected);
    }

    // The rows amount to a reading of the first digit of word 8 by bits: 4 says the alarm bits are
    // valid, 2 is the flow alarm, 1 is the backwash, and 8 changes neither text. D is 8 + 4 + 1,
    // so backwash is on and the flow alarm off. Without the 4 both texts are "N/A".
    void decodeAlarmTexts_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("backwash");
        QTest::addColumn<QString>("flowAlarm");
        QTest::newRow("E: backwash off, flow alarm on") << auxWithWord8("E000") << "Off"
                                                        << "On";
        QTest::newRow("6: backwash off, flow alarm on") << auxWithWord8("6000") << "Off"
                                                        << "On";
        QTest::newRow("F: both on") << auxWithWord8("F000") << "On"
                                    << "On";
        QTest::newRow("7: both on") << auxWithWord8("7FFF") << "On"
                                    << "On";
        QTest::newRow("D: backwash on, flow alarm off") << auxWithWord8("D000") << "On"
                                                        << "Off";
        QTest::newRow("5: backwash on, flow alarm off") << auxWithWord8("5000") << "On"
                                                        << "Off";
        QTest::newRow("C: both off (sampling bit not looked at)") << auxWithWord8("C000") << "Off"
                                                                  << "Off";
        QTest::newRow("4: both off") << auxWithWord8("4000") << "Off"
                                     << "Off";
        // Unlike replyWord, which takes lower-case digits, the alarm texts accept this digit in
        // upper case only.
        QTest::newRow("lower-case e is not recognised") << auxWithWord8("e000") << "N/A"
                                                        << "N/A";
        QTest::newRow("lower-case c is not recognised") << auxWithWord8("c000") << "N/A"
                                                        << "N/A";
        QTest::newRow("3: alarm bits not valid") << auxWithWord8("3000") << "N/A"
                                                 << "N/A";
        QTest::newRow("8: sampling alone, alarm bits not valid") << auxWithWord8("8000") << "N/A"
                                                                 << "N/A";
        QTest::newRow("only the first digit of word 8 counts") << auxWithWord8("0F00") << "N/A"
                                                               << "N/A";
        // 1 + 32 + 1 = 34 characters, so the E is the last one left and is enough to decide both
        // texts.
        QTest::newRow("reply cut right after word 8's first digit") << auxWithWord8("E").left(34) << "Off"
                                                                    << "On";
        // One character fewer ends the reply with word 9, and there is no digit to look at.
        QTest::newRow("reply cut before word 8") << auxWithWord8("E000").left(33) << "N/A"
                                                 << "N/A";
        QTest::newRow("reply A alone") << QStringLiteral("A") << "N/A"
                                       << "N/A";
        QTest::newRow("empty reply") << QString() << "N/A"
                                     << "N/A";
    }
    void decodeAlarmTexts()
    {
        QFETCH(QString, reply);
        QFETCH(QString, backwash);
        QFETCH(QString, flowAlarm);
        const AlarmTexts texts = mirovex::decodeAlarmTexts(reply);
        QCOMPARE(texts.backwash, backwash);
        QCOMPARE(texts.flowAlarm, flowAlarm);
    }

    // Only a reply that starts with an upper-case "A" can be malformed. For a read call it then
    // needs all its words, in hexadecimal digits only, and at most ReplyTailAllowance characters
    // behind them; for a write call nothing after the "A" matters.
    void malformedReply_data()
    {
        QTest::addColumn<DeviceCall>("call");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("malformed");

        const QString words16 = QStringLiteral("0123456789ABCDEF").repeated(4); // 64 digits
        const QString words4 = QStringLiteral("8000000A0028BEEF");
        // Built from the constant, so the rows at the limit and one past it move along when the
        // allowance changes.
        const QString tail = QString(mirovex::ReplyTailAllowance, QLatin1Char('x'));
        // The reply parameter turns literals and joined strings into a QString, the type the
        // column was declared with.
        const auto row = [](const char *name, DeviceCall call, const QString &reply, bool malformed) {
            QTest::newRow(name) << call << reply << malformed;
        };

        row("sixteen words of upper-case digits fit", DeviceCall::GetCounts, "A" + words16, false);
        row("lower-case digits are digits too", DeviceCall::GetAuxes, "A" + words16.toLower(), false);
        row("every 16-word export has the same layout", DeviceCall::GetMults, "A" + words16, false);
        row("a short 16-word reply is malformed", DeviceCall::GetSizes, "A" + words16.left(63), true);
        row("a 16-word reply of A alone is malformed", DeviceCall::GetCounts, "A", true);
        row("a non-digit among the sixteen words is malformed", DeviceCall::GetCounts, "A" + words16.left(63) + "G",
            true);
        // The blank replaces the first digit, so the length is right and only the character can be
        // at fault.
        row("a blank among the words is malformed", DeviceCall::GetMults, "A " + words16.mid(1), true);
        row("garbage after A is malformed", DeviceCall::GetAuxes, "A" + QString(64, QLatin1Char('Z')), true);
        row("a tail up to the allowance is ignored", DeviceCall::GetCounts, "A" + words16 + tail, false);
        row("a line end after the words is ignored", DeviceCall::GetSizes, "A" + words16 + "\r\n", false);
        row("one character beyond the allowance is malformed", DeviceCall::GetCounts, "A" + words16 + tail + "x", true);
        // 4,089 valid digits follow the "A"; 64 of them are the words, and the 4,025 left over are
        // far more than a tail may be.
        row("4,090 characters are malformed", DeviceCall::GetCounts, "A" + QString(4089, QLatin1Char('1')), true);
        row("four threshold words fit", DeviceCall::GetThreshHold, "A" + words4, false);
        row("a short threshold reply is malformed", DeviceCall::GetThreshHold, "A" + words4.left(15), true);
        // The first four words are good, but 48 digits follow them. An allowance of 48 or more
        // would break this row.
        row("a 16-word reply to GetThreshHold is malformed", DeviceCall::GetThreshHold, "A" + words16, true);
        // Sixteen characters follow the "A", so the length fits and the minus sign alone makes the
        // reply malformed.
        row("a threshold reply with a non-digit is malformed", DeviceCall::GetThreshHold, "A8000-00A0028BEEF", true);
        row("a threshold tail up to the allowance is ignored", DeviceCall::GetThreshHold, "A" + words4 + tail, false);
        row("a refusal is never malformed", DeviceCall::GetCounts, "N", false);
        row("a refusal with garbage is never malformed", DeviceCall::GetCounts, "NZZ", false);
        row("the empty reply is never malformed", DeviceCall::GetThreshHold, "", false);
        // With an upper-case "A" this reply would be malformed for want of its words; in lower
        // case its layout is not examined.
        row("a lower-case a is no acknowledgement", DeviceCall::GetAuxes, "a", false);
        row("a write reply is read by character 1 alone", DeviceCall::WritePeriod, "A", false);
        row("a write reply with any text after A fits", DeviceCall::WriteThreshHold, "AZZ" + words16 + words16, false);
        row("a size write reply fits whatever follows A", DeviceCall::Write8Sizes, "A12", false);
    }
    void malformedReply()
    {
        QFETCH(DeviceCall, call);
        QFETCH(QString, reply);
        QFETCH(bool, malformed);
        QCOMPARE(mirovex::isMalformedReply(call, reply), malformed);
    }

    // Values are written with up to fifteen significant digits, without trailing zeros and without
    // a point when nothing follows it.
    void generalFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole number has no point") << 100.0 << "."
                                                   << "100";
        QTest::newRow("half") << 2.5 << "."
                              << "2.5";
        QTest::newRow("one millivolt in volts") << 0.001 << "."
                                                << "0.001";
        QTest::newRow("zero") << 0.0 << "."
                              << "0";
        // Negative zero compares equal to zero but keeps its sign bit, which ordinary formatting
        // would show as "-0".
        QTest::newRow("negative zero shows as zero") << -0.0 << "."
                                                     << "0";
        QTest::newRow("largest word") << 65535.0 << "."
                                      << "65535";
        // 250000 / 3350 = 74.62686567164179..., cut to two digits before the point and thirteen
        // after it, the last one rounded up.
        QTest::newRow("fifteen significant digits") << 2500.0 * 100.0 / 3350.0 << "."
                                                    << "74.6268656716418";
        // The sum is 0.30000000000000004 as a double; the stray 4 is the seventeenth digit, so it
        // falls away and the zeros before it go too.
        QTest::newRow("binary noise past fifteen digits is dropped") << 0.1 + 0.2 << "."
                                                                     << "0.3";
        QTest::newRow("caller's decimal separator is used") << 2.5 << ","
                                                            << "2,5";
        QTest::newRow("negative value") << -1.25 << "."
                                        << "-1.25";
    }
    void generalFormat()
    {
        QFETCH(double, value);
        QFETCH(QString, separator);
        QFETCH(QString, expected);
        // The function takes a single character, so a row's separator must not be empty.
        QCOMPARE(mirovex::generalFormat(value, separator.at(0)), expected);
    }

    // A tie goes to the even neighbour, values outside the range of long long stop at its ends,
    // and NaN becomes 0. The last two matter because converting such a double straight to an
    // integer is undefined in C++.
    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<long long>("expected");
        // 2.5 and 3.5 are exact in binary, so these are true ties; rounding halves away from zero
        // would give 3 here.
        QTest::newRow("2.5 goes down to even") << 2.5 << 2LL;
        QTest::newRow("3.5 goes up to even") << 3.5 << 4LL;
        QTest::newRow("below a half goes down") << 2.49 << 2LL;
        QTest::newRow("above a half goes up") << 2.51 << 3LL;
        QTest::newRow("negative half goes to even") << -2.5 << -2LL;
        QTest::newRow("sampling word stays exact") << 32768.0 << 32768LL;
        // Doubles of this size are 1,024 apart, so this is 2^63 - 1024 and must pass through
        // without being clamped.
        QTest::newRow("largest double below 2^63 is exact") << 9223372036854774784.0 << 9223372036854774784LL;
        // The largest long long is 2^63 - 1, which no double can hold; as a double it becomes
        // 2^63. A limit check that lets values equal to that bound through would miss this row.
        QTest::newRow("2^63 gives the largest long long")
            << 9223372036854775808.0 << std::numeric_limits<long long>::max();
        QTest::newRow("1e300 gives the largest long long") << 1e300 << std::numeric_limits<long long>::max();
        QTest::newRow("infinity gives the largest long long")
            << std::numeric_limits<double>::infinity() << std::numeric_limits<long long>::max();
        // The lower end differs from the upper one: -2^63 is itself a long long, so it is
        // converted, not clamped.
        QTest::newRow("-2^63 is exact") << -9223372036854775808.0 << std::numeric_limits<long long>::min();
        QTest::newRow("below -2^63 gives the smallest long long") << -1e19 << std::numeric_limits<long long>::min();
        QTest::newRow("minus infinity gives the smallest long long")
            << -std::numeric_limits<double>::infinity() << std::numeric_limits<long long>::min();
        // NaN compares false with every bound, so range checks alone would not catch it.
        QTest::newRow("NaN gives 0") << std::numeric_limits<double>::quiet_NaN() << 0LL;
    }
    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(long long, expected);
        QCOMPARE(mirovex::roundHalfEven(value), expected);
    }
};

// Makes a main function without a GUI application, so the test runs where there is no display. The
// class is declared in a source file, so its generated moc code has to be included below it.
QTEST_GUILESS_MAIN(TestReplyDecoding)
#include "test_reply_decoding.moc"
