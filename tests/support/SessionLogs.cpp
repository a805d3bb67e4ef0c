/*
 * Reads a session log back as a list of events without their timestamps, and opens a log at a path
 * of its own for writing.
 */
#include "SessionLogs.h"

#include <QFile>
#include <QRegularExpression>

namespace mirovex::test {

QStringList sessionLogEvents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList events;
    static const QRegularExpression shape(QStringLiteral("^\\d+\\.\\d{3} (.*)$"));
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // "12.345 abc" gives "abc"; a line of another shape stays in the list, marked, so a
        // comparison exposes it.
        const auto match = shape.match(line);
        events << (match.hasMatch() ? match.captured(1) : QStringLiteral("BAD LINE: ") + line);
    }
    return events;
}

ScratchLog::ScratchLog() : path(dir.filePath(QStringLiteral("session.log")))
{
    log.open(path);
}

} // namespace mirovex::test
