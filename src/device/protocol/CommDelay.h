#pragma once

namespace mirovex {

// The wait after each write (ms) that the Options dialog, the saved setting
// and the command line accept; longer waits help no counter. The settings
// table (device/records/SettingKeys.h) gives it as the range of Delay.
inline constexpr int MinCommDelay = 0;
inline constexpr int MaxCommDelay = 100;

} // namespace mirovex
