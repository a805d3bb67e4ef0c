/*
 * Runs the exchanges with a counter through the device library and decodes the replies into the
 * shared readings. Each read clears its own block, calls the library, stores scaled words and
 * returns the raw reply text for the caller to judge. Writes return the reply too, after an
 * optional pause. Later code takes the numbers from the readings, so they must be used before the
 * next read of the same kind replaces them.
 */
#include "DeviceOperations.h"

#include "ReplyDecoding.h"
#include "device/bus/Waiter.h"

namespace mirovex {

DeviceOperations::DeviceOperations(DeviceLibrary &library, DeviceReadings &readings, Waiter &waiter)
    : m_library(library), m_readings(readings), m_waiter(waiter)
{
}

QString DeviceOperations::readCounts(LinkHandleType handle, int port, int address, QString *multsReply)
{
    // Cleared first, so that a library call that throws leaves zeros and not the previous counts.
    m_readings.CountValues.fill(0.0);
    QString counts = m_library.GetCounts(handle, port, address);
    OneBased<double, 16> scaled;
    for (int n = 1; n <= 16; ++n)
        scaled[n] = replyWord(counts, n) * 0.01;
    // Both calls always run: the counter expects GetMults right after GetCounts.
    const QString mults = m_library.GetMults(handle, port, address);
    // A count word of 250 and a multiplier word of 10 give 250 × 0.01 × 10 = 25.
    for (int n = 1; n <= 16; ++n)
        m_readings.CountValues[n] = replyWord(mults, n) * scaled[n];
    if (multsReply)
        *multsReply = mults;
    return counts;
}

QString DeviceOperations::readSizes(LinkHandleType handle, int port, int address)
{
    m_readings.SizeValues.fill(0.0);
    QString reply = m_library.GetSizes(handle, port, address);
    // Words count half units: 5 becomes 2.5, exact in a double, so comparing a size with zero is
    // reliable.
    for (int n = 1; n <= 16; ++n)
        m_readings.SizeValues[n] = replyWord(reply, n) * 0.5;
    return reply;
}

QString DeviceOperations::readAux(LinkHandleType handle, int port, int address)
{
    m_readings.AuxValues.fill(0.0);
    QString reply = m_library.GetAuxes(handle, port, address);
    for (int n = 1; n <= 16; ++n)
        m_readings.AuxValues[n] = replyWord(reply, n);
    const AlarmTexts alarms = decodeAlarmTexts(reply);
    m_readings.BackwashText = alarms.backwash;
    m_readings.FlowAlarmText = alarms.flowAlarm;
    for (int n = 1; n <= 4; ++n)
        m_readings.AuxValues[n] = m_readings.AuxValues[n] / 1000.0;
    // A raw 3350 is stored as 100; cellVoltsText() reverses exactly this scaling, so the two must
    // change together. The alarm texts come from the reply itself and do not depend on it.
    m_readings.AuxValues[6] = m_readings.AuxValues[6] * 100.0 / 3350.0;
    return reply;
}

// Sends a command, then fetches the reply words into ThreshReply. `step` may be null; otherwise it
// tells how far the exchange got, which the returned text alone cannot, as a refused command and a
// failed read-back both give "C".
QString DeviceOperations::thresholdTransaction(LinkHandleType handle, int port, int address, const QString &command,
                                               int delay, ThresholdStep *step)
{
    const auto ended = [step](ThresholdStep at) {
        if (step)
            *step = at;
    };
    const QString first = m_library.WriteThreshHold(handle, port, address, command);
    // The pause also follows a refused command, so the next one is never sent early.
    delayAfterWrite(delay);
    if (!isAcknowledged(first)) {
        ended(ThresholdStep::CommandRefused);
        return QStringLiteral("C");
    }
    // Set before the read-back, so an exception or an unacknowledged reply leaves this step
    // standing.
    ended(ThresholdStep::ReadBackMissing);
    try {
        m_readings.ThreshReply.fill(0.0);
        QString reply = m_library.GetThreshHold(handle, port, address);
        // These elements count from 0, unlike the words of the other replies, which count from 1.
        for (int k = 0; k < 4; ++k)
            m_readings.ThreshReply[static_cast<std::size_t>(k)] = thresholdReplyElement(reply, k);
        if (isAcknowledged(reply))
            ended(ThresholdStep::ReadBack);
        return reply;
    } catch (const std::exception &) {
        // Only the read-back is covered here; an exception from WriteThreshHold reaches the
        // caller.
        return QStringLiteral("C");
    }
}

QString DeviceOperations::writeParameter(Parameter which, LinkHandleType handle, int port, int address,
                                         std::int32_t value, int delay)
{
    QString reply;
    switch (which) {
    case Parameter::Period: reply = m_library.WritePeriod(handle, port, address, value); break;
    case Parameter::Frequency: reply = m_library.WriteFreq(handle, port, address, value); break;
    case Parameter::Noise: reply = m_library.WriteNoise(handle, port, address, value); break;
    case Parameter::Address: reply = m_library.WriteAddress(handle, port, address, value); break;
    case Parameter::Flow: reply = m_library.WriteFlow(handle, port, address, value); break;
    case Parameter::Index: reply = m_library.WriteIndex(handle, port, address, value); break;
    }
    // Pauses whatever the reply was; the caller must check the returned text.
    delayAfterWrite(delay);
    return reply;
}

QString DeviceOperations::writeSizes(SizeBlock which, LinkHandleType handle, int port, int address,
                                     const std::array<std::int32_t, 8> &values, int delay)
{
    QString reply = which == SizeBlock::First8 ? m_library.Write8Sizes(handle, port, address, values.data(), 7)
                                               : m_library.WriteLast8Sizes(handle, port, address, values.data(), 7);
    delayAfterWrite(delay);
    return reply;
}

void DeviceOperations::wait(int milliseconds)
{
    m_waiter.wait(milliseconds);
}

void DeviceOperations::delayAfterWrite(int delay)
{
    // Zero skips the waiter altogether.
    if (delay != 0)
        m_waiter.wait(delay);
}

} // namespace mirovex
