// The poll cycle over a simulated bus: each counter polled as the window
// polls one, what a silent, malformed or sampling counter leaves behind, new
// counters found while polling, the end between two calls, and the cycles'
// timing.
#include "support/device/RecordingWaiter.h"

#include "gateway/BusPoller.h"
#include "gateway/CycleLoop.h"
#include "gateway/GatewayLink.h"

#include "device/bus/ForwardingLibrary.h"
#include "device/protocol/DeviceOperations.h"
#include "device/sim/BusModel.h"
#include "device/sim/SimulatedBus.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// 3: the fourth size boundary is 0, so channel 3 closes the ranges; backwash on.
// 5: silent in the second cycle (each cycle reads its status twice). 6: a malformed count reply in the first.
// 8: always sampling.
const char *const kBus = R"({ "counters": [
  { "address": 3, "sizes": [2, 5, 10, 0, 0, 0, 0, 0, 0],
    "counts": [100, 200, 999, 7], "multipliers": [100, 100, 100, 100],
    "aux": {"1": 2500, "6": 3290, "8": 20480},
    "parameters": {"period": 30, "frequency": 60, "noise": 100, "flow": 95, "index": 7} },
  { "address": 5, "replies": {"GetAuxes": {"3": ""}} },
  { "address": 6, "replies": {"GetCounts": {"1": "A0064"}} },
  { "address": 8, "sampling": [true] }
] })";

// Keeps every call that reaches a counter: "GetSizes 5".
class CallRecorder final : public ForwardingLibrary {
public:
    // Only refers to `inner`, which must outlive the calls made through this object.
    explicit CallRecorder(DeviceLibrary &inner) : ForwardingLibrary(inner) {}
    QStringList calls;
    // Runs before the call is added to `calls`, so the size of the list is then the number of
    // addressed calls already made. Empty unless a test sets it.
    std::function<void()> beforeCall;

protected:
    // Calls without an address pass through unrecorded, so the lists the tests compare hold only
    // what was sent to a counter.
    QString forward(const ForwardedCall &call, const std::function<QString()> &invoke) override
    {
        if (call.address) {
            if (beforeCall)
                beforeCall();
            calls << QStringLiteral("%1 %2").arg(call.name()).arg(*call.address);
        }
        return invoke();
    }
};

// The simulated bus, the gateway's link chain and the poller, driven by a clock and a stop flag
// that the test sets. Each part refers to ones declared above it, so the order of the members
// matters: the poller goes first and the recorder outlives the chain that calls it. The hooks
// capture `this`, so a Rig must stay where it was built.
struct Rig {
    explicit Rig(const char *json, const QList<int> &addresses, bool scan = false)
    {
        QString error;
        auto model = BusModel::fromJson(QByteArray(json), QStringLiteral("bus.json"), &error);
        // A bus that cannot be read is a mistake in the test's own JSON, so the run ends here with
        // the reason.
        if (!model)
            qFatal("%s", qPrintable(error));
        auto simulated = std::make_unique<SimulatedBus>(std::move(*model));
        // Takes a reference to the bus before the pointer is moved into Owning below. Moving a
        // unique_ptr leaves the object where it is, so the reference stays good.
        recorder = std::make_unique<CallRecorder>(*simulated);
        // The recorder over the bus, the gateway's chain over the recorder.
        struct Owning final : ForwardingLibrary {
            // Cast, or the base's copy constructor would take the recorder.
            Owning(std::unique_ptr<SimulatedBus> b, CallRecorder &r)
                : ForwardingLibrary(static_cast<DeviceLibrary &>(r)), bus(std::move(b))
            {
            }
            // Keeps the bus alive as long as the chain; calls reach it through the recorder and
            // not through this pointer.
            std::unique_ptr<SimulatedBus> bus;
            QString forward(const ForwardedCall &, const std::function<QString()> &invoke) override { return invoke(); }
        };
        LinkChainHooks hooks;
        // A first malformed reply creates the entry at 0 and makes it 1. The map is handed to
        // snapshot(), which is how the count gets into a CounterSnapshot.
        hooks.malformed = [this](int, int address) { ++malformed[address]; };
        chain = buildLinkChain(std::make_unique<Owning>(std::move(simulated), *recorder), QString(), hooks, &error);
        ops = std::make_unique<DeviceOperations>(chain->top(), readings, waiter);
        BusPoller::Seams seams;
        // The poller reads the time from `now`, so the times of the answers can be compared
        // exactly.
        seams.nowMs = [this] { return now; };
        seams.stopRequested = [this] { return stop; };
        seams.note = [this](const QString &line) { notes << line; };
        poller = std::make_unique<BusPoller>(*ops, 2, addresses, scan, seams);
    }

    // The clock moves after the cycle has run: the first cycle is stamped 1'000'000, the second
    // 1'001'000. The result of runCycle is dropped, so a test of the stop calls runCycle itself.
    BusSnapshot cycle()
    {
        poller->runCycle(SimulatedBus::Handle);
        now += 1000;
        return poller->snapshot(chain->statistics, malformed);
    }

