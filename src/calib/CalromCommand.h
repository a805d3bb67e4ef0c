#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace mirovex {

struct AppServices;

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

// The cell value the single writes accept: one command word.
constexpr bool fitsCalromWord(long long value) { return value >= 0 && value <= 0xFFFF; }

// Runs one CalROM command as a threshold transaction with the selected
// counter (CurrentAddress, ComPort, CommDelay). Returns the reply text; "C"
// when the counter did not take the command.
QString sendCalromCommand(AppServices &services, const QString &command);

// Status word of the last threshold reply has the sampling bit set.
bool replySampling(const AppServices &services);
// The cell value and the echoed CalROM address of the last threshold reply.
int replyValue(const AppServices &services);
int replyEcho(const AppServices &services);

} // namespace mirovex
