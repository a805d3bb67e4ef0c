#include "device/WireProtocol.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::wire;

namespace {
QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Reads everything that can be read from the given line bytes, fed in
// pieces of `chunk` bytes, and returns the reply texts and request dumps
// in order.
QStringList framesIn(const QByteArray &line, int chunk, FrameReader &reader)
{
    QStringList out;
    for (int i = 0; i < line.size(); i += chunk) {
        reader.feed(line.mid(i, chunk));
        while (const auto frame = reader.next())
            out << (frame->reply ? QStringLiteral("reply %1 from %2 #%3").arg(replyText(*frame)).arg(frame->address).arg(frame->sequence)
                                 : QStringLiteral("request %1 to %2 #%3").arg(commandName(frame->command)).arg(frame->address).arg(frame->sequence));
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
        QTest::newRow("status read to 3 is seven bytes") << encodeRequest(3, Command::GetAuxes, 1) << bytes("7E 03 04 01 00 40 31");
        QTest::newRow("counts read to 12") << encodeRequest(12, Command::GetCounts, 2) << bytes("7E 0C 01 02 00 53 D4");
        QTest::newRow("threshold fetch to 255") << encodeRequest(255, Command::GetThreshHold, 0xFF) << bytes("7E FF 06 FF 00 91 C1");
        QTest::newRow("CalROM command travels as four binary words")
            << encodeRequest(3, Command::WriteThreshHold, 5, *thresholdCommandPayload(QStringLiteral("00A0000800000000")))
            << bytes("7E 03 05 05 08 00A0 0008 0000 0000 47 D1");
        const std::int32_t period = 30;
        QTest::newRow("parameter value is a 32-bit word pair")
            << encodeRequest(3, Command::WritePeriod, 6, int32Payload(&period, 1)) << bytes("7E 03 11 06 04 0000 001E 70 B1");
        const std::int32_t minusOne = -1;
        QTest::newRow("negative value keeps its sign bits for the counter to refuse")
            << encodeRequest(3, Command::WriteAddress, 7, int32Payload(&minusOne, 1)) << bytes("7E 03 14 07 04 FFFF FFFF A5 FC");
        const std::int32_t sizes[8] = {4, 18, 20, 22, 26, 28, 30, 32};
        QTest::newRow("eight sizes are 39 bytes")
            << encodeRequest(3, Command::Write8Sizes, 8, int32Payload(sizes, 8))
            << bytes("7E 03 21 08 20 00000004 00000012 00000014 00000016 0000001A 0000001C 0000001E 00000020 5F C7");
    }
    void requestEncoding()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(QByteArray, expected);
        QCOMPARE(hexDump(encoded), hexDump(expected));
    }

