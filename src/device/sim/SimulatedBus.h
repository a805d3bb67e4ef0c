/*
 * Declares a device library whose counters exist only in memory, so code written against
 * DeviceLibrary can run without hardware. The object owns its bus for its whole life; calls
 * through the library interface and changes made through bus() act on the same counters.
 */
#pragma once

#include "BusModel.h"
#include "device/bus/DeviceLibrary.h"

namespace mirovex {

// The device library over a simulated bus: every call goes to the counter at
// the given address. The port is accepted as given; there is only one bus.
class SimulatedBus final : public DeviceLibrary {
public:
    // InitializePC() returns this one value each time, and the other calls do not check what they
    // are given.
    static constexpr LinkHandleType Handle = 1;

    explicit SimulatedBus(BusModel bus);

    // Gives the live model, not a copy, so a change made here shows in the next library call. The
    // reference is valid only as long as this object.
    BusModel &bus() { return m_bus; }

    LinkHandleType InitializePC() override;
    void InitComPort(LinkHandleType handle, int port) override;
    void CloseComPort(LinkHandleType handle, int port) override;
    QString GetCounts(LinkHandleType handle, int port, int address) override;
    QString GetMults(LinkHandleType handle, int port, int address) override;
    QString GetSizes(LinkHandleType handle, int port, int address) override;
    QString GetAuxes(LinkHandleType handle, int port, int address) override;
    QString WriteThreshHold(LinkHandleType handle, int port, int address, const QString &command) override;
    QString GetThreshHold(LinkHandleType handle, int port, int address) override;
    QString WritePeriod(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteFreq(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteNoise(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteAddress(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteFlow(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteIndex(LinkHandleType handle, int port, int address, std::int32_t value) override;
    // highIndex is the last index of values, not their number: eight values mean 7, and another
    // figure is refused.
    QString Write8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values,
                        int highIndex) override;
    QString WriteLast8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values,
                            int highIndex) override;

private:
    // Shared by both size writes, so that the array check stands in one place; which selects the
    // block to be written.
    QString sizes(SizeBlock which, int address, const std::int32_t *values, int highIndex);

    BusModel m_bus;
};

} // namespace mirovex
