#pragma once

#include "ForwardingLibrary.h"

namespace mirovex {

// Passes every call on unchanged and tells the reporter of each
// acknowledged reply that does not fit its export's layout
// (isMalformedReply). The window still decodes such a reply as it always
// has; this is how it learns to say so.
class MalformedReplyWatch final : public ForwardingLibrary {
public:
    using Reporter = std::function<void(const QString &exportName, int port, int address, const QString &reply)>;
    MalformedReplyWatch(DeviceLibrary &inner, Reporter reporter);

protected:
    QString forward(const ForwardedCall &call, const std::function<QString()> &invoke) override;

private:
    Reporter m_reporter;
};

} // namespace mirovex