    void replyFromCounterText_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");   // empty: nothing is sent
        QTest::newRow("acknowledged write is eight bytes") << int(Command::WritePeriod) << "A" << bytes("7E 03 91 06 41 00 9C AD");
        QTest::newRow("refused write") << int(Command::WritePeriod) << "N" << bytes("7E 03 91 06 4E 00 99 5D");
        QTest::newRow("no counter sends nothing") << int(Command::WritePeriod) << "" << QByteArray();
        QTest::newRow("unprintable status goes as a refusal") << int(Command::WritePeriod) << QStringLiteral("\x01")
                                                             << bytes("7E 03 91 06 4E 00 99 5D");
    }
    void replyFromCounterText()
    {
        QFETCH(int, command);
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        const auto frame = replyFrameForText(3, Command(command), 6, text);
        QCOMPARE(frame.has_value(), !expected.isEmpty());
        if (frame)
            QCOMPARE(hexDump(*frame), hexDump(expected));
    }

    void thresholdReplyFromCounterText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("threshold reply words in text order") << "A000000A000080000" << bytes("7E 03 86 09 41 08 0000 00A0 0008 0000 17 C8");
        QTest::newRow("short acknowledged text pads with zero words") << "A000000A0" << bytes("7E 03 86 09 41 08 0000 00A0 0000 0000 96 0A");
        QTest::newRow("refusal carries no words even for a read") << "N" << bytes("7E 03 86 09 4E 00 AC EA");
    }
    void thresholdReplyFromCounterText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        const auto frame = replyFrameForText(3, Command::GetThreshHold, 9, text);
        QVERIFY(frame);
        QCOMPARE(hexDump(*frame), hexDump(expected));
    }

    void sixteenWordReplyFitsFortyBytes()
    {
        const QString text = QStringLiteral("A0003") + QStringLiteral("0000").repeated(14) + QStringLiteral("09C4");
        const auto frame = replyFrameForText(12, Command::GetAuxes, 2, text);
        QVERIFY(frame);
        QCOMPARE(hexDump(*frame),
                 hexDump(bytes("7E 0C 84 02 41 20 0003 00000000 00000000 00000000 00000000 00000000 00000000 00000000 09C4 E9 C5")));
        QVERIFY(frame->size() <= 40);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<int>("badCrc");
        QTest::addColumn<bool>("partial");
        QTest::newRow("acknowledged write gives A")
            << bytes("7E 03 91 06 41 00 9C AD") << QStringList{"reply A from 3 #6"} << 0 << false;
        QTest::newRow("refusal gives N")
            << bytes("7E 03 91 06 4E 00 99 5D") << QStringList{"reply N from 3 #6"} << 0 << false;
        QTest::newRow("threshold reply gives four words")
            << bytes("7E 03 86 09 41 08 0000 00A0 0008 0000 17 C8") << QStringList{"reply A000000A000080000 from 3 #9"} << 0 << false;
        QTest::newRow("sixteen-word reply keeps word 1 last")
            << bytes("7E 0C 84 02 41 20 0003 00000000 00000000 00000000 00000000 00000000 00000000 00000000 09C4 E9 C5")
            << QStringList{"reply A0003" + QString("0000").repeated(14) + "09C4 from 12 #2"} << 0 << false;
        QTest::newRow("noise before a frame is skipped")
            << bytes("FF 00 13 7E 7E 03 91 06 41 00 9C AD") << QStringList{"reply A from 3 #6"} << 0 << false;
        QTest::newRow("a damaged word means no reply")
            << bytes("7E 03 86 09 41 08 0000 00A1 0008 0000 17 C8") << QStringList{} << 1 << false;
        QTest::newRow("a damaged CRC means no reply")
            << bytes("7E 03 91 06 41 00 9C AC") << QStringList{} << 1 << false;
        QTest::newRow("a damaged sequence number means no reply")
            << bytes("7E 03 91 07 41 00 9C AD") << QStringList{} << 1 << false;
        QTest::newRow("a truncated frame is held back, not passed on")
            << bytes("7E 03 86 09 41 08 0000 00A0 00") << QStringList{} << 0 << true;
        QTest::newRow("a good frame after a damaged one is still found")
            << bytes("7E 03 91 06 41 00 9C AC 7E 03 91 06 4E 00 99 5D") << QStringList{"reply N from 3 #6"} << 1 << false;
        QTest::newRow("a frame starting inside a cut-off one is found")
            << bytes("7E 03 86 09 41 08 00 7E 03 91 06 41 00 9C AD") << QStringList{"reply A from 3 #6"} << 0 << false;
        QTest::newRow("an unprintable status is no frame")
            << bytes("7E 03 91 06 00 00 AC FD") << QStringList{} << 0 << false;
        QTest::newRow("an acknowledged read with too few words is no frame")
            << bytes("7E 03 84 01 41 08 0000 00A0 0008 0000 C4 6F") << QStringList{} << 0 << false;
        QTest::newRow("address 0 is no frame")
            << bytes("7E 00 91 06 41 00 D8 AD") << QStringList{} << 0 << false;
        QTest::newRow("our own request comes back as a request")
            << bytes("7E 03 04 01 00 40 31 7E 03 84 01 4E 00 2C 90")
            << QStringList{"request GetAuxes to 3 #1", "reply N from 3 #1"} << 0 << false;
    }
    void decoding()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, frames);
        QFETCH(int, badCrc);
        QFETCH(bool, partial);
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
        QTest::addColumn<QByteArray>("payload");   // empty: refused
        QTest::newRow("upper-case digits") << "01C2000C00000000" << bytes("01C2 000C 0000 0000");
        QTest::newRow("lower-case digits are digits too") << "01c2000c00000000" << bytes("01C2 000C 0000 0000");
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
            QCOMPARE(thresholdCommandText(*encoded), text.toUpper());
        }
    }

    void valuesRoundTrip()
    {
        const std::int32_t values[3] = {-2, 65536, 0x7FFFFFFF};
        QCOMPARE(payloadInt32s(int32Payload(values, 3)), (QList<std::int32_t>{-2, 65536, 0x7FFFFFFF}));
    }

    void deadlines_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("deadline");
        // 7 request bytes (7.3 -> 8 ms) + 40 reply bytes (41.7 -> 42 ms) + 50 ms margin.
        QTest::newRow("sixteen-word read at 9600") << int(Command::GetCounts) << 9600 << 100;
        // 7 bytes (8 ms) + 16 bytes (16.7 -> 17 ms) + 50 ms.
        QTest::newRow("threshold fetch at 9600") << int(Command::GetThreshHold) << 9600 << 75;
        // 39 bytes (40.6 -> 41 ms) + 8 bytes (8.3 -> 9 ms) + 50 ms.
        QTest::newRow("eight sizes at 9600") << int(Command::Write8Sizes) << 9600 << 100;
        // 7 bytes (1 ms) + 40 bytes (3.5 -> 4 ms) + 50 ms.
        QTest::newRow("sixteen-word read at 115200") << int(Command::GetAuxes) << 115200 << 55;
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
