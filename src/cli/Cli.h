#pragma once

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
    // Why the Link setting cannot be the default: a run without --link then
    // stops with it (exit 2) instead of taking the demo bus.
    void setDefaultLinkError(const QString &error) { m_defaultLinkError = error; }

    // arguments without the program name; returns the exit code.
    int run(const QStringList &arguments);

    static QString helpText();

private:
    QTextStream &m_out;
    QTextStream &m_err;
    Waiter &m_waiter;
    LinkMaker m_makeLink;
    QString m_defaultLink;
    QString m_defaultLinkError;
};

} // namespace mirovex
