/*
 * Finds built programs and runs them as child processes. runProgram prepares environment and
 * folder, then leaves waiting and collecting to finishRun, which also serves processes started
 * elsewhere. Simulator instead keeps its child running: start() must succeed before pty() names a
 * terminal, and stop() or the destructor ends it.
 */
#include "Programs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>

namespace mirovex::test {

QString buildDir()
{
    const QString fromCTest = qEnvironmentVariable("MIROVEX_BUILD_DIR");
    return fromCTest.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..") : fromCTest;
}

QString builtFile(const QString &relative)
{
    return buildDir() + QLatin1Char('/') + relative;
}

ProgramRun finishRun(QProcess &process, int timeoutMs)
{
    ProgramRun r;
    // On a timeout exitCode keeps its -1 and whatever the program had written is dropped.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    // After a crash exitCode() has no meaning, so -1 replaces it; the output is still collected.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

ProgramRun runProgram(const QString &program, const QStringList &arguments, const RunOptions &options)
{
    QProcess process;
    // With no environment set, QProcess passes on this process's own.
    if (!options.configHome.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), options.configHome);
        process.setProcessEnvironment(env);
    }
    if (!options.workingDir.isEmpty())
        process.setWorkingDirectory(options.workingDir);
    process.start(program, arguments);
    return finishRun(process, options.timeoutMs);
}

bool Simulator::start(const QStringList &arguments)
{
    m_process.start(builtFile(QStringLiteral("tools/mirovex-sim")),
                    QStringList{QStringLiteral("--pty"), QStringLiteral("--exit-with-parent")} + arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // The first line of standard output is the terminal's name. Waiting in short steps until a
    // whole line is there avoids reading half a path.
    while (!m_process.canReadLine() && clock.elapsed() < 5000)
        m_process.waitForReadyRead(100);
    m_pty = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return !m_pty.isEmpty();
}

void Simulator::stop()
{
    // Makes a second call return at once, as when the destructor follows an explicit stop().
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(3000);
}

} // namespace mirovex::test
