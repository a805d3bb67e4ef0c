/*
 * Maps each parameter to the library call that writes it.
 */
#include "DeviceCommands.h"

namespace mirovex {

DeviceCall parameterCall(Parameter which)
{
    switch (which) {
    case Parameter::Period: return DeviceCall::WritePeriod;
    case Parameter::Frequency: return DeviceCall::WriteFreq;
    case Parameter::Noise: return DeviceCall::WriteNoise;
    case Parameter::Address: return DeviceCall::WriteAddress;
    case Parameter::Flow: return DeviceCall::WriteFlow;
    case Parameter::Index: return DeviceCall::WriteIndex;
    }
    // Every enumerator returns above; only a value outside the enum gets here.
    return DeviceCall::WritePeriod;
}

} // namespace mirovex
