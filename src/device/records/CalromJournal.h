#pragma once

#include "device/protocol/CalromRecorder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace mirovex {

QString outcomeName(CalromOutcome outcome);
std::optional<CalromOutcome> outcomeFromName(const QString &name);

enum class ThresholdStep;
// A single write as its transaction ended: written, refused, or acknowledged
// but unconfirmed (the counter may hold the value).
CalromOutcome singleWriteOutcome(ThresholdStep step);

// A record with the time and link it happened on: one line of the journal.
struct JournalEntry {
    QDateTime time; // UTC
    QString link;
    CalromRecord record;

    double size() const { return record.cell / 4.0; }
    bool operator==(const JournalEntry &other) const;
};

// One JSON object on one line (no line end), keys:
//   time, link, port, address, cell, size, before, value, outcome
// before and value are null when not known.
QByteArray journalLine(const JournalEntry &entry);
// The entry of one line; nullopt with a one-line *error for a line that is
// not such an object.
std::optional<JournalEntry> parseJournalLine(const QByteArray &line, QString *error = nullptr);

// The entries of `path` for the counter at `address` whose time lies within
// the 24 hours before `now`, oldest first. Lines that do not parse (a line
// cut short by a crash or a full disk) are skipped; *unreadable, when given,
// counts them, whatever their counter.
QList<JournalEntry> recentJournalEntries(const QString &path, int address, const QDateTime &now,
                                         int *unreadable = nullptr);

// The per-user calibration journal, calrom-journal.jsonl, appended to as the
// work happens. A journal that cannot be written is reported once through
// the failure callback; the calibration work goes on regardless.
class CalromJournal final : public CalromRecorder {
public:
    using Clock = std::function<QDateTime()>;
    using FailureReport = std::function<void()>;

    // `folder` empty: defaultFolder().
    explicit CalromJournal(const QString &folder = QString());

    // Mirovex's data folder of the user (on Linux $XDG_DATA_HOME/Mirovex),
    // the same for the window and the command-line tool.
    static QString defaultFolder();
    static QString fileName() { return QStringLiteral("calrom-journal.jsonl"); }
    QString path() const;

    void setLink(const QString &link) { m_link = link; }
    QString link() const { return m_link; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The time the journal puts on a line written now.
    QDateTime now() const { return m_clock(); }
    void setFailureReport(FailureReport report) { m_failureReport = std::move(report); }
    bool failed() const { return m_failureReported; }

    void record(const CalromRecord &record) override;

private:
    QString m_folder;
    QString m_link;
    Clock m_clock;
    FailureReport m_failureReport;
    bool m_failureReported = false;
};

} // namespace mirovex
