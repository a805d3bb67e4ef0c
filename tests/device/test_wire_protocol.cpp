/*
 * Checks the serial protocol in both directions against frames written out as hex, so a mistake
 * shared by encoder and decoder cannot hide. Requests and replies are built from commands, ids and
 * text and compared byte by byte. For decoding, a line is fed to a FrameReader in pieces of
 * several sizes, and the frames found, the count of bad CRCs and the leftover state must be the
 * same for each. The remaining cases cover the text form of CalROM commands, signed values and the
 * time allowed for a reply.
 */
#include "device/protocol/WireProtocol.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::wire;

namespace {
// Blanks only group the digits, so a row can show the link identifier or a word as one block of
// four.
QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Gives the link as four upper-case hex digits and the sequence number in decimal: {0x5A17, 6}
// reads 5A17:6.
QString idText(RequestId id)
{
    return QStringLiteral("%1:%2").arg(id.link, 4, 16, QLatin1Char('0')).toUpper().arg(id.sequence);
}

// The two bytes differ, so a frame with them in the wrong order does not match.
constexpr quint16 Link = 0x5A17;

// Reads everything that can be read from the given line bytes, fed in
// pieces of `chunk` bytes, and returns the reply texts and request dumps
// in order.
QStringList framesIn(const QByteArray &line, int chunk, FrameReader &reader)
{
    QStringList out;
    // mid() cuts the last piece short when the line does not divide evenly. The piece size must be
    // above zero or the loop would not advance.
    for (int i = 0; i < line.size(); i += chunk) {
        reader.feed(line.mid(i, chunk));
        // One piece can complete more than one frame, so the reader is emptied before the next
        // piece is fed. It belongs to the caller, who looks at its counters afterwards.
        while (const auto frame = reader.next())
            out << (frame->reply ? QStringLiteral("reply %1 from %2 #%3")
                                       .arg(replyText(*frame))
                                       .arg(frame->address)
                                       .arg(idText(frame->id))
                                 : QStringLiteral("request %1 to %2 #%3")
                                       .arg(commandName(frame->command))
                                       .arg(frame->address)
                                       .arg(idText(frame->id)));
    }
    return out;
}
} // namespace

class TestWireProtocol : public QObject {
    Q_OBJECT
private slots:
    void crcHasTheStandardCheckValue()
    {
        // CRC-16 (0xA001 reflected, start 0xFFFF) of "123456789" is 0x4B37.
        QCOMPARE(crc16("123456789"), quint16(0x4B37));
    }

