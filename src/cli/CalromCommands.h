#pragma once

#include "CliSession.h"
#include "CommandTable.h"

#include <QString>

class QTextStream;

namespace mirovex {

class CalromJournal;

// The calibration journal of one command on `link`, in the context's folder
// and on its clock; a journal that cannot be written is said once on `err`.
CalromJournal commandJournal(const CalromCliContext &context, const QString &link, QTextStream &err);

// calrom-save, calrom-restore and calrom-diff. Their checks read the file a
// restore or a diff takes before any link exists: a refused file sends
// nothing. A restore from a file saved from another address is refused
// unless --force is given.
QList<CliCommandEntry> calromFileCommands();

// What a CalROM write whose read-back was lost says: the counter may hold
// the value, and the user is given the command that tells.
QString unconfirmedWriteText(int address, int cell);

} // namespace mirovex
