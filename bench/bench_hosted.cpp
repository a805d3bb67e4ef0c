// What the library host costs per call: GetAuxes to a counter of
// mirovex-sim on a pty, through the hosted library (program -> host under
// wine64 -> stand-in library -> wine's COM1) against a plain Win32 harness
// that calls the same stand-in in its own process under wine64. The
// difference of the medians is the host's overhead; the goal is under 1 ms.
// Then what the first call of a run costs (the link made, InitializePC,
// InitComPort and one GetAuxes), as a command of mirovex-cli pays it: through
// the host with wine's server ended (a new wine session) and with the server
// kept from the run before (goal: under 150 ms), next to the native build
// of the library.
#include "device/SerialEndToEnd.h"
#include "support/device/Programs.h"

#include "device/LinkFactory.h"
#include "device/links/HostedLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

using namespace mirovex;

namespace {
constexpr int Calls = 300;
constexpr int WarmUp = 20;
constexpr int IdleMs = 5000; // between one run's end and the next

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Ends wine's server of the prefix and waits until it has gone.
void endWineServer(const QString &server, const QString &prefix)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), prefix);
    for (const QString &option : {QStringLiteral("-k"), QStringLiteral("-w")}) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.setStandardErrorFile(QProcess::nullDevice());
        tool.start(server, {option});
        tool.waitForFinished(30000);
    }
}

// The first call of a run on a new link: ms, or -1 when it did not answer.
double firstCall(const QString &linkText, const LinkEnvironment &environment, QString *error)
{
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<DeviceLibrary> link = createLinkWith(linkText, environment, error);
    if (!link)
        return -1;
    const LinkHandleType h = link->InitializePC();
    link->InitComPort(h, 1);
    const bool answered = link->GetAuxes(h, 1, 3).startsWith(QLatin1Char('A'));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    link->CloseComPort(h, 1);
    return answered ? ms : -1;
}
} // namespace

