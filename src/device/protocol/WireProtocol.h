#pragma once

#include "device/bus/DeviceCalls.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The frames that travel on the RS-485 bus between the PC (master) and the
// counters. Layout, commands and timing are described in docs/protocol.md;
// this file is the one implementation both ends use.
namespace mirovex::wire {

constexpr quint8 StartOfFrame = 0x7E;
constexpr quint8 ReplyBit = 0x80; // set in the command byte of every reply
constexpr int MaxPayload = 32; // bytes; the longest is eight 32-bit size values
constexpr int RequestOverhead = 9; // start, address, command, request id (3), length, CRC (2)
constexpr int ReplyOverhead = 10; // start, address, command, request id (3), status, length, CRC (2)
constexpr char Acknowledged = 'A';
constexpr char Refused = 'N';

enum class Command : quint8 {
    GetCounts = 0x01,
    GetMults = 0x02,
    GetSizes = 0x03,
    GetAuxes = 0x04,
    WriteThreshHold = 0x05,
    GetThreshHold = 0x06,
    WritePeriod = 0x11,
    WriteFreq = 0x12,
    WriteNoise = 0x13,
    WriteAddress = 0x14,
    WriteFlow = 0x15,
    WriteIndex = 0x16,
    Write8Sizes = 0x21,
    WriteLast8Sizes = 0x22,
};

bool isKnownCommand(quint8 code);
// The call a command stands for; nullopt for a code no command has.
std::optional<DeviceCall> commandCall(Command command);
// Its export name ("GetCounts", ...), or the code in hexadecimal ("0x07").
QString commandName(Command command);

// Payload length of a request for this command, in bytes.
int requestPayloadLength(Command command);
// Words an acknowledged reply to this command carries: 16, 4 or 0.
int replyWordCount(Command command);
// Bytes on the wire of the request, and of the acknowledged reply.
int requestFrameLength(Command command);
int replyFrameLength(Command command);

// CRC-16 with polynomial 0x8005 reflected (0xA001), initial value 0xFFFF,
// no final XOR; sent low byte first.
quint16 crc16(const QByteArray &bytes);

// What names a request on the wire: the identifier the master's link drew at
// random when it opened the port, and the link's running request number.
// The reply carries both back, so a late reply to an earlier request, even
// one sent by another program before this one opened the port, cannot pass
// for the answer to this one (except by a 1 in 65536 chance of the same
// link identifier and the same number).
struct RequestId {
    quint16 link = 0;
    quint8 sequence = 0;
    friend bool operator==(const RequestId &, const RequestId &) = default;
};

QByteArray encodeRequest(quint8 address, Command command, RequestId id, const QByteArray &payload = {});
// status is the reply's first text character: 'A' acknowledged, anything
// else (normally 'N') not; only an acknowledged reply carries a payload.
QByteArray encodeReply(quint8 address, Command command, RequestId id, char status, const QByteArray &payload = {});

// Payload builders. Words and 32-bit values go most significant byte first.
QByteArray wordsPayload(const QList<quint16> &words);
QByteArray int32Payload(const std::int32_t *values, int count);
// The 16-hex-digit CalROM command text as its four words; nullopt when the
// text is not exactly sixteen hexadecimal digits.
std::optional<QByteArray> thresholdCommandPayload(const QString &commandText);
QString thresholdCommandText(const QByteArray &payload);
QList<quint16> payloadWords(const QByteArray &payload);
QList<std::int32_t> payloadInt32s(const QByteArray &payload);

// One frame that passed every check.
struct Frame {
    bool reply = false;
    quint8 address = 0;
    Command command = Command::GetCounts;
    RequestId id;
    char status = 0; // replies only
    QByteArray payload;
    QByteArray raw; // the frame's bytes as received
};

// The reply text the device layer receives: "A" followed by the words as
// four upper-case hex digits each, in wire order (so word 1 of a 16-word
// reply is the last group); a reply that is not acknowledged gives its
// status character alone.
QString replyText(const Frame &reply);

// The reply frame that stands for a counter's reply text: nullopt for the
// empty text (a silent counter); "A..." gives an acknowledged reply with the
// words the command carries, read from the text in reply layout (missing
// words and non-hex characters give 0); any other text is not acknowledged
// and keeps its first character when that is printable ASCII, else 'N'.
std::optional<QByteArray> replyFrameForText(quint8 address, Command command, RequestId id, const QString &text);

// Collects bytes from the line and hands out the frames in it. Anything
// that is not a whole, valid frame is skipped: bytes before a start byte,
// a start byte whose header cannot begin a frame (unknown command, address
// 0, a length the command does not have, an unprintable status), a frame
// whose CRC fails, and a frame cut off by a whole valid frame behind it.
// Only the start byte of a rejected candidate is dropped, so a real frame
// that began inside the damaged one is still found.
class FrameReader {
public:
    void feed(const QByteArray &bytes);
    std::optional<Frame> next();
    void clear();

    // A frame has begun (start byte and plausible header) but not all of it
    // has arrived yet.
    bool hasPartialFrame() const;
    int pendingBytes() const { return int(m_buffer.size()); }

    // Frames whose header was plausible but whose CRC failed.
    int badCrcFrames() const { return m_badCrc; }
    // Bytes thrown away: noise, damaged frames, headers that cannot be.
    int skippedBytes() const { return m_skipped; }
    void resetCounters() { m_badCrc = m_skipped = 0; }

private:
    // Length of the frame that starts at m_buffer[at], 0 when that cannot
    // begin a frame, -1 when more bytes are needed to tell.
    int frameLengthAt(qsizetype at) const;
    bool crcMatches(qsizetype at, int length) const;
    // Where a whole valid frame begins behind the incomplete one in front; -1 if none.
    qsizetype completeFrameAfterFront() const;

    QByteArray m_buffer;
    int m_badCrc = 0;
    int m_skipped = 0;
};

// Wire time of a number of bytes at a baud rate, 10 bits a byte, in ms
// (rounded up).
int lineTimeMs(int bytes, qint32 baud);

// How long the master waits for a reply: the request's and the reply's wire
// time at the baud rate plus a margin for the counter's turnaround and the
// adapter's latency.
constexpr int ReplyMarginMs = 50;
int replyDeadlineMs(Command command, qint32 baud);

// How long the master waits for the first byte of a reply before it takes
// the address for silent: the request's wire time, the counter's turnaround
// (it begins within ReplyMarginMs of the request's end), one character's
// wire time and AdapterLatencyMs. Never longer than the reply deadline.
// A USB serial adapter holds received bytes back for up to its latency timer
// (16 ms by default on the common FTDI chips) and hands them over in 1 ms
// USB frames; 20 ms cover that and the scheduler's delay in waking us.
constexpr int AdapterLatencyMs = 20;
int firstByteDeadlineMs(Command command, qint32 baud);

QString hexDump(const QByteArray &bytes);

} // namespace mirovex::wire
