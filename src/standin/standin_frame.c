/*
 * Builds request frames and picks the matching reply out of whatever bytes have arrived. It keeps
 * no state between calls, so a reader can pass the same growing buffer again after each read.
 * frame_length judges a position by its header and crc_matches confirms a complete frame; both the
 * count of bytes still to read and the search for a reply walk the buffer on these two. A new
 * command needs its sizes in the tables, or its frames pass for noise.
 */
#include "standin_frame.h"

#include <stdio.h>
#include <string.h>

#define START_OF_FRAME 0x7E
#define REPLY_BIT 0x80
#define ID_AT 3 /* link (2), sequence (1) */
/* Both directions share the first six bytes; a reply then has a status before its length, so its
   payload starts one byte later. */
#define REQUEST_LENGTH_AT 6
#define REPLY_STATUS_AT 6
#define REPLY_LENGTH_AT 7

uint16_t standin_crc16(const unsigned char *bytes, size_t count)
{
    /* Reflected CRC-16, low bit first, as Modbus uses; no bytes at all give 0xFFFF. */
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    return crc;
}

const char *standin_command_name(uint8_t command)
{
    switch (command) {
    case 0x01: return "GetCounts";
    case 0x02: return "GetMults";
    case 0x03: return "GetSizes";
    case 0x04: return "GetAuxes";
    case 0x05: return "WriteThreshHold";
    case 0x06: return "GetThreshHold";
    case 0x11: return "WritePeriod";
    case 0x12: return "WriteFreq";
    case 0x13: return "WriteNoise";
    case 0x14: return "WriteAddress";
    case 0x15: return "WriteFlow";
    case 0x16: return "WriteIndex";
    case 0x21: return "Write8Sizes";
    case 0x22: return "WriteLast8Sizes";
    default: return "?";
    }
}

static int request_payload_length(uint8_t command)
{
    switch (command) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x06: return 0;
    case 0x05: return 8;
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15:
    case 0x16: return 4;
    case 0x21:
    case 0x22: return 32;
    default: return -1; /* no such command */
    }
}

/* Data words of an accepted reply; 0 covers the write commands, which are answered by a bare
   status. */
static size_t reply_words(uint8_t command)
{
    switch (command) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04: return 16;
    case 0x06: return 4;
    default: return 0;
    }
}

size_t standin_encode_request(unsigned char *out, uint8_t address, uint8_t command, standin_id id,
                              const unsigned char *payload, size_t payload_length)
{
    size_t n = 0;
    out[n++] = START_OF_FRAME;
    out[n++] = address;
    out[n++] = command;
    out[n++] = (unsigned char)(id.link >> 8);
    out[n++] = (unsigned char)(id.link & 0xFF);
    out[n++] = id.sequence;
    out[n++] = (unsigned char)payload_length;
    /* A command without data may pass a null payload, which memcpy must not be given. */
    if (payload_length)
        memcpy(out + n, payload, payload_length);
    n += payload_length;
    /* The CRC leaves out the start byte and goes low byte first, while the link goes high byte
       first. Without a payload n is 7 here, the CRC covers 6 bytes and the frame is 9 long. */
    const uint16_t crc = standin_crc16(out + 1, n - 1);
    out[n++] = (unsigned char)(crc & 0xFF);
    out[n++] = (unsigned char)(crc >> 8);
    return n;
}

size_t standin_reply_length(uint8_t command)
{
    return STANDIN_REPLY_OVERHEAD + 2 * reply_words(command);
}

/* Length of the frame that begins at f (have bytes of it here): 0 when that
 * cannot begin a frame, or, negated, how many bytes are needed to tell. */
static long frame_length(const unsigned char *f, size_t have)
{
    if (f[0] != START_OF_FRAME)
        return 0;
    if (have < 3)
        return -(long)(3 - have);
    const uint8_t command = f[2] & (uint8_t)~REPLY_BIT;
    if (f[1] == 0 || request_payload_length(command) < 0)
        return 0;
    if (!(f[2] & REPLY_BIT)) {
        if (have <= REQUEST_LENGTH_AT)
            return -(long)(REQUEST_LENGTH_AT + 1 - have);
        if (f[REQUEST_LENGTH_AT] != request_payload_length(command))
            return 0;
        return STANDIN_REQUEST_OVERHEAD + f[REQUEST_LENGTH_AT];
    }
    if (have <= REPLY_LENGTH_AT)
        return -(long)(REPLY_LENGTH_AT + 1 - have);
    const unsigned char status = f[REPLY_STATUS_AT];
    /* The status must be a visible ASCII character. An 'A' to GetCounts has to announce 32 bytes
       and an 'A' to WritePeriod 0; any other status carries no data. */
    if (status < 0x21 || status > 0x7E || f[REPLY_LENGTH_AT] != (status == 'A' ? 2 * reply_words(command) : 0))
        return 0;
    return STANDIN_REPLY_OVERHEAD + f[REPLY_LENGTH_AT];
}

