// What the library host costs per call: GetAuxes to a counter of
// mirovex-sim on a pty, through the hosted library (program -> host under
// wine64 -> stand-in library -> wine's COM1) against a plain Win32 harness
// that calls the same stand-in in its own process under wine64. The
// difference of the medians is the host's overhead; the goal is under 1 ms.
#include "device/SerialEndToEnd.h"

#include "device/LinkFactory.h"
#include "device/links/HostedLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

using namespace mirovex;

namespace {
constexpr int Calls = 300;
constexpr int WarmUp = 20;

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    // The prefix goes into the build tree, not the user's data folder.
    if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME")) {
        const QString here = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
        qputenv("XDG_DATA_HOME", (here + QStringLiteral("/xdg-data")).toLocal8Bit());
    }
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
    return 0;
}
