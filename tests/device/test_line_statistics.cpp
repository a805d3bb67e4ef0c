// Line statistics: every call that reaches a counter, counted once per port
// and address, with the reply times of a scripted clock.
#include "support/device/FakeLibrary.h"
#include "support/device/RecordingWaiter.h"

#include "device/bus/LineStatistics.h"
#include "device/bus/LinkStack.h"
#include "device/bus/SessionLog.h"
#include "device/protocol/DeviceOperations.h"
#include "device/protocol/DeviceReadings.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// Each call reads the clock as it starts and as it ends; the end comes the
// next scripted number of milliseconds after the start.
struct ScriptedClock {
    QList<double> callMs;
    std::int64_t now = 1'000'000'000;
    bool inCall = false;

    std::int64_t read()
    {
        if (inCall)
            now += static_cast<std::int64_t>((callMs.isEmpty() ? 0.0 : callMs.takeFirst()) * 1e6);
        inCall = !inCall;
        return now;
    }
};

} // namespace

class TestLineStatistics : public QObject {
    Q_OBJECT

private slots:
    void scriptedRepliesAreCountedByOutcome()
    {
        FakeLibrary fake;
        ScriptedClock clock;
        LineStatistics statistics;
        StatisticsLibrary counted(fake, statistics, [&clock] { return clock.read(); });

        const LinkHandleType h = counted.InitializePC();
        counted.InitComPort(h, 1);
        fake.queueReplies("GetAuxes", {"A0000", "A", QString()});
        fake.queueReplies("GetSizes", {"N"});
        fake.queueReplies("GetCounts", {QString()});
        fake.queueReplies("GetMults", {"A1234"});
        clock.callMs = {2.0, 5.0, 100.0, 4.0, 1.26, 30.0};
        counted.GetAuxes(h, 1, 3); // acknowledged after 2 ms
        counted.GetSizes(h, 1, 3); // refused after 5 ms
        counted.GetCounts(h, 1, 3); // silent: 100 ms and no reply
        counted.GetMults(h, 1, 3); // acknowledged after 4 ms
        counted.GetAuxes(h, 1, 4); // another counter on the same port
        fake.setThrow("WritePeriod", "port gone");
        QVERIFY_THROWS_EXCEPTION(DeviceError, counted.WritePeriod(h, 1, 3, 30));
        counted.GetAuxes(h, 2, 3); // the same address on another port, silent
        counted.CloseComPort(h, 1);

        QCOMPARE(statistics.lines(),
                 (QStringList{
                     "STATS 1 3 calls=5 ack=2 refused=1 noanswer=2 median_ms=4.0 p95_ms=5.0 max_ms=5.0",
                     "STATS 1 4 calls=1 ack=1 refused=0 noanswer=0 median_ms=1.3 p95_ms=1.3 max_ms=1.3",
                     "STATS 2 3 calls=1 ack=0 refused=0 noanswer=1 median_ms=- p95_ms=- max_ms=-",
                 }));
        // The same figures in another pattern: a unit follows each time, never "-".
        QCOMPARE(
            statistics.filled(QStringLiteral("%1/%2 %3 %4 %5 %6 %7 %8 %9"), QStringLiteral(" ms")),
            (QStringList{"1/3 5 2 1 2 4.0 ms 5.0 ms 5.0 ms", "1/4 1 1 0 0 1.3 ms 1.3 ms 1.3 ms", "2/3 1 0 0 1 - - -"}));
    }

    void replyTimesOfManyCalls_data()
    {
        QTest::addColumn<QList<double>>("ms");
        QTest::addColumn<QString>("times");
        QTest::newRow("an even number of replies has the mean of the middle two as median")
            << QList<double>{1, 2, 3, 10} << "median_ms=2.5 p95_ms=10.0 max_ms=10.0";
        QTest::newRow("the 95th percentile is the nearest rank: 19th of 20")
            << QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 200}
            << "median_ms=10.5 p95_ms=19.0 max_ms=200.0";
        QTest::newRow("order of arrival does not matter")
            << QList<double>{9, 1, 5} << "median_ms=5.0 p95_ms=9.0 max_ms=9.0";
    }
    void replyTimesOfManyCalls()
    {
        QFETCH(QList<double>, ms);
        QFETCH(QString, times);
        FakeLibrary fake;
        fake.setReply("GetAuxes", "A");
        ScriptedClock clock;
        clock.callMs = ms;
        LineStatistics statistics;
        StatisticsLibrary counted(fake, statistics, [&clock] { return clock.read(); });
        for (int i = 0; i < ms.size(); ++i)
            counted.GetAuxes(7, 1, 3);

        QCOMPARE(
            statistics.lines(),
            QStringList{QStringLiteral("STATS 1 3 calls=%1 ack=%1 refused=0 noanswer=0 %2").arg(ms.size()).arg(times)});
    }

    // Counted under the log and the guard, as the window stacks them: a
    // counts read is two calls, a threshold transaction two, and a failure
    // the guard swallows is still one call without an answer.
    void everyCallThroughTheProgramsStackCountsOnce()
    {
        FakeLibrary fake;
        fake.setReply("GetCounts", "A");
        fake.setReply("GetMults", "A");
        fake.setReply("WriteThreshHold", "A");
        fake.setReply("GetThreshHold", "A0000000A000A0000");
        fake.setThrow("GetSizes", "port gone");
        QTemporaryDir dir;
        SessionLog log;
        QVERIFY(log.open(dir.filePath(QStringLiteral("session.log"))));
        LinkStackOptions layers;
        layers.log = &log;
        layers.failure = [](const QString &) {};
        LinkStack stack(fake, std::move(layers));
        const LineStatistics &statistics = stack.statistics();
        DeviceReadings readings;
        RecordingWaiter waiter;
        DeviceOperations ops(stack.top(), readings, waiter);

        ops.readCounts(7, 1, 3);
        ops.thresholdTransaction(7, 1, 3, QStringLiteral("0000000A00010000"), 0);
        ops.readSizes(7, 1, 3);

        QCOMPARE(fake.calls.size(), 5);
        const AddressStatistics a = statistics.byAddress().value({1, 3});
        QCOMPARE(a.calls, 5);
        QCOMPARE(a.acknowledged, 4);
        QCOMPARE(a.noAnswer, 1);
    }
};

QTEST_GUILESS_MAIN(TestLineStatistics)
#include "test_line_statistics.moc"
