// mirovex-gateway's costs: one poll cycle of 30 counters over the serial
// link (mirovex-sim on a pseudo-terminal, pacing its replies as a 9600 baud
// line would) next to the time its bytes take at 9600 baud; /metrics of 247
// counters, rendered and served over HTTP; and resident memory after 600
// and after 6,000 cycles of 30 simulated counters. Reports figures only.
#include "support/device/Programs.h"

#include "gateway/BusPoller.h"
#include "gateway/GatewayLink.h"
#include "gateway/MetricsServer.h"
#include "gateway/MetricsText.h"
#include "gateway/SnapshotStore.h"

#include "device/bus/ForwardingLibrary.h"
#include "device/bus/LineStatistics.h"
#include "device/bus/Waiter.h"
#include "device/links/SerialLink.h"
#include "device/protocol/DeviceOperations.h"
#include "device/sim/BusModel.h"
#include "device/sim/SimulatedBus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mirovex;

namespace {

// The bus description and the address lists in serialCycle() and memory() take their length from
// this, so addresses 1 to 30 are polled and each one exists on the bus. metrics() uses its own
// 247.
constexpr int Counters = 30;

// Addresses run from 1 without gaps, and the first count is ten times the address: counter 3 gets
// "counts": [30, 20, 30, ...]. The comma goes in front of each entry but the first, which keeps
// the list valid JSON for any length.
QByteArray busJson(int counters)
{
    QByteArray json = "{ \"counters\": [";
    for (int a = 1; a <= counters; ++a) {
        json += QStringLiteral("%1{\"address\": %2, \"counts\": [%3, 20, 30, 40, 50, 60, 70, 80], "
                               "\"aux\": {\"1\": 2500, \"6\": 3350, \"8\": 16384}}")
                    .arg(a == 1 ? "" : ",")
                    .arg(a)
                    .arg(a * 10)
                    .toUtf8();
    }
    return json + "] }";
}

// Adds up the bytes each call put on the wire and took off it.
class WireBytes final : public ForwardingLibrary {
public:
    explicit WireBytes(SerialLink &link) : ForwardingLibrary(static_cast<DeviceLibrary &>(link)), m_link(link) {}
    long long bytes = 0;

protected:
    QString forward(const ForwardedCall &call, const std::function<QString()> &invoke) override
    {
        // The call has to finish before lastExchange() is read, so that the sizes belong to this
        // call and not to the one before it. Calls without an address add nothing to the sum.
        QString reply = invoke();
        if (call.address)
            bytes += m_link.lastExchange().bytesSent + m_link.lastExchange().bytesReceived;
        return reply;
    }

private:
    // Held by its own type beside the base's reference, since the byte counts are asked of the
    // serial link itself. Not owned: the link must outlive this wrapper.
    SerialLink &m_link;
};

// Runs one untimed cycle, then five timed ones, and sets their median against the line time of the
// bytes moved. When the simulator does not start, it says so and returns, and the other
// measurements still run.
void serialCycle(const QString &busFile)
{
    // Declared before the link, so it is destroyed after it and the pseudo-terminal's other end
    // stays up while the link exists.
    test::Simulator sim;
    // A pseudo-terminal hands bytes over at once: --pace gives them their line time.
    if (!sim.start({QStringLiteral("--bus"), busFile, QStringLiteral("--pace")})) {
        std::printf("cycle over the serial link: not measured (cannot start mirovex-sim)\n");
        return;
    }
    const QString pty = sim.pty();
    SerialLink link(
        [pty] {
            SerialSettings s;
            s.devices = QStringList{pty};
            s.baud = 9600;
            return s;
        },
        {});
    // The operations talk to this wrapper and not to the link, so the poller's traffic passes
    // through the byte count.
    WireBytes counted(link);
    DeviceReadings readings;
    SystemWaiter waiter;
    DeviceOperations ops(counted, readings, waiter);
    QList<int> addresses;
    for (int a = 1; a <= Counters; ++a)
        addresses << a;
    BusPoller poller(ops, 1, addresses, false, {});
    const LinkHandleType handle = counted.InitializePC();
    counted.InitComPort(handle, 1);
    poller.runCycle(handle); // the sizes are read once, in the first cycle
    std::vector<double> times;
    long long bytes = 0;
    for (int i = 0; i < 5; ++i) {
        // Reset for each cycle, so the figure kept after the loop is that of the last cycle alone,
        // not the sum of five.
        counted.bytes = 0;
        QElapsedTimer clock;
        clock.start();
        poller.runCycle(handle);
        times.push_back(clock.nsecsElapsed() / 1e6);
        bytes = counted.bytes;
    }
    counted.CloseComPort(handle, 1);
    std::sort(times.begin(), times.end());
    // At ten bits per byte on the line, 9600 baud carries 960 bytes a second, or 0.96 per ms: 480
    // bytes need at least 500 ms.
    const double floorMs = bytes / 0.96;
    std::printf("one cycle of %d counters, serial link, --delay 0: median %.0f ms for %lld bytes; floor %.0f ms "
                "(bytes at 0.96 per ms) -> %.2f x (goal <= 1.1 x)\n",
                Counters, times[times.size() / 2], bytes, floorMs, times[times.size() / 2] / floorMs);
}

// Fills in headings, counts and status texts for each counter, so that the rendered page has
// values to write throughout.
BusSnapshot bigBus(int counters)
{
    BusSnapshot bus;
    bus.cycleSeconds = 12.5;
    for (int a = 1; a <= counters; ++a) {
        CounterSnapshot c;
        c.address = a;
        c.up = true;
        c.hasReadings = true;
        c.lastAnswerMs = 1'800'000'000'000;
        for (int n = 0; n < 8; ++n) {
            // n = 0 gives "2-3u" and n = 7 gives "9-10u"; the composite heading spans them all.
            c.headings.channels[static_cast<std::size_t>(n)] = QStringLiteral("%1-%2u").arg(n + 2).arg(n + 3);
        }
        c.headings.composite = QStringLiteral("2-10u");
        ChannelTexts counts;
        for (auto &text : counts.channels)
            text = QString::number(a * 1000);
        // Eight channels of a * 1000 each: address 247 has 247000 per channel and 1976000 in
        // total.
        counts.composite = QString::number(a * 8000);
        c.counts = counts;
        c.status.BackwashText = QStringLiteral("Off");
        c.status.FlowAlarmText = QStringLiteral("On");
        bus.counters << c;
    }
    return bus;
}

void metrics()
{
    SnapshotStore store;
    store.publish(bigBus(247));
    std::vector<double> render;
    qsizetype size = 0;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer clock;
        clock.start();
        size = renderMetrics(*store.current()).size();
        render.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(render.begin(), render.end());

    // Port 0 lets the system choose a free port. The number is read before close(), which gives
    // the port up for the metrics server to bind; if that fails, the HTTP part is reported as not
    // measured.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    ListenAddress where;
    where.port = probe.serverPort();
    probe.close();
    MetricsServer server(store);
    QString error;
    if (!server.start(where, &error)) {
        std::printf("/metrics over HTTP: not measured (%s)\n", qPrintable(error));
        return;
    }
    QNetworkAccessManager manager;
    std::vector<double> served;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer clock;
        clock.start();
        QNetworkReply *reply =
            manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(where.port))));
        // finished is emitted from the event loop, so connecting after get() does not miss it. The
        // clock covers the request, the wait and reading the body.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->readAll();
        reply->deleteLater();
        if (i > 0) // the first opens the connection
            served.push_back(clock.nsecsElapsed() / 1e6);
    }
    // Sorting serves both figures: of the 29 samples, index 14 is the median and back() the worst.
    std::sort(served.begin(), served.end());
    std::printf("/metrics of 247 counters (%lld bytes): rendered in median %.2f ms, answered over HTTP in median "
                "%.2f ms, worst %.2f ms (goal < 5 ms)\n",
                static_cast<long long>(size), render[render.size() / 2], served[served.size() / 2], served.back());
}

