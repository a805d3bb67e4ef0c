/*
 * Turns commands and their values into bus frames, and bus bytes back into frames, words and reply
 * texts. The two encoders append the CRC last; on the receiving side FrameReader gathers bytes
 * through feed() and next() cuts frames from its buffer, using the same per-command payload sizes
 * and CRC as the encoders. Those size tables also drive the timing functions, so a changed size
 * moves the deadlines as well as what the reader accepts. Apart from FrameReader, which keeps its
 * buffer and two counters between calls, the functions here hold no state.
 */
#include "WireProtocol.h"

#include <QStringList>

#include <algorithm>

namespace mirovex::wire {

namespace {

// Byte offsets in a frame (docs/protocol.md).
constexpr int IdAt = 3; // link identifier (2), sequence number (1)
// A reply has its status byte where a request has its length, so the reply bit in the command byte
// must be tested before either offset is used. In both directions the payload starts right after
// the length byte.
constexpr int RequestLengthAt = 6;
constexpr int ReplyStatusAt = 6;
constexpr int ReplyLengthAt = 7;

// Returning -1 leaves the treatment of other characters to the caller: thresholdCommandPayload
// rejects the whole text, replyFrameForText counts them as 0.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

void appendWord(QByteArray &out, quint16 word)
{
    out.append(char(word >> 8));
    out.append(char(word & 0xFF));
}

// The caller makes sure that offset + 1 is still inside the bytes. The quint8 casts matter because
// char may be signed, and a byte of 0x80 or more would then spread its sign over the high half.
quint16 wordAt(const QByteArray &bytes, int offset)
{
    return quint16((quint8(bytes[offset]) << 8) | quint8(bytes[offset + 1]));
}

// The space (0x20) and DEL (0x7F) are both outside the range.
bool isPrintableStatus(quint8 status)
{
    return status >= 0x21 && status <= 0x7E;
}

void appendId(QByteArray &out, RequestId id)
{
    appendWord(out, id.link);
    out.append(char(id.sequence));
}

// The CRC covers everything after the start byte and goes out low byte first, the opposite of
// appendWord. crcMatches relies on both.
QByteArray withCrc(QByteArray frame)
{
    const quint16 crc = crc16(frame.mid(1));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

} // namespace

// Command has a fixed underlying type, so casting any byte to it is well defined, even one that no
// enumerator names. FrameReader drops frames whose code is not listed here, so a new command needs
// its case here as well as in the tables below.
bool isKnownCommand(quint8 code)
{
    switch (Command(code)) {
    case Command::GetCounts:
    case Command::GetMults:
    case Command::GetSizes:
    case Command::GetAuxes:
    case Command::WriteThreshHold:
    case Command::GetThreshHold:
    case Command::WritePeriod:
    case Command::WriteFreq:
    case Command::WriteNoise:
    case Command::WriteAddress:
    case Command::WriteFlow:
    case Command::WriteIndex:
    case Command::Write8Sizes:
    case Command::WriteLast8Sizes: return true;
    }
    return false;
}

std::optional<DeviceCall> commandCall(Command command)
{
    switch (command) {
    case Command::GetCounts: return DeviceCall::GetCounts;
    case Command::GetMults: return DeviceCall::GetMults;
    case Command::GetSizes: return DeviceCall::GetSizes;
    case Command::GetAuxes: return DeviceCall::GetAuxes;
    case Command::WriteThreshHold: return DeviceCall::WriteThreshHold;
    case Command::GetThreshHold: return DeviceCall::GetThreshHold;
    case Command::WritePeriod: return DeviceCall::WritePeriod;
    case Command::WriteFreq: return DeviceCall::WriteFreq;
    case Command::WriteNoise: return DeviceCall::WriteNoise;
    case Command::WriteAddress: return DeviceCall::WriteAddress;
    case Command::WriteFlow: return DeviceCall::WriteFlow;
    case Command::WriteIndex: return DeviceCall::WriteIndex;
    case Command::Write8Sizes: return DeviceCall::Write8Sizes;
    case Command::WriteLast8Sizes: return DeviceCall::WriteLast8Sizes;
    }
    return std::nullopt;
}

QString commandName(Command command)
{
    if (const std::optional<DeviceCall> call = commandCall(command))
        return callName(*call);
    return QStringLiteral("0x%1").arg(quint8(command), 2, 16, QLatin1Char('0'));
}

// FrameReader accepts a request only when its length byte equals this number exactly. The 8 bytes
// are four words, the 4 one 32-bit value and the 32 eight of them.
int requestPayloadLength(Command command)
{
    switch (command) {
    case Command::WriteThreshHold: return 8;
    case Command::WritePeriod:
    case Command::WriteFreq:
    case Command::WriteNoise:
    case Command::WriteAddress:
    case Command::WriteFlow:
    case Command::WriteIndex: return 4;
    case Command::Write8Sizes:
    case Command::WriteLast8Sizes: return 32;
    default: return 0;
    }
}

int replyWordCount(Command command)
{
    switch (command) {
    case Command::GetCounts:
    case Command::GetMults:
    case Command::GetSizes:
    case Command::GetAuxes: return 16;
    case Command::GetThreshHold: return 4;
    default: return 0;
    }
}

int requestFrameLength(Command command)
{
    return RequestOverhead + requestPayloadLength(command);
}

// An acknowledged GetCounts takes 10 + 2 * 16 = 42 bytes, GetThreshHold 18, and a write command
// 10. A reply with another status has no payload and so takes 10 for every command.
int replyFrameLength(Command command)
{
    return ReplyOverhead + 2 * replyWordCount(command);
}

// Works bit by bit from the lowest bit: each step shifts right and folds in the polynomial when
// the bit shifted out was 1. For a first byte of 0x00, 0xFFFF becomes 0x7FFF ^ 0xA001 = 0xDFFE
// after one step. Empty input gives 0xFFFF.
quint16 crc16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// The payload must have requestPayloadLength(command) bytes, or FrameReader will not recognise the
// frame. WriteFlow with value 1 to address 5, link 0x1234, sequence 7, gives 7E 05 15 12 34 07 04
// 00 00 00 01 and two CRC bytes: 13 in all.
QByteArray encodeRequest(quint8 address, Command command, RequestId id, const QByteArray &payload)
{
    QByteArray frame;
    frame.reserve(RequestOverhead + payload.size());
    frame.append(char(StartOfFrame));
    frame.append(char(address));
    frame.append(char(quint8(command)));
    appendId(frame, id);
    frame.append(char(payload.size()));
    frame.append(payload);
    return withCrc(frame);
}

QByteArray encodeReply(quint8 address, Command command, RequestId id, char status, const QByteArray &payload)
{
    QByteArray frame;
    frame.reserve(ReplyOverhead + payload.size());
    frame.append(char(StartOfFrame));
    frame.append(char(address));
    frame.append(char(quint8(command) | ReplyBit));
    appendId(frame, id);
    frame.append(status);
    // FrameReader expects length 0 with any status but 'A', so a payload passed along with another
    // status is left out.
    const QByteArray body = status == Acknowledged ? payload : QByteArray();
    frame.append(char(body.size()));
    frame.append(body);
    return withCrc(frame);
}

QByteArray wordsPayload(const QList<quint16> &words)
{
    QByteArray out;
    out.reserve(2 * words.size());
    for (const quint16 word : words)
        appendWord(out, word);
    return out;
}

QByteArray int32Payload(const std::int32_t *values, int count)
{
    QByteArray out;
    out.reserve(qsizetype{4} * count);
    for (int i = 0; i < count; ++i) {
        // Going through unsigned keeps the two's complement bits and makes the shift well defined:
        // -2 goes out as FF FF FF FE.
        const auto v = static_cast<std::uint32_t>(values[i]);
        appendWord(out, quint16(v >> 16));
        appendWord(out, quint16(v & 0xFFFF));
    }
    return out;
}

std::optional<QByteArray> thresholdCommandPayload(const QString &commandText)
{
    if (commandText.size() != 16)
        return std::nullopt;
    QList<quint16> words;
    for (int w = 0; w < 4; ++w) {
        quint16 word = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(commandText[4 * w + i]);
            if (d < 0)
                return std::nullopt;
            word = quint16(word * 16 + d);
        }
        words << word;
    }
    return wordsPayload(words);
}

// Gives back the text thresholdCommandPayload read, but in upper case whatever the case was
// before.
QString thresholdCommandText(const QByteArray &payload)
{
    QString text;
    for (const quint16 word : payloadWords(payload))
        text += QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
    return text;
}

QList<quint16> payloadWords(const QByteArray &payload)
{
    QList<quint16> words;
    // A trailing odd byte is ignored: five bytes give two words.
    for (int i = 0; i + 1 < payload.size(); i += 2)
        words << wordAt(payload, i);
    return words;
}

QList<std::int32_t> payloadInt32s(const QByteArray &payload)
{
    QList<std::int32_t> values;
    for (int i = 0; i + 3 < payload.size(); i += 4) {
        // The high word is widened before the shift; as a plain int, a word of 0x8000 or more
        // would be shifted into the sign bit.
        const std::uint32_t v = (std::uint32_t(wordAt(payload, i)) << 16) | wordAt(payload, i + 2);
        values << static_cast<std::int32_t>(v);
    }
    return values;
}

QString replyText(const Frame &reply)
{
    if (reply.status != Acknowledged)
        return QString(QLatin1Char(reply.status));
    // The payload 00 1F 0A 00 reads as "A001F0A00".
    QString text(QLatin1Char('A'));
    for (const quint16 word : payloadWords(reply.payload))
        text += QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
    return text;
}

std::optional<QByteArray> replyFrameForText(quint8 address, Command command, RequestId id, const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const char16_t first = text[0].unicode();
    if (first != u'A') {
        // The test against 0x80 comes before the narrowing to a byte. Without it U+0141 would be
        // cut to 0x41 and turn into the acknowledging 'A'.
        const char status = first < 0x80 && isPrintableStatus(quint8(first)) ? char(first) : Refused;
        return encodeReply(address, command, id, status);
    }
    // Words are read as the device layer reads a reply text: a short text
    // shortens the last word, and a non-hex character counts as a 0 digit.
    QList<quint16> words;
    for (int w = 0; w < replyWordCount(command); ++w) {
        quint16 word = 0;
        for (int i = 0; i < 4; ++i) {
            // Position 0 holds the 'A', so word w starts at 1 + 4 * w. "A12F" gives 0x012F as its
            // first word and 0 for the rest; text beyond the command's last word is not read.
            const int pos = 1 + 4 * w + i;
            if (pos >= text.size())
                break;
            const int d = hexDigit(text[pos]);
            word = quint16(word * 16 + (d < 0 ? 0 : d));
        }
        words << word;
    }
    return encodeReply(address, command, id, Acknowledged, wordsPayload(words));
}

// ---------------------------------------------------------------------------

void FrameReader::feed(const QByteArray &bytes)
{
    // Nothing is examined here. One feed may complete several frames, so next() is to be called
    // until it returns nullopt.
    m_buffer.append(bytes);
}

void FrameReader::clear()
{
    // The counters keep their values; resetCounters() clears those.
    m_buffer.clear();
}

// Judges the header in the order its bytes arrive, so an impossible one is rejected as early as
// possible instead of holding up the line. A positive result says nothing about whether the whole
// frame has arrived or its CRC holds.
int FrameReader::frameLengthAt(qsizetype at) const
{
    const qsizetype n = m_buffer.size() - at;
    if (n < 1)
        return -1;
    const auto byte = [this, at](int i) { return quint8(m_buffer[at + i]); };
    if (byte(0) != StartOfFrame)
        return 0;
    if (n < 3)
        return -1;
    const quint8 address = byte(1);
    const quint8 code = byte(2);
    if (address == 0 || !isKnownCommand(code & ~ReplyBit))
        return 0;
    const Command command = Command(code & ~ReplyBit);
    if (!(code & ReplyBit)) {
        if (n <= RequestLengthAt)
            return -1;
        const int length = byte(RequestLengthAt);
        if (length != requestPayloadLength(command))
            return 0;
        return RequestOverhead + length;
    }
    if (n <= ReplyLengthAt)
        return -1;
    const quint8 status = byte(ReplyStatusAt);
    const int length = byte(ReplyLengthAt);
    if (!isPrintableStatus(status))
        return 0;
    const int expected = status == quint8(Acknowledged) ? 2 * replyWordCount(command) : 0;
    if (length != expected)
        return 0;
    return ReplyOverhead + length;
}

// The whole candidate must already be in the buffer, since its last two bytes are read by index.
// The length - 3 leaves out the start byte and the CRC itself.
bool FrameReader::crcMatches(qsizetype at, int length) const
{
    const QByteArray candidate = m_buffer.mid(at, length);
    const quint16 crc = quint16(quint8(candidate[length - 2]) | (quint8(candidate[length - 1]) << 8));
    return crc16(candidate.mid(1, length - 3)) == crc;
}

qsizetype FrameReader::completeFrameAfterFront() const
{
    // The byte 0x7E can also occur inside a payload or CRC, so a start byte counts only with a
    // plausible header, all its bytes and a matching CRC. indexOf gives -1 when none is left,
    // which ends the loop.
    for (qsizetype at = m_buffer.indexOf(char(StartOfFrame), 1); at > 0;
         at = m_buffer.indexOf(char(StartOfFrame), at + 1)) {
        const int length = frameLengthAt(at);
        if (length > 0 && at + length <= m_buffer.size() && crcMatches(at, length))
            return at;
    }
    return -1;
}

// Looks at the first byte only, so the answer means a partial frame only after next() has returned
// nullopt: by then noise and impossible headers are gone from the front.
bool FrameReader::hasPartialFrame() const
{
    return !m_buffer.isEmpty() && quint8(m_buffer[0]) == StartOfFrame;
}

// Each pass either returns or removes at least one byte, so the loop ends.
std::optional<Frame> FrameReader::next()
{
    for (;;) {
        // Everything before the next start byte is noise.
        const qsizetype start = m_buffer.indexOf(char(StartOfFrame));
        if (start < 0) {
            m_skipped += int(m_buffer.size());
            m_buffer.clear();
            return std::nullopt;
        }
        if (start > 0) {
            m_skipped += int(start);
            m_buffer.remove(0, start);
        }
        const int length = frameLengthAt(0);
        if (length == 0) {
            m_skipped += 1;
            m_buffer.remove(0, 1);
            continue;
        }
        if (length < 0 || m_buffer.size() < length) {
            // Not all here yet - unless a whole valid frame already follows,
            // in which case the one in front was cut off.
            const qsizetype later = completeFrameAfterFront();
            if (later < 0)
                return std::nullopt;
            // The cut-off frame counts as skipped bytes but not as a bad CRC, because its CRC was
            // never checked.
            m_skipped += int(later);
            m_buffer.remove(0, later);
            continue;
        }
        if (!crcMatches(0, length)) {
            ++m_badCrc;
            m_skipped += 1;
            m_buffer.remove(0, 1);
            continue;
        }
        const QByteArray candidate = m_buffer.left(length);
        m_buffer.remove(0, length);
        Frame frame;
        frame.raw = candidate;
        frame.address = quint8(candidate[1]);
        frame.reply = (quint8(candidate[2]) & ReplyBit) != 0;
        frame.command = Command(quint8(candidate[2]) & ~ReplyBit);
        frame.id.link = wordAt(candidate, IdAt);
        frame.id.sequence = quint8(candidate[IdAt + 2]);
        if (frame.reply) {
            frame.status = candidate[ReplyStatusAt];
            frame.payload = candidate.mid(ReplyLengthAt + 1, length - ReplyOverhead);
        } else {
            frame.payload = candidate.mid(RequestLengthAt + 1, length - RequestOverhead);
        }
        return frame;
    }
}

// Adding baud - 1 before the division rounds up: 42 bytes at 9600 baud are 43.75 ms and give 44. A
// baud rate of 0 or less gives 0, which leaves the deadlines below with their fixed margins alone.
int lineTimeMs(int bytes, qint32 baud)
{
    if (baud <= 0)
        return 0;
    const qint64 bits = qint64(bytes) * 10 * 1000;
    return int((bits + baud - 1) / baud);
}

// GetCounts at 9600 baud: 10 ms for the 9-byte request, 44 for the reply and 50 of margin make
// 104.
int replyDeadlineMs(Command command, qint32 baud)
{
    return lineTimeMs(requestFrameLength(command), baud) + lineTimeMs(replyFrameLength(command), baud) + ReplyMarginMs;
}

int firstByteDeadlineMs(Command command, qint32 baud)
{
    const int firstByte =
        lineTimeMs(requestFrameLength(command), baud) + ReplyMarginMs + lineTimeMs(1, baud) + AdapterLatencyMs;
    // The cap matters for short replies. At 9600 baud WriteFlow would wait 14 + 50 + 2 + 20 = 86
    // ms for a first byte, but its whole reply is due within 14 + 11 + 50 = 75, so 75 is used.
    // GetCounts keeps its 82.
    return std::min(firstByte, replyDeadlineMs(command, baud));
}

QString hexDump(const QByteArray &bytes)
{
    QStringList parts;
    for (const char b : bytes)
        parts << QStringLiteral("%1").arg(quint8(b), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

} // namespace mirovex::wire
