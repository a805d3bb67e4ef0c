// How long one poll tick holds the window apart from what it must wait for:
// 100 ticks against the built-in demo bus, with the time spent inside the
// library calls and the tones taken out. Prints figures; asserts nothing.
#include "support/LinkedApp.h"

#include "device/sim/BusModel.h"
#include "device/sim/SimulatedBus.h"
#include "monitor/AddressSelection.h"
#include "monitor/PollingController.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

using namespace mirovex;

namespace {

// Passes every call on and adds up the time spent inside it.
class TimingLibrary final : public DeviceLibrary {
public:
    // Keeps only a reference, so the wrapped library must outlive this object.
    explicit TimingLibrary(DeviceLibrary &inner) : m_inner(inner) {}

    // Both totals only ever grow, from the first call on. main takes their values before the ticks
    // and subtracts them afterwards.
    qint64 nanoseconds = 0;
    int calls = 0;

    LinkHandleType InitializePC() override
    {
        // The handle is not a QString, so this call cannot go through reply(); the lambda hands
        // the result out through a captured local instead.
        LinkHandleType h = 0;
        timed([&] { h = m_inner.InitializePC(); });
        return h;
    }
    void InitComPort(LinkHandleType h, int port) override
    {
        timed([&] { m_inner.InitComPort(h, port); });
    }
    void CloseComPort(LinkHandleType h, int port) override
    {
        timed([&] { m_inner.CloseComPort(h, port); });
    }
    QString GetCounts(LinkHandleType h, int p, int a) override
    {
        // Calls that answer with text go through reply(), which goes through timed(), so each is
        // timed and counted exactly once. A new method that calls m_inner directly would have its
        // time charged to the tick instead.
        return reply([&] { return m_inner.GetCounts(h, p, a); });
    }
    QString GetMults(LinkHandleType h, int p, int a) override
    {
        return reply([&] { return m_inner.GetMults(h, p, a); });
    }
    QString GetSizes(LinkHandleType h, int p, int a) override
    {
        return reply([&] { return m_inner.GetSizes(h, p, a); });
    }
    QString GetAuxes(LinkHandleType h, int p, int a) override
    {
        return reply([&] { return m_inner.GetAuxes(h, p, a); });
    }
    QString WriteThreshHold(LinkHandleType h, int p, int a, const QString &c) override
    {
        return reply([&] { return m_inner.WriteThreshHold(h, p, a, c); });
    }
    QString GetThreshHold(LinkHandleType h, int p, int a) override
    {
        return reply([&] { return m_inner.GetThreshHold(h, p, a); });
    }
    QString WritePeriod(LinkHandleType h, int p, int a, std::int32_t v) override
    {
        return reply([&] { return m_inner.WritePeriod(h, p, a, v); });
    }
    QString WriteFreq(LinkHandleType h, int p, int a, std::int32_t v) override
    {
        return reply([&] { return m_inner.WriteFreq(h, p, a, v); });
    }
    QString WriteNoise(LinkHandleType h, int p, int a, std::int32_t v) override
    {
        return reply([&] { return m_inner.WriteNoise(h, p, a, v); });
    }
    QString WriteAddress(LinkHandleType h, int p, int a, std::int32_t v) override
    {
        return reply([&] { return m_inner.WriteAddress(h, p, a, v); });
    }
    QString WriteFlow(LinkHandleType h, int p, int a, std::int32_t v) override
    {
        return reply([&] { return m_inner.WriteFlow(h, p, a, v); });
    }
    QString WriteIndex(LinkHandleType h, int p, int a, std::int32_t v) override
    {
        return reply([&] { return m_inner.WriteIndex(h, p, a, v); });
    }
    QString Write8Sizes(LinkHandleType h, int p, int a, const std::int32_t *v, int i) override
    {
        // The pointer is passed on as it came; the array is neither read nor copied here.
        return reply([&] { return m_inner.Write8Sizes(h, p, a, v, i); });
    }
    QString WriteLast8Sizes(LinkHandleType h, int p, int a, const std::int32_t *v, int i) override
    {
        return reply([&] { return m_inner.WriteLast8Sizes(h, p, a, v, i); });
    }

private:
    // The one place where time and count are added up. The clock stops as soon as the call
    // returns, so the bookkeeping itself is not charged to the library.
    void timed(const std::function<void()> &call)
    {
        QElapsedTimer t;
        t.start();
        call();
        nanoseconds += t.nsecsElapsed();
        ++calls;
    }
    QString reply(const std::function<QString()> &call)
    {
        // timed() takes a function without a result, so the text is stored in a local through the
        // capture and returned once the time has been added.
        QString r;
        timed([&] { r = call(); });
        return r;
    }

