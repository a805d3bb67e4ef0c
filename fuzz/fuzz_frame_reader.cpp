// Reply frames as the serial link reads them: any bytes from the line.
#include "FuzzCheck.h"

#include "device/protocol/ReplyDecoding.h"
#include "device/protocol/WireProtocol.h"

using namespace mirovex;
using namespace mirovex::wire;

namespace {

QByteArray reencoded(const Frame &frame)
{
    return frame.reply ? encodeReply(frame.address, frame.command, frame.id, frame.status, frame.payload)
                       : encodeRequest(frame.address, frame.command, frame.id, frame.payload);
}

void checkFrame(const Frame &frame)
{
    const QString dump = hexDump(frame.raw);
    FUZZ_CHECK(frame.address != 0, dump);
    FUZZ_CHECK(isKnownCommand(quint8(frame.command)), dump);
    FUZZ_CHECK(reencoded(frame) == frame.raw, dump + QStringLiteral(" re-encodes as ") + hexDump(reencoded(frame)));
    if (!frame.reply)
        return;
    const bool acknowledged = frame.status == Acknowledged;
    FUZZ_CHECK(frame.raw.size() == (acknowledged ? replyFrameLength(frame.command) : ReplyOverhead), dump);

    // The text the device layer gets: "A" and four hex digits a word, or the
    // status alone; every word it decodes is the one on the wire.
    const QString text = replyText(frame);
    const QList<quint16> words = payloadWords(frame.payload);
    FUZZ_CHECK(text.size() == 1 + 4 * words.size(), dump + QStringLiteral(" -> ") + text);
    FUZZ_CHECK(isAcknowledged(text) == acknowledged, dump + QStringLiteral(" -> ") + text);
    if (words.size() == 16) {
        for (int n = 1; n <= 16; ++n)
            FUZZ_CHECK(replyWord(text, n) == words.at(16 - n), dump + QStringLiteral(" word %1").arg(n));
    }

    // The simulator turns a counter's reply text back into a frame: the
    // same bytes must come out.
    const std::optional<QByteArray> back = replyFrameForText(frame.address, frame.command, frame.id, text);
    FUZZ_CHECK(back && *back == frame.raw, dump + QStringLiteral(" from text ") + text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    FrameReader reader;
    reader.feed(bytes);
    qsizetype framed = 0;
    while (const std::optional<Frame> frame = reader.next()) {
        checkFrame(*frame);
        framed += frame->raw.size();

        // A frame on a clean line is read whole, with nothing skipped or left.
        FrameReader alone;
        alone.feed(frame->raw);
        const std::optional<Frame> again = alone.next();
        FUZZ_CHECK(again && again->raw == frame->raw && !alone.next(), hexDump(frame->raw));
        FUZZ_CHECK(alone.skippedBytes() == 0 && alone.pendingBytes() == 0, hexDump(frame->raw));
    }
    // Every byte is accounted for: in a frame, skipped, or still waiting.
    FUZZ_CHECK(framed + reader.skippedBytes() + reader.pendingBytes() == bytes.size(),
               QStringLiteral("%1 framed, %2 skipped, %3 pending of %4")
                   .arg(framed)
                   .arg(reader.skippedBytes())
                   .arg(reader.pendingBytes())
                   .arg(bytes.size()));
    // Whatever waits begins a frame: noise never stays in the buffer.
    FUZZ_CHECK(reader.pendingBytes() == 0 || reader.hasPartialFrame(), hexDump(bytes));
    return 0;
}
