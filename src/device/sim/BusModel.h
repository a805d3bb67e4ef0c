#pragma once

#include "device/protocol/DeviceCommands.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace mirovex {

// Sixteen raw words, index 0 being word 1.
using Words16 = std::array<quint16, 16>;

inline Words16 filledWords(quint16 value)
{
    Words16 words;
    words.fill(value);
    return words;
}

// Auxiliary word (1-16) that carries a parameter; the address is word 16.
int auxWordFor(Parameter which);

// The exports a counter answers, i.e. the names a bus file may override.
const QStringList &counterExportNames();

// One simulated counter: what it holds and how it answers each call.
// Shared by the built-in simulated bus and mirovex-sim, so the two cannot drift.
struct CounterConfig {
    int address = 1;
    QList<double> sizes{2, 9, 10, 11, 13, 14, 15, 16, 17}; // micrometres; word = size × 2
    Words16 counts{}; // index 0 is word 1
    Words16 multipliers = filledWords(100);
    Words16 aux{}; // raw words; index 0 is word 1
    QMap<int, quint16> calrom; // cell address -> value
    QList<bool> sampling; // consumed per status reply, last repeats
    QMap<QString, QMap<int, QString>> replies; // export -> 1-based call number -> reply
    // Demo counter: the sampling list repeats as a cycle instead of its last
    // value, and the counts (taken as typical levels) move on each time a
    // sampling period ends.
    bool lively = false;
};

// A counter's state is its config: writes change it, and config() shows the
// sizes, aux words, CalROM cells and address as they stand now.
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
    using AddressTaken = std::function<bool(int address)>;

    // Counts the call and returns the scripted reply for it, if any.
    std::optional<QString> scripted(DeviceCall call);
    bool takeSampling();
    void refreshLivelyCounts();
    QString writeParameterOnBus(Parameter which, std::int32_t value, const AddressTaken &taken);

    CounterConfig m_config;
    Words16 m_typicalCounts{}; // lively counters vary around these
    QHash<QString, int> m_callCounts;
    int m_pendingCell = -1; // set by a CalROM command, answered by the next GetThreshHold
    int m_samplingIndex = 0;
    bool m_wasSampling = false;
    int m_cycle = 0;
};

// The counters on one bus, by address. An address with no counter answers
// with the empty reply. Move-only.
class BusModel {
public:
    BusModel() = default;
    BusModel(BusModel &&) noexcept = default;
    BusModel &operator=(BusModel &&) noexcept = default;

    // Three lively counters at 1, 3 and 12.
    static BusModel demo();
    // A bus file (JSON). On error returns nullopt and sets *error to a
    // message naming the file, the place and the fault. The reader and its
    // limits live in BusFile.h/.cpp.
    static std::optional<BusModel> fromJson(const QByteArray &json, const QString &fileName, QString *error);
    static std::optional<BusModel> fromFile(const QString &path, QString *error);

    // Refuses an address outside 1-255 or one already taken.
    bool addCounter(CounterConfig config, QString *error = nullptr);
    CounterModel *counter(int address);
    QList<int> addresses() const;

    QString GetCounts(int address);
    QString GetMults(int address);
    QString GetSizes(int address);
    QString GetAuxes(int address);
    QString WriteThreshHold(int address, const QString &command);
    QString GetThreshHold(int address);
    // An acknowledged WriteAddress moves the counter; a counter refuses to
    // move onto an address another counter holds.
    QString writeParameter(Parameter which, int address, std::int32_t value);
    QString writeSizes(SizeBlock which, int address, const std::array<std::int32_t, 8> &values);

private:
    std::map<int, std::unique_ptr<CounterModel>> m_counters;
};

} // namespace mirovex
