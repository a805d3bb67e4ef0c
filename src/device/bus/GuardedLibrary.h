#pragma once

#include "ForwardingLibrary.h"

namespace mirovex {

// Keeps a failure raised inside a backend from escaping into an event
// handler: the call then yields the empty reply (not acknowledged), as a
// silent counter would, and the failure's text goes to the reporter.
class GuardedLibrary final : public ForwardingLibrary {
public:
    using Reporter = std::function<void(const QString &message)>;
    GuardedLibrary(DeviceLibrary &inner, Reporter reporter);

protected:
    QString forward(const ForwardedCall &call, const std::function<QString()> &invoke) override;

private:
    Reporter m_reporter;
};

} // namespace mirovex
