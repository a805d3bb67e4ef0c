#pragma once

#include "device/bus/DeviceLibrary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class QTextStream;

namespace mirovex {

class CalromJournal;
class DeviceOperations;
class Waiter;

// What the CalROM file commands take from the program around them.
struct CalromCliContext {
    QString journalFolder; // empty: the user's application data folder
    std::function<qint64()> monotonicMs; // unset: a steady clock; bounds a counter that keeps sampling
    std::function<QDateTime()> now; // unset: the system time; journal lines and file times
};

// A link that is up, with the counter's port and the pause after each command.
struct CalromSession {
    DeviceOperations &ops;
    Waiter &waiter;
    LinkHandleType handle;
    int port;
    int delay;
    QString link;
    QTextStream &out;
    QTextStream &err;
    const CalromCliContext &context;
};

using CalromFileCommand = std::function<int(CalromSession &)>;

// The calibration journal of one command on `link`, in the context's folder
// and on its clock; a journal that cannot be written is said once on `err`.
CalromJournal commandJournal(const CalromCliContext &context, const QString &link, QTextStream &err);

// calrom-save, calrom-restore and calrom-diff.
bool isCalromFileCommand(const QString &name);
QString calromFileCommandUsage(const QString &name);
// Checks the words of one of those commands, and reads the file a restore or
// a diff takes, before any link exists: a refused file sends nothing. Returns
// an empty command with a one-line *error otherwise. A restore from a file
// saved from another address is refused unless `force` is set.
CalromFileCommand parseCalromFileCommand(const QStringList &words, bool force, QString *error);
// What a CalROM write whose read-back was lost says: the counter may hold
// the value, and the user is given the command that tells.
QString unconfirmedWriteText(int address, int cell);
// Their lines in the help text.
QString calromFileCommandsHelp();

} // namespace mirovex
