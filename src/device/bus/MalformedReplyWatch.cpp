/*
 * Runs each call, then shows a malformed reply to a callback before returning it unaltered; a call
 * that throws skips the check.
 */
#include "MalformedReplyWatch.h"

#include "ReplyChecks.h"

namespace mirovex {

MalformedReplyWatch::MalformedReplyWatch(DeviceLibrary &inner, Reporter reporter)
    : ForwardingLibrary(inner), m_reporter(std::move(reporter))
{
}

QString MalformedReplyWatch::forward(const ForwardedCall &call, const std::function<QString()> &invoke)
{
    QString reply = invoke();
    const QString exportName = QLatin1String(call.name);
    // An empty reporter turns the check off; a missing port or address is reported as 0.
    if (m_reporter && call.result == ForwardedCall::Result::Reply && isMalformedReply(exportName, reply))
        m_reporter(exportName, call.port.value_or(0), call.address.value_or(0), reply);
    return reply;
}

} // namespace mirovex
