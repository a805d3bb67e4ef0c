#pragma once

#include <QString>

namespace mirovex {

// The action texts of status panel 0, by their historic numbers.
enum class Action : unsigned {
    None = 0, // and any unknown number: an empty panel
    ReadingCalrom = 1,
    ReadingComplete = 2,
    WritingCalrom = 3,
    WritingComplete = 4,
    ProcessAborted = 5,
    Polling = 6,
    Sampling = 7,
    PollingAborted = 8,
    CalibrationStarted = 9,
    CalibrationAborted = 10,
};

QString actionText(Action code);

} // namespace mirovex
