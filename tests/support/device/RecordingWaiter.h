#pragma once

#include "device/bus/Waiter.h"

#include <QList>

namespace mirovex::test {

// Records waits instead of sleeping.
class RecordingWaiter final : public Waiter {
public:
    QList<int> waits;
    void wait(int milliseconds) override { waits << milliseconds; }
};

} // namespace mirovex::test
