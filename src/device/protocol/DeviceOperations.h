#pragma once

#include "CommDelay.h"
#include "DeviceCommands.h"
#include "DeviceReadings.h"
#include "device/bus/DeviceLibrary.h"

#include <array>
#include <cstdint>

namespace mirovex {

class Waiter;

// Where a threshold transaction ended. A counter stores a written value as
// soon as it acknowledges WriteThreshHold, so a lost read-back is not a
// refusal.
enum class ThresholdStep {
    CommandRefused, // WriteThreshHold's reply did not begin with "A"
    ReadBackMissing, // the command was acknowledged; GetThreshHold failed or was not
    ReadBack, // GetThreshHold acknowledged
};

// One operation per reply-giving library call: pass the arguments on, copy
// the reply, decode it into the readings, wait the delay after writes.
// Nothing here shows or sounds anything; callers test character 1.
class DeviceOperations {
public:
    DeviceOperations(DeviceLibrary &library, DeviceReadings &readings, Waiter &waiter);

    // GetCounts then GetMults; returns the GetCounts reply (and the GetMults
    // reply through multsReply when given).
    QString readCounts(LinkHandleType handle, int port, int address, QString *multsReply = nullptr);
    QString readSizes(LinkHandleType handle, int port, int address);
    QString readAux(LinkHandleType handle, int port, int address);

    // WriteThreshHold, the delay, then GetThreshHold when acknowledged.
    // Returns the GetThreshHold reply, or "C" when the first reply was not
    // acknowledged or the second call failed; *step tells which.
    QString thresholdTransaction(LinkHandleType handle, int port, int address, const QString &command, int delay,
                                 ThresholdStep *step = nullptr);

    QString writeParameter(Parameter which, LinkHandleType handle, int port, int address, std::int32_t value,
                           int delay);
    QString writeSizes(SizeBlock which, LinkHandleType handle, int port, int address,
                       const std::array<std::int32_t, 8> &values, int delay);

    void wait(int milliseconds);

    DeviceLibrary &library() { return m_library; }
    DeviceReadings &readings() { return m_readings; }

private:
    void delayAfterWrite(int delay);

    DeviceLibrary &m_library;
    DeviceReadings &m_readings;
    Waiter &m_waiter;
};

} // namespace mirovex
