// How long a full bus scan (255, then 1 to 32) of an empty simulated bus
// takes with the real 100 ms scan timer, next to its floor: 33 probes, each
// one timer interval, one tone and the link's no-answer time. On the serial
// link the no-answer time is the link's time-out, which then dominates. The
// tones are first 100 ms of silence, then the program's real tone output on a
// private sound server with a null sink, so a tone that holds the window
// longer than its length shows here. Last, the same scan with silent tones
// over the serial link to mirovex-sim (demo bus) on a pseudo-terminal at 9600
// baud, next to its floor: per probe the timer, the tone and, for a silent
// address, the request's line time and the 50 ms a counter has to begin its
// reply (for one that answers, its round trip on the pty). Goal: at most
// 1.1 x the floor. Prints figures; asserts nothing.
#include "support/LinkedApp.h"
#include "support/device/PrivatePulseServer.h"
#include "support/device/Programs.h"

#include "device/LinkFactory.h"
#include "device/bus/Waiter.h"
#include "device/links/SerialLink.h"
#include "device/protocol/WireProtocol.h"
#include "device/sim/SimulatedBus.h"
#include "monitor/BusScan.h"
#include "monitor/ScanDialog.h"
#include "shell/SystemTone.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace mirovex;

namespace {

constexpr int kTimer = 100; // ScanTimer, ms
constexpr int kTone = 100; // every tone, ms
constexpr int kProbes = 33; // 255, then 1 to 32
constexpr int kRuns = 3;

// A speaker that holds the window as long as a real tone would, or hands
// the tone to the real output when there is one, and counts the tones.
class BenchToneOutput final : public ToneOutput {
public:
    explicit BenchToneOutput(Waiter &waiter) : m_waiter(waiter) {}
    void play(int frequency, int duration) override
    {
        if (real)
            real->play(frequency, duration);
        else
            m_waiter.wait(duration);
        ++played;
    }
    int played = 0;
    ToneOutput *real = nullptr;

private:
    Waiter &m_waiter;
};

// The link's answer time for an address nobody holds, averaged, in ms.
double noAnswerTime(DeviceLibrary &link, LinkHandleType handle)
{
    constexpr int kCalls = 200;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kCalls; ++i)
        link.GetAuxes(handle, 1, 1 + i % 32);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6 / kCalls;
}