int main(int argc, char **argv)
{
    // The prefix goes into the build tree, not the user's data folder.
    if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME")) {
        const QString here = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
        qputenv("XDG_DATA_HOME", (here + QStringLiteral("/xdg-data")).toLocal8Bit());
    }
    // The native library reads its port from the settings: a store of the
    // bench's own, never the user's.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString tools = test::toolsDir();
    const QString standin = tools + QStringLiteral("/rk7315d-standin-x86_64.dll");
    const QString harness = test::win32File(QStringLiteral("standin-harness-x86_64.exe"));
    const QString loader = HostedLibrary::wineLoaderFor(QString());
    if (!QFileInfo::exists(standin) || !QFileInfo::exists(harness) || !QFileInfo(loader).isExecutable()) {
        out << "bench_hosted: skipped - needs MinGW-w64 builds and wine (" << standin << ", " << loader << ")\n";
        return 0;
    }

    QTemporaryDir dir;
    const QString busFile = dir.filePath(QStringLiteral("bus.json"));
    test::writeBusFile(busFile);
    test::Simulator sim;
    if (!sim.start({QStringLiteral("--bus"), busFile})) {
        out << "bench_hosted: mirovex-sim did not start: " << sim.errors() << "\n";
        return 1;
    }
    const QString pty = sim.pty();

    // Through the host.
    std::vector<double> hostedUs;
    int answered = 0;
    {
        LinkEnvironment environment;
        environment.programDir = tools;
        environment.serialSettings = [pty] {
            SerialSettings s;
            s.devices << pty;
            return s;
        };
        QString error;
        std::unique_ptr<DeviceLibrary> link = createLinkWith(QStringLiteral("library:") + standin, environment, &error);
        if (!link) {
            out << "bench_hosted: " << error << "\n";
            return 1;
        }
        const LinkHandleType h = link->InitializePC();
        link->InitComPort(h, 1);
        for (int i = 0; i < WarmUp; ++i)
            link->GetAuxes(h, 1, 3);
        QElapsedTimer clock;
        for (int i = 0; i < Calls; ++i) {
            clock.start();
            const QString reply = link->GetAuxes(h, 1, 3);
            hostedUs.push_back(double(clock.nsecsElapsed()) / 1000.0);
            answered += reply.startsWith(QLatin1Char('A'));
        }
        link->CloseComPort(h, 1);
    }

    // In the harness's own process, same prefix, same port mapping.
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), HostedLibrary::defaultWinePrefix());
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    peer.setProcessEnvironment(env);
    const QString wineStandin = QStringLiteral("Z:") + QString(standin).replace(QLatin1Char('/'), QLatin1Char('\\'));
    peer.start(loader, {harness, wineStandin, QString::number(Calls)});
    peer.waitForFinished(600000);
    const QString peerOut = QString::fromLatin1(peer.readAllStandardOutput()).trimmed();
    const QStringList fields = peerOut.split(QLatin1Char(' '));
    if (fields.size() < 4 || fields[0] != QLatin1String("median_us")) {
        out << "bench_hosted: the harness said \"" << peerOut << "\" " << peer.readAllStandardError() << "\n";
        return 1;
    }
    const double inProcessUs = fields[1].toDouble();
    const double hosted = medianOf(hostedUs);
    out << "GetAuxes, median of " << Calls << " calls (answered: hosted " << answered << ", in-process " << fields[3]
        << ")\n";
    out << QStringLiteral("  through the host          %1 us\n").arg(hosted, 0, 'f', 1);
    out << QStringLiteral("  in-process under wine64   %1 us   (peer)\n").arg(inProcessUs, 0, 'f', 1);
    out << QStringLiteral("  host overhead per call    %1 us   (goal: under 1000 us)\n")
               .arg(hosted - inProcessUs, 0, 'f', 1);

    // The first call of a run.
    LinkEnvironment environment;
    environment.programDir = tools;
    environment.serialSettings = [pty] {
        SerialSettings s;
        s.devices << pty;
        return s;
    };
    const QString server = HostedLibrary::wineServerFor(loader);
    const QString hostedLink = QStringLiteral("library:") + standin;
    constexpr int Rounds = 5;
    std::vector<double> cold;
    std::vector<double> warm;
    std::vector<double> native;
    QString error;
    for (int i = 0; i < Rounds && error.isEmpty(); ++i) {
        if (!server.isEmpty())
            endWineServer(server, HostedLibrary::defaultWinePrefix());
        cold.push_back(firstCall(hostedLink, environment, &error));
        // The next command 5 s later, when a server wine started on its own
        // would have ended (it stays 3 s): the one kept from the run before
        // is still up.
        QThread::msleep(IdleMs);
        warm.push_back(firstCall(hostedLink, environment, &error));
    }
    const QString nativeFile = test::builtFile(QStringLiteral("src/librk7315d.so"));
    QDir().mkpath(configHome.filePath(QStringLiteral("Mirovex")));
    QFile settings(configHome.filePath(QStringLiteral("Mirovex/Main.conf")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[Settings]\nCOM1=" + pty.toLocal8Bit() + "\n");
    settings.close();
    for (int i = 0; i < Rounds && QFileInfo::exists(nativeFile); ++i)
        native.push_back(firstCall(QStringLiteral("library:") + nativeFile, environment, &error));
    if (!error.isEmpty()) {
        out << "  first call: " << error << "\n";
        return 1;
    }
    out << "First call of a run (link made, InitializePC, InitComPort, GetAuxes), median of " << Rounds << ":\n";
    out << QStringLiteral("  through the host, wine's server ended   %1 ms\n").arg(medianOf(cold), 0, 'f', 1);
    out << QStringLiteral(
               "  through the host, %1 s after the last run (server kept %2 s)   %3 ms   (goal: under 150 ms)%4\n")
               .arg(IdleMs / 1000)
               .arg(HostedLibrary::DefaultKeepServerSeconds)
               .arg(medianOf(warm), 0, 'f', 1)
               .arg(server.isEmpty() ? QStringLiteral("   (no wineserver beside %1: none kept)").arg(loader)
                                     : QString());
    if (!native.empty())
        out << QStringLiteral("  native library (librk7315d.so)          %1 ms   (peer)\n")
                   .arg(medianOf(native), 0, 'f', 1);
    return 0;
}