    DeviceLibrary &m_inner;
};

// Stands in for the speaker: a real tone holds the window 100 ms by design,
// which is not what this benchmark is about. Counts tones and the time
// spent handing them over.
class MeasuringToneOutput final : public ToneOutput {
public:
    qint64 nanoseconds = 0;
    int tones = 0;
    // Ignores frequency and length and returns at once. What little time it measures is taken out
    // of the tick total, just like the library time.
    void play(int, int) override
    {
        QElapsedTimer t;
        t.start();
        ++tones;
        nanoseconds += t.nsecsElapsed();
    }
};

// A poll tick should never wait; count it if it does, without sleeping.
class CountingWaiter final : public Waiter {
public:
    int waits = 0;
    qint64 requestedMs = 0;
    // Returns immediately, so a wait inside a tick would not lengthen the measured time; it would
    // appear only in the printed count of waits.
    void wait(int milliseconds) override
    {
        ++waits;
        requestedMs += milliseconds;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    // A value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    constexpr int kTicks = 100;
    // The bus, the timing wrapper, the tone output and the waiter are declared before the app that
    // uses them; locals are destroyed in reverse order, so they outlive it.
    SimulatedBus bus(BusModel::demo());
    TimingLibrary timing(bus);
    MeasuringToneOutput toneOutput;
    CountingWaiter waiter;
    test::LinkedApp app(timing, toneOutput, waiter);
    app.window->show();

    // A counter has to be selected and ready before polling starts; otherwise the run ends here
    // with a message and exit code 0.
    app.select(1);
    if (!app.state.DeviceReady) {
        std::printf("bench_poll_tick: demo counter 1 did not answer; nothing measured\n");
        return 0;
    }
    app.subsystems->polling().btnPollClick();
    // Handles the events the click has left behind before the baselines are taken, so they do not
    // fall into the first tick.
    QApplication::processEvents();

    qint64 total = 0;
    // Selecting the counter and starting the poll have already used the library, so only the
    // differences from these values belong to the ticks.
    const qint64 libraryBefore = timing.nanoseconds;
    const int callsBefore = timing.calls;
    const qint64 tonesBefore = toneOutput.nanoseconds;
    const int toneCountBefore = toneOutput.tones;
    const int waitsBefore = waiter.waits;
    int samplingTicks = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        QElapsedTimer t;
        t.start();
        // The tick is called directly rather than awaited from a timer, so the clock holds the
        // work of one tick and no idle interval. The status check and the repaints come after the
        // clock has been read.
        app.subsystems->polling().PollingPC();
        total += t.nsecsElapsed();
        // The text must match exactly, leading blank included. Ticks with a different status are
        // printed as counting, since that figure is kTicks minus this one.
        if (app.window->statusText(0) == QLatin1String(" Sampling"))
            ++samplingTicks;
        // Repaints belong to the event loop, between ticks.
        QApplication::processEvents();
    }
    app.subsystems->polling().btnStopClick();

    const qint64 library = timing.nanoseconds - libraryBefore;
    const qint64 tones = toneOutput.nanoseconds - tonesBefore;
    // Nanoseconds over all ticks become microseconds per tick: a total of 30 ms with 10 ms in the
    // library and no tone time leaves 20,000,000 ns, which is 200 us for each of the 100 ticks.
    const double outsideUs = static_cast<double>(total - library - tones) / kTicks / 1000.0;

    std::printf("bench_poll_tick: %d poll ticks on the demo bus (%d sampling, %d counting)\n", kTicks, samplingTicks,
                kTicks - samplingTicks);
    std::printf("  time per tick outside library calls and tones: %.1f us   (floor: well under 1 ms)\n", outsideUs);
    // The call count is divided as a double, so a fraction survives: 150 calls in 100 ticks print
    // as 1.50. Tones and waits are totals for the whole run, not per tick.
    std::printf("  library calls: %.2f per tick, %.1f us per tick; tones: %d; waits: %d\n",
                static_cast<double>(timing.calls - callsBefore) / kTicks,
                static_cast<double>(library) / kTicks / 1000.0, toneOutput.tones - toneCountBefore,
                waiter.waits - waitsBefore);
    return 0;
}
