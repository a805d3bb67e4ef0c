#pragma once

#include "CliSession.h"
#include "CommandTable.h"
#include "device/records/SettingKeys.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTextStream;

namespace mirovex {

class Waiter;

// Where a link says why a port cannot be used (an empty text: the problem is over).
using LinkReport = std::function<void(const QString &message)>;
using LinkMaker =
    std::function<std::unique_ptr<DeviceLibrary>(const QString &linkText, const LinkReport &report, QString *error)>;

// How a run reaches its counter.
struct SessionOptions {
    QString link; // empty: the default link
    int port = setting::ComPort.fallback;
    int delay = setting::Delay.fallback; // ms after each write
    QString logPath; // empty: no session log
    bool stats = false; // the line statistics on standard error and in the log after the command
    bool statsInLog = false; // the same lines in the log alone, as the window program's log ends
};

// The command-line tool: parses the arguments, checks every value before
// anything is sent, then runs one command on the device operations of the
// chosen link. Results go to `out`, one-line reasons to `err`.
class Cli {
public:
    Cli(QTextStream &out, QTextStream &err, Waiter &waiter, LinkMaker makeLink);

    // The name its messages begin with; mirovex-cli unless another program
    // runs its commands through runSession.
    void setProgramName(const QString &name) { m_program = name; }
    // The version --version prints, for the first line of the session log.
    void setVersion(const QString &version) { m_version = version; }

    // The link used when --link is not given (the Link setting); "sim" if empty.
    void setDefaultLink(const QString &link) { m_defaultLink = link; }
    // The journal folder and clocks of the CalROM file commands.
    void setCalromContext(CalromCliContext context) { m_calrom = std::move(context); }
    // The clocks of poll, its pause between ticks and how it catches Ctrl+C.
    void setPollContext(PollCliContext context) { m_poll = std::move(context); }
    // Why the Link setting cannot be the default: a run without --link then
    // stops with it (exit 2) instead of taking the demo bus.
    void setDefaultLinkError(const QString &error) { m_defaultLinkError = error; }

    // arguments without the program name; returns the exit code.
    int run(const QStringList &arguments);
    // Runs a command checked elsewhere as every command runs: opens the link
    // and the port, keeps the session log, closes the port; the exit codes
    // of the table (1 for a link failure during the command).
    int runSession(const SessionOptions &options, const CliCommand &command);

    static QString helpText();
    // What --help and the manual page are made of, in the order of the help:
    // every command; the options every command takes; -h, --help and
    // --version; the exit codes.
    static const QList<CliCommandEntry> &commandTable();
    static QList<CliOption> commonOptions();
    static QList<HelpItem> programItems();
    static const QList<HelpItem> &exitCodes();

private:
    int runLinked(const SessionOptions &options, bool linkGiven, const CliCommand &command);

    QTextStream &m_out;
    QTextStream &m_err;
    Waiter &m_waiter;
    LinkMaker m_makeLink;
    QString m_defaultLink;
    CalromCliContext m_calrom;
    PollCliContext m_poll;
    QString m_defaultLinkError;
    QString m_program = QStringLiteral("mirovex-cli");
    QString m_version;
};

} // namespace mirovex
