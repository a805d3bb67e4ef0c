#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace mirovex {

// The command line of the window program:
//   mirovex [--link LINK] [--log FILE] [--help] [--version] [--record FILE]
//   mirovex --report ADDR FILE [--port N] [--technician NAME] [--link LINK] [--log FILE]
struct CommandLine {
    QString link; // empty: the setting Link, else the demo bus
    QString logFile; // empty: no session log
    QString recordFile; // empty: recording as the setting Record says
    bool help = false;
    bool version = false;
    // --report: a service report of the counter at reportAddress into
    // reportFile, without a window.
    bool report = false;
    int reportAddress = 0;
    QString reportFile;
    std::optional<int> port; // --port; without it the saved ComPort
    QString technician; // --technician; empty: the setting Technician
    QString error; // a usage error, one line; empty when the line is fine
};

// Reads the arguments (arguments[0] is the program) without touching
// anything else: the options, or the usage error in `error`.
CommandLine parseCommandLine(const QStringList &arguments);
// The usage, as --help prints it and a usage error ends with.
QString usageText();

// What the program prints and returns without running, when the line asks
// for help or the version or is wrong: help first, then the version, then
// the usage error with the usage after it (exit code 2).
struct CommandLineAnswer {
    int exitCode = 0;
    QString out; // for standard output
    QString err; // for standard error
};
// nullopt: the line is fine and the program runs.
std::optional<CommandLineAnswer> answerWithoutRunning(const CommandLine &line, const QString &version);

} // namespace mirovex
