#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QFile;
class QIODevice;

namespace mirovex {

// Puts `data` in place as the whole of the file at `path`, or leaves the file
// as it was (a stream target, see isStreamTarget, is written as it comes). The data goes to a file beside it, every
// write and the flush checked, and only then replaces the old file: a full disk never leaves an empty or shortened file
// where a good one stood. False with the system's reason in *error ("No space left on device").
bool writeWholeFile(const QString &path, const QByteArray &data, QString *error);

// A device, a pipe or /dev/stdout rather than a file that can be replaced
// whole; writeWholeFile writes such a target directly.
bool isStreamTarget(const QString &path);

// `data` to this process's standard output, every write checked.
bool writeToStandardOutput(const QByteArray &data, QString *error);

// writeWholeFile's shape, for the code that is handed its writer (tests give
// one that fails the way a full disk does).
using WholeFileWriter = std::function<bool(const QString &path, const QByteArray &data, QString *error)>;

// All of `data` into `device` (writing on after a short write until all is
// taken or the device fails), then its flush. False with the reason.
bool writeAll(QIODevice &device, const QByteArray &data, QString *error);

// Files of records, one per line, that are only ever appended to. A crash or
// a full disk may have cut the last record short; the next record must not
// be glued to that fragment.
//
// Opens `file` (its name set) for appending, unbuffered. When a plain file's
// last byte is not a line end, `lineEnd` ends that line first, so the next
// record starts on a line of its own (readers skip the fragment). A file
// that is no plain file (a device, a pipe) is written as it comes. False
// with the reason, the file closed.
bool openForRecords(QFile &file, const QByteArray &lineEnd, QString *error);

// One record, its line end included, in one write call: a record is on disk
// whole or the write failed. A short write is a failure, with the system's
// reason.
bool appendRecord(QIODevice &device, const QByteArray &record, QString *error);

} // namespace mirovex
