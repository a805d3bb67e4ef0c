/*
 * Gathers a service report from one counter in phases: sizes, status, counts, sixteen thresholds,
 * and last the threshold changes recorded in the journal. begin() resets everything for a request;
 * after that each step() does one piece of the current phase and says whether to go on at once,
 * try again later or stop. gather() is the blocking loop over those same steps. Sizes come first
 * because the headings and the shown counts are worked out from them. A failure in a step ends the
 * run, and the reason is kept in m_error.
 */
#include "ServiceReport.h"

#include "device/bus/Waiter.h"
#include "device/protocol/CalromCells.h"
#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>

#include <memory>

namespace mirovex {

namespace {

// The position whose CalROM cell this is, or 0.
int positionOfCell(int cell)
{
    // Tries the forward mapping for each position, so a cell counts only when it equals
    // threshSize(n) * 4 exactly, and a change to threshSize is followed here by itself.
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

// Folds the entries into one net change per position, with unconfirmed writes listed separately.
// It relies on the entries being oldest first: writes of 120 and then 150 over a known 100 give
// one change from 100 to 150.
QList<ThresholdChange> thresholdChanges(const QList<JournalEntry> &entries)
{
    struct Track {
        std::optional<int> known; // the last value learnt, read or written
        bool written = false;
        ThresholdChange change;
        QList<ThresholdChange> unconfirmed;
    };
    // Sorted by key, so the changes come out in order of position.
    QMap<int, Track> tracks;
    for (const JournalEntry &entry : entries) {
        const CalromRecord &r = entry.record;
        const int position = positionOfCell(r.cell);
        if (position == 0 || !r.value)
            continue;
        Track &t = tracks[position];
        // After an unconfirmed write the cell may hold the old value or the new one. The known
        // value is therefore forgotten, and a later write without its own `before` shows none
        // instead of a doubtful one.
        if (r.outcome == CalromOutcome::Unconfirmed) {
            t.unconfirmed << ThresholdChange{position, r.before ? r.before : t.known, *r.value, entry.time, true};
            t.known.reset();
            continue;
        }
        if (r.outcome == CalromOutcome::Written) {
            // Only the first write sets `before`; later ones move just the end value and its time.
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
        // A value written and then put back, 100 to 120 to 100, is no change. A missing `before`
        // never equals the value written, so such a write is listed.
        if (t.written && t.change.before != t.change.after)
            changes << t.change;
        changes << t.unconfirmed;
    }
    return changes;
}

QString unreadableJournalText(int lines)
{
    return QStringLiteral("%1 unreadable journal %2 skipped")
        .arg(lines)
        .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
}

ServiceReportGatherer::ServiceReportGatherer(DeviceOperations &ops, Waiter &waiter, CalromRecorder &recorder, Clock now,
                                             CalromPositionReader::MonotonicClock monotonicMs)
    : m_ops(ops), m_waiter(waiter), m_recorder(recorder), m_now(std::move(now)), m_monotonicMs(std::move(monotonicMs))
{
    // Without a clock from the caller, time is counted from construction by a timer that the
    // copies of this function share, the one handed to the position reader included.
    if (!m_monotonicMs) {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        m_monotonicMs = [elapsed] { return elapsed->elapsed(); };
    }
}

ServiceReportGatherer::~ServiceReportGatherer() = default;

// Blocks until the report is complete or a step fails. Only Again waits, for one tick; Next goes
// straight to the following step. `error` may be null.
std::optional<ServiceReport> ServiceReportGatherer::gather(const ServiceReportRequest &request, QString *error)
{
    begin(request);
    for (;;) {
        switch (step()) {
        case Step::Next: break;
        case Step::Again: m_waiter.wait(CalromTickMs); break;
        case Step::Done: return m_report;
        case Step::Failed:
            if (error)
                *error = m_error;
            return std::nullopt;
        }
    }
}

// Has to run before the first step(), which needs the request and the reader set here. It may be
// called again after success or failure: the sampling limit is cleared and a new reader replaces
// the old one, so nothing carries over from the earlier run.
void ServiceReportGatherer::begin(const ServiceReportRequest &request)
{
    m_request = request;
    m_report = ServiceReport();
    m_report.technician = request.technician;
    m_report.link = request.linkName;
    m_report.port = request.target.port;
    m_report.address = request.target.address;
    m_report.decimalSeparator = request.decimalSeparator;
    m_error.clear();
    m_phase = Phase::Sizes;
    m_position = 1;
    m_sampling.clear();
    m_reader = std::make_unique<CalromPositionReader>(m_ops, m_waiter, m_recorder, request.target, m_monotonicMs);
}

// The phase stays Failed, so further steps repeat the answer without touching the bus until
// begin() is called.
ServiceReportGatherer::Step ServiceReportGatherer::fail(const QString &reason)
{
    m_phase = Phase::Failed;
    m_error = reason;
    return Step::Failed;
}

ServiceReportGatherer::Step ServiceReportGatherer::notAcknowledged(const char *read)
{
    return fail(QStringLiteral("the counter at address %1 did not acknowledge the %2 read")
                    .arg(m_request.target.address)
                    .arg(QLatin1String(read)));
}

// A reply that does not fit its layout would put numbers in the report that
// the counter never sent.
ServiceReportGatherer::Step ServiceReportGatherer::malformed(DeviceCall call)
{
    return fail(malformedReplyText(m_request.target.address, call));
}

ServiceReportGatherer::Step ServiceReportGatherer::step()
{
    const CalromTarget &t = m_request.target;
    switch (m_phase) {
    case Phase::Sizes: {
        const QString reply = m_ops.readSizes(t.handle, t.port, t.address);
        if (!isAcknowledged(reply))
            return notAcknowledged("size");
        if (isMalformedReply(DeviceCall::GetSizes, reply))
            return malformed(DeviceCall::GetSizes);
        // Slots 1 to 9 are used, as in the readings; readCounts() needs these sizes later.
        for (int n = 1; n <= 9; ++n)
            m_report.sizes[n] = m_ops.readings().SizeValues[n];
        m_phase = Phase::Status;
        return Step::Next;
    }
    case Phase::Status: return readStatus();
    case Phase::Counts: return readCounts();
    case Phase::Thresholds: return readThreshold();
    // A finished run repeats its answer too, with no further reads.
    case Phase::Done: return Step::Done;
    case Phase::Failed: return Step::Failed;
    }
    return Step::Failed;
}

ServiceReportGatherer::Step ServiceReportGatherer::readStatus()
{
    // The counts of a counter that is sampling are not its last sample's.
    const CalromTarget &t = m_request.target;
    // Taken before the read but looked at after it, so it must refer to the live readings and not
    // to a copy.
    const DeviceReadings &readings = m_ops.readings();
    const QString reply = m_ops.readAux(t.handle, t.port, t.address);
    if (!isAcknowledged(reply))
        return notAcknowledged("auxiliary");
    if (isMalformedReply(DeviceCall::GetAuxes, reply))
        return malformed(DeviceCall::GetAuxes);
    // Checked before any text is stored. Again leaves the phase at Status, so the next step reads
    // the status afresh until sampling ends or the limit runs out. The limit is in milliseconds:
    // 300000 is shown as 5 minutes.
    if (isSamplingStatus(readings.AuxValues[8])) {
        if (m_sampling.expired(true, m_monotonicMs()))
            return fail(QStringLiteral("the counter at address %1 kept sampling for %2 minutes; no counts were read")
                            .arg(t.address)
                            .arg(m_sampling.limitMs() / 60000));
        return Step::Again;
    }

    QHash<QString, QString> texts;
    for (const AuxField &field : auxFieldTexts(readings, m_request.decimalSeparator))
        texts.insert(field.name, field.text);
    // Looks texts up by their listed name and changes only the caption shown. The order of the
    // names given is the order in the report, and a name without a text still gets its row, with
    // an empty one.
    const auto fields = [&texts](std::initializer_list<const char *> names) {
        QList<AuxField> list;
        for (const char *name : names)
            list << AuxField{caption(QLatin1String(name)), texts.value(QLatin1String(name))};
        return list;
    };
    m_report.parameters = fields({"Period", "Freq", "Noise", "Address", "Flow", "Index"});
    m_report.inputs = fields({"AuxInA", "AuxInB", "AuxInC", "AuxInD", "Cell"});
    m_report.alarms = fields({"Backwash", "FlowAlarm"});
    m_phase = Phase::Counts;
    return Step::Next;
}

ServiceReportGatherer::Step ServiceReportGatherer::readCounts()
{
    const CalromTarget &t = m_request.target;
    QString mults;
    const QString counts = m_ops.readCounts(t.handle, t.port, t.address, &mults);
    if (!isAcknowledged(counts))
        return notAcknowledged("counts");
    // Without multipliers every count would be 0: no answer, not data.
    if (!isAcknowledged(mults))
        return notAcknowledged("multiplier");
    if (isMalformedReply(DeviceCall::GetCounts, counts))
        return malformed(DeviceCall::GetCounts);
    if (isMalformedReply(DeviceCall::GetMults, mults))
        return malformed(DeviceCall::GetMults);
    m_report.headings = channelHeadings(m_report.sizes, m_request.decimalSeparator);
    m_report.counts = shownCounts(m_ops.readings().CountValues, m_report.sizes);
    m_phase = Phase::Thresholds;
    m_position = 1;
    return passKnownThresholds();
}

// Moves m_position on to the next threshold that has to be read, copying those the request already
// knows. With 1 to 3 known it stops at 4; readThreshold() reads that one and calls this again from
// 5. When all sixteen are known, the report is finished without a threshold read. Positions count
// from 1, the arrays from 0.
ServiceReportGatherer::Step ServiceReportGatherer::passKnownThresholds()
{
    for (; m_position <= 16; ++m_position) {
        const std::optional<int> known = m_request.known[static_cast<std::size_t>(m_position - 1)];
        if (!known)
            return Step::Next;
        m_report.thresholds[static_cast<std::size_t>(m_position - 1)] = *known;
    }

    const CalromTarget &t = m_request.target;
    // Taken once the thresholds are complete; the same moment is the reference for the journal
    // search below.
    m_report.time = m_now().toUTC();
    QList<JournalEntry> entries;
    for (const JournalEntry &entry :
         recentJournalEntries(m_request.journalPath, t.address, m_report.time, &m_report.unreadableJournalLines)) {
        // The search is by address alone, and the same address on another link or port is another
        // counter.
        if (entry.link == m_request.journalLink && entry.record.port == t.port)
            entries << entry;
    }
    m_report.changes = thresholdChanges(entries);
    m_phase = Phase::Done;
    return Step::Done;
}

// Makes one attempt per step. On Again m_position is unchanged, so the next step tries the same
// position; it moves on only after the value is stored.
ServiceReportGatherer::Step ServiceReportGatherer::readThreshold()
{
    const CalromPositionReader::Attempt read = m_reader->attempt(m_position);
    switch (read.kind) {
    case CalromPositionReader::Attempt::Kind::Again: return Step::Again;
    case CalromPositionReader::Attempt::Kind::GaveUp: return fail(read.error);
    case CalromPositionReader::Attempt::Kind::Value: break;
    }
    m_report.thresholds[static_cast<std::size_t>(m_position - 1)] = read.value;
    ++m_position;
    return passKnownThresholds();
}

} // namespace mirovex
