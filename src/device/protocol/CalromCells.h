#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace mirovex {

// Bit 15 of a status word: the counter is sampling. It stands in auxiliary
// word 8 and in the status word of every threshold reply.
constexpr int SamplingBit = 0x8000;

// Particle size of each threshold position; a position's CalROM address is its size × 4.
constexpr std::int32_t ThreshSizes[16] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 100};

inline std::int32_t threshSize(int position)
{
    return ThreshSizes[position - 1];
}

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

// The pause between one cell of a sequence and the next.
constexpr int CalromTickMs = 100;

// The cell value the single writes accept: one command word.
constexpr bool fitsCalromWord(long long value)
{
    return value >= 0 && value <= 0xFFFF;
}

} // namespace mirovex
