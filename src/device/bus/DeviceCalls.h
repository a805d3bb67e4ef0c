#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace mirovex {

// The seventeen calls of DeviceLibrary, in the order of the library's exports.
// Checks, logs and counts name a call by this, so a misspelt name cannot
// quietly match nothing.
enum class DeviceCall {
    InitializePC,
    InitComPort,
    CloseComPort,
    GetCounts,
    GetMults,
    GetSizes,
    GetAuxes,
    WriteThreshHold,
    GetThreshHold,
    WritePeriod,
    WriteFreq,
    WriteNoise,
    WriteAddress,
    WriteFlow,
    WriteIndex,
    Write8Sizes,
    WriteLast8Sizes,
};

inline constexpr std::array<DeviceCall, 17> AllDeviceCalls{
    DeviceCall::InitializePC,    DeviceCall::InitComPort, DeviceCall::CloseComPort, DeviceCall::GetCounts,
    DeviceCall::GetMults,        DeviceCall::GetSizes,    DeviceCall::GetAuxes,     DeviceCall::WriteThreshHold,
    DeviceCall::GetThreshHold,   DeviceCall::WritePeriod, DeviceCall::WriteFreq,    DeviceCall::WriteNoise,
    DeviceCall::WriteAddress,    DeviceCall::WriteFlow,   DeviceCall::WriteIndex,   DeviceCall::Write8Sizes,
    DeviceCall::WriteLast8Sizes,
};

// The name the library exports the call under ("GetCounts"), in Latin-1;
// what a symbol lookup needs.
const char *exportSymbol(DeviceCall call);

// The same name as text: what logs, reasons and scripts say.
QString callName(DeviceCall call);

// The call an export name stands for, spelt exactly (case counts); nullopt
// for any other text.
std::optional<DeviceCall> deviceCallNamed(QStringView name);

} // namespace mirovex
