#pragma once
// Session logs in tests: the events a log holds, and a log of a test's own.
#include "device/bus/SessionLog.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace mirovex::test {

// The events of a session log, without their times; a line not shaped as
// "seconds event" comes back as "BAD LINE: " and the line.
// The START line that opens each run is left out: what a run did is read
// here, which run it was with sessionLogStarts.
QStringList sessionLogEvents(const QString &path);
// The START events alone, one per run appended to the log.
QStringList sessionLogStarts(const QString &path);
// The lines as written, times included.
QStringList sessionLogLines(const QString &path);

// A session log in a temporary folder of its own, opened when made: the log
// to hand to what writes it, and its events to read back.
struct ScratchLog {
    ScratchLog();

    QTemporaryDir dir;
    QString path;
    SessionLog log;

    QStringList events() const { return sessionLogEvents(path); }
};

} // namespace mirovex::test
