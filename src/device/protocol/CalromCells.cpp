/*
 * Builds the hex commands for threshold cells, maps a particle size to its cell, and holds two
 * sets of default thresholds.
 */
#include "CalromCells.h"

#include "ReplyDecoding.h"

#include <cmath>

namespace mirovex {

const std::int32_t DefaultThresholdsV3[16] = {160,  450,  600,  900,  1200, 1450, 1700, 1800,
                                              2300, 3000, 3300, 3600, 3800, 4300, 6200, 47185};
const std::int32_t DefaultThresholdsV4[16] = {160,  450,  600,  1000, 1250, 1450, 1650, 1800,
                                              2100, 2500, 2700, 2900, 3050, 3800, 5000, 47185};

namespace {
QString word(std::int64_t v)
{
    return QStringLiteral("%1").arg(static_cast<qulonglong>(v), 4, 16, QLatin1Char('0')).toUpper();
}
bool fits(std::int64_t v)
{
    return fitsCalromWord(v);
}
} // namespace

std::optional<QString> calromCommand(std::int64_t value, std::int64_t address, int mode)
{
    // The width of 4 pads but never cuts, so 0x10000 would give five digits and shift every later
    // word. Value 0, address 8, mode 1 gives "0000000800010000".
    if (!fits(value) || !fits(address) || !fits(mode))
        return std::nullopt;
    return word(value) + word(address) + word(mode) + QStringLiteral("0000");
}

CalromCell cellForSize(double size)
{
    const double whole = std::trunc(size);
    // 4.6 gives t = 6, size 4.5 and address 18; 2.7 gives t = 7, size 3 and address 12.
    const long long t = roundHalfEven((size - whole) * 10.0);
    double used;
    if (t <= 3)
        used = whole;
    else if (t <= 6)
        used = whole + 0.5;
    else
        used = static_cast<double>(roundHalfEven(size));
    return {used, static_cast<int>(std::lround(used * 4.0))};
}

} // namespace mirovex