// Returns -1 when the file cannot be opened or has no such line.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // Files under /proc report a size of 0, so the text is read in one go and not line by line up
    // to a known end. From "VmRSS:   5120 kB" the label is cut, the blanks trimmed and the first
    // word, 5120, taken.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Keeps one poller, store and link chain through all cycles, so whatever they accumulate shows as
// growth. The first reading comes after 600 cycles, which leaves start-up allocations out of the
// difference.
void memory(const QByteArray &json)
{
    QString error;
    auto model = BusModel::fromJson(json, QStringLiteral("bus.json"), &error);
    // The gateway's own chain over the simulated bus.
    std::unique_ptr<LinkChain> chain =
        buildLinkChain(std::make_unique<SimulatedBus>(std::move(*model)), QString(), {}, &error);
    DeviceReadings readings;
    SystemWaiter waiter;
    DeviceOperations ops(chain->top(), readings, waiter);
    QList<int> addresses;
    for (int a = 1; a <= Counters; ++a)
        addresses << a;
    BusPoller poller(ops, 1, addresses, false, {{}, {}, {}});
    SnapshotStore store;
    long after600 = 0;
    for (int cycle = 1; cycle <= 6000; ++cycle) {
        // Poll, publish and render follow one another with no pause. The rendered text is dropped
        // at once; only what stays allocated counts.
        poller.runCycle(SimulatedBus::Handle);
        store.publish(poller.snapshot(chain->statistics, {}));
        renderMetrics(*store.current());
        if (cycle == 600)
            after600 = residentKb();
    }
    const long after6000 = residentKb();
    std::printf("resident memory, %d simulated counters: %ld kB after 600 cycles, %ld kB after 6,000: %+ld kB "
                "(goal within 1024 kB)\n",
                Counters, after600, after6000, after6000 - after600);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString busFile = dir.filePath(QStringLiteral("bus.json"));
    QFile file(busFile);
    const QByteArray json = busJson(Counters);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return 1;
    // Closing flushes the buffered text to disk. The simulator is a separate process that opens
    // the file by name, and could otherwise find it empty or cut short.
    file.close();
    serialCycle(busFile);
    metrics();
    memory(json);
    return 0;
}
