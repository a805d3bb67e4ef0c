/*
 * Holds two wrappers that forward device calls to an inner backend, one recording them and one
 * absorbing their failures. In LoggedLibrary the calls with a text reply pass through logged,
 * which runs the call, writes its line and hands on the reply or the exception. In GuardedLibrary
 * every call passes through guarded, which turns a standard exception into a report and an empty
 * reply. The nesting order matters: a guard around a logger still gets the failure after it is
 * logged, while a logger around a guard sees only an empty reply and records no FAILED.
 */
#include "LoggedLibrary.h"

#include "SessionLog.h"

#include <QStringList>

namespace mirovex {

namespace {
// Fills the place of a field that a call does not have, so that the other fields of the CALL line
// keep their positions.
const QString kNone = QStringLiteral("-");

// Reads eight entries without any check, so values must point to at least eight. The numbers 1 to
// 8 become "1,2,3,4,5,6,7,8", with no blanks, which keeps the list a single field of the line.
QString eightValues(const std::int32_t *values)
{
    QStringList parts;
    for (int i = 0; i < 8; ++i)
        parts << QString::number(values[i]);
    return parts.join(QLatin1Char(','));
}
} // namespace

LoggedLibrary::LoggedLibrary(DeviceLibrary &inner, SessionLog &log) : m_inner(inner), m_log(log) {}

void LoggedLibrary::line(const char *name, const QString &port, const QString &address,
                         const QString &argument, const QString &reply)
{
    // All five texts go into one arg call, which substitutes them in a single pass. With chained
    // calls, a "%1" inside an argument or a reply could be taken for a placeholder.
    m_log.write(QStringLiteral("CALL %1 %2 %3 %4 -> %5")
                    .arg(QLatin1String(name), port, address, argument, reply));
}

// Runs the call first and writes the line afterwards, because the line includes the outcome; lines
// therefore follow the order in which calls finish. A reply is logged quoted and returned
// unchanged. A standard exception is logged as FAILED with its quoted text, while an exception of
// another type passes through without a line.
QString LoggedLibrary::logged(const char *name, int port, int address, const QString &argument,
                              const std::function<QString()> &call)
{
    try {
        const QString reply = call();
        line(name, QString::number(port), QString::number(address), argument, SessionLog::quoted(reply));
        return reply;
    } catch (const std::exception &e) {
        line(name, QString::number(port), QString::number(address), argument,
             QStringLiteral("FAILED ") + SessionLog::quoted(QString::fromLocal8Bit(e.what())));
        // A bare throw passes on the same exception object with its type intact, so the caller
        // meets the failure as if no logger were there.
        throw;
    }
}

// The handle takes the place of the reply: a handle of 5 is logged as "CALL InitializePC - - - ->
// 5".
LinkHandleType LoggedLibrary::InitializePC()
{
    const LinkHandleType handle = m_inner.InitializePC();
    line("InitializePC", kNone, kNone, kNone, QString::number(handle));
    return handle;
}

// There is no address and no reply text, so this writes its lines itself instead of using logged.
// Success on port 3 reads "CALL InitComPort 3 - - -> -"; a failure puts FAILED and the text in the
// last field and is then rethrown. The handle does not appear in the line.
void LoggedLibrary::InitComPort(LinkHandleType handle, int port)
{
    try {
        m_inner.InitComPort(handle, port);
        line("InitComPort", QString::number(port), kNone, kNone, kNone);
    } catch (const std::exception &e) {
        line("InitComPort", QString::number(port), kNone, kNone,
             QStringLiteral("FAILED ") + SessionLog::quoted(QString::fromLocal8Bit(e.what())));
        throw;
    }
}

// Follows the same pattern as InitComPort, so a failed close is logged and still reaches the
// caller.
void LoggedLibrary::CloseComPort(LinkHandleType handle, int port)
{
    try {
        m_inner.CloseComPort(handle, port);
        line("CloseComPort", QString::number(port), kNone, kNone, kNone);
    } catch (const std::exception &e) {
        line("CloseComPort", QString::number(port), kNone, kNone,
             QStringLiteral("FAILED ") + SessionLog::quoted(QString::fromLocal8Bit(e.what())));
        throw;
    }
}

// The lambda holds the parameters by reference, which works because logged runs it before
// returning and does not keep it.
QString LoggedLibrary::GetCounts(LinkHandleType h, int port, int address)
{
    return logged("GetCounts", port, address, kNone, [&] { return m_inner.GetCounts(h, port, address); });
}
QString LoggedLibrary::GetMults(LinkHandleType h, int port, int address)
{
    return logged("GetMults", port, address, kNone, [&] { return m_inner.GetMults(h, port, address); });
}
QString LoggedLibrary::GetSizes(LinkHandleType h, int port, int address)
{
    return logged("GetSizes", port, address, kNone, [&] { return m_inner.GetSizes(h, port, address); });
}
QString LoggedLibrary::GetAuxes(LinkHandleType h, int port, int address)
{
    return logged("GetAuxes", port, address, kNone, [&] { return m_inner.GetAuxes(h, port, address); });
}
// The command is logged as it stands, without the quoting that replies get, so blanks in it appear
// as blanks in the line.
QString LoggedLibrary::WriteThreshHold(LinkHandleType h, int port, int address, const QString &command)
{
    return logged("WriteThreshHold", port, address, command,
                  [&] { return m_inner.WriteThreshHold(h, port, address, command); });
}
QString LoggedLibrary::GetThreshHold(LinkHandleType h, int port, int address)
{
    return logged("GetThreshHold", port, address, kNone, [&] { return m_inner.GetThreshHold(h, port, address); });
}
// The value is logged in decimal as the argument field: 60 for port 3 and address 12 begins "CALL
// WritePeriod 3 12 60 ->".
QString LoggedLibrary::WritePeriod(LinkHandleType h, int port, int address, std::int32_t v)
{
    return logged("WritePeriod", port, address, QString::number(v), [&] { return m_inner.WritePeriod(h, port, address, v); });
}
QString LoggedLibrary::WriteFreq(LinkHandleType h, int port, int address, std::int32_t v)
{
    return logged("WriteFreq", port, address, QString::number(v), [&] { return m_inner.WriteFreq(h, port, address, v); });
}
QString LoggedLibrary::WriteNoise(LinkHandleType h, int port, int address, std::int32_t v)
{
    return logged("WriteNoise", port, address, QString::number(v), [&] { return m_inner.WriteNoise(h, port, address, v); });
}
QString LoggedLibrary::WriteAddress(LinkHandleType h, int port, int address, std::int32_t v)
{
    return logged("WriteAddress", port, address, QString::number(v), [&] { return m_inner.WriteAddress(h, port, address, v); });
}
QString LoggedLibrary::WriteFlow(LinkHandleType h, int port, int address, std::int32_t v)
{
    return logged("WriteFlow", port, address, QString::number(v), [&] { return m_inner.WriteFlow(h, port, address, v); });
}
QString LoggedLibrary::WriteIndex(LinkHandleType h, int port, int address, std::int32_t v)
{
    return logged("WriteIndex", port, address, QString::number(v), [&] { return m_inner.WriteIndex(h, port, address, v); });
}
// The eight values are turned into text before the backend is called, so they are in the line even
// if the call fails. highIndex is forwarded but not logged.
QString LoggedLibrary::Write8Sizes(LinkHandleType h, int port, int address, const std::int32_t *values, int highIndex)
{
    return logged("Write8Sizes", port, address, eightValues(values),
                  [&] { return m_inner.Write8Sizes(h, port, address, values, highIndex); });
}
QString LoggedLibrary::WriteLast8Sizes(LinkHandleType h, int port, int address, const std::int32_t *values, int highIndex)
{
    return logged("WriteLast8Sizes", port, address, eightValues(values),
                  [&] { return m_inner.WriteLast8Sizes(h, port, address, values, highIndex); });
}

// ---------------------------------------------------------------------------

GuardedLibrary::GuardedLibrary(DeviceLibrary &inner, Reporter reporter)
    : m_inner(inner), m_reporter(std::move(reporter))
{
}

// Returns the reply of the call, or an empty string after a standard exception, so a caller cannot
// tell a failure from an empty reply by the result alone. Exceptions of other types are not
// caught, and one thrown by the reporter itself also escapes.
QString GuardedLibrary::guarded(const char *name, const std::function<QString()> &call)
{
    try {
        return call();
    } catch (const std::exception &e) {
        // The message starts with a blank and names the call, as in " GetCounts: " followed by the
        // failure's text. Without a reporter the failure leaves no trace here.
        if (m_reporter)
            m_reporter(QStringLiteral(" %1: %2").arg(QLatin1String(name), QString::fromLocal8Bit(e.what())));
        return {};
    }
}

// guarded only carries texts, so the handle comes out through the captured variable and the
// returned QString is a dummy. If the backend throws, the assignment never happens and the result
// stays 0.
LinkHandleType GuardedLibrary::InitializePC()
{
    LinkHandleType handle = 0;
    guarded("InitializePC", [&] { handle = m_inner.InitializePC(); return QString(); });
    return handle;
}
// The empty QString merely satisfies guarded's signature. A failed opening returns normally, so
// the reporter is the only place where it shows.
void GuardedLibrary::InitComPort(LinkHandleType h, int port)
{
    guarded("InitComPort", [&] { m_inner.InitComPort(h, port); return QString(); });
}
void GuardedLibrary::CloseComPort(LinkHandleType h, int port)
{
    guarded("CloseComPort", [&] { m_inner.CloseComPort(h, port); return QString(); });
}
QString GuardedLibrary::GetCounts(LinkHandleType h, int port, int address)
{
    return guarded("GetCounts", [&] { return m_inner.GetCounts(h, port, address); });
}
QString GuardedLibrary::GetMults(LinkHandleType h, int port, int address)
{
    return guarded("GetMults", [&] { return m_inner.GetMults(h, port, address); });
}
QString GuardedLibrary::GetSizes(LinkHandleType h, int port, int address)
{
    return guarded("GetSizes", [&] { return m_inner.GetSizes(h, port, address); });
}
QString GuardedLibrary::GetAuxes(LinkHandleType h, int port, int address)
{
    return guarded("GetAuxes", [&] { return m_inner.GetAuxes(h, port, address); });
}
// An empty result after a write means either that the backend answered with nothing or that it
// threw; only the second case reaches the reporter.
QString GuardedLibrary::WriteThreshHold(LinkHandleType h, int port, int address, const QString &command)
{
    return guarded("WriteThreshHold", [&] { return m_inner.WriteThreshHold(h, port, address, command); });
}
QString GuardedLibrary::GetThreshHold(LinkHandleType h, int port, int address)
{
    return guarded("GetThreshHold", [&] { return m_inner.GetThreshHold(h, port, address); });
}
QString GuardedLibrary::WritePeriod(LinkHandleType h, int port, int address, std::int32_t v)
{
    return guarded("WritePeriod", [&] { return m_inner.WritePeriod(h, port, address, v); });
}
QString GuardedLibrary::WriteFreq(LinkHandleType h, int port, int address, std::int32_t v)
{
    return guarded("WriteFreq", [&] { return m_inner.WriteFreq(h, port, address, v); });
}
QString GuardedLibrary::WriteNoise(LinkHandleType h, int port, int address, std::int32_t v)
{
    return guarded("WriteNoise", [&] { return m_inner.WriteNoise(h, port, address, v); });
}
QString GuardedLibrary::WriteAddress(LinkHandleType h, int port, int address, std::int32_t v)
{
    return guarded("WriteAddress", [&] { return m_inner.WriteAddress(h, port, address, v); });
}
QString GuardedLibrary::WriteFlow(LinkHandleType h, int port, int address, std::int32_t v)
{
    return guarded("WriteFlow", [&] { return m_inner.WriteFlow(h, port, address, v); });
}
QString GuardedLibrary::WriteIndex(LinkHandleType h, int port, int address, std::int32_t v)
{
    return guarded("WriteIndex", [&] { return m_inner.WriteIndex(h, port, address, v); });
}
// The pointer is forwarded untouched and nothing is read from it here, so how many values are
// needed is up to the inner backend.
QString GuardedLibrary::Write8Sizes(LinkHandleType h, int port, int address, const std::int32_t *values, int highIndex)
{
    return guarded("Write8Sizes", [&] { return m_inner.Write8Sizes(h, port, address, values, highIndex); });
}
QString GuardedLibrary::WriteLast8Sizes(LinkHandleType h, int port, int address, const std::int32_t *values, int highIndex)
{
    return guarded("WriteLast8Sizes", [&] { return m_inner.WriteLast8Sizes(h, port, address, values, highIndex); });
}

} // namespace mirovex
