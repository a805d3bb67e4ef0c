#pragma once

#include "CalromJournal.h"
#include "device/bus/DeviceCalls.h"
#include "device/protocol/AuxFields.h"
#include "device/protocol/CalromRead.h"
#include "device/protocol/ChannelTexts.h"
#include "device/protocol/OneBased.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mirovex {

class DeviceOperations;
class Waiter;

// A threshold written in the hours a report looks back over.
struct ThresholdChange {
    int position = 0; // 1-16
    std::optional<int> before; // none when the journal never learnt it
    int after = 0; // for an unconfirmed write, the value sent
    QDateTime time; // of the last write, UTC
    // A write the counter acknowledged without confirming it: a row of its
    // own, never the position's value after.
    bool unconfirmed = false;

    bool operator==(const ThresholdChange &) const = default;
};

// The threshold changes one counter's journal lines tell of (oldest first,
// as recentJournalEntries gives them), in position order: for each position
// written, the value before its first write (the line's own "before", else
// the last value read or written before it) and the value of its last write.
// A position written back to the value it is known to have had is left out;
// refused and aborted writes changed nothing, and cell 6 is no position.
// Each unconfirmed write follows its position's change as a row of its own;
// after it, what the cell holds is not known until it is read or written.
QList<ThresholdChange> thresholdChanges(const QList<JournalEntry> &entries);

// What a service report states about one counter. Texts are as the main
// window shows them.
struct ServiceReport {
    QDateTime time; // UTC
    QString technician;
    QString link; // as the status line names it
    int port = 0;
    int address = 0;
    QList<AuxField> parameters; // Period, Freq, Noise, Address, Flow, Index
    QList<AuxField> inputs; // AuxInA-D, Cell
    QList<AuxField> alarms; // Backwash, Flow Alarm
    // Entries 1-9: the size boundaries in µm, with their halves as the
    // counter keeps them (2.5); the headings over the counts likewise.
    OneBased<double, 16> sizes;
    std::array<int, 16> thresholds{}; // position 1 is thresholds[0]
    QList<ThresholdChange> changes; // within the 24 hours before `time`
    // Journal lines that could not be read (cut short by a crash or a full
    // disk): said beside the report, not in it.
    int unreadableJournalLines = 0;
    ChannelTexts headings;
    ChannelTexts counts;
    QChar decimalSeparator = QLatin1Char('.'); // of the numbers the report writes itself
};

// "2 unreadable journal lines skipped", for a report's unreadable lines.
QString unreadableJournalText(int lines);

// What a report is gathered for, besides the counter's own answers.
struct ServiceReportRequest {
    CalromTarget target;
    QString technician;
    QString linkName;
    // The calibration journal to look back in, and the link and port its
    // lines name for this bus (an address alone may be another counter on
    // another bus).
    QString journalPath;
    QString journalLink;
    // Thresholds already known (the window's fields); the others are read.
    std::array<std::optional<int>, 16> known{};
    QChar decimalSeparator = QLatin1Char('.');
};

// Gathers a report through the device operations: the size boundaries, the
// status with the auxiliary inputs, alarms and parameters (asked again,
// CalromTickMs apart, while the counter samples, as polling shows counts
// only when it does not), one counts reading, the thresholds not known yet,
// then the journal's changes. Every threshold read goes to the recorder.
//
// One exchange with the counter per step(), so the window can run the
// gathering as a chain of timer ticks; gather() runs the same steps to the
// end for the command line.
class ServiceReportGatherer {
public:
    using Clock = std::function<QDateTime()>;

    // Next: go on with the next step. Again: the counter is sampling or
    // answered for another cell; ask again CalromTickMs later. Done: report()
    // is whole. Failed: error() says why.
    enum class Step { Next, Again, Done, Failed };

    ServiceReportGatherer(DeviceOperations &ops, Waiter &waiter, CalromRecorder &recorder, Clock now,
                          CalromPositionReader::MonotonicClock monotonicMs = {});
    ~ServiceReportGatherer();

    // nullopt with a one-line *error when the counter did not answer, refused,
    // sent a reply that does not fit its layout, or kept sampling beyond the
    // window's limit. Blocks: the pauses are the waiter's.
    std::optional<ServiceReport> gather(const ServiceReportRequest &request, QString *error);

    // Starts over with `request`; nothing is sent until step().
    void begin(const ServiceReportRequest &request);
    Step step();
    // The threshold positions known or read so far, 0-16.
    int positionsDone() const
    {
        return m_phase == Phase::Thresholds ? m_position - 1 : m_phase == Phase::Done ? 16 : 0;
    }
    const ServiceReport &report() const { return m_report; }
    QString error() const { return m_error; }

private:
    enum class Phase { Sizes, Status, Counts, Thresholds, Done, Failed };

    Step fail(const QString &reason);
    Step malformed(DeviceCall call);
    Step notAcknowledged(const char *read);
    // The status read, asked again while the counter samples.
    Step readStatus();
    Step readCounts();
    // Takes the known thresholds from the current position on; the journal's
    // changes once all sixteen are there.
    Step passKnownThresholds();
    Step readThreshold();

    DeviceOperations &m_ops;
    Waiter &m_waiter;
    CalromRecorder &m_recorder;
    Clock m_now;
    CalromPositionReader::MonotonicClock m_monotonicMs;

    ServiceReportRequest m_request;
    ServiceReport m_report;
    QString m_error;
    Phase m_phase = Phase::Done;
    int m_position = 1; // the threshold position to be read next
    SamplingWait m_sampling{CalromReplyPolicy::Waiting.samplingMs}; // of the status read
    std::unique_ptr<CalromPositionReader> m_reader;
};

} // namespace mirovex
