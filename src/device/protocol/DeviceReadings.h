#pragma once

#include "OneBased.h"

#include <QString>

#include <array>

namespace mirovex {

// The decoded fields of the last reads; only DeviceOperations writes them.
struct DeviceReadings {
    OneBased<double, 16> CountValues; // multiplier word × (count word × 0.01)
    OneBased<double, 16> SizeValues; // size word × 0.5
    OneBased<double, 16> AuxValues; // words 1-4 ÷ 1000, word 6 × 100 ÷ 3350, others raw
    QString BackwashText;
    QString FlowAlarmText;
    std::array<double, 4> ThreshReply{}; // [3] status, [2] value, [1] echoed address, [0] unused
};

} // namespace mirovex
