#pragma once

#include <QString>

namespace mirovex {

// The common refresh step after a selection, a write, a closed dialog or a
// finished sequence: re-reads the counter's sizes, decides DeviceReady and
// refreshes the auxiliary fields.
class DeviceCheck {
public:
    // Works on CurrentAddress; the argument is what callers pass and is not read.
    virtual void updatecomm(const QString &address) = 0;

protected:
    ~DeviceCheck() = default;
};

} // namespace mirovex
