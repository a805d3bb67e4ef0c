#pragma once

#include "CalromCommands.h"

#include "device/DeviceLibrary.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTextStream;

namespace mirovex {

class Waiter;

// Exit codes of mirovex-cli.
enum CliExit : int {
    CliOk = 0,           // the counter acknowledged (and answered for the right cell)
    CliNoAnswer = 1,     // not acknowledged, sampling, or a reply for another cell
    CliUsageError = 2,   // bad command line, invalid value, unusable link or log
    CliLinkUnusable = 3,  // the link or the port could not be opened
    CliDifferent = 4,     // compared and found different (for comparing commands)
};

using LinkMaker = std::function<std::unique_ptr<DeviceLibrary>(const QString &linkText, QString *error)>;

// The command-line tool: parses the arguments, checks every value before
// anything is sent, then runs one command on the device operations of the
// chosen link. Results go to `out`, one-line reasons to `err`.
class Cli {
public:
    Cli(QTextStream &out, QTextStream &err, Waiter &waiter, LinkMaker makeLink);

    // The link used when --link is not given (the Link setting); "sim" if empty.
    void setDefaultLink(const QString &link) { m_defaultLink = link; }
    // The journal folder and clocks of the CalROM file commands.
    void setCalromContext(CalromCliContext context) { m_calrom = std::move(context); }

    // arguments without the program name; returns the exit code.
    int run(const QStringList &arguments);

    static QString helpText();

private:
    QTextStream &m_out;
    QTextStream &m_err;
    Waiter &m_waiter;
    LinkMaker m_makeLink;
    QString m_defaultLink;
    CalromCliContext m_calrom;
};

} // namespace mirovex
