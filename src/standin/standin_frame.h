/* The wire frames of the stand-in device library, from the master's side:
 * requests out, replies in (docs/protocol.md). Kept in this one file so a
 * change of the frame layout touches nothing else of the stand-in. */
#ifndef STANDIN_FRAME_H
#define STANDIN_FRAME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define STANDIN_MAX_FRAME 64
#define STANDIN_REQUEST_OVERHEAD 9 /* start, address, command, link (2), sequence, length, CRC (2) */
#define STANDIN_REPLY_OVERHEAD 10 /* start, address, command, link (2), sequence, status, length, CRC (2) */

/* What names a request on the wire; the counter copies both into its reply. */
typedef struct standin_id {
    uint16_t link; /* drawn at random each time a port is opened */
    uint8_t sequence; /* counts the requests */
} standin_id;

uint16_t standin_crc16(const unsigned char *bytes, size_t count);

/* The export name a command stands for ("GetCounts", ...), "?" if unknown. */
const char *standin_command_name(uint8_t command);

/* Writes the request into out (at least STANDIN_MAX_FRAME bytes) and returns
 * its length. */
size_t standin_encode_request(unsigned char *out, uint8_t address, uint8_t command, standin_id id,
                              const unsigned char *payload, size_t payload_length);

/* The length of an acknowledged reply to the command, in bytes on the wire. */
size_t standin_reply_length(uint8_t command);

/* How many more bytes to read so that the frame that is arriving is whole
 * (at least 1): lets a read wait for exactly what is still missing instead
 * of for its time-out. */
size_t standin_reply_bytes_wanted(const unsigned char *bytes, size_t count);

/* What the bytes received so far hold besides the reply looked for. */
typedef struct standin_scan {
    int foreign; /* valid replies to another request (other id, address or command) */
    int damaged; /* noise, bad CRC, frames cut off or not yet whole, others' requests */
    int echoes; /* copies of our own request (adapters with local echo) */
    uint8_t foreign_address; /* the last foreign reply */
    uint8_t foreign_command;
    standin_id foreign_id;
} standin_scan;

/* Looks for the reply to a request to (address, command) with one of the ids
 * in the bytes received so far; request is the frame sent last, so that its
 * echo is known. Returns 1 and writes the reply text into text ("A" and the
 * words as upper-case hex, or the status character alone) when a whole,
 * valid one is there; 0 when none (yet). scan (may be null) tells what else
 * the bytes held, counted from the first byte on each call. */
int standin_find_reply(const unsigned char *bytes, size_t count, uint8_t address, uint8_t command,
                       const standin_id *ids, size_t id_count, const unsigned char *request, size_t request_length,
                       char *text, size_t text_size, standin_scan *scan);

#ifdef __cplusplus
}
#endif

#endif
