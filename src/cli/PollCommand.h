#pragma once

#include "device/bus/DeviceLibrary.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

class QTextStream;

namespace mirovex {

class DeviceOperations;
class Waiter;

// What `poll` takes from the program around it.
struct PollCliContext {
    std::function<QDateTime()> now; // unset: the system time; the time of each row
    std::function<qint64()> monotonicMs; // unset: a steady clock; paces the ticks
    // Waits up to the given milliseconds; false when Ctrl+C asked the poll
    // to end. Unset: the waiter, never interrupted.
    std::function<bool(int milliseconds)> pause;
    // Called as polling begins: from then on Ctrl+C ends the poll, not the program.
    std::function<void()> catchInterrupt;
};

struct PollOptions {
    int intervalMs = 2000; // from the start of one tick to the next, as the window polls
    int count = 0; // ticks to run; 0: until Ctrl+C
    bool csv = false; // CSV (RFC 4180) instead of an aligned table
    bool json = false; // one JSON object per row instead of a table
};

// A link that is up, and where the rows go.
struct PollSession {
    DeviceOperations &ops;
    Waiter &waiter;
    LinkHandleType handle;
    int port;
    QTextStream &out;
    QTextStream &err;
    const PollCliContext &context;
};

// The option words of poll (without "--"): those that take a value, and the flag.
bool isPollOption(const QString &name);
bool pollOptionTakesValue(const QString &name);
// Checks the values of the poll options given (name without "--" → value,
// empty for the flag); a one-line *error when one is not valid.
bool parsePollOptions(const QList<QPair<QString, QString>> &given, PollOptions *options, QString *error);

QString pollUsage();
QString pollHelp();

// Reads the sizes once (the headings of the header), then polls the counter
// at `address` as the window does: per tick the status read, and when the
// counter is not sampling the counts read and the device check's auxiliary
// read. One row per tick that read counts. Returns the exit code: 0, or 1
// when the counter never answered a status read (or the size read).
int runPoll(PollSession &session, int address, const PollOptions &options);

} // namespace mirovex
