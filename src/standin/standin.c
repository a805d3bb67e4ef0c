/* A stand-in for the maker's counter device library: the seventeen calls
 * as stdcall exports of a Windows DLL, speaking Mirovex's wire protocol on
 * the COM port (docs/protocol.md), with nothing but the Win32 API. Lets the
 * hosted-library chain be tested end to end without the maker's library.
 *
 * Built with STANDIN_FAULTY it misbehaves on purpose: GetCounts crashes and
 * GetMults never returns. Built with STANDIN_IMPORTS_MARKER it imports
 * standin-marker.dll and hands out that DLL's marker as its link handle, so a
 * test sees where the loader found the library's imports. */

/* rand_s: the system's random source through the C runtime. */
#define _CRT_RAND_S

#include "standin_frame.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* On 32-bit Windows standin.def exports the plain names alone, as the
 * maker's library has them, not the decorated ones besides. */
#ifdef _WIN64
#define API __declspec(dllexport)
#else
#define API
#endif

#define PORT_COUNT 10
#define REPLY_DEADLINE_MS 200 /* enough for a 16-word reply at 9600 baud and a slow adapter */

static HANDLE g_ports[PORT_COUNT + 1];
static uint16_t g_links[PORT_COUNT + 1]; /* link identifier of each port, drawn when it is opened */
static uint8_t g_sequence;
static int g_sequence_drawn;
static char g_reply[80];
static char g_news[200];
static int g_has_news;
static int32_t g_handle; /* what InitializePC gave; other handles are refused */

static void tell(const char *text)
{
    snprintf(g_news, sizeof g_news, "%s", text);
    g_has_news = 1;
}

static HANDLE port_handle(int32_t port)
{
    if (port < 1 || port > PORT_COUNT)
        return INVALID_HANDLE_VALUE;
    return g_ports[port] ? g_ports[port] : INVALID_HANDLE_VALUE;
}

static void close_port(int32_t port)
{
    if (port >= 1 && port <= PORT_COUNT && g_ports[port]) {
        CloseHandle(g_ports[port]);
        g_ports[port] = NULL;
    }
}

/* A link identifier or a first sequence number: from the system's random
 * source, or, should that fail, from the clock and the process id. */
static unsigned random_bits(void)
{
    unsigned value = 0;
    if (rand_s(&value) == 0)
        return value;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint32_t x =
        (uint32_t)now.QuadPart ^ (uint32_t)(now.QuadPart >> 32) ^ GetTickCount() ^ (GetCurrentProcessId() << 16);
    /* Spreads the few changing low bits over the whole word. */
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

/* Waits for the reply to one of ids until the deadline; returns 1 with the
 * reply in g_reply, else 0 with scan telling what came instead. */
static int await_reply(HANDLE h, uint8_t address, uint8_t command, const standin_id *ids, size_t id_count,
                       const unsigned char *request, size_t request_length, standin_scan *scan)
{
    unsigned char received[512];
    size_t count = 0;
    memset(scan, 0, sizeof *scan);
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        size_t wanted = standin_reply_bytes_wanted(received, count);
        if (wanted > sizeof received - count)
            wanted = sizeof received - count;
        if (spent >= REPLY_DEADLINE_MS || wanted == 0)
            return 0;
        /* Returns once the bytes still missing are in, or at the deadline. */
        COMMTIMEOUTS timeouts = {0, 0, REPLY_DEADLINE_MS - spent, 0, 0};
        SetCommTimeouts(h, &timeouts);
        DWORD got = 0;
        if (!ReadFile(h, received + count, (DWORD)wanted, &got, NULL))
            return 0;
        count += got;
        if (standin_find_reply(received, count, address, command, ids, id_count, request, request_length, g_reply,
                               sizeof g_reply, scan))
            return 1;
        if (got == 0)
            return 0;
    }
}

/* One request, its reply within the deadline: the reply text, or null when
 * no valid reply came. When something came but no reply to it (noise, a
 * damaged frame, a reply to another request) the request goes once more
 * with the next sequence number, and a reply to either is taken. */
