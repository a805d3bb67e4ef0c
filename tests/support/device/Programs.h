#pragma once
// The built programs, run from a test: where the build put them, one run to
// its end with what it wrote, and mirovex-sim on a pseudo-terminal.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace mirovex::test {

// The build folder: MIROVEX_BUILD_DIR as ctest sets it, else the folder
// above this test program's own.
QString buildDir();
// A file of the build, e.g. builtFile("tools/mirovex-cli").
QString builtFile(const QString &relative);

struct ProgramRun {
    int exitCode = -1; // -1: it crashed, or did not finish in time
    QString out;
    QString err;
};

struct RunOptions {
    QString configHome; // XDG_CONFIG_HOME of the run; empty: this process's
    QString workingDir; // empty: this process's
    int timeoutMs = 30000;
};

// Runs a program to its end. One that does not finish in time is killed,
// and its err says so.
ProgramRun runProgram(const QString &program, const QStringList &arguments, const RunOptions &options = {});
// Waits up to `timeoutMs` for a started process and collects its exit code and output.
ProgramRun finishRun(QProcess &process, int timeoutMs);

// mirovex-sim in a child process, on a new pseudo-terminal.
class Simulator {
public:
    ~Simulator() { stop(); }

    bool start(const QStringList &arguments);
    void stop();
    QString pty() const { return m_pty; }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QString m_pty;
};

} // namespace mirovex::test
