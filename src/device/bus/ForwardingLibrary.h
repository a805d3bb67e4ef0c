#pragma once

#include "DeviceCalls.h"
#include "DeviceLibrary.h"

#include <functional>
#include <optional>

namespace mirovex {

// One call passed on by a decorator: what a log line or a report names.
struct ForwardedCall {
    enum class Result { Handle, Nothing, Reply };
    DeviceCall which;
    std::optional<int> port; // nullopt: the call has no port
    std::optional<int> address; // nullopt: the call has no address
    QString argument; // the command text, value or eight sizes; empty when none
    Result result = Result::Reply;

    QString name() const { return callName(which); }
};

// Base of the decorators over a backend: implements the seventeen calls once
// and routes each through forward(), so a decorator says only what it adds.
// `invoke` runs the inner call and returns its reply; for InitializePC the
// handle as decimal text, for InitComPort and CloseComPort an empty text.
class ForwardingLibrary : public DeviceLibrary {
public:
    LinkHandleType InitializePC() override;
    void InitComPort(LinkHandleType handle, int port) override;
    void CloseComPort(LinkHandleType handle, int port) override;
    QString GetCounts(LinkHandleType handle, int port, int address) override;
    QString GetMults(LinkHandleType handle, int port, int address) override;
    QString GetSizes(LinkHandleType handle, int port, int address) override;
    QString GetAuxes(LinkHandleType handle, int port, int address) override;
    QString WriteThreshHold(LinkHandleType handle, int port, int address, const QString &command) override;
    QString GetThreshHold(LinkHandleType handle, int port, int address) override;
    QString WritePeriod(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteFreq(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteNoise(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteAddress(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteFlow(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteIndex(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString Write8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values,
                        int highIndex) override;
    QString WriteLast8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values,
                            int highIndex) override;

protected:
    explicit ForwardingLibrary(DeviceLibrary &inner) : m_inner(inner) {}
    virtual QString forward(const ForwardedCall &call, const std::function<QString()> &invoke) = 0;

private:
    QString reply(DeviceCall which, int port, int address, const QString &argument,
                  const std::function<QString()> &invoke);

    DeviceLibrary &m_inner;
};

} // namespace mirovex