static const char *exchange(int32_t port, int32_t address, uint8_t command, const unsigned char *payload,
                            size_t payload_length)
{
    HANDLE h = port_handle(port);
    if (h == INVALID_HANDLE_VALUE || address < 1 || address > 255)
        return NULL;
    standin_id ids[2];
    for (size_t round = 0; round < 2; ++round) {
        /* Whatever is still in the buffers belongs to an earlier exchange. */
        PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
        ids[round].link = g_links[port];
        ids[round].sequence = ++g_sequence;
        unsigned char request[STANDIN_MAX_FRAME];
        const size_t length =
            standin_encode_request(request, (uint8_t)address, command, ids[round], payload, payload_length);
        DWORD wrote = 0;
        if (!WriteFile(h, request, (DWORD)length, &wrote, NULL) || wrote != length)
            return NULL;
        standin_scan scan;
        if (await_reply(h, (uint8_t)address, command, ids, round + 1, request, length, &scan))
            return g_reply;
        if (scan.foreign) {
            char text[160];
            snprintf(text, sizeof text,
                     " COM %d: dropped a reply to another request: %s from %u, link %04x #%u (ours: link %04x)",
                     (int)port, standin_command_name(scan.foreign_command), (unsigned)scan.foreign_address,
                     (unsigned)scan.foreign_id.link, (unsigned)scan.foreign_id.sequence, (unsigned)g_links[port]);
            tell(text);
        }
        if (!scan.foreign && !scan.damaged)
            return NULL; /* silence, or only our own echo: no retry */
    }
    return NULL;
}

static void put_int32(unsigned char *out, int32_t value)
{
    const uint32_t v = (uint32_t)value;
    out[0] = (unsigned char)(v >> 24);
    out[1] = (unsigned char)(v >> 16);
    out[2] = (unsigned char)(v >> 8);
    out[3] = (unsigned char)v;
}

static const char *write_value(int32_t port, int32_t address, uint8_t command, int32_t value)
{
    unsigned char payload[4];
    put_int32(payload, value);
    return exchange(port, address, command, payload, sizeof payload);
}

static const char *write_sizes(int32_t port, int32_t address, uint8_t command, const int32_t *values, int32_t high)
{
    if (!values || high != 7)
        return NULL;
    unsigned char payload[32];
    for (int i = 0; i < 8; ++i)
        put_int32(payload + 4 * i, values[i]);
    return exchange(port, address, command, payload, sizeof payload);
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

#ifdef STANDIN_IMPORTS_MARKER
__declspec(dllimport) int32_t __stdcall standin_marker(void);
#endif

API int32_t __stdcall InitializePC(void)
{
#ifdef STANDIN_IMPORTS_MARKER
    if (!g_handle)
        g_handle = standin_marker();
#endif
    /* Differs from process to process, so a caller that keeps using the
     * handle of an earlier process is caught. */
    if (!g_handle)
        g_handle = (int32_t)(0x10000 + (GetCurrentProcessId() & 0xFFFF));
    return g_handle;
}

static int known(int32_t handle)
{
    if (handle == g_handle && g_handle)
        return 1;
    tell(" unknown link handle");
    return 0;
}

API void __stdcall InitComPort(int32_t handle, int32_t port)
{
    if (!known(handle))
        return;
    if (port < 1 || port > PORT_COUNT)
        return;
    close_port(port);
    char name[16];
    snprintf(name, sizeof name, "\\\\.\\COM%d", (int)port);
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        char text[120];
        snprintf(text, sizeof text, " Cannot open COM %d (error %lu)", (int)port, (unsigned long)GetLastError());
        tell(text);
        return;
    }
    DCB dcb;
    memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (GetCommState(h, &dcb)) {
        dcb.BaudRate = 9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        SetCommState(h, &dcb);
    }
    g_ports[port] = h;
    /* A fresh identifier at each open, so that a late reply to whoever had
     * the port before cannot pass for an answer to us. */
    g_links[port] = (uint16_t)random_bits();
    if (!g_sequence_drawn) {
        g_sequence = (uint8_t)random_bits();
        g_sequence_drawn = 1;
    }
}