    std::unique_ptr<CallRecorder> recorder;
    std::unique_ptr<LinkChain> chain;
    DeviceReadings readings;
    RecordingWaiter waiter;
    std::unique_ptr<DeviceOperations> ops;
    std::unique_ptr<BusPoller> poller;
    QMap<int, int> malformed;
    QStringList notes;
    qint64 now = 1'000'000;
    bool stop = false;
};

} // namespace

class TestBusPoller : public QObject {
    Q_OBJECT

private slots:
    void aCounterIsPolledAsTheWindowPollsOne()
    {
        Rig rig(kBus, {3});
        const BusSnapshot bus = rig.cycle();
        // The status is read before the counts and once more after them, which is why GetAuxes
        // appears twice.
        QCOMPARE(rig.recorder->calls,
                 (QStringList{"GetSizes 3", "GetAuxes 3", "GetCounts 3", "GetMults 3", "GetAuxes 3"}));
        const CounterSnapshot &c = bus.counters.constFirst();
        QCOMPARE(c.port, 2);
        QVERIFY(c.up);
        QVERIFY(c.hasReadings);
        QCOMPARE(c.lastAnswerMs, std::optional<qint64>(1'000'000));
        // Must hold before the dereferences that follow.
        QVERIFY(c.counts);
        // The closing channel shows the total below it, the composite the sum shown.
        QCOMPARE(c.counts->channels[2], QStringLiteral("300"));
        QCOMPARE(c.counts->channels[3], QStringLiteral("7"));
        // The channels shown are 100, 200, 300 and 7, and 100 + 200 + 300 + 7 = 607. The third is
        // 100 + 200 in place of the 999 the counter sends, so the composite is not the sum of the
        // raw counts (1306).
        QCOMPARE(c.counts->composite, QStringLiteral("607"));
        // The fourth boundary is 0, so the third channel runs from the first boundary, 2, to the
        // last one set, 10.
        QCOMPARE(c.headings.channels[2], QStringLiteral("2-10u"));
        QCOMPARE(c.status.BackwashText, QStringLiteral("On"));
        // One for each of the five calls listed above.
        QCOMPARE(c.acknowledged, 5);

        // The sizes are read once.
        rig.recorder->calls.clear();
        rig.cycle();
        // The list was cleared after the first cycle, so it holds the calls of the second alone.
        QVERIFY(!rig.recorder->calls.contains(QStringLiteral("GetSizes 3")));
    }

    void aSilentCounterIsDownAndItsSizesAreReadAgainWhenItComesBack()
    {
        Rig rig(kBus, {3, 5});
        // The first cycle uses up GetAuxes replies 1 and 2 of counter 5. The third, left empty in
        // the JSON, is the first status read of the next cycle.
        QVERIFY(rig.cycle().counter(5)->up);
        rig.recorder->calls.clear();
        const BusSnapshot silent = rig.cycle();
        // Points into `silent`, which is why that snapshot is kept in a variable.
        const CounterSnapshot *five = silent.counter(5);
        QVERIFY(!five->up);
        QVERIFY(!five->hasReadings);
        QVERIFY(!five->counts);
        // Still the time of the first cycle, although the silent one ran at 1'001'000.
        QCOMPARE(five->lastAnswerMs, std::optional<qint64>(1'000'000));
        QCOMPARE(five->noAnswer, 1);
        // The others are polled all the same.
        QVERIFY(silent.counter(3)->up);
        QVERIFY(rig.recorder->calls.contains(QStringLiteral("GetCounts 3")));

        rig.recorder->calls.clear();
        const BusSnapshot back = rig.cycle();
        QVERIFY(back.counter(5)->up);
        // The two calls from GetSizes 5 onwards: the sizes have to come directly before the
        // status, as for a counter met for the first time.
        QCOMPARE(rig.recorder->calls.mid(rig.recorder->calls.indexOf(QStringLiteral("GetSizes 5")), 2),
                 (QStringList{"GetSizes 5", "GetAuxes 5"}));
    }

    void aMalformedReplyLeavesNoReadingsForThatCycleAndIsCounted()
    {
        Rig rig(kBus, {6});
        // Copied, as the snapshot it comes from is a temporary that ends with this statement.
        const CounterSnapshot first = rig.cycle().counters.constFirst();
        // A reply that cannot be read is still an answer, so the counter stays up while its
        // readings are withheld.
        QVERIFY(first.up);
        QVERIFY(!first.hasReadings);
        QVERIFY(!first.counts);
        QCOMPARE(first.malformed, 1);
        const CounterSnapshot second = rig.cycle().counters.constFirst();
        QVERIFY(second.hasReadings);
        QVERIFY(second.counts);
        // The count runs on over the cycles: still 1, as the second cycle added none.
        QCOMPARE(second.malformed, 1);
    }

