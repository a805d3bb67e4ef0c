#pragma once
// Snapshots of a few counters as the poll cycle leaves them, for the tests
// of what the servers make of them.
#include "gateway/BusSnapshot.h"

namespace mirovex::test {

inline constexpr qint64 kNowMs = 1'800'000'000'000;

// Up, not sampling, backwash on and flow alarm off, a composite above 16 bits.
inline CounterSnapshot answeringCounter(int address)
{
    CounterSnapshot c;
    c.port = 2;
    c.address = address;
    c.up = true;
    c.hasReadings = true;
    c.lastAnswerMs = kNowMs - 4'500;
    c.headings.channels = {QStringLiteral("2-3u"),  QStringLiteral("3-5u"), QStringLiteral("5-10u"),
                           QStringLiteral("2-10u"), QStringLiteral("N/A"),  QStringLiteral("N/A"),
                           QStringLiteral("N/A"),   QStringLiteral("N/A")};
    c.headings.composite = QStringLiteral("2-10u");
    ChannelTexts counts;
    counts.channels = {QStringLiteral("40000"), QStringLiteral("20000"), QStringLiteral("5000"),
                       QStringLiteral("65000"), QStringLiteral("0"),     QStringLiteral("0"),
                       QStringLiteral("0"),     QStringLiteral("0")};
    counts.composite = QStringLiteral("130000");
    c.counts = counts;
    // As DeviceOperations decodes them: words 1-4 in volts, word 6 in percent of 3350.
    c.status.AuxValues[1] = 2.5;
    c.status.AuxValues[2] = 0.125;
    c.status.AuxValues[3] = 0;
    c.status.AuxValues[4] = 65.535;
    c.status.AuxValues[6] = 3290 * 100.0 / 3350.0;
    c.status.AuxValues[7] = 7; // index
    c.status.AuxValues[9] = 95; // flow
    c.status.AuxValues[10] = 60; // frequency
    c.status.AuxValues[11] = 30; // period
    c.status.AuxValues[12] = 100; // noise
    c.status.AuxValues[16] = address;
    c.status.BackwashText = QStringLiteral("On");
    c.status.FlowAlarmText = QStringLiteral("Off");
    c.acknowledged = 40;
    c.refused = 2;
    c.noAnswer = 3;
    c.malformed = 1;
    return c;
}

// Answered once, silent since.
inline CounterSnapshot silentCounter(int address)
{
    CounterSnapshot c = answeringCounter(address);
    c.up = false;
    c.hasReadings = false;
    c.counts.reset();
    c.lastAnswerMs = kNowMs - 100'000'000;
    return c;
}

inline BusSnapshot busOf(const QList<CounterSnapshot> &counters)
{
    BusSnapshot bus;
    bus.port = 2;
    bus.counters = counters;
    bus.cycleSeconds = 0.25;
    return bus;
}

} // namespace mirovex::test
