/*
 * Keeps CalROM reads and writes as JSON text, one object per line, and finds the recent ones for
 * one address again. CalromJournal::record stamps a record with the clock's time and the current
 * link, turns it into a line and appends it to the file. recentJournalEntries goes the other way,
 * parsing line by line and filtering by address and time. Writer and parser each spell out the key
 * names but share one outcome table, so a renamed key has to change in both.
 */
#include "CalromJournal.h"

#include "Conversions.h"
#include "FileWriting.h"
#include "device/protocol/DeviceOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace mirovex {

namespace {

struct OutcomeName {
    CalromOutcome outcome;
    const char *name;
};

// Searched in both directions, so each outcome and each word may appear once only. The words are
// stored in journals: after renaming one, lines already written with the old word no longer parse.
const OutcomeName kOutcomes[] = {
    {CalromOutcome::Read, "read"},
    {CalromOutcome::Written, "written"},
    {CalromOutcome::Refused, "refused"},
    {CalromOutcome::Aborted, "aborted"},
    {CalromOutcome::Unconfirmed, "unconfirmed"},
};

// An unknown number becomes an explicit null, not a missing key, because the parser accepts null
// here but refuses an absent key.
QJsonValue optionalNumber(const std::optional<int> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// A whole number within a CalROM word or a bus address; anything else is no
// value of the journal.
std::optional<int> wholeNumber(const QJsonValue &value, int low, int high)
{
    if (!value.isDouble())
        return std::nullopt;
    // JSON has a single number type, so 12.5 and 70000 both arrive as doubles. The fraction and
    // range are checked before the cast, which is undefined for a double that does not fit an int.
    const double d = value.toDouble();
    if (d != std::floor(d) || d < low || d > high)
        return std::nullopt;
    return static_cast<int>(d);
}

} // namespace

QString outcomeName(CalromOutcome outcome)
{
    for (const OutcomeName &o : kOutcomes) {
        if (o.outcome == outcome)
            return QLatin1String(o.name);
    }
    // An outcome missing from the table gives an empty word, which parseJournalLine then refuses.
    return QString();
}

std::optional<CalromOutcome> outcomeFromName(const QString &name)
{
    for (const OutcomeName &o : kOutcomes) {
        if (name == QLatin1String(o.name))
            return o.outcome;
    }
    return std::nullopt;
}

CalromOutcome singleWriteOutcome(ThresholdStep step)
{
    switch (step) {
    case ThresholdStep::CommandRefused: return CalromOutcome::Refused;
    case ThresholdStep::ReadBackMissing: return CalromOutcome::Unconfirmed;
    case ThresholdStep::ReadBack: break;
    }
    return CalromOutcome::Written;
}

bool JournalEntry::operator==(const JournalEntry &other) const
{
    // The size is left out because it is computed from the cell and so cannot differ on its own.
    const CalromRecord &a = record;
    const CalromRecord &b = other.record;
    return time == other.time && link == other.link && a.port == b.port && a.address == b.address && a.cell == b.cell
           && a.before == b.before && a.value == b.value && a.outcome == b.outcome;
}

QByteArray journalLine(const JournalEntry &entry)
{
    const CalromRecord &r = entry.record;
    QJsonObject o;
    // The conversion to UTC matters for reading back: parseJournalLine refuses a time that is not
    // in UTC.
    o.insert(QStringLiteral("time"), entry.time.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("link"), entry.link);
    o.insert(QStringLiteral("port"), r.port);
    o.insert(QStringLiteral("address"), r.address);
    o.insert(QStringLiteral("cell"), r.cell);
    // Derived, for readers of the file: cell 10 gives 2.5. The parser ignores it and works from
    // the cell.
    o.insert(QStringLiteral("size"), entry.size());
    o.insert(QStringLiteral("before"), optionalNumber(r.before));
    o.insert(QStringLiteral("value"), optionalNumber(r.value));
    o.insert(QStringLiteral("outcome"), outcomeName(r.outcome));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<JournalEntry> parseJournalLine(const QByteArray &line, QString *error)
{
    const auto fail = [error](const QString &reason) -> std::optional<JournalEntry> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    // The parser places a text cut short one past its end; the end is where it stops.
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("not JSON: %1 at offset %2")
                        .arg(parseError.errorString())
                        .arg(std::min<qsizetype>(parseError.offset, line.size())));
    if (!document.isObject())
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject o = document.object();

    JournalEntry entry;
    // A missing key or a value that is not a string turns into empty text, which fails the
    // validity check below.
    const QString timeText = o.value(QStringLiteral("time")).toString();
    entry.time = QDateTime::fromString(timeText, Qt::ISODateWithMs);
    if (!entry.time.isValid() || entry.time.timeSpec() != Qt::UTC)
        return fail(QStringLiteral("time: %1 is no UTC time").arg(quotedJsonText(timeText)));
    // Only the type is checked: an empty link is valid, as the journal writes one until setLink is
    // called.
    if (!o.value(QStringLiteral("link")).isString())
        return fail(QStringLiteral("link: missing"));
    entry.link = o.value(QStringLiteral("link")).toString();

    CalromRecord &r = entry.record;
    // Each row points into the entry being built, so the loop checks a number against its range
    // and stores it in one pass.
    const struct {
        const char *key;
        int *target;
        int low;
        int high;
    } numbers[] = {
        {"port", &r.port, 0, 0xFFFF},
        {"address", &r.address, 0, 255},
        {"cell", &r.cell, 0, 0xFFFF},
    };
    for (const auto &n : numbers) {
        const auto value = wholeNumber(o.value(QLatin1String(n.key)), n.low, n.high);
        if (!value)
            return fail(QStringLiteral("%1: missing or out of range").arg(QLatin1String(n.key)));
        *n.target = *value;
    }
    for (const char *key : {"before", "value"}) {
        // An absent key yields an undefined value, which is not null, so it falls through to
        // wholeNumber and is refused. Null leaves the target empty, which stays distinct from a
        // stored 0.
        const QJsonValue v = o.value(QLatin1String(key));
        std::optional<int> &target = key[0] == 'b' ? r.before : r.value;
        if (v.isNull())
            continue;
        target = wholeNumber(v, 0, 0xFFFF);
        if (!target)
            return fail(QStringLiteral("%1: neither null nor a value 0-65535").arg(QLatin1String(key)));
    }
    const QString outcomeText = o.value(QStringLiteral("outcome")).toString();
    const auto outcome = outcomeFromName(outcomeText);
    if (!outcome)
        return fail(QStringLiteral("outcome: %1 is none of read, written, refused, aborted, unconfirmed")
                        .arg(quotedJsonText(outcomeText)));
    r.outcome = *outcome;
    return entry;
}

QList<JournalEntry> recentJournalEntries(const QString &path, int address, const QDateTime &now, int *unreadable)
{
    QList<JournalEntry> entries;
    // Reset before the file is opened, so a missing journal gives an empty list and a count of 0.
    if (unreadable)
        *unreadable = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QDateTime since = now.addSecs(qint64{-24} * 3600);
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // No error text is requested, since unreadable lines are only counted. The count comes
        // before the address filter because a broken line has no address to compare.
        const auto entry = parseJournalLine(line);
        if (!entry && unreadable)
            ++*unreadable;
        if (!entry || entry->record.address != address)
            continue;
        // The window excludes its start and includes its end: with now at 12:00, an entry from
        // exactly 12:00 the day before is dropped and one from 12:00 today is kept. Entries later
        // than now, as after the clock was set back, are left out.
        if (entry->time > since && entry->time <= now)
            entries << *entry;
    }
    return entries;
}

