#pragma once

#include "device/bus/DeviceLibrary.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>

#include <functional>

namespace mirovex::test {

// A device library for tests: records every call as a readable line and
// answers from a script. Lines read like the session log without times:
//   "GetSizes 1 3 -", "WriteThreshHold 1 3 00A0000600000000", "Write8Sizes 1 3 2,3,4,5,6,7,8,9"
// Reply lookup, first match wins: a queued reply for the export (consumed),
// the responder, a standing reply for export and address, one for the export,
// else the empty text (no answer).
class FakeLibrary final : public DeviceLibrary {
public:
    QStringList calls;
    LinkHandleType handle = 7;

    void setReply(const QString &exportName, const QString &reply) { m_standing[{exportName, -1}] = reply; }
    void setReply(const QString &exportName, int address, const QString &reply)
    {
        m_standing[{exportName, address}] = reply;
    }
    void queueReplies(const QString &exportName, const QStringList &replies) { m_queued[exportName] += replies; }
    void setThrow(const QString &exportName, const QString &message) { m_throws[exportName] = message; }
    void clearThrow(const QString &exportName) { m_throws.remove(exportName); }
    // Answers any call the queue has not answered; return a null QString to fall through.
    std::function<QString(const QString &exportName, int address, const QString &argument)> responder;

    QStringList callsOf(const QString &exportName) const;
    // The argument field of each call of an export, in order.
    QStringList argumentsOf(const QString &exportName) const;
    void clear() { calls.clear(); }

    LinkHandleType InitializePC() override;
    void InitComPort(LinkHandleType handle, int port) override;
    void CloseComPort(LinkHandleType handle, int port) override;
    QString GetCounts(LinkHandleType, int port, int address) override { return call("GetCounts", port, address, "-"); }
    QString GetMults(LinkHandleType, int port, int address) override { return call("GetMults", port, address, "-"); }
    QString GetSizes(LinkHandleType, int port, int address) override { return call("GetSizes", port, address, "-"); }
    QString GetAuxes(LinkHandleType, int port, int address) override { return call("GetAuxes", port, address, "-"); }
    QString WriteThreshHold(LinkHandleType, int port, int address, const QString &command) override
    {
        return call("WriteThreshHold", port, address, command);
    }
    QString GetThreshHold(LinkHandleType, int port, int address) override
    {
        return call("GetThreshHold", port, address, "-");
    }
    QString WritePeriod(LinkHandleType, int port, int address, std::int32_t v) override
    {
        return call("WritePeriod", port, address, QString::number(v));
    }
    QString WriteFreq(LinkHandleType, int port, int address, std::int32_t v) override
    {
        return call("WriteFreq", port, address, QString::number(v));
    }
    QString WriteNoise(LinkHandleType, int port, int address, std::int32_t v) override
    {
        return call("WriteNoise", port, address, QString::number(v));
    }
    QString WriteAddress(LinkHandleType, int port, int address, std::int32_t v) override
    {
        return call("WriteAddress", port, address, QString::number(v));
    }
    QString WriteFlow(LinkHandleType, int port, int address, std::int32_t v) override
    {
        return call("WriteFlow", port, address, QString::number(v));
    }
    QString WriteIndex(LinkHandleType, int port, int address, std::int32_t v) override
    {
        return call("WriteIndex", port, address, QString::number(v));
    }
    QString Write8Sizes(LinkHandleType, int port, int address, const std::int32_t *values, int highIndex) override;
    QString WriteLast8Sizes(LinkHandleType, int port, int address, const std::int32_t *values, int highIndex) override;

private:
    QString call(const char *exportName, int port, int address, const QString &argument);

    QMap<QPair<QString, int>, QString> m_standing;
    QHash<QString, QStringList> m_queued;
    QHash<QString, QString> m_throws;
};

} // namespace mirovex::test
