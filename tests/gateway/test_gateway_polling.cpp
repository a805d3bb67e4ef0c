// The polling side of the gateway over a simulated bus: what it says in its
// log and what the servers are handed while the link fails and comes back,
// and the counters no Modbus unit id reaches.
#include "support/device/RecordingWaiter.h"

#include "gateway/GatewayLink.h"
#include "gateway/GatewayPolling.h"
#include "gateway/SnapshotStore.h"

#include "device/bus/ForwardingLibrary.h"
#include "device/sim/BusModel.h"
#include "device/sim/SimulatedBus.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

const char *const kBus = R"({ "counters": [ {"address": 3}, {"address": 250} ] })";

// A port that cannot be opened the first `failingOpens` times, and says so
// as a link reports it; while it is not open no call is answered.
class FlakyPort final : public ForwardingLibrary {
public:
    FlakyPort(std::unique_ptr<SimulatedBus> bus, int failingOpens)
        : ForwardingLibrary(static_cast<DeviceLibrary &>(*bus)), m_bus(std::move(bus)), m_failing(failingOpens)
    {
    }
    std::function<void(const QString &)> report;
    int opens = 0;

protected:
    QString forward(const ForwardedCall &call, const std::function<QString()> &invoke) override
    {
        if (call.which == DeviceCall::InitComPort) {
            ++opens;
            m_open = opens > m_failing;
            report(m_open ? QString() : QStringLiteral("cannot open /dev/ttyUSB7: No such file or directory"));
        }
        if (call.address && !m_open)
            return QString();
        return invoke();
    }

private:
    std::unique_ptr<SimulatedBus> m_bus;
    int m_failing;
    bool m_open = false;
};

struct Run {
    QStringList log;
    QStringList problems; // the link problem each published cycle carried
    int opens = 0;
    BusSnapshot last;
};

Run poll(const GatewayConfig &config, int failingOpens, int cycles)
{
    QString error;
    auto model = BusModel::fromJson(QByteArray(kBus), QStringLiteral("bus.json"), &error);
    if (!model)
        qFatal("%s", qPrintable(error));
    auto port = std::make_unique<FlakyPort>(std::make_unique<SimulatedBus>(std::move(*model)), failingOpens);
    FlakyPort &flaky = *port;
    std::unique_ptr<LinkChain> chain = buildLinkChain(std::move(port), QString(), {}, &error);

    Run run;
    SnapshotStore store;
    qint64 now = 0;
    int pauses = 0;
    GatewayPolling::Seams seams;
    seams.nowMs = [&now] { return 1'800'000'000'000 + now; };
    seams.monotonicMs = [&now] { return now; };
    seams.pause = [&](int ms) {
        now += ms;
        run.problems << store.current()->linkProblem;
        return ++pauses < cycles;
    };
    seams.stopRequested = [] { return false; };
    seams.log = [&run](const QString &line) { run.log << line; };
    GatewayPolling polling(config, store, seams);
    flaky.report = [&polling](const QString &message) { polling.linkReport(message); };
    RecordingWaiter waiter;
    polling.run(*chain, waiter);
    run.opens = flaky.opens;
    run.last = *store.current();
    return run;
}

GatewayConfig twoCounters()
{
    GatewayConfig config;
    config.addresses = {3, 250};
    config.intervalMs = 1000;
    return config;
}

} // namespace

class TestGatewayPolling : public QObject {
    Q_OBJECT

private slots:
    void aCounterAbove247WithoutAUnitIdIsNamedOnce_data()
    {
        QTest::addColumn<QString>("unitMap");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("unmapped: named with the flag that maps it")
            << QString()
            << QStringList{"the counter at address 250 has no Modbus unit id (map one with --unit-map "
                           "U=250)"};
        QTest::newRow("mapped: not named") << QStringLiteral("200=250") << QStringList{};
        QTest::newRow("its unit id mapped elsewhere: a counter at 3 is named too")
            << QStringLiteral("3=250")
            << QStringList{"the counter at address 3 has no Modbus unit id (map one with "
                           "--unit-map U=3)"};
    }
    void aCounterAbove247WithoutAUnitIdIsNamedOnce()
    {
        QFETCH(QString, unitMap);
        QFETCH(QStringList, named);
        GatewayConfig config = twoCounters();
        for (const QString &pair : unitMap.split(QLatin1Char(','), Qt::SkipEmptyParts))
            config.unitMap.insert(pair.section(QLatin1Char('='), 0, 0).toInt(),
                                  pair.section(QLatin1Char('='), 1).toInt());
        const Run run = poll(config, 0, 3);
        QCOMPARE(run.log.filter(QStringLiteral("no Modbus unit id")), named);
        QVERIFY(run.last.counter(250)->up);
    }

    void aFailingLinkIsReopenedEveryIntervalAndItsReasonSaidOnce()
    {
        // The first open and two reopens fail; the third reopen works.
        const Run run = poll(twoCounters(), 3, 5);
        const QString reason = QStringLiteral("cannot open /dev/ttyUSB7: No such file or directory");
        QCOMPARE(run.log.filter(QStringLiteral("ttyUSB7")), QStringList{reason});
        QCOMPARE(run.log.count(QStringLiteral("the link works again")), 1);
        // Opened at start, then once a cycle while it failed, then no more.
        QCOMPARE(run.opens, 4);
        // What /healthz answers 503 with, until the link works.
        QCOMPARE(run.problems, (QStringList{reason, reason, QString(), QString(), QString()}));
        QVERIFY(run.last.counter(3)->up);
    }
};

QTEST_GUILESS_MAIN(TestGatewayPolling)
#include "test_gateway_polling.moc"
