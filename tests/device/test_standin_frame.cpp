// The stand-in device library's own frame code (plain C, so the Windows
// build carries no Qt) against the program's wire protocol: what it sends,
// and which reply it takes from what comes back on the line.
#include "standin_frame.h"

#include "device/protocol/WireProtocol.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::wire;

namespace {

// Differs from 0x5A17, the link identifier the rows below give to replies that belong to somebody
// else.
constexpr quint16 OurLink = 0x93C0;
constexpr quint8 Address = 3;

QByteArray standinRequest(quint8 address, Command command, RequestId id, const QByteArray &payload)
{
    // Sized for the longest frame the C code makes; the encoder returns how many of these bytes it
    // used.
    unsigned char out[STANDIN_MAX_FRAME];
    const size_t n =
        standin_encode_request(out, address, quint8(command), standin_id{id.link, id.sequence},
                               reinterpret_cast<const unsigned char *>(payload.constData()), size_t(payload.size()));
    // The bytes are copied, as `out` ends with this function.
    return QByteArray(reinterpret_cast<const char *>(out), qsizetype(n));
}

// A threshold reply: status 0, cell value 00A0, cell address 8.
QByteArray thresholdReply(RequestId id, quint8 address = Address, char status = Acknowledged)
{
    // The same four words are sent whatever the status, so a refused reply made here still carries
    // a payload. Read as text, an acknowledged one is "A" and the words in hex: 0000 00A0 0008
    // 0000 gives "A000000A000080000".
    return encodeReply(address, Command::GetThreshHold, id, status, wordsPayload({0x0000, 0x00A0, 0x0008, 0x0000}));
}

} // namespace