API void __stdcall CloseComPort(int32_t handle, int32_t port)
{
    if (!known(handle))
        return;
    close_port(port);
}

API const char *__stdcall GetCounts(int32_t handle, int32_t port, int32_t address)
{
    if (!known(handle))
        return NULL;
#ifdef STANDIN_FAULTY
    (void)port;
    (void)address;
    *(volatile int *)0 = 1;
    return NULL;
#else
    return exchange(port, address, 0x01, NULL, 0);
#endif
}

API const char *__stdcall GetMults(int32_t handle, int32_t port, int32_t address)
{
    if (!known(handle))
        return NULL;
#ifdef STANDIN_FAULTY
    for (;;)
        Sleep(1000);
#endif
    return exchange(port, address, 0x02, NULL, 0);
}

API const char *__stdcall GetSizes(int32_t handle, int32_t port, int32_t address)
{
    if (!known(handle))
        return NULL;
    return exchange(port, address, 0x03, NULL, 0);
}

API const char *__stdcall GetAuxes(int32_t handle, int32_t port, int32_t address)
{
    if (!known(handle))
        return NULL;
    return exchange(port, address, 0x04, NULL, 0);
}

API const char *__stdcall WriteThreshHold(int32_t handle, int32_t port, int32_t address, const char *command)
{
    if (!known(handle))
        return NULL;
    unsigned char payload[8];
    if (!command || strlen(command) != 16)
        return NULL;
    for (int i = 0; i < 8; ++i) {
        const int high = hex_digit(command[2 * i]);
        const int low = hex_digit(command[2 * i + 1]);
        if (high < 0 || low < 0)
            return NULL;
        payload[i] = (unsigned char)(high * 16 + low);
    }
    return exchange(port, address, 0x05, payload, sizeof payload);
}

API const char *__stdcall GetThreshHold(int32_t handle, int32_t port, int32_t address)
{
    if (!known(handle))
        return NULL;
    return exchange(port, address, 0x06, NULL, 0);
}

API const char *__stdcall WritePeriod(int32_t handle, int32_t port, int32_t address, int32_t value)
{
    if (!known(handle))
        return NULL;
    return write_value(port, address, 0x11, value);
}

API const char *__stdcall WriteFreq(int32_t handle, int32_t port, int32_t address, int32_t value)
{
    if (!known(handle))
        return NULL;
    return write_value(port, address, 0x12, value);
}

API const char *__stdcall WriteNoise(int32_t handle, int32_t port, int32_t address, int32_t value)
{
    if (!known(handle))
        return NULL;
    return write_value(port, address, 0x13, value);
}

API const char *__stdcall WriteAddress(int32_t handle, int32_t port, int32_t address, int32_t value)
{
    if (!known(handle))
        return NULL;
    return write_value(port, address, 0x14, value);
}

API const char *__stdcall WriteFlow(int32_t handle, int32_t port, int32_t address, int32_t value)
{
    if (!known(handle))
        return NULL;
    return write_value(port, address, 0x15, value);
}

API const char *__stdcall WriteIndex(int32_t handle, int32_t port, int32_t address, int32_t value)
{
    if (!known(handle))
        return NULL;
    return write_value(port, address, 0x16, value);
}

API const char *__stdcall Write8Sizes(int32_t handle, int32_t port, int32_t address, const int32_t *values,
                                      int32_t high)
{
    if (!known(handle))
        return NULL;
    return write_sizes(port, address, 0x21, values, high);
}

API const char *__stdcall WriteLast8Sizes(int32_t handle, int32_t port, int32_t address, const int32_t *values,
                                          int32_t high)
{
    if (!known(handle))
        return NULL;
    return write_sizes(port, address, 0x22, values, high);
}

API const char *__stdcall GetLastLinkError(void)
{
    if (!g_has_news)
        return NULL;
    g_has_news = 0;
    return g_news;
}
