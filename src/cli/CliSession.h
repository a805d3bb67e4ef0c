#pragma once

#include "device/bus/DeviceCalls.h"
#include "device/bus/DeviceLibrary.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QTextStream;

namespace mirovex {

class DeviceOperations;
class Waiter;

// Exit codes of mirovex-cli, the same for every command.
enum CliExit : int {
    CliOk = 0, // done: the counter acknowledged and answered as asked
    CliNoAnswer = 1, // the counter did not answer, refused, is sampling, answered for another cell or malformed,
                     // or a file could not be written
    CliUsageError = 2, // bad command line, invalid value, unusable bus file or setting: nothing was sent
    CliLinkUnusable = 3, // the link or the port could not be opened
    CliDifferent = 4, // compared and found different (for comparing commands)
};

// What the CalROM commands take from the program around them.
struct CalromCliContext {
    QString journalFolder; // empty: the user's application data folder
    std::function<qint64()> monotonicMs; // unset: a steady clock; bounds a counter that keeps sampling
    std::function<QDateTime()> now; // unset: the system time; journal lines and file times
};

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

// What a command runs on: a link that is up, the counter's port and the
// pause after each command, where results and reasons go, and the program's
// clocks and folders.
struct CliSession {
    DeviceOperations &ops;
    Waiter &waiter;
    LinkHandleType handle;
    int port;
    int delay;
    QString link;
    QTextStream &out;
    QTextStream &err;
    const CalromCliContext &calrom;
    const PollCliContext &poll;

    // A one-line reason on err; exit code 1.
    int refuse(const QString &reason) const;
    int notAcknowledged(int address) const;
    // An acknowledged reply that does not fit its layout gives no value here.
    int malformed(int address, DeviceCall call) const;
};

// A checked command, ready to run once the link is up; returns the exit code.
using CliCommand = std::function<int(CliSession &)>;

} // namespace mirovex
