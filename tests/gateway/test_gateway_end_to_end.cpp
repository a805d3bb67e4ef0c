// mirovex-gateway against the real thing: Prometheus scraping it every
// second and mbpoll reading its registers, on a bus file of five counters;
// and over the serial link to mirovex-sim, a simulator killed and started
// again while the gateway keeps polling.
#include "support/device/Programs.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace mirovex::test;

namespace {

// 3 has a zero fourth size boundary, so its third channel shows the total
// of the two below it; 4's count needs a multiplier and more than 16 bits.
const char *const kFiveCounters = R"({ "counters": [
  { "address": 1, "counts": [10, 20, 30, 40, 50, 60, 70, 80] },
  { "address": 2, "counts": [1000, 2000] },
  { "address": 3, "sizes": [2, 5, 10, 0, 0, 0, 0, 0, 0],
    "counts": [100, 200, 999, 7],
    "aux": {"1": 2500, "2": 125, "4": 65535, "6": 3290, "8": 20480},
    "parameters": {"period": 30, "frequency": 60, "noise": 100, "flow": 95, "index": 7} },
  { "address": 4, "counts": [50000], "multipliers": [300] },
  { "address": 5, "counts": [5] }
] })";

// The composites the window shows for them.
const QMap<QString, QString> kComposites{{"1", "360"}, {"2", "3000"}, {"3", "607"}, {"4", "150000"}, {"5", "5"}};