    void requestEncoding_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QByteArray>("expected");
        // The bytes are the start mark 7E, address, command, link with its high byte first,
        // sequence number, payload length and two CRC bytes. Without a payload that makes nine.
        QTest::newRow("status read to 3 is nine bytes")
            << encodeRequest(3, Command::GetAuxes, {Link, 1}) << bytes("7E 03 04 5A17 01 00 52 A4");
        QTest::newRow("counts read to 12")
            << encodeRequest(12, Command::GetCounts, {Link, 2}) << bytes("7E 0C 01 5A17 02 00 9E AB");
        QTest::newRow("highest address, link identifier and number")
            << encodeRequest(255, Command::GetThreshHold, {0xFFFF, 0xFF}) << bytes("7E FF 06 FFFF FF 00 DD C0");
        // Sixteen hex digits are packed into eight bytes, hence the length byte 08 and not 10 hex.
        QTest::newRow("CalROM command travels as four binary words")
            << encodeRequest(3, Command::WriteThreshHold, {Link, 5},
                             *thresholdCommandPayload(QStringLiteral("00A0000800000000")))
            << bytes("7E 03 05 5A17 05 08 00A0 0008 0000 0000 04 70");
        const std::int32_t period = 30;
        QTest::newRow("parameter value is a 32-bit word pair")
            << encodeRequest(3, Command::WritePeriod, {Link, 6}, int32Payload(&period, 1))
            << bytes("7E 03 11 5A17 06 04 0000 001E D3 B4");
        // -1 goes out as FFFF FFFF; the encoder does not check the range, and judging the value is
        // left to the receiving side.
        const std::int32_t minusOne = -1;
        QTest::newRow("negative value keeps its sign bits for the counter to refuse")
            << encodeRequest(3, Command::WriteAddress, {Link, 7}, int32Payload(&minusOne, 1))
            << bytes("7E 03 14 5A17 07 04 FFFF FFFF 6C A9");
        // The length byte 20 is hex for the 32 bytes of eight values; seven bytes before them and
        // two after give 41.
        const std::int32_t sizes[8] = {4, 18, 20, 22, 26, 28, 30, 32};
        QTest::newRow("eight sizes are 41 bytes")
            << encodeRequest(3, Command::Write8Sizes, {Link, 8}, int32Payload(sizes, 8))
            << bytes(
                   "7E 03 21 5A17 08 20 00000004 00000012 00000014 00000016 0000001A 0000001C 0000001E 00000020 6D 0A");
    }
    void requestEncoding()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(QByteArray, expected);
        // Compared as hex dumps so that a failing row prints both frames in readable form.
        QCOMPARE(hexDump(encoded), hexDump(expected));
    }

    void replyFromCounterText_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected"); // empty: nothing is sent
        // A reply carries the command with its top bit set, so 11 comes back as 91. The status
        // letter and a length byte follow the id, which makes ten bytes when there are no words.
        QTest::newRow("acknowledged write is ten bytes")
            << int(Command::WritePeriod) << "A" << bytes("7E 03 91 5A17 06 41 00 B9 69");
        QTest::newRow("refused write") << int(Command::WritePeriod) << "N" << bytes("7E 03 91 5A17 06 4E 00 BC 99");
        // Empty text stands for silence on the line. The result is then an empty optional, not a
        // frame with an empty status.
        QTest::newRow("no counter sends nothing") << int(Command::WritePeriod) << "" << QByteArray();
        // The decoder takes no frame whose status is unprintable, so sending 01 as it is would
        // look like no reply. It is replaced by N, and the frame equals that of the refused write.
        QTest::newRow("unprintable status goes as a refusal")
            << int(Command::WritePeriod) << QStringLiteral("\x01") << bytes("7E 03 91 5A17 06 4E 00 BC 99");
    }
    void replyFromCounterText()
    {
        QFETCH(int, command);
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        const auto frame = replyFrameForText(3, Command(command), {Link, 6}, text);
        // An empty expected value means that no frame may be built, so both facts are compared
        // before the frame is used.
        QCOMPARE(frame.has_value(), !expected.isEmpty());
        if (frame)
            QCOMPARE(hexDump(*frame), hexDump(expected));
    }

    void thresholdReplyFromCounterText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        // The first character is the status and each group of four digits after it is one word,
        // sent in the order of the text.
        QTest::newRow("threshold reply words in text order")
            << "A000000A000080000" << bytes("7E 03 86 5A17 09 41 08 0000 00A0 0008 0000 73 00");
        // Eight digits give two words, 0000 and 00A0, and two zero words fill up the four that
        // this command's reply must have. An acknowledged reply with fewer words would be rejected
        // when decoded.
        QTest::newRow("short acknowledged text pads with zero words")
            << "A000000A0" << bytes("7E 03 86 5A17 09 41 08 0000 00A0 0000 0000 F2 C2");
        // The word count is only fixed for an acknowledged reply; a refusal has length 00 and ten
        // bytes in all.
        QTest::newRow("refusal carries no words even for a read") << "N" << bytes("7E 03 86 5A17 09 4E 00 8F BD");
    }
    void thresholdReplyFromCounterText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        const auto frame = replyFrameForText(3, Command::GetThreshHold, {Link, 9}, text);
        QVERIFY(frame);
        QCOMPARE(hexDump(*frame), hexDump(expected));
    }

    void sixteenWordReplyFitsFortyTwoBytes()
    {
        // One word, fourteen zero words and a last one are sixteen, or 32 bytes. Eight header
        // bytes and two CRC bytes bring the frame to 42.
        const QString text = QStringLiteral("A0003") + QStringLiteral("0000").repeated(14) + QStringLiteral("09C4");
        const auto frame = replyFrameForText(12, Command::GetAuxes, {Link, 2}, text);
        QVERIFY(frame);
        QCOMPARE(hexDump(*frame), hexDump(bytes("7E 0C 84 5A17 02 41 20 0003 00000000 00000000 00000000 00000000 "
                                                "00000000 00000000 00000000 09C4 64 63")));
        // The length given for a command is that of its acknowledged reply; a refusal of the same
        // command is shorter.
        QCOMPARE(frame->size(), replyFrameLength(Command::GetAuxes));
        QCOMPARE(frame->size(), 42);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("frames");
        // Counts only frames that were complete and well formed but failed the CRC. Frames
        // rejected for their content leave it at zero.
        QTest::addColumn<int>("badCrc");
        // Whether the reader still holds the start of a frame that may be completed by later
        // bytes.
        QTest::addColumn<bool>("partial");
        QTest::newRow("acknowledged write gives A")
            << bytes("7E 03 91 5A17 06 41 00 B9 69") << QStringList{"reply A from 3 #5A17:6"} << 0 << false;
        QTest::newRow("refusal gives N") << bytes("7E 03 91 5A17 06 4E 00 BC 99")
                                         << QStringList{"reply N from 3 #5A17:6"} << 0 << false;
        QTest::newRow("threshold reply gives four words")
            << bytes("7E 03 86 5A17 09 41 08 0000 00A0 0008 0000 73 00")
            << QStringList{"reply A000000A000080000 from 3 #5A17:9"} << 0 << false;
        QTest::newRow("sixteen-word reply keeps word 1 last") << bytes(
            "7E 0C 84 5A17 02 41 20 0003 00000000 00000000 00000000 00000000 00000000 00000000 00000000 09C4 64 63")
                                                              << QStringList{"reply A0003"
                                                                             + QString("0000").repeated(14)
                                                                             + "09C4 from 12 #5A17:2"}
                                                              << 0 << false;
        // The stray 7E right before the real start looks like a start mark too. When it turns out
        // false, only that one byte may be dropped, or the real mark behind it would be lost.
        QTest::newRow("noise before a frame is skipped")
            << bytes("FF 00 13 7E 7E 03 91 5A17 06 41 00 B9 69") << QStringList{"reply A from 3 #5A17:6"} << 0 << false;
        // The second word was changed from 00A0 to 00A1 while the CRC was kept, so the frame is
        // complete but must not be passed on.
        QTest::newRow("a damaged word means no reply")
            << bytes("7E 03 86 5A17 09 41 08 0000 00A1 0008 0000 73 00") << QStringList{} << 1 << false;
        QTest::newRow("a damaged CRC means no reply")
            << bytes("7E 03 91 5A17 06 41 00 B9 68") << QStringList{} << 1 << false;
        // The CRC covers the id as well, so a changed link cannot make a reply look like one to
        // another request.
        QTest::newRow("a damaged link identifier means no reply")
            << bytes("7E 03 91 5A16 06 41 00 B9 69") << QStringList{} << 1 << false;
        QTest::newRow("a damaged sequence number means no reply")
            << bytes("7E 03 91 5A17 07 41 00 B9 69") << QStringList{} << 1 << false;
        // Thirteen of the eighteen bytes are there. That is no error yet: no frame comes out, no
        // bad CRC is counted and the bytes are kept.
        QTest::newRow("a truncated frame is held back, not passed on")
            << bytes("7E 03 86 5A17 09 41 08 0000 00A0 00") << QStringList{} << 0 << true;
        QTest::newRow("a good frame after a damaged one is still found")
            << bytes("7E 03 91 5A17 06 41 00 B9 68 7E 03 91 5A17 06 4E 00 BC 99")
            << QStringList{"reply N from 3 #5A17:6"} << 1 << false;
        // The first header announces 42 bytes but only 21 are on the line. Waiting for the rest
        // would hold back the good reply inside, so the reader must find that one and let the cut
        // frame go. Its CRC was never checked, so none is counted as bad.
        QTest::newRow("a frame starting inside a cut-off one is found")
            << bytes("7E 0C 84 5A17 02 41 20 0003 00 7E 03 91 5A17 06 41 00 B9 69")
            << QStringList{"reply A from 3 #5A17:6"} << 0 << false;
        // Status 00 is no printable character. The frame is rejected for that and not for its CRC,
        // so the count stays at zero.
        QTest::newRow("an unprintable status is no frame")
            << bytes("7E 03 91 5A17 06 00 00 89 39") << QStringList{} << 0 << false;
        // An acknowledged GetAuxes reply needs sixteen words and this one has four.
        QTest::newRow("an acknowledged read with too few words is no frame")
            << bytes("7E 03 84 5A17 01 41 08 0000 00A0 0008 0000 5A A2") << QStringList{} << 0 << false;
        QTest::newRow("address 0 is no frame") << bytes("7E 00 91 5A17 06 41 00 8A 69") << QStringList{} << 0 << false;
        // Both frames have the same address, link and sequence number. The top bit of the command
        // byte tells them apart: 04 is the request and 84 the reply.
        QTest::newRow("our own request comes back as a request")
            << bytes("7E 03 04 5A17 01 00 52 A4 7E 03 84 5A17 01 4E 00 0F 9D")
            << QStringList{"request GetAuxes to 3 #5A17:1", "reply N from 3 #5A17:1"} << 0 << false;
    }
    void decoding()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, frames);
        QFETCH(int, badCrc);
        QFETCH(bool, partial);
        // The whole line at once, single bytes, and threes that cut across fields: where the
        // pieces end must not change the result. Each pass gets a new reader because the bad CRC
        // count and any leftover bytes stay with it.
        for (const int chunk : {int(line.size()), 1, 3}) {
            FrameReader reader;
            QCOMPARE(framesIn(line, chunk, reader), frames);
            QCOMPARE(reader.badCrcFrames(), badCrc);
            QCOMPARE(reader.hasPartialFrame(), partial);
        }
    }

    void calromCommandText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("payload"); // empty: refused
        QTest::newRow("upper-case digits") << "01C2000C00000000" << bytes("01C2 000C 0000 0000");
        // Lower case is accepted on the way in, but the text made from the payload is upper case,
        // which is why the test compares with toUpper().
        QTest::newRow("lower-case digits are digits too") << "01c2000c00000000" << bytes("01C2 000C 0000 0000");
        // The text must have exactly sixteen digits. One too few is refused rather than padded,
        // unlike the short reply text above.
        QTest::newRow("fifteen digits are refused") << "01C2000C0000000" << QByteArray();
        QTest::newRow("seventeen digits are refused") << "01C2000C000000000" << QByteArray();
        QTest::newRow("a non-hex character is refused") << "01G2000C00000000" << QByteArray();
    }
    void calromCommandText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, payload);
        const auto encoded = thresholdCommandPayload(text);
        QCOMPARE(encoded.has_value(), !payload.isEmpty());
        if (encoded) {
            QCOMPARE(*encoded, payload);
            // Turning the payload back into text shows that no digit was lost or moved.
            QCOMPARE(thresholdCommandText(*encoded), text.toUpper());
        }
    }

    void valuesRoundTrip()
    {
        // -2 tests the sign, 65536 is 0001 0000 and would come back as 1 if its two words were
        // swapped, and the last is the largest 32-bit integer.
        const std::int32_t values[3] = {-2, 65536, 0x7FFFFFFF};
        QCOMPARE(payloadInt32s(int32Payload(values, 3)), (QList<std::int32_t>{-2, 65536, 0x7FFFFFFF}));
    }

    // A byte takes ten bit times on the line, so nine bytes at 9600 baud need 9 * 10000 / 9600 =
    // 9.375 ms. The reply is counted at its full acknowledged length: 42 bytes for a sixteen-word
    // read, ten for a write.
    void deadlines_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("deadline");
        // 9 request bytes (9.4 -> 10 ms) + 42 reply bytes (43.75 -> 44 ms) + 50 ms margin.
        QTest::newRow("sixteen-word read at 9600") << int(Command::GetCounts) << 9600 << 104;
        // 9 bytes (10 ms) + 18 bytes (18.75 -> 19 ms) + 50 ms.
        QTest::newRow("threshold fetch at 9600") << int(Command::GetThreshHold) << 9600 << 79;
        // 41 bytes (42.7 -> 43 ms) + 10 bytes (10.4 -> 11 ms) + 50 ms.
        QTest::newRow("eight sizes at 9600") << int(Command::Write8Sizes) << 9600 << 104;
        // 9 bytes (0.8 -> 1 ms) + 42 bytes (3.6 -> 4 ms) + 50 ms.
        QTest::newRow("sixteen-word read at 115200") << int(Command::GetAuxes) << 115200 << 55;
        // 9 bytes (300 ms) + 42 bytes (1400 ms) + 50 ms: the slowest rate allowed.
        QTest::newRow("sixteen-word read at 300") << int(Command::GetAuxes) << 300 << 1750;
    }
    void deadlines()
    {
        QFETCH(int, command);
        QFETCH(int, baud);
        QFETCH(int, deadline);
        QCOMPARE(replyDeadlineMs(Command(command), baud), deadline);
    }
};

QTEST_GUILESS_MAIN(TestWireProtocol)
#include "test_wire_protocol.moc"
