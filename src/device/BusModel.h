#pragma once

#include "DeviceOperations.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace mirovex {

// One simulated counter: what it holds and how it answers each call.
// Shared by the built-in simulated bus and mirovex-sim, so the two cannot drift.
struct CounterConfig {
    int address = 1;
    QList<double> sizes{2, 9, 10, 11, 13, 14, 15, 16, 17};   // micrometres; word = size × 2
    std::array<quint16, 16> counts{};                        // index 0 is word 1
    std::array<quint16, 16> multipliers{};                   // default 100 each
    std::array<quint16, 16> aux{};                           // raw words; index 0 is word 1
    QMap<int, quint16> calrom;                               // cell address -> value
    QList<bool> sampling;                                    // consumed per status reply, last repeats
    QMap<QString, QMap<int, QString>> replies;               // export -> 1-based call number -> reply
    bool lively = false;                                     // demo counter: counts and sampling move on their own
};

class CounterModel {
public:
    explicit CounterModel(CounterConfig config);

    int address() const { return m_config.address; }
    const CounterConfig &config() const { return m_config; }

    QString GetCounts();
    QString GetMults();
    QString GetSizes();
    QString GetAuxes();
    QString WriteThreshHold(const QString &command);
    QString GetThreshHold();
    QString writeParameter(Parameter which, std::int32_t value);
    QString writeSizes(SizeBlock which, const std::array<std::int32_t, 8> &values);

private:
    friend class BusModel;
    // Returns the scripted reply for this call of the export, if any.
    std::optional<QString> scripted(const QString &exportName);

    CounterConfig m_config;
    QHash<QString, int> m_callCounts;
    int m_pendingReadAddress = -1;   // set by a read command, answered by the next GetThreshHold
    bool m_lastWriteAcknowledged = false;
    int m_samplingIndex = 0;
    int m_cycle = 0;
};

// The counters on one bus, by address. An address with no counter answers
// with the empty reply.
class BusModel {
public:
    BusModel() = default;

    // Three lively counters at 1, 3 and 12.
    static BusModel demo();
    // A bus file (JSON). On error returns nullopt and sets *error to a
    // message naming the file, the place and the fault.
    static std::optional<BusModel> fromJson(const QByteArray &json, const QString &fileName, QString *error);
    static std::optional<BusModel> fromFile(const QString &path, QString *error);

    bool addCounter(CounterConfig config, QString *error = nullptr);
    CounterModel *counter(int address);
    QList<int> addresses() const;

    QString GetCounts(int address);
    QString GetMults(int address);
    QString GetSizes(int address);
    QString GetAuxes(int address);
    QString WriteThreshHold(int address, const QString &command);
    QString GetThreshHold(int address);
    QString writeParameter(Parameter which, int address, std::int32_t value);
    QString writeSizes(SizeBlock which, int address, const std::array<std::int32_t, 8> &values);

private:
    std::map<int, std::unique_ptr<CounterModel>> m_counters;
};

} // namespace mirovex
