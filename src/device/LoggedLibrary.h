/*
 * Declares two decorators that are device libraries themselves and borrow another one, so they can
 * be stacked on each other or on any backend. LoggedLibrary records the outcome of calls and lets
 * failures through, whereas GuardedLibrary ends standard exceptions and reports them. Neither
 * changes a successful reply. Each funnels its text calls through one private helper, which is
 * where a change to logging or failure handling belongs.
 */
#pragma once

#include "DeviceLibrary.h"

#include <functional>

namespace mirovex {

class SessionLog;

// Wraps any backend and writes one CALL line per call to the session log:
//   CALL <export> <port> <address> <argument> -> <reply>
class LoggedLibrary final : public DeviceLibrary {
public:
    // Both objects are kept by reference and not owned, so they must outlive this wrapper.
    LoggedLibrary(DeviceLibrary &inner, SessionLog &log);

    LinkHandleType InitializePC() override;
    void InitComPort(LinkHandleType handle, int port) override;
    void CloseComPort(LinkHandleType handle, int port) override;
    QString GetCounts(LinkHandleType handle, int port, int address) override;
    QString GetMults(LinkHandleType handle, int port, int address) override;
    QString GetSizes(LinkHandleType handle, int port, int address) override;
    QString GetAuxes(LinkHandleType handle, int port, int address) override;
    // The command text itself becomes the argument field of the CALL line.
    QString WriteThreshHold(LinkHandleType handle, int port, int address, const QString &command) override;
    QString GetThreshHold(LinkHandleType handle, int port, int address) override;
    QString WritePeriod(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteFreq(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteNoise(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteAddress(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteFlow(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteIndex(LinkHandleType handle, int port, int address, std::int32_t value) override;
    // values must point to at least eight numbers, since all eight are read for the log before the
    // backend is called.
    QString Write8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values, int highIndex) override;
    QString WriteLast8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values, int highIndex) override;

private:
    // Shared path of the calls that have a port, an address and a text reply; it rethrows what it
    // logs.
    QString logged(const char *name, int port, int address, const QString &argument,
                   const std::function<QString()> &call);
    // Takes its fields as ready texts, so that calls without a port or an address can pass "-"
    // instead.
    void line(const char *name, const QString &port, const QString &address, const QString &argument,
              const QString &reply);

    DeviceLibrary &m_inner;
    SessionLog &m_log;
};

// Keeps a failure raised inside a backend from escaping into an event
// handler: the call then yields the empty reply (not acknowledged), as a
// silent counter would, and the failure's text goes to the reporter.
class GuardedLibrary final : public DeviceLibrary {
public:
    using Reporter = std::function<void(const QString &message)>;
    // inner must outlive this object. The reporter may be empty, in which case failures are
    // swallowed without a message.
    GuardedLibrary(DeviceLibrary &inner, Reporter reporter);

    // Yields 0 when the backend throws.
    LinkHandleType InitializePC() override;
    // Gives the caller no sign of failure; only the reporter learns of it.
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
    QString Write8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values, int highIndex) override;
    QString WriteLast8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values, int highIndex) override;

private:
    // name is used only in the failure message; a successful call leaves no trace of it.
    QString guarded(const char *name, const std::function<QString()> &call);

    DeviceLibrary &m_inner;
    // Called on the thread that made the failing call, before that call returns its empty reply.
    Reporter m_reporter;
};

} // namespace mirovex
