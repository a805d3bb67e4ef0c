// The simulator's end of the line: requests from any bytes a master sends.
//
// An input whose first byte is even is sent as it is. Otherwise the rest is
// read as request fields (address, command, link identifier, sequence, payload) and sent as
// well-formed frames with noise between them, so the counters' own request
// handling is reached as often as the frame reader.
#include "FuzzCheck.h"

#include "device/protocol/WireProtocol.h"
#include "device/sim/BusModel.h"
#include "device/sim/SerialSimulator.h"

using namespace mirovex;
using namespace mirovex::wire;

namespace {

constexpr quint8 Commands[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x21, 0x22};

QByteArray framesFrom(const QByteArray &fields)
{
    QByteArray line;
    qsizetype at = 0;
    const auto take = [&]() -> quint8 { return at < fields.size() ? quint8(fields[at++]) : 0; };
    while (at < fields.size()) {
        const quint8 address = take();
        const Command command = Command(Commands[take() % std::size(Commands)]);
        RequestId id;
        id.link = quint16(take() << 8);
        id.link |= take();
        id.sequence = take();
        QByteArray payload;
        for (int i = 0; i < requestPayloadLength(command); ++i)
            payload.append(char(take()));
        line += encodeRequest(address, command, id, payload);
        // A noise byte now and then, which the reader must skip.
        const quint8 noise = take();
        if (noise & 0x80)
            line.append(char(noise & 0x7F));
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = fuzzBytes(data + 1, size - 1);
    const QByteArray line = (data[0] & 1) ? framesFrom(rest) : rest;

    // Fed in two parts, as bytes arrive from a port. A reader of its own
    // sees the same parts: which frames a line holds depends on where it
    // was cut (a frame cut off by a whole one inside it is dropped).
    const qsizetype split = line.size() / 2;
    const QByteArray parts[] = {line.left(split), line.mid(split)};

    QList<Frame> requests;
    FrameReader reader;
    BusModel bus = BusModel::demo();
    SerialSimulator simulator(bus);
    QList<SerialSimulator::Output> outputs;
    for (const QByteArray &part : parts) {
        reader.feed(part);
        while (const std::optional<Frame> frame = reader.next()) {
            if (!frame->reply)
                requests << *frame;
        }
        outputs += simulator.receive(part);
    }

    // Each reply is one whole reply frame answering one request, in the
    // order the requests came; no request gets two.
    qsizetype next = 0;
    for (const SerialSimulator::Output &output : outputs) {
        FUZZ_CHECK(output.delayMs == 0, hexDump(output.bytes));
        FrameReader replyReader;
        replyReader.feed(output.bytes);
        const std::optional<Frame> reply = replyReader.next();
        FUZZ_CHECK(reply && reply->reply && reply->raw == output.bytes, hexDump(output.bytes));
        while (next < requests.size()
               && (requests.at(next).address != reply->address || requests.at(next).command != reply->command
                   || requests.at(next).id != reply->id))
            ++next;
        FUZZ_CHECK(next < requests.size(), QStringLiteral("reply to no request: ") + hexDump(output.bytes));
        ++next;
    }
    FUZZ_CHECK(simulator.replies() == outputs.size(), QString::number(simulator.replies()));

    // The counters stay where the bus says they are.
    for (const int address : bus.addresses()) {
        FUZZ_CHECK(address >= 1 && address <= 255, QString::number(address));
        FUZZ_CHECK(bus.counter(address)->address() == address, QString::number(address));
    }
    return 0;
}
