/*
 * Gathers one counter's service report through a fixed chain of device calls, then works out from
 * the calibration journal which thresholds changed. gather() asks for sizes, status, counts and
 * the missing thresholds in that order, and the first step that fails ends it with a reason, so a
 * report is either complete or absent. The device calls leave their numbers in the readings
 * reached through m_ops, so each copy out of them depends on the call before it.
 * thresholdChanges() works on the journal entries alone and talks to no device.
 */
#include "ServiceReport.h"

#include "CalromCommand.h"
#include "DeviceOperations.h"
#include "ReplyDecoding.h"
#include "Waiter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>

#include <memory>

namespace mirovex {

namespace {

// The position whose CalROM cell this is, or 0.
int positionOfCell(int cell)
{
    // Tries each position in turn, since a position's cell is four times its threshSize; 0 can
    // mean "none" because positions start at 1.
    for (int n = 1; n <= 16; ++n) {
        if (threshSize(n) * 4 == cell)
            return n;
    }
    return 0;
}

// The window's captions of the auxiliary texts, where they differ from the
// names the texts are listed under.
QString caption(const QString &name)
{
    return name == QLatin1String("FlowAlarm") ? QStringLiteral("Flow Alarm") : name;
}

} // namespace

QList<ThresholdChange> thresholdChanges(const QList<JournalEntry> &entries)
{
    // One position's state while the journal is walked; `change` means something only once
    // `written` is set.
    struct Track {
        std::optional<int> known; // the last value learnt, read or written
        bool written = false;
        ThresholdChange change;
        QList<ThresholdChange> unconfirmed;
    };
    // Keyed by position, so walking the map at the end gives the rows in position order.
    QMap<int, Track> tracks;
    for (const JournalEntry &entry : entries) {
        const CalromRecord &r = entry.record;
        const int position = positionOfCell(r.cell);
        // An entry without a value is skipped whole: it neither updates nor clears what is known
        // of the position.
        if (position == 0 || !r.value)
            continue;
        Track &t = tracks[position];
        if (r.outcome == CalromOutcome::Unconfirmed) {
            t.unconfirmed << ThresholdChange{position, r.before ? r.before : t.known, *r.value, entry.time, true};
            // Forgetting the value keeps a later row honest: read 20, unconfirmed 25, then written
            // 30 with no "before" of its own gives a change to 30 with no earlier value, not one
            // from 20.
            t.known.reset();
            continue;
        }
        if (r.outcome == CalromOutcome::Written) {
            // Only the first write sets `before`, while later ones move `after` and the time: 20
            // to 25, then 25 to 30, becomes one change from 20 to 30.
            if (!t.written) {
                t.written = true;
                t.change.position = position;
                t.change.before = r.before ? r.before : t.known;
            }
            t.change.after = *r.value;
            t.change.time = entry.time;
        }
        if (r.outcome == CalromOutcome::Written || r.outcome == CalromOutcome::Read)
            t.known = r.value;
    }
    QList<ThresholdChange> changes;
    for (const Track &t : std::as_const(tracks)) {
        // An empty `before` compares unequal to every int, so a write over an unknown value is
        // still listed, while 20 to 25 and back to 20 is dropped.
        if (t.written && t.change.before != t.change.after)
            changes << t.change;
        // Added even when the position has no change row of its own.
        changes << t.unconfirmed;
    }
    return changes;
}

ServiceReportGatherer::ServiceReportGatherer(DeviceOperations &ops, Waiter &waiter, CalromRecorder &recorder, Clock now,
                                             CalromPositionReader::MonotonicClock monotonicMs)
    : m_ops(ops), m_waiter(waiter), m_recorder(recorder), m_now(std::move(now)), m_monotonicMs(std::move(monotonicMs))
{
    // The lambda keeps the timer alive after the constructor returns, and copies of the clock
    // share that one timer.
    if (!m_monotonicMs) {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        m_monotonicMs = [elapsed] { return elapsed->elapsed(); };
    }
}

bool ServiceReportGatherer::readStatusWhenNotSampling(const CalromTarget &t, QString *error)
{
    // -1 means no sampling seen yet; the limit runs from the first status that shows sampling, not
    // from the start of the call.
    qint64 samplingSince = -1;
    for (;;) {
        if (!isAcknowledged(m_ops.readAux(t.handle, t.port, t.address))) {
            *error = QStringLiteral("the counter at address %1 did not acknowledge the auxiliary read").arg(t.address);
            return false;
        }
        if (!(roundHalfEven(m_ops.readings().AuxValues[8]) & SamplingBit))
            return true;
        const qint64 now = m_monotonicMs();
        if (samplingSince < 0) {
            // The limit is tested only after a fresh status read, so a counter that has just
            // finished sampling succeeds even when the time is up.
            samplingSince = now;
        } else if (now - samplingSince >= CalromSamplingLimitMs) {
            *error = QStringLiteral("the counter at address %1 kept sampling for %2 minutes; no counts were read")
                         .arg(t.address)
                         .arg(CalromSamplingLimitMs / 60000);
            return false;
        }
        m_waiter.wait(CalromTickMs);
    }
}

std::optional<ServiceReport> ServiceReportGatherer::gather(const ServiceReportRequest &request, QString *error)
{
    const CalromTarget &t = request.target;
    // Failures leave gather() through here, which lets the caller pass a null `error`.
    const auto fail = [&](const QString &reason) -> std::optional<ServiceReport> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const auto notAcknowledged = [&](const char *read) {
        return fail(QStringLiteral("the counter at address %1 did not acknowledge the %2 read")
                        .arg(t.address)
                        .arg(QLatin1String(read)));
    };

    ServiceReport report;
    report.technician = request.technician;
    report.link = request.linkName;
    report.port = t.port;
    report.address = t.address;

    // Bound once and used after several calls below, so each value must be copied out after the
    // read that fills it.
    const DeviceReadings &readings = m_ops.readings();
    if (!isAcknowledged(m_ops.readSizes(t.handle, t.port, t.address)))
        return notAcknowledged("size");
    for (int n = 1; n <= 9; ++n)
        report.sizes[n] = static_cast<std::int32_t>(roundHalfEven(readings.SizeValues[n]));

    // The counts of a counter that is sampling are not its last sample's.
    QString reason;
    if (!readStatusWhenNotSampling(t, &reason))
        return fail(reason);

    // Built from the answer that showed the counter not sampling, so parameters, inputs and alarms
    // all belong to that one status read.
    QHash<QString, QString> texts;
    for (const AuxField &field : auxFieldTexts(readings, request.decimalSeparator))
        texts.insert(field.name, field.text);
    const auto fields = [&texts](std::initializer_list<const char *> names) {
        QList<AuxField> list;
        // The lookup uses the listed name and the caption is only the label; a name that is not
        // found gives an empty text, not a failure.
        for (const char *name : names)
            list << AuxField{caption(QLatin1String(name)), texts.value(QLatin1String(name))};
        return list;
    };
    report.parameters = fields({"Period", "Freq", "Noise", "Address", "Flow", "Index"});
    report.inputs = fields({"AuxInA", "AuxInB", "AuxInC", "AuxInD", "Cell"});
    report.alarms = fields({"Backwash", "FlowAlarm"});

    QString mults;
    if (!isAcknowledged(m_ops.readCounts(t.handle, t.port, t.address, &mults)))
        return notAcknowledged("counts");
    // Without multipliers every count would be 0: no answer, not data.
    if (!isAcknowledged(mults))
        return notAcknowledged("multiplier");
    // Headings and counts are both laid out from the sizes copied earlier, so their columns agree.
    report.headings = channelHeadings(report.sizes);
    report.counts = shownCounts(readings.CountValues, report.sizes);

    CalromPositionReader reader(m_ops, m_waiter, m_recorder, t, m_monotonicMs);
    for (int n = 1; n <= 16; ++n) {
        // A known value, even 0, saves a device read; position n sits at index n - 1.
        std::optional<int> value = request.known[static_cast<std::size_t>(n - 1)];
        if (!value) {
            value = reader.read(n, &reason);
            if (!value)
                return fail(reason);
        }
        report.thresholds[static_cast<std::size_t>(n - 1)] = *value;
    }

    // One timestamp serves as the report's time and as the reference for the journal look-back, so
    // the two cannot disagree.
    report.time = m_now().toUTC();
    QList<JournalEntry> entries;
    for (const JournalEntry &entry : recentJournalEntries(request.journalPath, t.address, report.time)) {
        // Link and port must be matched here because thresholdChanges() tells entries apart by
        // position alone and would merge two counters' histories.
        if (entry.link == request.journalLink && entry.record.port == t.port)
            entries << entry;
    }
    report.changes = thresholdChanges(entries);
    return report;
}

} // namespace mirovex
