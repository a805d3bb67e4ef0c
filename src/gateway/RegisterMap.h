#pragma once

#include "BusSnapshot.h"

#include <QList>
#include <QMap>

#include <variant>

namespace mirovex {

// The registers each counter is served as, from address 0.
inline constexpr int RegisterCount = 31;
inline constexpr int StatusRegister = 23;
inline constexpr int SinceAnswerRegister = 30;

// Modbus exception codes the gateway answers with.
enum class ModbusException : quint8 {
    IllegalFunction = 0x01, // any function but 03 and 04: the gateway is read-only
    IllegalDataAddress = 0x02, // registers past 30
    IllegalDataValue = 0x03, // a count of 0 or more than 125
    GatewayPathUnavailable = 0x0A, // a unit id no polled counter answers to
    GatewayTargetFailed = 0x0B, // readings of a counter that is not up
};

struct NoReply {}; // unit 0: a broadcast is never answered
using ModbusAnswer = std::variant<NoReply, ModbusException, QList<quint16>>;

// What a read of `count` registers from `start` by function code
// `function` to `unit` is answered with, from the bus as it stands at
// `nowMs` (Unix time, for register 30).
ModbusAnswer answerRequest(const BusSnapshot &bus, const QMap<int, int> &unitMap, int unit, int function, int start,
                           int count, qint64 nowMs);

// All 31 registers of one counter (for a counter without readings the
// reading registers are 0).
QList<quint16> counterRegisters(const CounterSnapshot &counter, qint64 nowMs);

} // namespace mirovex
