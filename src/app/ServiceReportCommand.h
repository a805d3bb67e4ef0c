#pragma once

#include "cli/CliSession.h"

#include <QString>

class QTextStream;

namespace mirovex {

class AppSettings;
struct CommandLine;

// The service report as a command on an open link: gathers the report of
// the counter at `address`, journaling the thresholds it reads, and writes
// the PDF. A counter that does not answer or refuses, and a file that cannot
// be written, end it with exit code 1 and the reason on the session's error
// stream. `settings` name the serial device of the link in the report.
CliCommand serviceReportCommand(int address, const QString &path, const QString &technician, AppSettings &settings);

// `mirovex --report`: the report without a window, on the link and with the
// exit codes of mirovex-cli. The port is --port or the saved ComPort, the
// wait after each command the saved Delay, the technician --technician or
// the setting Technician. A file in a folder that does not exist, or a saved
// port outside 1-10 without --port, is bad usage: nothing is sent.
int runServiceReport(const CommandLine &line, QTextStream &out, QTextStream &err);

} // namespace mirovex
