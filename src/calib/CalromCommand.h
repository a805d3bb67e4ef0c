#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace mirovex {

constexpr int CalromWrite = 0;
constexpr int CalromRead = 1;

// Four words of four upper-case hex digits: value, CalROM address, mode,
// "0000". Returns nullopt when a word would not fit four digits, so no
// command longer than sixteen characters is ever built.
std::optional<QString> calromCommand(std::int64_t value, std::int64_t address, int mode);

// The size a single-cell access addresses and its CalROM address (size × 4).
struct CalromCell {
    double size = 0;
    int address = 0;
};

// t = fraction × 10 rounded half to even: 0-3 drop the fraction, 4-6 make
// it a half, 7 and more round to the nearest whole size.
CalromCell cellForSize(double size);

// The cell-6 value written before the first size by the write sequences.
constexpr int CellSixAddress = 6;
constexpr int CellSixValue = 160;

extern const std::int32_t DefaultThresholdsV3[16];
extern const std::int32_t DefaultThresholdsV4[16];

} // namespace mirovex