/* The start byte and the two CRC bytes are not covered, hence 3 less. The caller must hold the
   whole frame. */
static int crc_matches(const unsigned char *f, size_t length)
{
    const uint16_t crc = (uint16_t)(f[length - 2] | (f[length - 1] << 8));
    return standin_crc16(f + 1, length - 3) == crc;
}

size_t standin_reply_bytes_wanted(const unsigned char *bytes, size_t count)
{
    size_t at = 0;
    while (at < count) {
        const long length = frame_length(bytes + at, count - at);
        /* With 7E 01 81 in hand, 5 more bytes bring the header up to its length byte at offset 7. */
        if (length < 0)
            return (size_t)-length;
        if (length > 0 && at + (size_t)length > count)
            return at + (size_t)length - count;
        /* Whole frames, and bytes that begin none, are behind us. */
        at += length > 0 && crc_matches(bytes + at, (size_t)length) ? (size_t)length : 1;
    }
    /* Nothing begun: a reply is at least this long. */
    return STANDIN_REPLY_OVERHEAD;
}

static int has_id(const standin_id *ids, size_t id_count, uint16_t link, uint8_t sequence)
{
    /* Link and sequence must match in the same entry. On a retry the list holds two, so a late
       answer to the first request still counts. */
    for (size_t i = 0; i < id_count; ++i)
        if (ids[i].link == link && ids[i].sequence == sequence)
            return 1;
    return 0;
}

int standin_find_reply(const unsigned char *bytes, size_t count, uint8_t address, uint8_t command,
                       const standin_id *ids, size_t id_count, const unsigned char *request, size_t request_length,
                       char *text, size_t text_size, standin_scan *scan)
{
    standin_scan local;
    if (!scan)
        scan = &local;
    memset(scan, 0, sizeof *scan);
    size_t at = 0;
    while (at < count) {
        const unsigned char *f = bytes + at;
        const long length = frame_length(f, count - at);
        /* The order matters: crc_matches may run only on a complete frame. A frame cut off at the
           end of the buffer counts as damaged too, until a later call sees the rest. */
        if (length == 0 || (length > 0 && at + (size_t)length > count) || length < 0
            || !crc_matches(f, (size_t)length)) {
            /* Only the start byte goes: a real frame may begin inside. */
            ++scan->damaged;
            ++at;
            continue;
        }
        at += (size_t)length;
        if (!(f[2] & REPLY_BIT)) {
            if ((size_t)length == request_length && memcmp(f, request, request_length) == 0)
                ++scan->echoes;
            else
                ++scan->damaged;
            continue;
        }
        const uint16_t link = (uint16_t)((f[ID_AT] << 8) | f[ID_AT + 1]);
        const uint8_t sequence = f[ID_AT + 2];
        if (f[1] != address || f[2] != (command | REPLY_BIT) || !has_id(ids, id_count, link, sequence)) {
            /* The count covers every such reply, the details are those of the last one. */
            ++scan->foreign;
            scan->foreign_address = f[1];
            scan->foreign_command = f[2] & (uint8_t)~REPLY_BIT;
            scan->foreign_id.link = link;
            scan->foreign_id.sequence = sequence;
            continue;
        }
        const unsigned char status = f[REPLY_STATUS_AT];
        const size_t payload = f[REPLY_LENGTH_AT];
        if (status != 'A') {
            snprintf(text, text_size, "%c", status);
            return 1;
        }
        size_t n = (size_t)snprintf(text, text_size, "A");
        /* Each word needs four digits and the closing null, so a small buffer ends the text after
           a whole word. Bytes 01 2C become 012C; 16 words make 65 characters with the A. */
        for (size_t w = 0; w < payload / 2 && n + 5 <= text_size; ++w) {
            const unsigned char *word = f + REPLY_LENGTH_AT + 1 + 2 * w;
            n += (size_t)snprintf(text + n, text_size - n, "%04X", (unsigned)((word[0] << 8) | word[1]));
        }
        return 1;
    }
    return 0;
}
