#pragma once

#include "device/bus/DeviceCalls.h"

namespace mirovex {

// The settings a write export changes, one export each.
enum class Parameter { Period, Frequency, Noise, Address, Flow, Index };
// The two halves of the size boundaries, one write export each.
enum class SizeBlock { First8, Last8 };

// WritePeriod, WriteFreq, ...: the export that writes the parameter.
DeviceCall parameterCall(Parameter which);

} // namespace mirovex