// Frames are made by one side and read by the other: the program's encoder judges the requests of
// the C code, and replies built by that encoder are fed to the scanner of the C code. No port is
// opened; the line is a byte array.
class TestStandinFrame : public QObject {
    Q_OBJECT
private slots:
    void requestsAreTheProgramsFrames_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<quint16>("link");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<QByteArray>("payload");
        // Negative, zero, above 16 bits and the highest 32-bit value, so that a wrong width, sign
        // or byte order shows in at least one of the eight.
        const std::int32_t sizes[8] = {1, -1, 300, 70000, 0, 5, 6, 2147483647};
        QTest::newRow("a read carries no payload") << int(Command::GetCounts) << quint16(0x0001) << 5 << QByteArray();
        // The two bytes A1 and 5B differ, so swapping them would change the frame.
        QTest::newRow("the link identifier goes high byte first")
            << int(Command::GetThreshHold) << quint16(0xA15B) << 0 << QByteArray();
        // 65535 and 255 fill their fields; a field one bit too narrow would lose part of them.
        QTest::newRow("the highest link identifier and sequence number")
            << int(Command::WritePeriod) << quint16(0xFFFF) << 255 << QByteArray::fromHex("0000002D");
        // The payload is dereferenced unchecked, so the text must stay one that
        // thresholdCommandPayload accepts, as these 16 hex digits are.
        QTest::newRow("a CalROM command") << int(Command::WriteThreshHold) << OurLink << 6
                                          << *thresholdCommandPayload(QStringLiteral("0000000800010000"));
        QTest::newRow("eight sizes, the longest request")
            << int(Command::Write8Sizes) << OurLink << 128 << int32Payload(sizes, 8);
    }
    void requestsAreTheProgramsFrames()
    {
        QFETCH(int, command);
        QFETCH(quint16, link);
        QFETCH(int, sequence);
        QFETCH(QByteArray, payload);
        // The column is an int and is narrowed here, so a row's sequence must stay within 0-255.
        const RequestId id{link, quint8(sequence)};
        const QByteArray sent = standinRequest(Address, Command(command), id, payload);
        // Compared as hex text so that a failure prints readable bytes. The check is that both
        // encoders agree, not that either matches a frame written out here.
        QCOMPARE(sent.toHex(' '), encodeRequest(Address, Command(command), id, payload).toHex(' '));
        // The payload of a row must have the length its command calls for, or this fails although
        // both encoders agree.
        QCOMPARE(qsizetype(sent.size()), qsizetype(requestFrameLength(Command(command))));
        // No reply is made in this test; the two length tables are compared for the command of the
        // row.
        QCOMPARE(qsizetype(standin_reply_length(quint8(command))), qsizetype(replyFrameLength(Command(command))));
    }

    // The call is GetThreshHold to counter 3; its first request is #6 of our
    // link, a retry is #7.
    void onlyAReplyEchoingOurIdIsTaken_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("text"); // empty: nothing taken
        QTest::addColumn<int>("foreign");

        const RequestId first{OurLink, 6};
        const RequestId retry{OurLink, 7};
        const QByteArray ours = thresholdReply(first);
        const QString oursText = QStringLiteral("A000000A000080000");
        // A copy: changing it leaves `ours` whole for the other rows. One bit of byte 10 is
        // flipped and the CRC is left alone, so the two no longer match.
        QByteArray damaged = ours;
        damaged[10] = char(damaged[10] ^ 0x01);

        QTest::newRow("a reply echoing our id is taken") << ours << 1 << oursText << 0;
        // The reply still carries the four words, yet the text must be "N" with nothing behind it.
        QTest::newRow("a refused reply gives its status alone")
            << thresholdReply(first, Address, Refused) << 1 << QStringLiteral("N") << 0;
        QTest::newRow("a reply carrying another link identifier is dropped")
            << thresholdReply({0x5A17, 6}) << 1 << QString() << 1;
        QTest::newRow("a reply carrying our link but an earlier sequence number is dropped")
            << thresholdReply({OurLink, 5}) << 1 << QString() << 1;
        // The id matches in full here, so the address alone must rule the reply out.
        QTest::newRow("a reply with our id from another address is dropped")
            << thresholdReply(first, 4) << 1 << QString() << 1;
        // The address and id are ours, which leaves the command as the one difference. The payload
        // is sixteen words, so that the frame is a whole GetAuxes reply.
        QTest::newRow("a reply with our id to another command is dropped")
            << encodeReply(Address, Command::GetAuxes, first, Acknowledged, wordsPayload(QList<quint16>(16, 0))) << 1
            << QString() << 1;
        // Foreign replies are counted even when the right one follows: two are passed over, then
        // the third is taken.
        QTest::newRow("stale replies before ours are skipped and counted")
            << thresholdReply({0x5A17, 6}) + thresholdReply({OurLink, 4}) + ours << 1 << oursText << 2;
        // With two attempts both #6 and #7 are accepted, as the answer to the first request may
        // arrive after the second was sent. The reply to #7 counts as foreign when there was one
        // attempt.
        QTest::newRow("on the retry a late reply to the first request is taken") << ours << 2 << oursText << 0;
        QTest::newRow("on the retry a reply to the retry is taken") << thresholdReply(retry) << 2 << oursText << 0;
        QTest::newRow("without a retry a reply to #7 is not ours") << thresholdReply(retry) << 1 << QString() << 1;
        // The echo carries our id but is a request, so it is neither taken as the reply nor
        // counted as foreign.
        QTest::newRow("our own request handed back by the adapter is skipped")
            << encodeRequest(Address, Command::GetThreshHold, first) + ours << 1 << oursText << 0;
        // A damaged frame is not counted as foreign either: with a wrong CRC, its address and id
        // cannot be relied on.
        QTest::newRow("a reply with a bad CRC is not taken") << damaged << 1 << QString() << 0;
        QTest::newRow("a good reply behind a damaged one is found") << damaged + ours << 1 << oursText << 0;
        QTest::newRow("a reply cut short is not taken") << ours.left(ours.size() - 1) << 1 << QString() << 0;
        // Nine bytes of a frame, then a whole one. Taking the cut frame at its full length would
        // swallow the start of the good one, so the search has to go on inside the bytes already
        // looked at.
        QTest::newRow("a good reply that begins inside a cut one is found")
            << ours.left(9) + ours << 1 << oursText << 0;
        QTest::newRow("noise before the reply is skipped")
            << QByteArray::fromHex("007E7E0386FF") + ours << 1 << oursText << 0;
    }
    void onlyAReplyEchoingOurIdIsTaken()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, attempts);
        QFETCH(QString, text);
        QFETCH(int, foreign);
        // Both ids are present in all rows, but `attempts` is passed as their count, so #7 is
        // ignored when it is 1.
        const standin_id ids[2] = {{OurLink, 6}, {OurLink, 7}};
        // The request sent last: 5 + 1 gives #6 for a single attempt, 5 + 2 gives #7 after a
        // retry. The scanner gets it to recognise its echo.
        const QByteArray request = encodeRequest(Address, Command::GetThreshHold, {OurLink, quint8(5 + attempts)});
        char reply[80] = "untouched";
        standin_scan scan;
        const int found =
            standin_find_reply(reinterpret_cast<const unsigned char *>(line.constData()), size_t(line.size()), Address,
                               quint8(Command::GetThreshHold), ids, size_t(attempts),
                               reinterpret_cast<const unsigned char *>(request.constData()), size_t(request.size()),
                               reply, sizeof reply, &scan);
        // The buffer is read only when a reply was found; otherwise an empty string is compared,
        // which is how the rows write "nothing taken".
        QCOMPARE(found == 1 ? QString::fromLatin1(reply) : QString(), text);
        QCOMPARE(scan.foreign, foreign);
        // Limited to rows where nothing was taken. Each of those holds a single foreign frame, so
        // the first frame the program's reader finds is also the last one the scan counted.
        if (foreign > 0 && text.isEmpty()) {
            // What the drop notice names: the reply's own address, command and id.
            const Frame last = [&] {
                FrameReader reader;
                reader.feed(line);
                // Dereferenced without a check, which holds as the line of each such row is a
                // whole frame with a good CRC.
                return *reader.next();
            }();
            QCOMPARE(int(scan.foreign_address), int(last.address));
            QCOMPARE(QString::fromLatin1(standin_command_name(scan.foreign_command)), commandName(last.command));
            QCOMPARE(scan.foreign_id.link, last.id.link);
            QCOMPARE(int(scan.foreign_id.sequence), int(last.id.sequence));
        }
    }

    // Its notices name a command as the program does: by the call the
    // command stands for, and "?" for a code no command has.
    void commandsAreNamedAsTheirCalls()
    {
        // An int and not a quint8: an 8-bit counter would wrap from 255 to 0 and the loop would
        // not end.
        for (int code = 0; code <= 0xFF; ++code) {
            const QString named = QString::fromLatin1(standin_command_name(quint8(code)));
            const std::optional<DeviceCall> call =
                isKnownCommand(quint8(code)) ? commandCall(Command(code)) : std::nullopt;
            // Fails for a known command without a call, which a name of "?" would otherwise hide.
            // The message gives the code in hex.
            QVERIFY2(isKnownCommand(quint8(code)) == call.has_value(), qPrintable(QString::number(code, 16)));
            QCOMPARE(named, call ? callName(*call) : QStringLiteral("?"));
        }
    }

    // A read waits for what is still missing of the frame arriving; asking
    // for more than will come costs the whole deadline.
    void aReadNeverWaitsForBytesThatWillNotCome()
    {
        const RequestId id{OurLink, 6};
        // An echoed request, a stray byte, a refused reply of another link and then our reply:
        // cutting this line at each position puts the reader inside each kind of thing it may
        // meet.
        const QByteArray line = encodeRequest(Address, Command::GetThreshHold, id) + QByteArray::fromHex("00")
                                + encodeReply(Address, Command::GetAuxes, {0x5A17, 2}, Refused) + thresholdReply(id);
        // Each proper prefix is tried, from nothing received to one byte short. The whole line is
        // left out, as nothing more would come after it.
        for (qsizetype have = 0; have < line.size(); ++have) {
            const size_t wanted =
                standin_reply_bytes_wanted(reinterpret_cast<const unsigned char *>(line.constData()), size_t(have));
            // Asking for 0 bytes would make no progress; asking for more than remain would wait
            // for bytes this line does not hold.
            QVERIFY2(
                wanted >= 1 && qsizetype(wanted) <= line.size() - have,
                qPrintable(QStringLiteral("after %1 of %2 bytes it wants %3").arg(have).arg(line.size()).arg(wanted)));
        }
    }
};

QTEST_GUILESS_MAIN(TestStandinFrame)
#include "test_standin_frame.moc"
