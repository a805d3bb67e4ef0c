// The framing between Mirovex and rk7315d-host on the host's standard input
// and output (docs/library-host.md). Shared by the host (plain Win32 C++) and
// the hosted-library backend, so it uses nothing but the C++ standard library.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace rk7315dhost {

// Calls, in the order of the library's exports.
enum class Call : std::uint8_t {
    InitializePC = 1,
    InitComPort = 2,
    CloseComPort = 3,
    GetCounts = 4,
    GetMults = 5,
    GetSizes = 6,
    GetAuxes = 7,
    WriteThreshHold = 8,
    GetThreshHold = 9,
    WritePeriod = 10,
    WriteFreq = 11,
    WriteNoise = 12,
    WriteAddress = 13,
    WriteFlow = 14,
    WriteIndex = 15,
    Write8Sizes = 16,
    WriteLast8Sizes = 17,
};
constexpr int CallCount = 17;

// The first byte of every frame the host sends.
enum class Status : std::uint8_t {
    Text = 0, // a reply text follows (the library returned a pointer)
    NoText = 1, // the library returned a null pointer
    Handle = 2, // InitializePC: four bytes, the handle
    Done = 3, // InitComPort, CloseComPort: nothing follows
    Ready = 0x10, // once, after start: the library is loaded and bound
    Failed = 0x11, // once, then exit code 2: why the library cannot be used
    Crashed = 0x12, // the library raised an exception; the host then ends
    BadCall = 0x13, // a request the host cannot read; the host then ends
};

constexpr std::uint32_t MaxFrame = 4096; // body bytes; the longest request is 48

// Exit code of a host that could not load or bind the library.
constexpr int ExitLibraryUnusable = 2;
// Exit code after a request it could not read.
constexpr int ExitBadRequest = 3;

inline const char *exportName(Call call)
{
    static const char *const names[CallCount] = {
        "InitializePC", "InitComPort",     "CloseComPort",  "GetCounts",   "GetMults",       "GetSizes",
        "GetAuxes",     "WriteThreshHold", "GetThreshHold", "WritePeriod", "WriteFreq",      "WriteNoise",
        "WriteAddress", "WriteFlow",       "WriteIndex",    "Write8Sizes", "WriteLast8Sizes"};
    const int index = int(call) - 1;
    return index >= 0 && index < CallCount ? names[index] : "?";
}

// 32-bit arguments each export takes; also what its stdcall decoration counts
// (4 bytes each).
inline int argumentCount(Call call)
{
    switch (call) {
    case Call::InitializePC: return 0;
    case Call::InitComPort:
    case Call::CloseComPort: return 2;
    case Call::WriteThreshHold:
    case Call::WritePeriod:
    case Call::WriteFreq:
    case Call::WriteNoise:
    case Call::WriteAddress:
    case Call::WriteFlow:
    case Call::WriteIndex: return 4;
    case Call::Write8Sizes:
    case Call::WriteLast8Sizes: return 5;
    default: return 3;
    }
}

// Little-endian helpers; every integer in a frame is little-endian.
inline void putU32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

inline std::uint32_t getU32(const char *p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(p[i]);
    return v;
}

// A whole frame: length, then the body.
inline std::string framed(const std::string &body)
{
    std::string out;
    putU32(out, std::uint32_t(body.size()));
    return out + body;
}

} // namespace rk7315dhost
