/*
 * Makes the call first and judges only the reply that comes back, so an exception from below
 * leaves before any check.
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
    // An absent port or address is reported as 0.
    if (m_reporter && call.result == ForwardedCall::Result::Reply && isMalformedReply(call.which, reply))
        m_reporter(call.name(), call.port.value_or(0), call.address.value_or(0), reply);
    return reply;
}

} // namespace mirovex
