#include "standin_frame.h"

#include <stdio.h>
#include <string.h>

#define START_OF_FRAME 0x7E
#define REPLY_BIT 0x80

uint16_t standin_crc16(const unsigned char *bytes, size_t count)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    return crc;
}

size_t standin_encode_request(unsigned char *out, uint8_t address, uint8_t command, uint8_t sequence,
                              const unsigned char *payload, size_t payload_length)
{
    size_t n = 0;
    out[n++] = START_OF_FRAME;
    out[n++] = address;
    out[n++] = command;
    out[n++] = sequence;
    out[n++] = (unsigned char)payload_length;
    memcpy(out + n, payload, payload_length);
    n += payload_length;
    const uint16_t crc = standin_crc16(out + 1, n - 1);
    out[n++] = (unsigned char)(crc & 0xFF);
    out[n++] = (unsigned char)(crc >> 8);
    return n;
}

static size_t reply_words(uint8_t command)
{
    switch (command) {
    case 0x01: case 0x02: case 0x03: case 0x04: return 16;
    case 0x06: return 4;
    default: return 0;
    }
}

size_t standin_reply_length(uint8_t command)
{
    return 8 + 2 * reply_words(command);
}

size_t standin_reply_bytes_wanted(const unsigned char *bytes, size_t count)
{
    size_t at = 0;
    while (at < count && bytes[at] != START_OF_FRAME)
        ++at;
    const size_t have = count - at;
    if (have < 6)
        return 6 - have;
    const size_t whole = 8 + bytes[at + 5];
    return whole > have ? whole - have : 1;
}

int standin_find_reply(const unsigned char *bytes, size_t count, uint8_t address, uint8_t command, uint8_t sequence,
                       char *text, size_t text_size)
{
    for (size_t at = 0; at + 8 <= count; ++at) {
        const unsigned char *f = bytes + at;
        if (f[0] != START_OF_FRAME || f[1] != address || f[2] != (command | REPLY_BIT) || f[3] != sequence)
            continue;
        const unsigned char status = f[4];
        const size_t length = f[5];
        if (status < 0x21 || status > 0x7E || length != (status == 'A' ? 2 * reply_words(command) : 0))
            continue;
        if (at + 8 + length > count)
            return 0;
        const uint16_t crc = (uint16_t)(f[6 + length] | (f[7 + length] << 8));
        if (standin_crc16(f + 1, 5 + length) != crc)
            continue;
        if (status != 'A') {
            snprintf(text, text_size, "%c", status);
            return 1;
        }
        size_t n = (size_t)snprintf(text, text_size, "A");
        for (size_t w = 0; w < length / 2 && n + 5 <= text_size; ++w)
            n += (size_t)snprintf(text + n, text_size - n, "%04X", (unsigned)((f[6 + 2 * w] << 8) | f[7 + 2 * w]));
        return 1;
    }
    return 0;
}