std::unique_ptr<DeviceLibrary> emptyBus(const QTemporaryDir &dir, QString *how)
{
    const QString path = dir.filePath(QStringLiteral("empty-bus.json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(R"({ "counters": [] })") > 0) {
        file.close();
        QString error;
        if (auto link = createLink(QStringLiteral("sim:") + path, &error)) {
            *how = QStringLiteral("sim:") + QStringLiteral("empty-bus.json");
            return link;
        }
        *how = QStringLiteral("an empty bus model (the bus file was refused: %1)").arg(error);
    } else {
        *how = QStringLiteral("an empty bus model (no bus file could be written)");
    }
    return std::make_unique<SimulatedBus>(BusModel());
}

// One full scan in the app's scan dialog; wall time in ms, or -1 when it
// did not end with "Scanning Complete." after 33 tones.
qint64 oneScan(test::LinkedApp &app, BenchToneOutput &toneOutput)
{
    frmscan *dialog = app.subsystems->scan().createDialog();
    toneOutput.played = 0;
    app.presenter.shown.clear();
    QElapsedTimer clock;
    clock.start();
    // The dialog's first activation starts the scan; the timer runs it.
    dialog->FormActivate();
    while (dialog->ScanTimer()->isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 wall = clock.elapsed();
    const bool complete = app.state.ScanAddress == 32 && toneOutput.played == kProbes
                          && app.presenter.shown == QStringList{QStringLiteral("Information: Scanning Complete.")};
    // Closing runs the device check on the selected address, then frees the dialog.
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return complete ? wall : -1;
}

void serialScan(Waiter &waiter)
{
    constexpr qint32 baud = 9600;
    test::Simulator sim;
    if (!sim.start({})) {
        std::printf("  %-20s not measured: mirovex-sim did not start\n", "serial link, pty");
        return;
    }
    const QString pty = sim.pty();
    SerialLink link(
        [pty] {
            SerialSettings s;
            s.devices = QStringList{pty};
            s.baud = baud;
            return s;
        },
        [](const QString &) {});
    BenchToneOutput toneOutput(waiter);
    test::LinkedApp app(link, toneOutput, waiter);
    app.window->show();
    link.InitComPort(app.state.LinkHandle, 1);

    // The floor, probe by probe, from one pass of the same probes.
    QList<int> probes{255};
    for (int a = 1; a <= 32; ++a)
        probes << a;
    const double silentMs =
        wire::lineTimeMs(wire::requestFrameLength(wire::Command::GetAuxes), baud) + wire::ReplyMarginMs;
    double linkFloorMs = 0;
    int found = 0;
    for (const int address : probes) {
        QElapsedTimer clock;
        clock.start();
        const bool answered = link.GetAuxes(app.state.LinkHandle, 1, address).startsWith(QLatin1Char('A'));
        linkFloorMs += answered ? static_cast<double>(clock.nsecsElapsed()) / 1e6 : silentMs;
        found += answered ? 1 : 0;
    }
    const double floorMs = kProbes * (kTimer + kTone) + linkFloorMs;
    std::printf("  serial link to mirovex-sim on a pty at %d baud: %d counters answer; a silent address's floor "
                "%.0f ms (the link gives up after %d ms)\n",
                baud, found, silentMs, wire::firstByteDeadlineMs(wire::Command::GetAuxes, baud));
    for (int run = 1; run <= kRuns; ++run) {
        const qint64 wall = oneScan(app, toneOutput);
        if (wall < 0) {
            std::printf("  %-20s run %d  did not complete\n", "serial, silent tones", run);
            continue;
        }
        std::printf("  %-20s run %d  full scan %5lld ms   floor %7.1f ms   ratio %.3f   (goal: at most 1.1)\n",
                    "serial, silent tones", run, static_cast<long long>(wall), floorMs,
                    static_cast<double>(wall) / floorMs);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QTemporaryDir dir;
    QString how;
    std::unique_ptr<DeviceLibrary> link = emptyBus(dir, &how);

    SystemWaiter waiter;
    BenchToneOutput toneOutput(waiter);
    test::LinkedApp app(*link, toneOutput, waiter);
    app.window->show();

    const double noAnswer = noAnswerTime(*link, app.state.LinkHandle);
    const double floorMs = kProbes * (kTimer + kTone + noAnswer);
    std::printf("bench_scan: full scan of an empty bus on %s\n", qPrintable(how));
    std::printf("  no-answer time of the link %.4f ms; floor %d x (%d + %d + %.4f) = %.1f ms\n", noAnswer, kProbes,
                kTimer, kTone, noAnswer, floorMs);

    const auto runScans = [&](const char *tones) {
        for (int run = 1; run <= kRuns; ++run) {
            const qint64 wall = oneScan(app, toneOutput);
            if (wall < 0)
                std::printf("  %-20s run %d  did not complete: no \"Scanning Complete.\" after 33 tones\n", tones, run);
            else
                std::printf("  %-20s run %d  full scan %5lld ms   floor %7.1f ms   ratio %.3f\n", tones, run,
                            static_cast<long long>(wall), floorMs, static_cast<double>(wall) / floorMs);
        }
    };
    runScans("tones: silent wait");

    test::PrivatePulseServer server;
    QString error;
    if (!server.start(test::PrivatePulseServer::Sink::Null, &error)) {
        std::printf("  %-20s not measured: %s\n", "tones: null sink", qPrintable(error));
        serialScan(waiter);
        return 0;
    }
    test::PulseServerOverride useServer(server.address());
    QStringList notices;
    auto real = createSystemToneOutput(waiter, [&](const QString &text) { notices << text; });
    toneOutput.real = real.get();
    runScans("tones: null sink");
    if (!notices.isEmpty())
        std::printf("  (sound output: %s)\n", qPrintable(notices.join(QStringLiteral("; "))));
    toneOutput.real = nullptr;
    serialScan(waiter);
    return 0;
}