CalromJournal::CalromJournal(const QString &folder)
    : m_folder(folder), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

QString CalromJournal::defaultFolder()
{
    // Named outright rather than taken from the running program's name, so
    // the window and mirovex-cli keep one journal.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Mirovex");
}

QString CalromJournal::path() const
{
    // Worked out on each call, so an empty folder follows the default location.
    return QDir(m_folder.isEmpty() ? defaultFolder() : m_folder).filePath(fileName());
}

void CalromJournal::record(const CalromRecord &record)
{
    const QString file = path();
    QFile out(file);
    // Opened per line: nothing is lost if the program ends without closing,
    // and a folder that appears later (a remounted share) is used again.
    // A line a full disk cut short is ended first, so this one stays whole.
    const bool written =
        QDir().mkpath(QFileInfo(file).absolutePath()) && openForRecords(out, "\n", nullptr)
        && appendRecord(out, journalLine(JournalEntry{m_clock().toUTC(), m_link, record}) + '\n', nullptr);
    if (!written && !m_failureReported) {
        // Set before the callback runs, so a callback that records again cannot trigger a second
        // report. It is never cleared: failed() stays true even if later records are written, and
        // a callback installed after the first failure is not called.
        m_failureReported = true;
        if (m_failureReport)
            m_failureReport();
    }
}

} // namespace mirovex