// A loopback port nobody listens on right now.
quint16 freePort()
{
    // Port 0 lets the system pick an unused port. The server closes when it goes out of scope
    // here, so the program started next can bind that port.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A failed open or a short write gives false. The file is closed on return, so a program started
// afterwards reads the whole text.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

struct HttpAnswer {
    int status = 0; // 0: no answer
    QByteArray body;
    QByteArray contentType;
};

// Blocks the test in a local event loop until the reply finishes. The transfer timeout aborts a
// stalled request after 3 s, and an aborted reply still emits finished, so the loop ends either
// way.
HttpAnswer httpGet(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(3000);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    // Without an HTTP answer the attribute is an invalid QVariant, which toInt() turns into 0. A
    // refused connection therefore gives status 0 and an empty body, which lets callers retry
    // while a server is starting.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    reply->deleteLater();
    return answer;
}

// The value of one sample line of /metrics; empty when it is not there.
QString sample(const QByteArray &metrics, const QString &series)
{
    for (const QString &line : QString::fromUtf8(metrics).split(QLatin1Char('\n'))) {
        // The added space makes the whole series match, labels included, and not one whose name
        // merely begins the same way. What follows the space is returned as text, such as "0" for
        // a counter that is down.
        if (line.startsWith(series + QLatin1Char(' ')))
            return line.mid(series.size() + 1);
    }
    return {};
}

// mbpoll's registers 0-30 of one unit, or what it said instead.
struct MbpollRun {
    QList<int> registers;
    // Standard output followed by standard error, so a test finds the Modbus exception text
    // whichever stream carries it.
    QString said;
};

// With `written`, writes it into holding register 0 instead.
MbpollRun mbpoll(quint16 port, int unit, const QString &written = {})
{
    // Polls once (-1) over Modbus TCP with a 3 s timeout. With -0 references count from 0, so the
    // numbers mbpoll prints are the indexes used in the tests.
    QStringList arguments{"-m", "tcp", "-0", "-1", "-o", "3", "-a", QString::number(unit), "-p", QString::number(port)};
    if (written.isEmpty())
        arguments << QStringList{"-t", "3", "-B", "-r", "0", "-c", "31", "127.0.0.1"};
    else
        arguments << QStringList{"-t", "4", "-r", "0", "127.0.0.1", written};
    const ProgramRun run = runProgram(QStringLiteral("mbpoll"), arguments, {{}, {}, 15000});
    MbpollRun result;
    result.said = run.out + run.err;
    // "[21]: \t65535 (-1)": the unsigned value first.
    static const QRegularExpression line(QStringLiteral("^\\[(\\d+)\\]:\\s+(\\d+)( \\(-\\d+\\))?$"),
                                         QRegularExpression::MultilineOption);
    // Takes the value lines in order and drops the rest of the output.
    for (auto it = line.globalMatch(run.out); it.hasNext();) {
        const auto match = it.next();
        // Accepts a line only when its number is the next index, so registers[i] is always
        // register i. If [2] were missing, [3] would not equal the size 2 and everything after it
        // would be left out, giving a short list instead of a shifted one.
        if (match.captured(1).toInt() == result.registers.size())
            result.registers << match.captured(2).toInt();
    }
    return result;
}

// Owns one mirovex-gateway process listening on two loopback ports. start() picks the ports, the
// getters build addresses from them, and the destructor stops the process when a failed check
// leaves the test early.
class Gateway {
public:
    ~Gateway() { stop(); }
    bool start(const QStringList &arguments)
    {
        m_metrics = freePort();
        m_modbus = freePort();
        m_process.start(builtFile(QStringLiteral("tools/mirovex-gateway")),
                        arguments
                            + QStringList{"--metrics", QStringLiteral("127.0.0.1:%1").arg(m_metrics), "--modbus",
                                          QStringLiteral("127.0.0.1:%1").arg(m_modbus)});
        // True means only that the process was launched. Its ports may not be listening yet, so
        // the tests retry their first request.
        return m_process.waitForStarted(5000);
    }
    // SIGTERM; the exit code, or -1.
    int stop()
    {
        // A process that has already ended is not signalled again; its result is read instead.
        // This is the path the destructor takes after a test has called stop() itself.
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        m_process.terminate();
        // A gateway that ignores SIGTERM for 10 s is killed and reported as -1. A hang and a crash
        // therefore both fail a comparison with exit code 0.
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Reading drains the buffer: a second call returns only what was written since the first.
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
    // The body is empty while the gateway does not answer, so sample() finds nothing and a QTRY
    // check simply tries again.
    QByteArray metrics() { return httpGet(QStringLiteral("http://127.0.0.1:%1/metrics").arg(m_metrics)).body; }
    QString metricsUrl() const { return QStringLiteral("127.0.0.1:%1").arg(m_metrics); }
    quint16 modbusPort() const { return m_modbus; }
    quint16 metricsPort() const { return m_metrics; }

private:
    QProcess m_process;
    quint16 m_metrics = 0;
    quint16 m_modbus = 0;
};

// A Prometheus server of its own: its own configuration and storage.
class Prometheus {
public:
    // Waits for the process to be gone before returning. The test declares its temporary directory
    // first, so the directory is removed after this, when nothing writes to the storage in it any
    // more.
    ~Prometheus()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool start(const QString &dir, const QString &target)
    {
        const QByteArray config = QStringLiteral("global:\n"
                                                 "  scrape_interval: 1s\n"
                                                 "  evaluation_interval: 1s\n"
                                                 "scrape_configs:\n"
                                                 "  - job_name: mirovex\n"
                                                 "    static_configs:\n"
                                                 "      - targets: ['%1']\n")
                                      .arg(target)
                                      .toUtf8();
        // The configuration must be on disk before the server starts, because it is named on the
        // command line.
        if (!writeFile(dir + QStringLiteral("/prometheus.yml"), config))
            return false;
        m_port = freePort();
        m_process.setStandardErrorFile(dir + QStringLiteral("/prometheus.log"));
        m_process.start(QStringLiteral("prometheus"),
                        {QStringLiteral("--config.file=%1/prometheus.yml").arg(dir),
                         QStringLiteral("--storage.tsdb.path=%1/data").arg(dir),
                         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_port)});
        return m_process.waitForStarted(5000);
    }
    // The samples of an instant query: the address label -> the value.
    QMap<QString, QString> query(const QString &expression)
    {
        const HttpAnswer answer =
            httpGet(QStringLiteral("http://127.0.0.1:%1/api/v1/query?query=%2").arg(m_port).arg(expression));
        QMap<QString, QString> values;
        // Each missing step of the JSON path yields an empty object or array. No answer, or an
        // error answer, thus becomes an empty map, and the caller can keep polling.
        const QJsonArray result =
            QJsonDocument::fromJson(answer.body).object().value("data").toObject().value("result").toArray();
        for (const auto &entry : result) {
            const QJsonObject sample = entry.toObject();
            // An instant query gives each value as a pair of timestamp and string, hence index 1.
            // The address is the key, so two series with the same address would leave one entry.
            values.insert(sample.value("metric").toObject().value("address").toString(),
                          sample.value("value").toArray().at(1).toString());
        }
        return values;
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace

// Each test has its own temporary directory, bus file and gateway process, so neither depends on
// the other having run.
class TestGatewayEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void prometheusAndMbpollReadTheBusFile()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("prometheus")).isEmpty())
            QSKIP("prometheus is not installed (scripts/install-deps.sh --test installs it)");
        if (QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty())
            QSKIP("mbpoll is not installed (scripts/install-deps.sh --test installs it)");
        QTemporaryDir dir;
        const QString bus = dir.filePath(QStringLiteral("bus.json"));
        QVERIFY(writeFile(bus, kFiveCounters));

        // Address 9 has no counter: polled, never answering.
        Gateway gateway;
        // Six addresses are polled but the bus file holds five counters. The sixth shows how one
        // silent address looks in the metrics, in Prometheus and over Modbus.
        QVERIFY(gateway.start({"--link", "sim:" + bus, "--addresses", "1,2,3,4,5,9", "--interval", "1"}));
        // An empty sample means either that the port does not answer yet or that the series is not
        // there yet, so this one wait covers the start of the process too.
        QTRY_VERIFY_WITH_TIMEOUT(!sample(gateway.metrics(), "mirovex_cycle_seconds{com_port=\"1\"}").isEmpty(), 10000);
        const HttpAnswer metrics = httpGet(QStringLiteral("http://%1/metrics").arg(gateway.metricsUrl()));
        QCOMPARE(metrics.status, 200);
        QCOMPARE(metrics.contentType, QByteArray("text/plain; version=0.0.4"));
        QCOMPARE(sample(metrics.body, "mirovex_counter_up{com_port=\"1\",address=\"9\"}"), QStringLiteral("0"));
        // One silent counter does not make the gateway unhealthy: the answer is 200 although
        // address 9 is down.
        QCOMPARE(httpGet(QStringLiteral("http://%1/healthz").arg(gateway.metricsUrl())).status, 200);

        Prometheus prometheus;
        QVERIFY(prometheus.start(dir.path(), gateway.metricsUrl()));
        QMap<QString, QString> composites;
        // Five and not six, since address 9 never has a composite. The assignment inside the
        // condition keeps the last answer for the comparison below.
        QTRY_VERIFY_WITH_TIMEOUT((composites = prometheus.query("mirovex_particles_composite")).size() == 5, 30000);
        // Counter 3 gives 100 + 200 + 300 + 7 = 607: its third channel counts as 300, not the 999
        // of the file. Counter 4 gives 50000 x 3 = 150000, so a multiplier of 300 stands for 3.00.
        QCOMPARE(composites, kComposites);
        // The silent counter is up 0 there too.
        QTRY_COMPARE_WITH_TIMEOUT(prometheus.query("mirovex_counter_up==0").keys(), QStringList{"9"}, 10000);

        const MbpollRun three = mbpoll(gateway.modbusPort(), 3);
        QCOMPARE(three.registers.size(), 31);
        // Counts take two registers each, high word first: channels in 0-15, the composite 607 in
        // 16-17. Auxiliary values 1, 2, 4 and 6 follow in 18, 19, 21 and 22, and the flow of 95 is
        // in 29.
        const QList<int> expected{0, 100, 0,   200,  0,   300, 0,     7,    0,  0,  0,  0,   0, 0, 0,
                                  0, 0,   607, 2500, 125, 0,   65535, 3290, 13, 30, 60, 100, 7, 3, 95};
        QCOMPARE(three.registers.mid(0, 30), expected);
        // Register 30 changes with time, so it is left out of the exact comparison and only
        // bounded here.
        QVERIFY2(three.registers.at(30) <= 2, "seconds since the last answer, polled every second");
        const MbpollRun four = mbpoll(gateway.modbusPort(), 4);
        // 150000 is 2 x 65536 + 18928, so register 16 holds 2 and register 17 holds 18928. A
        // composite cut to 16 bits would lose the 2.
        QCOMPARE(four.registers.mid(16, 2), (QList<int>{150000 >> 16, 150000 & 0xFFFF}));

        QVERIFY2(mbpoll(gateway.modbusPort(), 3, "5").said.contains("Illegal function"), "a write");
        // Unit 77 is not among the polled addresses, while 9 is polled and silent. The two cases
        // must give different Modbus exceptions so that a client can tell them apart.
        QVERIFY2(mbpoll(gateway.modbusPort(), 77).said.contains("Gateway path unavailable"), "an unknown unit");
        QVERIFY2(mbpoll(gateway.modbusPort(), 9).said.contains("Target device failed to respond"), "a silent counter");
        // The write reached no counter: its registers are as they were.
        QCOMPARE(mbpoll(gateway.modbusPort(), 3).registers.mid(0, 30), expected);

        // The refused requests above must not have ended the process; stop() alone could not show
        // that, since it also accepts one that had already exited with 0.
        QVERIFY(gateway.running());
        QCOMPARE(gateway.stop(), 0);
    }

    // Follows one counter through up, down and up again while a single gateway process keeps
    // running, checking metrics, Modbus and /healthz on the way.
    void aKilledSimulatorIsDownUntilItComesBack()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty())
            QSKIP("mbpoll is not installed (scripts/install-deps.sh --test installs it)");
        QTemporaryDir dir;
        const QString bus = dir.filePath(QStringLiteral("bus.json"));
        QVERIFY(writeFile(bus, kFiveCounters));
        const QString link = dir.filePath(QStringLiteral("ttyCounters"));
        QVERIFY(
            writeFile(dir.filePath(QStringLiteral("gateway.conf")),
                      QStringLiteral("Link = serial\nCOM1 = %1\nAddresses = 3\nInterval = 1\n").arg(link).toUtf8()));
        // Both simulators get the same arguments, so the second appears under the same link path.
        // The gateway knows only that path from its configuration and needs no restart.
        const QStringList simulator{"--bus", bus, "--pty-link", link};
        auto sim = std::make_unique<Simulator>();
        QVERIFY(sim->start(simulator));
        // The link must lead to the simulator's terminal before the gateway opens it.
        QCOMPARE(QFile::symLinkTarget(link), sim->pty());

        Gateway gateway;
        QVERIFY(gateway.start({"--config", dir.filePath(QStringLiteral("gateway.conf"))}));
        const QString up = QStringLiteral("mirovex_counter_up{com_port=\"1\",address=\"3\"}");
        QTRY_COMPARE_WITH_TIMEOUT(sample(gateway.metrics(), up), QStringLiteral("1"), 10000);

        // Destroys the simulator at this exact point, which is why it is held by a pointer and not
        // as a plain local.
        sim.reset();
        // Within two intervals of 1 s, and a second more for a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(sample(gateway.metrics(), up), QStringLiteral("0"), 3000);
        QVERIFY(mbpoll(gateway.modbusPort(), 3).said.contains("Target device failed to respond"));
        const HttpAnswer down = httpGet(QStringLiteral("http://%1/healthz").arg(gateway.metricsUrl()));
        // Here the link itself is lost, which turns /healthz to 503, unlike the single silent
        // counter of the other test.
        QCOMPARE(down.status, 503);
        // With the reason (checked against the log below).
        const QString reason = QString::fromUtf8(down.body).trimmed();
        QVERIFY(!reason.isEmpty());

        sim = std::make_unique<Simulator>();
        QVERIFY(sim->start(simulator));
        QTRY_COMPARE_WITH_TIMEOUT(sample(gateway.metrics(), up), QStringLiteral("1"), 5000);
        QCOMPARE(httpGet(QStringLiteral("http://%1/healthz").arg(gateway.metricsUrl())).status, 200);
        // value() returns 0 for a list that is too short, so a failed mbpoll run fails the
        // comparison instead of reading out of range. Register 17 is the low word of the
        // composite.
        QCOMPARE(mbpoll(gateway.modbusPort(), 3).registers.value(17), 607);
        QVERIFY(gateway.running());

        // SIGTERM ends it after the call in progress, with the port closed.
        QCOMPARE(gateway.stop(), 0);
        // Read only after the process has ended, and for the first time, so it holds the log of
        // the whole run, closing message included.
        const QString said = gateway.errors();
        QVERIFY2(said.contains("lost: the device is gone") && said.contains("the link works again")
                     && said.contains("ended; the port is closed"),
                 qPrintable(said));
        // The prefix and the newline require a complete log line, so /healthz and the log must
        // give the same reason word for word.
        QVERIFY2(said.contains(QStringLiteral("mirovex-gateway: %1\n").arg(reason)), qPrintable(reason));
    }
};

QTEST_GUILESS_MAIN(TestGatewayEndToEnd)
#include "test_gateway_end_to_end.moc"