    void aSamplingCounterIsNotAskedForCounts()
    {
        Rig rig(kBus, {8});
        rig.cycle();
        const CounterSnapshot c = rig.cycle().counters.constFirst();
        QVERIFY(c.up);
        QVERIFY(c.sampling);
        QVERIFY(!c.counts);
        QVERIFY(!rig.recorder->calls.contains(QStringLiteral("GetCounts 8")));
        // Two status reads in each of two cycles: sampling leaves out the counts but not the
        // second read.
        QCOMPARE(rig.recorder->calls.count(QStringLiteral("GetAuxes 8")), 4);
    }

    void theEndComesBetweenTwoCalls()
    {
        Rig rig(kBus, {3, 5});
        // Asked to end during the third call: the counts read (counts and
        // multipliers, one read) is finished, nothing after it is sent.
        rig.recorder->beforeCall = [&rig] { rig.stop = rig.stop || rig.recorder->calls.size() == 2; };
        // At the third call the list holds two entries, so the hook raises the flag there. It is
        // or-ed with its old value, or GetMults, which finds three entries, would lower it again.
        // False is the sign that the cycle was cut short; counter 5 is not reached.
        QVERIFY(!rig.poller->runCycle(SimulatedBus::Handle));
        QCOMPARE(rig.recorder->calls, (QStringList{"GetSizes 3", "GetAuxes 3", "GetCounts 3", "GetMults 3"}));
    }

    void scanningFindsCountersAtStartAndOneAddressPerCycleAfter()
    {
        const char *bus = R"({ "counters": [ {"address": 2}, {"address": 35}, {"address": 255} ] })";
        Rig rig(bus, {}, true);
        rig.poller->startScan(SimulatedBus::Handle);
        // Counter 35 is on the bus but is not found by the scan at the start; the cycles come to
        // it later.
        QCOMPARE(rig.poller->addresses(), (QList<int>{2, 255}));
        rig.recorder->calls.clear();
        rig.cycle();
        rig.cycle();
        // Two cycles have probed 33 and 34, where no counter answers, so the list is unchanged.
        // The filter below matches "GetAuxes 3" as part of a call, which picks out the addresses
        // that begin with 3 and passes over 2 and 255.
        QCOMPARE(rig.poller->addresses(), (QList<int>{2, 255}));
        // Each cycle polls the two and probes one more address: 33, 34, then 35.
        QCOMPARE(rig.recorder->calls.filter(QStringLiteral("GetAuxes 3")), (QStringList{"GetAuxes 33", "GetAuxes 34"}));
        rig.cycle();
        // The new address takes its place in ascending order and is not added at the end.
        QCOMPARE(rig.poller->addresses(), (QList<int>{2, 35, 255}));
        QVERIFY(rig.notes.contains(QStringLiteral("counter found at address 35")));
    }

    void cyclesStartEveryIntervalOrWhenTheLastOneEnds_data()
    {
        QTest::addColumn<QList<int>>("cycleMs");
        QTest::addColumn<QList<int>>("pauses");
        QTest::newRow("quick cycles wait out the interval") << QList<int>{300, 0, 999} << QList<int>{700, 1000, 1};
        // The interval counts from the start of each cycle, and a late one shifts those after it.
        // The cycles start at 0, 2500 and 3500; the third ends at 3900 and waits 600 until 4500,
        // not 100 until the next whole second.
        QTest::newRow("a slow cycle is followed at once") << QList<int>{2500, 1000, 400} << QList<int>{0, 0, 600};
    }

    void cyclesStartEveryIntervalOrWhenTheLastOneEnds()
    {
        QFETCH(QList<int>, cycleMs);
        QFETCH(QList<int>, pauses);
        qint64 now = 0;
        QList<int> paused;
        // The clock and the pause are both the test's own: a pause moves `now` on and returns at
        // once, so no real time passes.
        CycleLoop loop(1000, {[&now] { return now; },
                              [&](int ms) {
                                  paused << ms;
                                  now += ms;
                                  // False ends the loop. It comes after as many pauses as there
                                  // are cycle lengths, so the `at()` below does not run past the
                                  // end of the list.
                                  return paused.size() < cycleMs.size();
                              }});
        int cycles = 0;
        loop.run([&] {
            // The cycle "lasts" by moving the clock on by its length.
            now += cycleMs.at(cycles++);
            return true;
        });
        QCOMPARE(cycles, cycleMs.size());
        // A pause of 0 is recorded too: the loop calls the pause after a slow cycle as well, which
        // gives it the chance to end there.
        QCOMPARE(paused, pauses);
    }

    void aCycleThatSaysStopEndsTheLoop()
    {
        int cycles = 0;
        int pauses = 0;
        // The clock stands still, as the times do not matter here. Should the loop ignore what the
        // cycle returns, the tenth pause ends it and the checks fail instead of hanging.
        CycleLoop loop(1000, {[] { return qint64(0); }, [&pauses](int) { return ++pauses < 10; }});
        loop.run([&cycles] { return ++cycles < 2; });
        QCOMPARE(cycles, 2);
        // One pause, between the two cycles: there is no waiting after the cycle that said stop.
        QCOMPARE(pauses, 1);
    }
};

QTEST_GUILESS_MAIN(TestBusPoller)
#include "test_bus_poller.moc"
