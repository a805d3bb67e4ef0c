/*
 * Runs each forwarded call in a try block and turns a std::exception into an empty text.
 */
#include "GuardedLibrary.h"

namespace mirovex {

GuardedLibrary::GuardedLibrary(DeviceLibrary &inner, Reporter reporter)
    : ForwardingLibrary(inner), m_reporter(std::move(reporter))
{
}

QString GuardedLibrary::forward(const ForwardedCall &call, const std::function<QString()> &invoke)
{
    try {
        return invoke();
    } catch (const std::exception &e) {
        // A GetCounts failing with "port gone" is reported as " GetCounts: port gone".
        if (m_reporter)
            m_reporter(QStringLiteral(" %1: %2").arg(call.name(), QString::fromLocal8Bit(e.what())));
        return {};
    }
}

} // namespace mirovex
