/*
 * Turns each library call into a ForwardedCall record and a closure that runs the same call on the
 * inner library, then hands both to forward(), which the derived class supplies. That override
 * decides whether the closure runs, and for the calls with a reply its return value is what the
 * caller gets. The record only describes the call: the closure holds its own arguments, so the
 * inner library receives those and not the record's text. The link handle is passed on but is not
 * part of the record.
 */
#include "ForwardingLibrary.h"

#include <QStringList>

namespace mirovex {

namespace {
// Reads eight integers whatever highIndex says, so values must point at that many. The values 1 to
// 8 give "1,2,3,4,5,6,7,8".
QString eightValues(const std::int32_t *values)
{
    QStringList parts;
    for (int i = 0; i < 8; ++i)
        parts << QString::number(values[i]);
    return parts.join(QLatin1Char(','));
}
} // namespace

QString ForwardingLibrary::reply(DeviceCall which, int port, int address, const QString &argument,
                                 const std::function<QString()> &invoke)
{
    // The closures capture the caller's arguments by reference, so forward() must run invoke
    // before it returns and must not keep it for later.
    return forward({which, port, address, argument, ForwardedCall::Result::Reply}, invoke);
}

LinkHandleType ForwardingLibrary::InitializePC()
{
    // Stays 0 when forward() returns without the inner call having completed, as after an
    // exception that GuardedLibrary catches.
    LinkHandleType handle = 0;
    forward({DeviceCall::InitializePC, std::nullopt, std::nullopt, {}, ForwardedCall::Result::Handle}, [&] {
        // forward() carries only text, so the handle leaves through the captured variable. A
        // handle of 5 also goes back as "5", but changing that text does not change what the
        // caller receives.
        handle = m_inner.InitializePC();
        return QString::number(handle);
    });
    return handle;
}

void ForwardingLibrary::InitComPort(LinkHandleType h, int port)
{
    // The returned text is dropped here, so Result::Nothing is what tells a decorator that an
    // empty text is normal for this call and not a missing reply.
    forward({DeviceCall::InitComPort, port, std::nullopt, {}, ForwardedCall::Result::Nothing}, [&] {
        m_inner.InitComPort(h, port);
        return QString();
    });
}

void ForwardingLibrary::CloseComPort(LinkHandleType h, int port)
{
    forward({DeviceCall::CloseComPort, port, std::nullopt, {}, ForwardedCall::Result::Nothing}, [&] {
        m_inner.CloseComPort(h, port);
        return QString();
    });
}

QString ForwardingLibrary::GetCounts(LinkHandleType h, int port, int address)
{
    return reply(DeviceCall::GetCounts, port, address, {}, [&] { return m_inner.GetCounts(h, port, address); });
}
QString ForwardingLibrary::GetMults(LinkHandleType h, int port, int address)
{
    return reply(DeviceCall::GetMults, port, address, {}, [&] { return m_inner.GetMults(h, port, address); });
}
QString ForwardingLibrary::GetSizes(LinkHandleType h, int port, int address)
{
    return reply(DeviceCall::GetSizes, port, address, {}, [&] { return m_inner.GetSizes(h, port, address); });
}
QString ForwardingLibrary::GetAuxes(LinkHandleType h, int port, int address)
{
    return reply(DeviceCall::GetAuxes, port, address, {}, [&] { return m_inner.GetAuxes(h, port, address); });
}
QString ForwardingLibrary::WriteThreshHold(LinkHandleType h, int port, int address, const QString &command)
{
    return reply(DeviceCall::WriteThreshHold, port, address, command,
                 [&] { return m_inner.WriteThreshHold(h, port, address, command); });
}
QString ForwardingLibrary::GetThreshHold(LinkHandleType h, int port, int address)
{
    return reply(DeviceCall::GetThreshHold, port, address, {}, [&] { return m_inner.GetThreshHold(h, port, address); });
}
QString ForwardingLibrary::WritePeriod(LinkHandleType h, int port, int address, std::int32_t v)
{
    // The record gets the value as decimal text, -1 as "-1", while the inner call gets the integer
    // itself.
    return reply(DeviceCall::WritePeriod, port, address, QString::number(v),
                 [&] { return m_inner.WritePeriod(h, port, address, v); });
}
QString ForwardingLibrary::WriteFreq(LinkHandleType h, int port, int address, std::int32_t v)
{
    return reply(DeviceCall::WriteFreq, port, address, QString::number(v),
                 [&] { return m_inner.WriteFreq(h, port, address, v); });
}
QString ForwardingLibrary::WriteNoise(LinkHandleType h, int port, int address, std::int32_t v)
{
    return reply(DeviceCall::WriteNoise, port, address, QString::number(v),
                 [&] { return m_inner.WriteNoise(h, port, address, v); });
}
QString ForwardingLibrary::WriteAddress(LinkHandleType h, int port, int address, std::int32_t v)
{
    return reply(DeviceCall::WriteAddress, port, address, QString::number(v),
                 [&] { return m_inner.WriteAddress(h, port, address, v); });
}
QString ForwardingLibrary::WriteFlow(LinkHandleType h, int port, int address, std::int32_t v)
{
    return reply(DeviceCall::WriteFlow, port, address, QString::number(v),
                 [&] { return m_inner.WriteFlow(h, port, address, v); });
}
QString ForwardingLibrary::WriteIndex(LinkHandleType h, int port, int address, std::int32_t v)
{
    return reply(DeviceCall::WriteIndex, port, address, QString::number(v),
                 [&] { return m_inner.WriteIndex(h, port, address, v); });
}
QString ForwardingLibrary::Write8Sizes(LinkHandleType h, int port, int address, const std::int32_t *values,
                                       int highIndex)
{
    // The sizes are read for the record before forward() starts, so even when the inner call is
    // never run. highIndex goes on unchanged and does not appear in the record.
    return reply(DeviceCall::Write8Sizes, port, address, eightValues(values),
                 [&] { return m_inner.Write8Sizes(h, port, address, values, highIndex); });
}
QString ForwardingLibrary::WriteLast8Sizes(LinkHandleType h, int port, int address, const std::int32_t *values,
                                           int highIndex)
{
    // The argument text has the same form as for Write8Sizes; only the record's call tells the two
    // apart.
    return reply(DeviceCall::WriteLast8Sizes, port, address, eightValues(values),
                 [&] { return m_inner.WriteLast8Sizes(h, port, address, values, highIndex); });
}

} // namespace mirovex
