#pragma once

#include "ForwardingLibrary.h"

namespace mirovex {

class SessionLog;

// Wraps any backend and writes one CALL line per call to the session log:
//   CALL <export> <port> <address> <argument> -> <reply>
// and after a reply that does not fit its export's layout (isMalformedReply):
//   MALFORMED <export> <port> <address> <reply>
class LoggedLibrary final : public ForwardingLibrary {
public:
    LoggedLibrary(DeviceLibrary &inner, SessionLog &log);

protected:
    QString forward(const ForwardedCall &call, const std::function<QString()> &invoke) override;

private:
    void line(const ForwardedCall &call, const QString &reply);

    SessionLog &m_log;
};

} // namespace mirovex
