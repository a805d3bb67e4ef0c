/*
 * Simulates a bus of counters that answer in the reply strings of the device calls. BusModel finds
 * the CounterModel for an address and hands the call on; an address without a counter gives a null
 * string. A counter first looks for a scripted reply and only then works from its configuration,
 * which successful writes change. Status and threshold reads share one sampling sequence, and each
 * unscripted one moves it a step on; in a lively counter the end of a sampling period brings new
 * counts. A threshold read needs an accepted CalROM command before it.
 */
#include "BusModel.h"

#include "device/protocol/CalromCells.h"

#include <algorithm>
#include <cmath>

namespace mirovex {

namespace {

// The whole answer to an accepted write, and the first character of a reply that carries words.
const QString Acknowledged = QStringLiteral("A");
const QString Refused = QStringLiteral("N");

// Upper case matters: commandWord() takes no lower-case digits. 161 gives "00A1"; bits above the
// low sixteen are dropped.
QString hex4(int value)
{
    return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

// "A" and the sixteen words, word 16 first: word 1 is the last group.
QString sixteenWordReply(const Words16 &words)
{
    QString reply = Acknowledged;
    for (int n = 16; n >= 1; --n)
        reply += hex4(words[static_cast<std::size_t>(n - 1)]);
    return reply;
}

// Size words count half micrometres, so 2.5 becomes 5. Results outside a word are clamped, not
// wrapped.
quint16 sizeWord(double size)
{
    return static_cast<quint16>(std::clamp<long>(std::lround(size * 2.0), 0, 0xFFFF));
}

bool fitsWord(std::int64_t value)
{
    return value >= 0 && value <= 0xFFFF;
}

bool validAddress(std::int64_t value)
{
    return value >= 1 && value <= 255;
}

// A well-mixed 64-bit hash, so the demo's counts look random but repeat
// exactly from run to run.
quint64 mix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Four upper-case hex digits from position `from` of a CalROM command.
std::optional<int> commandWord(const QString &command, int from)
{
    // The caller must have checked that four characters follow `from`, as at() does not tolerate
    // an index past the end. "00A1" gives 161; a lower-case digit or a sign gives nullopt.
    int value = 0;
    for (int i = from; i < from + 4; ++i) {
        const QChar c = command.at(i);
        int digit;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

// Word numbers count from 1, as in the replies; subtract 1 to index the aux array.
int auxWordFor(Parameter which)
{
    switch (which) {
    case Parameter::Period: return 11;
    case Parameter::Frequency: return 10;
    case Parameter::Noise: return 12;
    case Parameter::Address: return 16;
    case Parameter::Flow: return 9;
    case Parameter::Index: return 7;
    }
    return 16;
}

const QStringList &counterExportNames()
{
    // Every call from GetCounts on reaches a counter.
    static const QStringList names = [] {
        QStringList all;
        for (const DeviceCall call : AllDeviceCalls) {
            // Relies on the enumerator order: a call declared before GetCounts is left out of the
            // list.
            if (call >= DeviceCall::GetCounts)
                all << callName(call);
        }
        return all;
    }();
    return names;
}

// ---------------------------------------------------------------- counter

CounterModel::CounterModel(CounterConfig config) : m_config(std::move(config))
{
    m_config.aux[15] = static_cast<quint16>(m_config.address);
    // The configured counts stay here as the base for each lively refresh, so the random spread
    // never builds up from cycle to cycle.
    m_typicalCounts = m_config.counts;
}

// Calls are counted per export name from 1, whether or not a reply is scripted for them. A
// scripted reply makes the caller return at once, so that call stores nothing, does not advance
// the sampling sequence and leaves the pending cell alone.
std::optional<QString> CounterModel::scripted(DeviceCall call)
{
    const QString exportName = callName(call);
    const int count = ++m_callCounts[exportName];
    const auto byExport = m_config.replies.constFind(exportName);
    if (byExport == m_config.replies.constEnd())
        return std::nullopt;
    const auto reply = byExport->constFind(count);
    if (reply == byExport->constEnd())
        return std::nullopt;
    return *reply;
}

// Has side effects, so call it once per reply. A lively counter repeats its sequence; any other
// stays on the last entry, so {true, false} gives true, false, false and so on. An empty sequence
// means never sampling.
bool CounterModel::takeSampling()
{
    const QList<bool> &sequence = m_config.sampling;
    bool sampling = false;
    if (!sequence.isEmpty()) {
        const int size = static_cast<int>(sequence.size());
        if (m_config.lively) {
            sampling = sequence.at(m_samplingIndex % size);
            m_samplingIndex = (m_samplingIndex + 1) % size;
        } else {
            sampling = sequence.at(std::min(m_samplingIndex, size - 1));
            // May reach `size`, one past the end; the min() in the line before brings it back to
            // the last entry.
            m_samplingIndex = std::min(m_samplingIndex + 1, size);
        }
    }
    // A lively counter has new counts each time a sampling period ends.
    if (m_config.lively && m_wasSampling && !sampling) {
        // With five idle and two sampling entries, calls 6 and 7 report sampling and call 8 wraps
        // to idle, which starts cycle 1.
        ++m_cycle;
        refreshLivelyCounts();
    }
    m_wasSampling = sampling;
    return sampling;
}

void CounterModel::refreshLivelyCounts()
{
    for (std::size_t i = 0; i < m_typicalCounts.size(); ++i) {
        // Address, cycle and channel sit in separate bit ranges, so each channel of each counter
        // gets its own value per cycle, the same in every run.
        const quint64 seed = (static_cast<quint64>(m_config.address) << 40) ^ (static_cast<quint64>(m_cycle) << 8) ^ i;
        // The factor runs from 0.75 to 1.25 in 1001 steps: a typical count of 1850 varies between
        // 1388 and 2313, and a typical 0 stays 0.
        const double spread = 0.75 + 0.5 * static_cast<double>(mix(seed) % 1001) / 1000.0;
        const long value = std::lround(m_typicalCounts[i] * spread);
        m_config.counts[i] = static_cast<quint16>(std::clamp<long>(value, 0, 0xFFFF));
    }
}

QString CounterModel::GetCounts()
{
    if (auto reply = scripted(DeviceCall::GetCounts))
        return *reply;
    return sixteenWordReply(m_config.counts);
}

QString CounterModel::GetMults()
{
    if (auto reply = scripted(DeviceCall::GetMults))
        return *reply;
    return sixteenWordReply(m_config.multipliers);
}

QString CounterModel::GetSizes()
{
    if (auto reply = scripted(DeviceCall::GetSizes))
        return *reply;
    // Words past the ninth boundary, or past a shorter list, stay 0.
    Words16 words{};
    for (int i = 0; i < std::min<int>(9, static_cast<int>(m_config.sizes.size())); ++i)
        words[static_cast<std::size_t>(i)] = sizeWord(m_config.sizes.at(i));
    return sixteenWordReply(words);
}

QString CounterModel::GetAuxes()
{
    if (auto reply = scripted(DeviceCall::GetAuxes))
        return *reply;
    Words16 words = m_config.aux;
    // Word 8 keeps its configured alarm bits; only the sampling bit is replaced, and only in this
    // copy.
    words[7] = static_cast<quint16>((words[7] & ~quint16(SamplingBit)) | (takeSampling() ? quint16(SamplingBit) : 0));
    words[15] = static_cast<quint16>(m_config.address);
    return sixteenWordReply(words);
}

QString CounterModel::WriteThreshHold(const QString &command)
{
    if (auto reply = scripted(DeviceCall::WriteThreshHold))
        return *reply;
    // value, CalROM address, mode (0 write, 1 read), spare "0000"
    if (command.size() != 16)
        return Refused;
    // The length check above must come first, since commandWord() reads without bounds checks.
    // "00A1000800000000" writes 161 to cell 8.
    const auto value = commandWord(command, 0);
    const auto cell = commandWord(command, 4);
    const auto mode = commandWord(command, 8);
    const auto spare = commandWord(command, 12);
    if (!value || !cell || !mode || !spare || *spare != 0)
        return Refused;
    if (*mode == CalromWrite)
        m_config.calrom[*cell] = static_cast<quint16>(*value);
    else if (*mode != CalromRead)
        return Refused;
    // Set for reads and writes alike, so GetThreshHold() can return a written cell's value too. A
    // refused command never gets here and leaves an earlier pending cell in place.
    m_pendingCell = *cell;
    return Acknowledged;
}

QString CounterModel::GetThreshHold()
{
    if (auto reply = scripted(DeviceCall::GetThreshHold))
        return *reply;
    // Only a CalROM command gives the counter something to answer.
    if (m_pendingCell < 0)
        return Refused;
    const int cell = m_pendingCell;
    // One command allows one answer: a second read without a new command is refused.
    m_pendingCell = -1;
    const quint16 status = takeSampling() ? quint16(SamplingBit) : 0;
    // Status, value, cell, then a zero word. After 161 was written to cell 8 the idle counter
    // answers "A000000A100080000". A cell never written reads as 0.
    return Acknowledged + hex4(status) + hex4(m_config.calrom.value(cell, 0)) + hex4(cell) + hex4(0);
}

QString CounterModel::writeParameter(Parameter which, std::int32_t value)
{
    // With no check for taken addresses, any address from 1 to 255 is accepted here.
    return writeParameterOnBus(which, value, {});
}

QString CounterModel::writeParameterOnBus(Parameter which, std::int32_t value, const AddressTaken &taken)
{
    if (auto reply = scripted(parameterCall(which)))
        return *reply;
    if (which == Parameter::Address) {
        if (!validAddress(value))
            return Refused;
        // Rewriting the counter's own address is allowed, although the bus reports it as in use.
        if (value != m_config.address && taken && taken(value))
            return Refused;
        m_config.address = value;
    } else if (!fitsWord(value)) {
        return Refused;
    }
    m_config.aux[static_cast<std::size_t>(auxWordFor(which) - 1)] = static_cast<quint16>(value);
    return Acknowledged;
}

QString CounterModel::writeSizes(SizeBlock which, const std::array<std::int32_t, 8> &values)
{
    if (auto reply = scripted(which == SizeBlock::First8 ? DeviceCall::Write8Sizes : DeviceCall::WriteLast8Sizes))
        return *reply;
    // Each boundary travels as its size word, twice the micrometres.
    for (const std::int32_t v : values) {
        // Doubled in 64 bits so that a large value cannot overflow: 32767 passes as 65534, 32768
        // is refused. All eight values, padding included, are checked before any is stored, so a
        // refusal changes nothing.
        if (!fitsWord(2 * static_cast<std::int64_t>(v)))
            return Refused;
    }
    // Makes indexes 0 to 8 valid whichever block is written first.
    while (m_config.sizes.size() < 9)
        m_config.sizes.append(0);
    if (which == SizeBlock::First8) {
        for (int i = 0; i < 8; ++i)
            m_config.sizes[i] = values[static_cast<std::size_t>(i)];
    } else {
        // Only the ninth boundary exists; the other seven values are padding.
        m_config.sizes[8] = values[0];
    }
    return Acknowledged;
}

// ---------------------------------------------------------------- demo bus

namespace {

CounterConfig demoCounter(int address, QList<double> sizes, Words16 typicalCounts, Words16 aux, QList<bool> sampling)
{
    CounterConfig config;
    config.address = address;
    config.sizes = std::move(sizes);
    config.counts = typicalCounts;
    config.aux = aux;
    config.sampling = std::move(sampling);
    config.lively = true;
    // Factory table v3.0, and cell 6 as the write sequences leave it.
    for (int i = 0; i < 16; ++i)
        config.calrom.insert(ThreshSizes[i] * 4, static_cast<quint16>(DefaultThresholdsV3[i]));
    config.calrom.insert(CellSixAddress, static_cast<quint16>(CellSixValue));
    return config;
}

// Idle entries come first, so the first replies show no sampling, and wrapping from the last entry
// to the first ends a sampling period.
QList<bool> samplingCycle(int idle, int sampling)
{
    QList<bool> cycle;
    for (int i = 0; i < idle; ++i)
        cycle.append(false);
    for (int i = 0; i < sampling; ++i)
        cycle.append(true);
    return cycle;
}

} // namespace

// ---------------------------------------------------------------- bus

BusModel BusModel::demo()
{
    // aux words: 1-4 inputs in mV, 6 cell in mV, 7 index, 8 status (0x4000 alarm
    // bits valid, 0x1000 backwash, 0x2000 flow alarm), 9 flow, 10 frequency,
    // 11 period, 12 noise; 16 is filled in with the address.
    BusModel bus;
    // Aux words not listed start at 0. In the status words below, 0x6000 is valid alarm bits plus
    // flow alarm, and 0x5000 valid alarm bits plus backwash.
    bus.addCounter(demoCounter(1, {2, 9, 10, 11, 13, 14, 15, 16, 17}, {1850, 420, 265, 150, 92, 47, 21, 9},
                               {2500, 1250, 0, 4980, 0, 3350, 1, 0x4000, 100, 60, 30, 100}, samplingCycle(5, 2)));
    bus.addCounter(demoCounter(3, {2, 3, 4, 5, 6, 7, 8, 9, 10}, {5200, 3100, 1900, 1240, 810, 520, 300, 180},
                               {1800, 0, 3300, 0, 0, 3290, 2, 0x6000, 95, 120, 60, 120}, samplingCycle(3, 3)));
    bus.addCounter(demoCounter(12, {2, 3, 5, 7, 10, 15, 20, 25, 50}, {960, 610, 310, 160, 72, 25, 9, 3},
                               {4000, 4000, 120, 0, 0, 3410, 12, 0x5000, 110, 240, 120, 80}, samplingCycle(7, 1)));
    return bus;
}

bool BusModel::addCounter(CounterConfig config, QString *error)
{
    if (!validAddress(config.address)) {
        if (error)
            *error = QStringLiteral("address %1 is outside 1-255").arg(config.address);
        return false;
    }
    if (m_counters.count(config.address) != 0) {
        if (error)
            *error = QStringLiteral("address %1 is already used").arg(config.address);
        return false;
    }
    // Copied before the config is moved from: the order in which emplace's arguments are evaluated
    // is not fixed.
    const int address = config.address;
    m_counters.emplace(address, std::make_unique<CounterModel>(std::move(config)));
    return true;
}

// Returns nullptr for an unused address. The bus keeps ownership.
CounterModel *BusModel::counter(int address)
{
    const auto it = m_counters.find(address);
    return it == m_counters.end() ? nullptr : it->second.get();
}

QList<int> BusModel::addresses() const
{
    QList<int> out;
    for (const auto &entry : m_counters)
        out.append(entry.first);
    return out;
}

QString BusModel::GetCounts(int address)
{
    CounterModel *c = counter(address);
    return c ? c->GetCounts() : QString();
}

QString BusModel::GetMults(int address)
{
    CounterModel *c = counter(address);
    return c ? c->GetMults() : QString();
}

QString BusModel::GetSizes(int address)
{
    CounterModel *c = counter(address);
    return c ? c->GetSizes() : QString();
}

QString BusModel::GetAuxes(int address)
{
    CounterModel *c = counter(address);
    return c ? c->GetAuxes() : QString();
}

QString BusModel::WriteThreshHold(int address, const QString &command)
{
    CounterModel *c = counter(address);
    return c ? c->WriteThreshHold(command) : QString();
}

QString BusModel::GetThreshHold(int address)
{
    CounterModel *c = counter(address);
    return c ? c->GetThreshHold() : QString();
}

QString BusModel::writeParameter(Parameter which, int address, std::int32_t value)
{
    CounterModel *c = counter(address);
    if (!c)
        return {};
    // The check against the other counters' addresses also guarantees that the new key is free
    // when the entry is moved below.
    QString reply = c->writeParameterOnBus(which, value, [this](int a) { return m_counters.count(a) != 0; });
    if (c->address() != address) {
        // The entry must follow an address change, or the counter would still answer at its old
        // address. Extracting the node keeps the same CounterModel, with its call counts and
        // pending cell, and `c` stays valid.
        auto node = m_counters.extract(address);
        node.key() = c->address();
        m_counters.insert(std::move(node));
    }
    return reply;
}

QString BusModel::writeSizes(SizeBlock which, int address, const std::array<std::int32_t, 8> &values)
{
    CounterModel *c = counter(address);
    return c ? c->writeSizes(which, values) : QString();
}

} // namespace mirovex
