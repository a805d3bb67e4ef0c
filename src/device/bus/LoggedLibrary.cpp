/*
 * Runs each forwarded call first, then logs it in the form its result kind asks for, and hands the
 * reply or the exception on unchanged.
 */
#include "LoggedLibrary.h"

#include "ReplyChecks.h"
#include "SessionLog.h"

namespace mirovex {

namespace {
const QString kNone = QStringLiteral("-");

// Port or address 0 is written as "0"; only an absent one becomes "-".
QString field(const std::optional<int> &value)
{
    return value ? QString::number(*value) : kNone;
}
} // namespace

LoggedLibrary::LoggedLibrary(DeviceLibrary &inner, SessionLog &log) : ForwardingLibrary(inner), m_log(log)
{
}

void LoggedLibrary::line(const ForwardedCall &call, const QString &reply)
{
    // Without the "-", an empty argument would leave a gap and the line would lose a field.
    const QString argument = call.argument.isEmpty() ? kNone : call.argument;
    // One arg() call with all five texts, so a "%1" inside a reply is not taken for a placeholder.
    m_log.write(QStringLiteral("CALL %1 %2 %3 %4 -> %5")
                    .arg(call.name(), field(call.port), field(call.address), argument, reply));
}

QString LoggedLibrary::forward(const ForwardedCall &call, const std::function<QString()> &invoke)
{
    try {
        QString reply = invoke();
        switch (call.result) {
        case ForwardedCall::Result::Handle: line(call, reply); break;
        case ForwardedCall::Result::Nothing: line(call, kNone); break;
        case ForwardedCall::Result::Reply:
            // Quoting escapes line ends, so a reply cannot split its log line.
            line(call, SessionLog::quoted(reply));
            // Decoded all the same where the window shows it; on record so
            // a number on a panel can be traced to the text it came from.
            if (isMalformedReply(call.which, reply))
                m_log.write(QStringLiteral("MALFORMED %1 %2 %3 %4")
                                .arg(call.name(), field(call.port), field(call.address), SessionLog::quoted(reply)));
            break;
        }
        return reply;
    } catch (const std::exception &e) {
        line(call, QStringLiteral("FAILED ") + SessionLog::quoted(QString::fromLocal8Bit(e.what())));
        // Rethrows the same exception object, so outer layers still see its own type.
        throw;
    }
}

} // namespace mirovex
