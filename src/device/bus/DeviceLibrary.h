#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace mirovex {

// What InitializePC returns; passed first to every other call.
using LinkHandleType = std::int32_t;

// A failure raised inside a link backend (port gone, library fault...).
class DeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The seventeen calls of the counter device library. Every reply-giving call
// returns its reply text as a copy; a missing reply is the empty text.
// Character 1 of a reply is "A" when the counter acknowledged.
class DeviceLibrary {
public:
    virtual ~DeviceLibrary() = default;

    virtual LinkHandleType InitializePC() = 0;
    virtual void InitComPort(LinkHandleType handle, int port) = 0;
    virtual void CloseComPort(LinkHandleType handle, int port) = 0;

    virtual QString GetCounts(LinkHandleType handle, int port, int address) = 0;
    virtual QString GetMults(LinkHandleType handle, int port, int address) = 0;
    virtual QString GetSizes(LinkHandleType handle, int port, int address) = 0;
    virtual QString GetAuxes(LinkHandleType handle, int port, int address) = 0;

    virtual QString WriteThreshHold(LinkHandleType handle, int port, int address, const QString &command) = 0;
    virtual QString GetThreshHold(LinkHandleType handle, int port, int address) = 0;

    virtual QString WritePeriod(LinkHandleType handle, int port, int address, std::int32_t value) = 0;
    virtual QString WriteFreq(LinkHandleType handle, int port, int address, std::int32_t value) = 0;
    virtual QString WriteNoise(LinkHandleType handle, int port, int address, std::int32_t value) = 0;
    virtual QString WriteAddress(LinkHandleType handle, int port, int address, std::int32_t value) = 0;
    virtual QString WriteFlow(LinkHandleType handle, int port, int address, std::int32_t value) = 0;
    virtual QString WriteIndex(LinkHandleType handle, int port, int address, std::int32_t value) = 0;

    // values points at the first of eight integers; highIndex is 7.
    virtual QString Write8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values,
                                int highIndex) = 0;
    virtual QString WriteLast8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values,
                                    int highIndex) = 0;
};

} // namespace mirovex
