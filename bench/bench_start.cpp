// Start to first paint of the program on the demo bus next to a minimal Qt
// Widgets program (one window with a line of text, and one empty window),
// each started as a process, in turn, on a private X server (Xvfb; the
// offscreen platform when there is none). A program file given as the
// argument is measured in place of the built one (an earlier build).
// The first paint is the moment the window system gets the window's first
// pixels: the first "Flushing top level" line of Qt's painting log, read
// from the program's standard error. The log is on for both; it costs the
// program, with its many widgets, more than the peer. Prints figures;
// asserts nothing.
#include "support/device/Programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mirovex;

namespace {

constexpr int kRuns = 15;
constexpr int kBoundMs = 20000;

// A private X server on a display it picks itself.
class PrivateXServer {
public:
    ~PrivateXServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    // The display (":N"), or an empty text when it did not start.
    QString start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return QString();
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                  QStringLiteral("tcp")});
        if (!m_process.waitForStarted(5000))
            return QString();
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < 10000 && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        const QString number = QString::fromLatin1(m_process.readLine()).trimmed();
        return number.isEmpty() ? QString() : QLatin1Char(':') + number;
    }

private:
    QProcess m_process;
};

struct Run {
    double ms = -1; // -1: no paint within the bound
    int logLines = 0; // painting log lines before the first paint
};

Run timeToFirstPaint(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    Run run;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray pending;
    while (clock.elapsed() < kBoundMs && run.ms < 0) {
        if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning)
            break;
        pending += process.readAllStandardError();
        qsizetype end;
        while (run.ms < 0 && (end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            ++run.logLines;
            if (line.contains("Flushing top level"))
                run.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        }
    }
    process.kill();
    process.waitForFinished(5000);
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mirovex = arguments.size() > 1 ? arguments.at(1) : test::builtFile(QStringLiteral("src/mirovex"));
    const QString peer = test::builtFile(QStringLiteral("bench/minimal-widgets"));
    if (!QFile::exists(mirovex) || !QFile::exists(peer)) {
        std::printf("bench_start: skipped - %s or %s is not built\n", qPrintable(mirovex), qPrintable(peer));
        return 0;
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(name), dir);
    }
    // A technician's second start: the port is saved, so no dialog comes first.
    QDir().mkpath(home.filePath(QStringLiteral("XDG_CONFIG_HOME/Mirovex")));
    QFile settings(home.filePath(QStringLiteral("XDG_CONFIG_HOME/Mirovex/Main.conf")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[Settings]\nChecked=True\nComPort=1\nDelay=0\n");
    settings.close();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting.info=true"));

    PrivateXServer xServer;
    const QString display = xServer.start();
    if (display.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("DISPLAY"));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display);
    }
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    std::vector<double> program;
    std::vector<double> minimal;
    std::vector<double> empty;
    int programLines = 0;
    int failed = 0;
    for (int i = 0; i < kRuns; ++i) {
        const Run p = timeToFirstPaint(peer, {QStringLiteral("--label")}, environment);
        const Run e = timeToFirstPaint(peer, {}, environment);
        const Run m = timeToFirstPaint(mirovex, {QStringLiteral("--link"), QStringLiteral("sim")}, environment);
        if (p.ms < 0 || e.ms < 0 || m.ms < 0) {
            ++failed;
            continue;
        }
        minimal.push_back(p.ms);
        empty.push_back(e.ms);
        program.push_back(m.ms);
        programLines = m.logLines;
    }
    std::printf("bench_start: start to first paint, %s, median of %d runs each, in turn\n",
                display.isEmpty() ? "offscreen (no Xvfb)" : qPrintable(QStringLiteral("Xvfb %1").arg(display)),
                kRuns - failed);
    if (program.empty()) {
        std::printf("  not measured: no first paint within %d ms\n", kBoundMs);
        return 0;
    }
    const double programMs = median(program);
    const double minimalMs = median(minimal);
    const double emptyMs = median(empty);
    std::printf("  %-30s %7.1f ms   (%d painting log lines before it)\n", qPrintable(mirovex), programMs, programLines);
    std::printf("  %-30s %7.1f ms   (peer)\n", "minimal window, a line of text", minimalMs);
    std::printf("  %-30s %7.1f ms   (no text: no fonts loaded)\n", "minimal window, empty", emptyMs);
    std::printf("  ratio %.2f to the peer (goal: at most 1.3), %.2f to the empty window%s\n", programMs / minimalMs,
                programMs / emptyMs,
                failed ? qPrintable(QStringLiteral("   (%1 runs without a paint left out)").arg(failed)) : "");
    return 0;
}
