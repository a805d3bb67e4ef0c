/* The wire frames of the stand-in device library, from the master's side:
 * requests out, replies in (docs/protocol.md). Kept in this one file so a
 * change of the frame layout touches nothing else of the stand-in. */
#ifndef STANDIN_FRAME_H
#define STANDIN_FRAME_H

#include <stddef.h>
#include <stdint.h>

#define STANDIN_MAX_FRAME 64

uint16_t standin_crc16(const unsigned char *bytes, size_t count);

/* Writes the request into out (at least STANDIN_MAX_FRAME bytes) and returns
 * its length. */
size_t standin_encode_request(unsigned char *out, uint8_t address, uint8_t command, uint8_t sequence,
                              const unsigned char *payload, size_t payload_length);

/* The length of an acknowledged reply to the command, in bytes on the wire. */
size_t standin_reply_length(uint8_t command);

/* How many more bytes to read so that the reply that begins at the first
 * start byte received is whole (at least 1): lets a read wait for exactly
 * what is still missing instead of for its time-out. */
size_t standin_reply_bytes_wanted(const unsigned char *bytes, size_t count);

/* Looks for the reply to the request (address, command, sequence) in the
 * bytes received so far. Returns 1 and writes the reply text into text
 * ("A" and the words as upper-case hex, or the status character alone) when
 * a whole, valid one is there; 0 when none (yet). */
int standin_find_reply(const unsigned char *bytes, size_t count, uint8_t address, uint8_t command, uint8_t sequence,
                       char *text, size_t text_size);

#endif
