/*
 * Reads a session log back from disk so that tests can compare it. The two event readers share one
 * parser that strips the times, then keep either the START events or everything else, so a
 * malformed line shows up among the events and not among the starts. Each call reads the file
 * afresh, and a file that cannot be opened gives an empty list, just like an empty log.
 */
#include "SessionLogs.h"

#include <QFile>
#include <QRegularExpression>

namespace mirovex::test {

namespace {

QStringList allEvents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList events;
    // The time needs exactly three decimals and one space after it: "12.345 START a" gives "START
    // a", while "12.34 START a" is a bad line.
    static const QRegularExpression shape(QStringLiteral("^\\d+\\.\\d{3} (.*)$"));
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto match = shape.match(line);
        events << (match.hasMatch() ? match.captured(1) : QStringLiteral("BAD LINE: ") + line);
    }
    return events;
}

bool isStart(const QString &event)
{
    return event.startsWith(QLatin1String("START "));
}

} // namespace

QStringList sessionLogEvents(const QString &path)
{
    QStringList events = allEvents(path);
    events.removeIf(isStart);
    return events;
}

QStringList sessionLogStarts(const QString &path)
{
    QStringList starts = allEvents(path);
    starts.removeIf([](const QString &event) { return !isStart(event); });
    return starts;
}

QStringList sessionLogLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Relies on the members' order: dir is declared before path, so the folder exists when the path is
// built in it.
ScratchLog::ScratchLog() : path(dir.filePath(QStringLiteral("session.log")))
{
    log.open(path);
}

} // namespace mirovex::test
