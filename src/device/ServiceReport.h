#pragma once

#include "AuxFields.h"
#include "CalromJournal.h"
#include "CalromRead.h"
#include "ChannelTexts.h"
#include "OneBased.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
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
    OneBased<std::int32_t, 16> sizes; // entries 1-9: the size boundaries, µm
    std::array<int, 16> thresholds{}; // position 1 is thresholds[0]
    QList<ThresholdChange> changes; // within the 24 hours before `time`
    ChannelTexts headings;
    ChannelTexts counts;
};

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
class ServiceReportGatherer {
public:
    using Clock = std::function<QDateTime()>;

    ServiceReportGatherer(DeviceOperations &ops, Waiter &waiter, CalromRecorder &recorder, Clock now,
                          CalromPositionReader::MonotonicClock monotonicMs = {});

    // nullopt with a one-line *error when the counter did not answer, refused,
    // or kept sampling beyond the window's limit.
    std::optional<ServiceReport> gather(const ServiceReportRequest &request, QString *error);

private:
    // The status read, asked again while the counter samples; false with
    // the reason when it does not answer or samples beyond the limit.
    bool readStatusWhenNotSampling(const CalromTarget &target, QString *error);

    DeviceOperations &m_ops;
    Waiter &m_waiter;
    CalromRecorder &m_recorder;
    Clock m_now;
    CalromPositionReader::MonotonicClock m_monotonicMs;
};

} // namespace mirovex
