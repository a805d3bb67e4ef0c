// How long a full "Read Cal" and a full "Write v3.0" take against the
// simulated bus with a communication delay of 50 ms, real timers and the real
// millisecond wait, next to the floor set by the timer intervals, delays and
// tones. The tones are first 100 ms of silence, then the program's real tone
// output on a private sound server with a null sink, so a tone that holds the
// window longer than its length shows here. Prints figures; asserts nothing.
#include "support/LinkedApp.h"
#include "support/device/PrivatePulseServer.h"

#include "calib/CalromSequences.h"
#include "device/LinkFactory.h"
#include "device/bus/Waiter.h"
#include "shell/PBEdit.h"
#include "shell/StartupController.h"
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

constexpr int kDelay = 50; // CommDelay, ms
constexpr int kInterval = 150; // CalROM timers with a non-zero delay, ms
constexpr int kTone = 100; // every tone, ms
constexpr int kRuns = 3;

// A speaker that holds the window as long as a real tone would, or hands
// the tone to the real output when there is one, and notes when the last
// completion tone (1200 Hz) ended.
class BenchToneOutput final : public ToneOutput {
public:
    explicit BenchToneOutput(Waiter &waiter) : m_waiter(waiter) { clock.start(); }
    void play(int frequency, int duration) override
    {
        if (real)
            real->play(frequency, duration);
        else
            m_waiter.wait(duration);
        if (frequency == 1200)
            completionEnded = clock.elapsed();
    }

    QElapsedTimer clock;
    qint64 completionEnded = -1;
    ToneOutput *real = nullptr;

private:
    Waiter &m_waiter;
};

// One counter at address 3 that never samples.
const char kBusFile[] = R"({ "counters": [ {
    "address": 3,
    "calrom": {"8": 161, "12": 452, "16": 603, "20": 904, "24": 1205, "28": 1456, "32": 1707,
               "36": 1808, "40": 2309, "44": 3010, "48": 3311, "52": 3612, "56": 3813,
               "60": 4314, "64": 6215, "400": 47116},
    "sampling": [false]
} ] })";

struct Timing {
    qint64 wall = 0; // button to restored window
    qint64 toCompletion = 0; // button to the end of the completion tone
};

// Starts a sequence and runs the event loop until the window is restored.
Timing runSequence(test::LinkedApp &app, BenchToneOutput &tones, const std::function<void()> &start)
{
    tones.completionEnded = -1;
    const qint64 begin = tones.clock.elapsed();
    start();
    while (app.state.CalBusy)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Timing t;
    t.wall = tones.clock.elapsed() - begin;
    t.toCompletion = tones.completionEnded < 0 ? -1 : tones.completionEnded - begin;
    return t;
}

// The closing device check: its 25 ms wait and its 800 Hz tone.
constexpr int kCheck = 25 + kTone;

void report(const char *name, const Timing &t, int floorMs, const char *floorText)
{
    std::printf("  %-10s  to the completion tone %5lld ms   floor %5d ms = %-24s ratio %.3f\n", name,
                static_cast<long long>(t.toCompletion), floorMs, floorText,
                static_cast<double>(t.toCompletion) / floorMs);
    std::printf("  %-10s  to the restored window %5lld ms   floor %5d ms = %-24s ratio %.3f\n", "",
                static_cast<long long>(t.wall), floorMs + kCheck, "the above + 25 + 100",
                static_cast<double>(t.wall) / (floorMs + kCheck));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QTemporaryDir dir;
    const QString busPath = dir.filePath(QStringLiteral("bench-bus.json"));
    {
        QFile file(busPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(kBusFile) < 0) {
            std::printf("bench_calrom_sequences: cannot write %s; nothing measured\n", qPrintable(busPath));
            return 0;
        }
    }
    QString error;
    std::unique_ptr<DeviceLibrary> link = createLink(QStringLiteral("sim:") + busPath, &error);
    if (!link) {
        std::printf("bench_calrom_sequences: %s; nothing measured\n", qPrintable(error));
        return 0;
    }

    SystemWaiter waiter;
    BenchToneOutput toneOutput(waiter);
    test::LinkedApp app(*link, toneOutput, waiter);
    app.window->show();
    app.state.CommDelay = kDelay;
    app.subsystems->startup().updatecommtimers();
    CalromSequences &seq = app.subsystems->sequences();

    app.select(3);
    if (!app.state.DeviceReady) {
        std::printf("bench_calrom_sequences: counter 3 did not answer; nothing measured\n");
        return 0;
    }

    // Read: 16 ticks, each one timer interval and one transaction with its delay;
    // then the 1200 Hz tone.
    const int readFloor = 16 * (kInterval + kDelay) + kTone;
    // Write: 15 ticks; the first sends two commands (cell 6 and size 2), so 16
    // delays; then the 1200 Hz tone.
    const int writeFloor = 15 * kInterval + 16 * kDelay + kTone;

    std::printf("bench_calrom_sequences: simulated bus, CommDelay %d ms, CalROM timers %d ms\n", kDelay,
                seq.oCalValuesTimer()->interval());
    std::printf("  wall times run from the button; the restored window also holds the closing\n"
                "  device check (a 25 ms wait and an 800 Hz tone of %d ms)\n",
                kTone);
    const auto runSequences = [&](const char *tones) {
        for (int run = 1; run <= kRuns; ++run) {
            const Timing read = runSequence(app, toneOutput, [&] { app.window->Button3()->click(); });
            const bool readDone =
                app.state.RunMode == Run::Idle && app.window->Thresh(16)->text() == QLatin1String("47116");
            app.presenter.answers << MessageAnswer::Yes;
            const Timing write = runSequence(app, toneOutput, [&] { app.window->Button1()->click(); });
            const bool writeDone = app.window->Thresh(16)->text() == QLatin1String("47185");
            std::printf(" %s, run %d\n", tones, run);
            report(readDone ? "Read Cal" : "Read Cal!", read, readFloor, "16 x (150 + 50) + 100");
            report(writeDone ? "Write v3.0" : "Write!", write, writeFloor, "15 x 150 + 16 x 50 + 100");
            if (!readDone || !writeDone)
                std::printf("  (a sequence marked ! did not complete: status \"%s\" / \"%s\")\n",
                            qPrintable(app.window->statusText(0)), qPrintable(app.window->statusText(1)));
        }
    };
    runSequences("tones: silent wait");

    test::PrivatePulseServer server;
    if (!server.start(test::PrivatePulseServer::Sink::Null, &error)) {
        std::printf(" tones: null sink, not measured: %s\n", qPrintable(error));
        return 0;
    }
    test::PulseServerOverride useServer(server.address());
    QStringList notices;
    auto real = createSystemToneOutput(waiter, [&](const QString &text) { notices << text; });
    toneOutput.real = real.get();
    runSequences("tones: null sink");
    if (!notices.isEmpty())
        std::printf("  (sound output: %s)\n", qPrintable(notices.join(QStringLiteral("; "))));
    toneOutput.real = nullptr;
    return 0;
}
