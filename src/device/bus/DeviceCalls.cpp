/*
 * Keeps the spelling of the export names in one switch, from which both the text form and the
 * reverse lookup are derived. The lookup walks AllDeviceCalls, so a call needs its place in that
 * array as well as a case here to be found by name.
 */
#include "DeviceCalls.h"

namespace mirovex {

const char *exportSymbol(DeviceCall call)
{
    switch (call) {
    case DeviceCall::InitializePC: return "InitializePC";
    case DeviceCall::InitComPort: return "InitComPort";
    case DeviceCall::CloseComPort: return "CloseComPort";
    case DeviceCall::GetCounts: return "GetCounts";
    case DeviceCall::GetMults: return "GetMults";
    case DeviceCall::GetSizes: return "GetSizes";
    case DeviceCall::GetAuxes: return "GetAuxes";
    case DeviceCall::WriteThreshHold: return "WriteThreshHold";
    case DeviceCall::GetThreshHold: return "GetThreshHold";
    case DeviceCall::WritePeriod: return "WritePeriod";
    case DeviceCall::WriteFreq: return "WriteFreq";
    case DeviceCall::WriteNoise: return "WriteNoise";
    case DeviceCall::WriteAddress: return "WriteAddress";
    case DeviceCall::WriteFlow: return "WriteFlow";
    case DeviceCall::WriteIndex: return "WriteIndex";
    case DeviceCall::Write8Sizes: return "Write8Sizes";
    case DeviceCall::WriteLast8Sizes: return "WriteLast8Sizes";
    }
    // Reached only for a value without a case above; "?" still gives callName a valid string.
    return "?";
}

QString callName(DeviceCall call)
{
    return QString::fromLatin1(exportSymbol(call));
}

std::optional<DeviceCall> deviceCallNamed(QStringView name)
{
    for (const DeviceCall call : AllDeviceCalls) {
        if (name == QLatin1String(exportSymbol(call)))
            return call;
    }
    return std::nullopt;
}

} // namespace mirovex
