/*
 * Serves the device library calls from a bus model held in memory, with no port behind them. Each
 * call drops the handle and port and passes the address on; the six single-value writes meet in
 * writeParameter(), and both size writes go through sizes(), which checks the caller's array
 * first. The counters' state lives in m_bus, so what one call writes, later calls can read.
 */
#include "SimulatedBus.h"

namespace mirovex {

// BusModel is move-only, so the caller has to hand its bus over and reaches it afterwards through
// bus().
SimulatedBus::SimulatedBus(BusModel bus) : m_bus(std::move(bus))
{
}

LinkHandleType SimulatedBus::InitializePC()
{
    return Handle;
}
void SimulatedBus::InitComPort(LinkHandleType, int)
{
}
// Closing leaves the counters untouched, so their state carries over to the next InitComPort().
void SimulatedBus::CloseComPort(LinkHandleType, int)
{
}

QString SimulatedBus::GetCounts(LinkHandleType, int, int address)
{
    return m_bus.GetCounts(address);
}
QString SimulatedBus::GetMults(LinkHandleType, int, int address)
{
    return m_bus.GetMults(address);
}
QString SimulatedBus::GetSizes(LinkHandleType, int, int address)
{
    return m_bus.GetSizes(address);
}
QString SimulatedBus::GetAuxes(LinkHandleType, int, int address)
{
    return m_bus.GetAuxes(address);
}

QString SimulatedBus::WriteThreshHold(LinkHandleType, int, int address, const QString &command)
{
    return m_bus.WriteThreshHold(address, command);
}

// Has to name the same address as the WriteThreshHold() before it, as each counter keeps its own
// pending CalROM cell.
QString SimulatedBus::GetThreshHold(LinkHandleType, int, int address)
{
    return m_bus.GetThreshHold(address);
}

QString SimulatedBus::WritePeriod(LinkHandleType, int, int address, std::int32_t value)
{
    return m_bus.writeParameter(Parameter::Period, address, value);
}

QString SimulatedBus::WriteFreq(LinkHandleType, int, int address, std::int32_t value)
{
    return m_bus.writeParameter(Parameter::Frequency, address, value);
}

QString SimulatedBus::WriteNoise(LinkHandleType, int, int address, std::int32_t value)
{
    return m_bus.writeParameter(Parameter::Noise, address, value);
}

// Once acknowledged, the counter answers at value, and later calls must use that address.
QString SimulatedBus::WriteAddress(LinkHandleType, int, int address, std::int32_t value)
{
    return m_bus.writeParameter(Parameter::Address, address, value);
}

QString SimulatedBus::WriteFlow(LinkHandleType, int, int address, std::int32_t value)
{
    return m_bus.writeParameter(Parameter::Flow, address, value);
}

QString SimulatedBus::WriteIndex(LinkHandleType, int, int address, std::int32_t value)
{
    return m_bus.writeParameter(Parameter::Index, address, value);
}

QString SimulatedBus::Write8Sizes(LinkHandleType, int, int address, const std::int32_t *values, int highIndex)
{
    return sizes(SizeBlock::First8, address, values, highIndex);
}

QString SimulatedBus::WriteLast8Sizes(LinkHandleType, int, int address, const std::int32_t *values, int highIndex)
{
    return sizes(SizeBlock::Last8, address, values, highIndex);
}

QString SimulatedBus::sizes(SizeBlock which, int address, const std::int32_t *values, int highIndex)
{
    // Checked before the arguments, so an absent counter stays silent even when the call itself is
    // faulty.
    if (!m_bus.counter(address))
        return {};
    // The library always takes exactly eight values (highest index 7);
    // anything else would read past the caller's array.
    if (!values || highIndex != 7)
        return QStringLiteral("N");
    // Copied into a fixed array because the model takes exactly eight values and keeps no pointer
    // to the caller's.
    std::array<std::int32_t, 8> eight{};
    std::copy(values, values + 8, eight.begin());
    return m_bus.writeSizes(which, address, eight);
}

} // namespace mirovex
