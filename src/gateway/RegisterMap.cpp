/*
 * Turns a counter's snapshot into its block of 16-bit registers and decides how a read request is
 * answered. answerRequest() checks the request step by step, and the first check that fails
 * settles the reply. Only then does counterRegisters() build the full block, from which the
 * requested range is cut. Nothing here keeps state.
 */
#include "RegisterMap.h"

#include "GatewayConfig.h"

#include "device/protocol/ReplyDecoding.h"

#include <algorithm>
#include <limits>

namespace mirovex {

namespace {

constexpr int kReadHolding = 0x03;
constexpr int kReadInput = 0x04;
constexpr int kMostRegisters = 125;

quint16 word(long long value)
{
    // Limits the value instead of letting it wrap: -5 becomes 0 and 70000 becomes 65535.
    return static_cast<quint16>(std::clamp<long long>(value, 0, 0xFFFF));
}

void putLong(QList<quint16> &registers, int at, const QString &shown)
{
    // Text that is not a whole number converts to 0. The high word comes first, so 100000 is
    // stored as 1 and 34464.
    const long long value = std::clamp<long long>(shown.toLongLong(), 0, std::numeric_limits<quint32>::max());
    registers[at] = static_cast<quint16>(value >> 16);
    registers[at + 1] = static_cast<quint16>(value & 0xFFFF);
}

bool alwaysAnswered(int reg)
{
    return reg == StatusRegister || reg == SinceAnswerRegister;
}

} // namespace

QList<quint16> counterRegisters(const CounterSnapshot &c, qint64 nowMs)
{
    QList<quint16> r(RegisterCount, 0);
    const bool readings = c.up && c.hasReadings;
    if (readings) {
        if (c.counts) {
            // Channels 1 to 8 fill registers 0 to 15 in pairs, and the composite follows in 16 and
            // 17.
            for (int n = 1; n <= 8; ++n)
                putLong(r, 2 * (n - 1), c.counts->channels[static_cast<std::size_t>(n - 1)]);
            putLong(r, 16, c.counts->composite);
        }
        const auto &aux = c.status.AuxValues;
        // Inputs 1 to 4 go to registers 18 to 21 in thousandths, so 1.25 is served as 1250.
        for (int n = 1; n <= 4; ++n)
            r[17 + n] = word(roundHalfEven(aux[n] * 1000.0));
        // Word 6 comes scaled to percent of 3350; the shown volts times 1000.
        r[22] = word(roundHalfEven(aux[6] * 3350.0 / 100.0));
        // Period, frequency, noise, index, address, flow.
        const int words[] = {11, 10, 12, 7, 16, 9};
        // Fills registers 24 to 29 in the order of the table: word 11 goes to 24 and word 9 to 29.
        for (int i = 0; i < 6; ++i)
            r[24 + i] = word(roundHalfEven(aux[words[i]]));
    }
    const bool alarmsAvailable = c.status.BackwashText != QLatin1String("N/A");
    quint16 bits = 0;
    if (c.up)
        bits |= 1u << 0;
    if (readings && c.sampling)
        bits |= 1u << 1;
    // A counter that is up and sampling, with alarms available and only the flow alarm on, gives 1
    // + 2 + 4 + 16 = 23.
    if (readings && alarmsAvailable) {
        bits |= 1u << 2;
        if (c.status.BackwashText == QLatin1String("On"))
            bits |= 1u << 3;
        if (c.status.FlowAlarmText == QLatin1String("On"))
            bits |= 1u << 4;
    }
    r[StatusRegister] = bits;
    // Whole seconds, so 2500 ms gives 2. A last answer that lies ahead of nowMs counts as 0, and
    // 65535 stands for never answered as well as for any longer time.
    r[SinceAnswerRegister] =
        c.lastAnswerMs ? word(std::max<qint64>(0, nowMs - *c.lastAnswerMs) / 1000) : quint16{0xFFFF};
    return r;
}

ModbusAnswer answerRequest(const BusSnapshot &bus, const QMap<int, int> &unitMap, int unit, int function, int start,
                           int count, qint64 nowMs)
{
    if (unit == 0)
        return NoReply{};
    // Read-only, whoever is addressed: a write never reaches a counter.
    if (function != kReadHolding && function != kReadInput)
        return ModbusException::IllegalFunction;
    const std::optional<int> address = addressForUnit(unitMap, unit);
    const CounterSnapshot *counter = address ? bus.counter(*address) : nullptr;
    if (!counter)
        return ModbusException::GatewayPathUnavailable;
    if (count < 1 || count > kMostRegisters)
        return ModbusException::IllegalDataValue;
    // Reading one register from 30 passes, since 31 is not above the limit; two from 30 are
    // refused.
    if (start < 0 || start + count > RegisterCount)
        return ModbusException::IllegalDataAddress;
    // One register that needs readings refuses the whole request. As 24 to 29 lie between the two
    // exempt registers, each of those can only be read on its own.
    if (!(counter->up && counter->hasReadings)) {
        for (int reg = start; reg < start + count; ++reg) {
            if (!alwaysAnswered(reg))
                return ModbusException::GatewayTargetFailed;
        }
    } else if (!counter->counts && start < 18) {
        // Sampling since it came up: no counts yet to serve.
        return ModbusException::GatewayTargetFailed;
    }
    // The range was checked above, so mid() returns exactly count registers.
    return counterRegisters(*counter, nowMs).mid(start, count);
}

} // namespace mirovex
