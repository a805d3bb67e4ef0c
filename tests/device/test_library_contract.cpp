// What every backend of the device library promises its callers, checked
// on each of them over the same bus: the simulated bus in this process, the
// serial link to mirovex-sim on a pseudo-terminal, the rk7315d library
// loaded into this process (on the serial link), and a Windows stand-in
// library through the library host under wine (on wine's COM 1, mapped to
// the pseudo-terminal).
#include "SerialEndToEnd.h"

#include "support/device/RecordingWaiter.h"

#include "device/LinkFactory.h"
#include "device/links/LoadedLibrary.h"
#include "device/links/SerialLink.h"
#include "device/protocol/DeviceOperations.h"
#include "device/sim/BusModel.h"
#include "device/sim/SimulatedBus.h"

#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <functional>
#include <memory>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// Simulated runs in this process with no child program; the other three talk to a simulator
// process over a pseudo-terminal. A new value needs a name in backendName, a branch in open, whose
// last else takes whatever is not listed as Hosted, and a place in the list in contract_data.
enum class Backend { Simulated, Serial, Loaded, Hosted };

// The name becomes the first half of the test row's label, so two backends must not share one. The
// switch has no default, which lets a compiler warn when an enumerator is left out.
QString backendName(Backend backend)
{
    switch (backend) {
    case Backend::Simulated: return QStringLiteral("simulated bus");
    case Backend::Serial: return QStringLiteral("serial");
    case Backend::Loaded: return QStringLiteral("loaded library");
    case Backend::Hosted: return QStringLiteral("hosted library");
    }
    return {};
}

// One backend over a fresh bus, port 1 open.
struct Fixture {
    // Members are destroyed in reverse order, and the order here relies on it: ops goes before the
    // library it was built on, the library before reports, which its report callback writes to,
    // and the simulator at the far end of the line goes last.
    Simulator sim;
    std::unique_ptr<DeviceLibrary> library;
    QStringList reports; // what the backend said about its ports
    LinkHandleType handle = 0;
    static constexpr int Port = 1;
    DeviceReadings readings;
    RecordingWaiter waiter;
    std::unique_ptr<DeviceOperations> ops;

    // The body runs before any member is destroyed, so the port is closed while the simulator is
    // still up. The library is null when open skipped or failed before making one.
    ~Fixture()
    {
        if (library)
            library->CloseComPort(handle, Port);
    }
    DeviceLibrary &lib() { return *library; }
};

// The reply of a call, or "DeviceError" when the backend refuses it by
// throwing: either way the caller sees it was not acknowledged.
QString replyOrError(const std::function<QString()> &call)
{
    // The callers test just the first letter for A, which "DeviceError" does not have, so a throw
    // counts the same as an N or an empty reply. Other exceptions pass through and fail the test.
    try {
        return call();
    } catch (const DeviceError &) {
        return QStringLiteral("DeviceError");
    }
}

// The calls of a service session after the scan: sizes, counts, auxiliary
// values, CalROM reads, a whole default-table write, parameter and size
// writes and an address change. One line per call with its reply.
QStringList session(DeviceLibrary &link, LinkHandleType h, int port)
{
    QStringList lines;
    // Lines are appended in call order with the call's own text, so two sessions can be compared
    // as lists and the first differing entry names the call that went wrong.
    const auto line = [&lines](const QString &what, const QString &reply) {
        lines << what + QStringLiteral(" -> ") + reply;
    };
    for (const int a : {3, 12}) {
        line(QStringLiteral("GetSizes %1").arg(a), link.GetSizes(h, port, a));
        line(QStringLiteral("GetCounts %1").arg(a), link.GetCounts(h, port, a));
        line(QStringLiteral("GetMults %1").arg(a), link.GetMults(h, port, a));
        line(QStringLiteral("GetAuxes %1").arg(a), link.GetAuxes(h, port, a));
    }
    // Sends one CalROM command of four 16-bit words in upper-case hex: value, cell, mode, and a
    // spare 0000. Mode 1 reads and 0 writes, so calrom(0, 8, 1) sends 0000000800010000 and
    // calrom(160, 6, 0) sends 00A0000600000000.
    const auto calrom = [&](int value, int cell, int mode) {
        const QString command = QStringLiteral("%1%2%3")
                                    .arg(value, 4, 16, QLatin1Char('0'))
                                    .arg(cell, 4, 16, QLatin1Char('0'))
                                    .arg(mode, 4, 16, QLatin1Char('0'))
                                    .toUpper()
                                + QStringLiteral("0000");
        const QString first = link.WriteThreshHold(h, port, 3, command);
        line(QStringLiteral("WriteThreshHold %1").arg(command), first);
        // A fetch uses up the command before it. After an acknowledged write it is made as well,
        // so that nothing is left pending when the next command goes out.
        if (first.startsWith(QLatin1Char('A')))
            line(QStringLiteral("GetThreshHold"), link.GetThreshHold(h, port, 3));
    };
    // No expected values stand here: whatever the reference bus answers for these cells is what
    // the backend must answer. Cell 400 goes out as 0190.
    for (const int cell : {8, 12, 400})
        calrom(0, cell, 1);
    // The v3.0 table: cell 6 first, then sizes 2 to 16.
    const int v3[15] = {160, 450, 600, 900, 1200, 1450, 1700, 1800, 2300, 3000, 3300, 3600, 3800, 4300, 6200};
    calrom(160, 6, 0);
    // Cells are four apart: i = 0 writes 450... no, v3[0] = 160 to cell 8, and i = 14 writes 6200
    // to cell 64.
    for (int i = 0; i < 15; ++i)
        calrom(v3[i], (i + 2) * 4, 0);
    // Reads back the last cell written, so the comparison covers what the table write left behind
    // and not just its acknowledgements.
    calrom(0, 64, 1);

    line(QStringLiteral("WritePeriod 45"), link.WritePeriod(h, port, 3, 45));
    // Too large for the 16-bit noise word on purpose: the refusal has to match the reference as
    // well.
    line(QStringLiteral("WriteNoise 70000"), link.WriteNoise(h, port, 3, 70000));
    // The 7 passed with the array is the index of its last value, not a count, so all eight are
    // written.
    const std::int32_t sizes[8] = {1, 4, 6, 10, 14, 20, 30, 50};
    line(QStringLiteral("Write8Sizes"), link.Write8Sizes(h, port, 3, sizes, 7));
    // The first slot carries the ninth size, which follows the eight written just before; the rest
    // are zero.
    const std::int32_t last[8] = {100, 0, 0, 0, 0, 0, 0, 0};
    line(QStringLiteral("WriteLast8Sizes"), link.WriteLast8Sizes(h, port, 3, last, 7));
    line(QStringLiteral("GetSizes 3"), link.GetSizes(h, port, 3));
    line(QStringLiteral("GetAuxes 3"), link.GetAuxes(h, port, 3));
    // Comes last because the counter stops answering at 12. The two reads after it record silence
    // at the old address and the answer at the new one.
    line(QStringLiteral("WriteAddress 12->20"), link.WriteAddress(h, port, 12, 20));
    line(QStringLiteral("GetAuxes 12"), link.GetAuxes(h, port, 12));
    line(QStringLiteral("GetAuxes 20"), link.GetAuxes(h, port, 20));
    return lines;
}

// Auxiliary words: 7 index, 9 flow, 10 frequency, 11 period, 12 noise, 16 address.
constexpr int PeriodWord = 11;
constexpr int NoiseWord = 12;
constexpr int AddressWord = 16;

// ------------------------------------------------------------------ rules
// Each rule runs on a fresh bus (counters at 3 and 12, see kBus) with port 1
// open; QCOMPARE and QVERIFY end it at the first failure.

void scanFindsExactlyTheCounters(Fixture &f)
{
    QList<int> answering;
    // 255 lies outside the run of 1 to 32 and is tried first. It must stay silent too, since the
    // expected list holds just 3 and 12.
    QList<int> probes{255};
    for (int a = 1; a <= 32; ++a)
        probes << a;
    for (const int a : probes) {
        const QString reply = f.lib().GetAuxes(f.handle, f.Port, a);
        // An empty reply means nobody answered. Anything else has to be an acknowledgement, so an
        // N from some address fails the rule instead of being passed over.
        if (!reply.isEmpty()) {
            QVERIFY2(reply.startsWith(QLatin1Char('A')), qPrintable(reply));
            answering << a;
        }
    }
    QCOMPARE(answering, (QList<int>{3, 12}));
}

// The arguments are well formed and in range, so the silence can come from nothing but the unused
// address 4.
void silentAddressGivesEmptyReplies(Fixture &f)
{
    DeviceLibrary &l = f.lib();
    const LinkHandleType h = f.handle;
    const int p = f.Port;
    const int a = 4;
    const std::int32_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A braced list is evaluated from left to right, so the calls go out in this order. A mismatch
    // is reported by index: 0 is GetCounts and 5 is WriteThreshHold.
    const QStringList replies{l.GetCounts(h, p, a),
                              l.GetMults(h, p, a),
                              l.GetSizes(h, p, a),
                              l.GetAuxes(h, p, a),
                              l.GetThreshHold(h, p, a),
                              l.WriteThreshHold(h, p, a, QStringLiteral("0000000800010000")),
                              l.WritePeriod(h, p, a, 30),
                              l.WriteFreq(h, p, a, 60),
                              l.WriteNoise(h, p, a, 100),
                              l.WriteAddress(h, p, a, 9),
                              l.WriteFlow(h, p, a, 100),
                              l.WriteIndex(h, p, a, 1),
                              l.Write8Sizes(h, p, a, eight, 7),
                              l.WriteLast8Sizes(h, p, a, eight, 7)};
    QCOMPARE(replies, QStringList(replies.size(), QString()));
}

// The operations decode each reply into f.readings, which r refers to, so the values checked are
// those of the latest read. The arrays count from 1, hence n against n - 1.
void readingsAreTheCountersOwn(Fixture &f)
{
    DeviceOperations &ops = *f.ops;
    const DeviceReadings &r = f.readings;
    QVERIFY(ops.readSizes(f.handle, f.Port, 3).startsWith(QLatin1Char('A')));
    const std::array<double, 9> sizes{2, 9, 10, 11, 13, 14, 15, 16, 17};
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(r.SizeValues[n], sizes[std::size_t(n - 1)]);
    QVERIFY(ops.readCounts(f.handle, f.Port, 3).startsWith(QLatin1Char('A')));
    QCOMPARE(r.CountValues[1], 100.0);
    QCOMPARE(r.CountValues[2], 200.0);
    QCOMPARE(r.CountValues[3], 300.0);
    QVERIFY(ops.readAux(f.handle, f.Port, 3).startsWith(QLatin1Char('A')));
    QCOMPARE(r.AuxValues[1], 2.5);
    QCOMPARE(r.AuxValues[6], 100.0);
    QCOMPARE(r.AuxValues[PeriodWord], 30.0);
    QCOMPARE(r.AuxValues[AddressWord], 3.0);
    // The same readings are now overwritten by the other counter. Its sixth size is 5 where
    // counter 3 has 14, so values left over from the earlier read would be noticed.
    QVERIFY(ops.readSizes(f.handle, f.Port, 12).startsWith(QLatin1Char('A')));
    QCOMPARE(r.SizeValues[6], 5.0);
}

// Reading takes two calls: the command is answered by a bare A, and the fetch then brings the
// data. The second round uses another cell, so a fetch that kept giving the first result would
// fail: 00A0 is 160 and 01C2 is 450.
void calromReadFetchesTheCell(Fixture &f)
{
    QCOMPARE(f.lib().WriteThreshHold(f.handle, f.Port, 3, QStringLiteral("0000000800010000")), QStringLiteral("A"));
    // Status 0000, the value 160, the cell 8, a spare word.
    QCOMPARE(f.lib().GetThreshHold(f.handle, f.Port, 3), QStringLiteral("A"
                                                                        "0000"
                                                                        "00A0"
                                                                        "0008"
                                                                        "0000"));
    QCOMPARE(f.lib().WriteThreshHold(f.handle, f.Port, 3, QStringLiteral("0000000C00010000")), QStringLiteral("A"));
    QCOMPARE(f.lib().GetThreshHold(f.handle, f.Port, 3), QStringLiteral("A"
                                                                        "0000"
                                                                        "01C2"
                                                                        "000C"
                                                                        "0000"));
}

// The bus is fresh, so no command is pending at the first fetch. The last fetch shows that a
// successful one clears the pending command.
void fetchWithoutCommandIsRefused(Fixture &f)
{
    QCOMPARE(f.lib().GetThreshHold(f.handle, f.Port, 3), QStringLiteral("N"));
    QCOMPARE(f.lib().WriteThreshHold(f.handle, f.Port, 3, QStringLiteral("0000000800010000")), QStringLiteral("A"));
    QVERIFY(f.lib().GetThreshHold(f.handle, f.Port, 3).startsWith(QLatin1Char('A')));
    // One command, one fetch.
    QCOMPARE(f.lib().GetThreshHold(f.handle, f.Port, 3), QStringLiteral("N"));
}

void calromWriteIsKept(Fixture &f)
{
    // Value 1838 is 6200, cell 0040 is 64, and mode 0000 makes it a write.
    QCOMPARE(f.lib().WriteThreshHold(f.handle, f.Port, 3, QStringLiteral("1838004000000000")), QStringLiteral("A"));
    QVERIFY(f.lib().GetThreshHold(f.handle, f.Port, 3).startsWith(QLatin1Char('A')));
    // One call does both the command and the fetch and returns the fetch's reply. The cell is read
    // anew with mode 0001, so the value comes from the counter and not from the answer to the
    // write.
    QCOMPARE(f.ops->thresholdTransaction(f.handle, f.Port, 3, QStringLiteral("0000004000010000"), 0),
             QStringLiteral("A"
                            "0000"
                            "1838"
                            "0040"
                            "0000"));
}

void malformedCalromCommandIsNotAcknowledged(Fixture &f)
{
    // The three are wrong in different ways: 8 digits are too few, 18 are too many, and the last
    // has the right 16 characters but a G that is not hex.
    for (const QString &command :
         {QStringLiteral("00A00006"), QStringLiteral("00A0000600000000FF"), QStringLiteral("00G0000600000000")}) {
        const QString reply = replyOrError([&] { return f.lib().WriteThreshHold(f.handle, f.Port, 3, command); });
        QVERIFY2(!reply.startsWith(QLatin1Char('A')), qPrintable(command + QStringLiteral(" -> ") + reply));
    }
    // Nothing reached the counter: it has no command to answer.
    QCOMPARE(f.lib().GetThreshHold(f.handle, f.Port, 3), QStringLiteral("N"));
}

void parameterWriteInRangeIsKept(Fixture &f)
{
    // The counter starts at a period of 30, so reading 45 proves that the write took effect.
    QCOMPARE(f.lib().WritePeriod(f.handle, f.Port, 3, 45), QStringLiteral("A"));
    QVERIFY(f.ops->readAux(f.handle, f.Port, 3).startsWith(QLatin1Char('A')));
    QCOMPARE(f.readings.AuxValues[PeriodWord], 45.0);
}

void refusedWriteReportsRefusal(Fixture &f)
{
    // The noise word holds 16 bits.
    QCOMPARE(f.lib().WriteNoise(f.handle, f.Port, 3, 70000), QStringLiteral("N"));
    // A value cut down to 16 bits would read back as 70000 - 65536 = 4464. The old 100 shows that
    // nothing was stored.
    QVERIFY(f.ops->readAux(f.handle, f.Port, 3).startsWith(QLatin1Char('A')));
    QCOMPARE(f.readings.AuxValues[NoiseWord], 100.0);
}

// Nine sizes need two calls: the first sets sizes 1 to 8 and the second puts the ninth in its
// first slot. Each new size differs from the one the counter starts with.
void sizeWritesReplaceTheSizes(Fixture &f)
{
    const std::int32_t first[8] = {1, 4, 6, 10, 14, 20, 30, 50};
    const std::int32_t last[8] = {100, 0, 0, 0, 0, 0, 0, 0};
    QCOMPARE(f.lib().Write8Sizes(f.handle, f.Port, 3, first, 7), QStringLiteral("A"));
    QCOMPARE(f.lib().WriteLast8Sizes(f.handle, f.Port, 3, last, 7), QStringLiteral("A"));
    QVERIFY(f.ops->readSizes(f.handle, f.Port, 3).startsWith(QLatin1Char('A')));
    const std::array<double, 9> sizes{1, 4, 6, 10, 14, 20, 30, 50, 100};
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(f.readings.SizeValues[n], sizes[std::size_t(n - 1)]);
}

void sizeWriteOfFewerThanEightIsNotAcknowledged(Fixture &f)
{
    // The whole reply is kept as text, so the comparison at the end notices a change in any of its
    // digits.
    const QString before = f.lib().GetSizes(f.handle, f.Port, 3);
    QVERIFY(before.startsWith(QLatin1Char('A')));
    const std::int32_t values[8] = {1, 4, 6, 10, 14, 20, 30, 50};
    // A last index of 6 offers seven values. Backends may answer this with a refusal or by
    // throwing, and both are accepted as long as the sizes stay as they were.
    const QString reply = replyOrError([&] { return f.lib().Write8Sizes(f.handle, f.Port, 3, values, 6); });
    QVERIFY2(!reply.startsWith(QLatin1Char('A')), qPrintable(reply));
    QCOMPARE(f.lib().GetSizes(f.handle, f.Port, 3), before);
}

void addressChangeMovesTheCounter(Fixture &f)
{
    QCOMPARE(f.lib().WriteAddress(f.handle, f.Port, 12, 20), QStringLiteral("A"));
    // The old address must fall silent, or the counter would have been copied instead of moved.
    QCOMPARE(f.lib().GetAuxes(f.handle, f.Port, 12), QString());
    QVERIFY(f.ops->readAux(f.handle, f.Port, 20).startsWith(QLatin1Char('A')));
    QCOMPARE(f.readings.AuxValues[AddressWord], 20.0);
    QCOMPARE(f.readings.AuxValues[PeriodWord], 60.0); // the same counter
}

// The period tells the counters apart: 60 belongs to the one at 12 and 30 to the one at 3. Both
// must still answer at their own address after the refusal.
void addressInUseIsRefused(Fixture &f)
{
    QCOMPARE(f.lib().WriteAddress(f.handle, f.Port, 12, 3), QStringLiteral("N"));
    QVERIFY(f.ops->readAux(f.handle, f.Port, 12).startsWith(QLatin1Char('A')));
    QCOMPARE(f.readings.AuxValues[PeriodWord], 60.0);
    QVERIFY(f.ops->readAux(f.handle, f.Port, 3).startsWith(QLatin1Char('A')));
    QCOMPARE(f.readings.AuxValues[PeriodWord], 30.0);
}

// One row of the table below. Rows that leave out onReference get true.
struct Rule {
    const char *name;
    // Null selects the comparison of a whole session with a reference bus, which contract carries
    // out itself.
    void (*check)(Fixture &);
    // False leaves the backend free to report something; it does not require a report.
    bool quiet; // the backend reports nothing about its ports meanwhile
    bool onReference = true; // false: a comparison with the simulated bus itself
};

const Rule kRules[] = {
    {"a scan finds exactly the counters on the bus", scanFindsExactlyTheCounters, true},
    {"an address nobody holds gives the empty reply to every call", silentAddressGivesEmptyReplies, true},
    {"sizes, counts and auxiliary values read back as the counter holds them", readingsAreTheCountersOwn, true},
    {"a CalROM read command is acknowledged and its fetch gives the cell", calromReadFetchesTheCell, true},
    {"a fetch without a CalROM command before it is refused", fetchWithoutCommandIsRefused, true},
    {"a CalROM write is kept and read back", calromWriteIsKept, true},
    {"a malformed CalROM command is not acknowledged and reaches no counter", malformedCalromCommandIsNotAcknowledged,
     false},
    {"a parameter write in range is acknowledged and read back", parameterWriteInRangeIsKept, true},
    {"a refused write reports refusal and changes nothing", refusedWriteReportsRefusal, true},
    {"eight sizes and the last eight replace the sizes", sizeWritesReplaceTheSizes, true},
    {"a size write without eight values is not acknowledged", sizeWriteOfFewerThanEightIsNotAcknowledged, false},
    {"an address change moves the counter to its new address", addressChangeMovesTheCounter, true},
    {"an address another counter holds is refused", addressInUseIsRefused, true},
    {"a service session answers as the simulated bus does", nullptr, true, false},
};

} // namespace

// The bus file is written once, contract_data pairs backends with rules, and contract opens a new
// fixture for each pair. Rows therefore share no bus state and can run alone or in any order.
class TestLibraryContract : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Simulated buses, the simulator process and the reference all start from this file, which is
    // what makes their answers comparable.
    QString m_busFile;

    // Makes the backend over a fresh bus and opens port 1; sets *skip when
    // the backend cannot run on this machine.
    void open(Fixture &f, Backend backend, QString *skip)
    {
        // QVERIFY2 returns from this function alone, so the caller must check for a failure before
        // it uses the fixture.
        QString error;
        if (backend == Backend::Simulated) {
            std::optional<BusModel> model = BusModel::fromFile(m_busFile, &error);
            QVERIFY2(model, qPrintable(error));
            f.library = std::make_unique<SimulatedBus>(std::move(*model));
        } else {
            // Asked before the simulator is started, so a skipped row leaves no process and no
            // library behind.
            if (backend == Backend::Hosted) {
                *skip = wineChainMissing();
                if (!skip->isEmpty())
                    return;
            }
            QVERIFY2(f.sim.start({QStringLiteral("--bus"), m_busFile}), qPrintable(f.sim.errors()));
            // The settings functions capture this path by value because they can be called after
            // open has returned. The report callback refers to the fixture, which outlives the
            // library.
            const QString pty = f.sim.pty();
            const auto report = [&f](const QString &text) { f.reports << text; };
            if (backend == Backend::Serial) {
                f.library = std::make_unique<SerialLink>(
                    [pty] {
                        SerialSettings s;
                        s.devices = QStringList{pty};
                        // Silence is recognised by waiting, and the scan alone probes 31 silent
                        // addresses, so a long timeout would be paid many times over.
                        s.timeoutMs = 200;
                        return s;
                    },
                    report);
            } else if (backend == Backend::Loaded) {
                // The loaded library takes its port from the user's stored settings and not from a
                // callback, so they are stored before it is loaded.
                storeUserSerialSettings(pty, QStringLiteral("200"));
                f.library = LoadedLibrary::load(libraryFile(QStringLiteral("rk7315d")), QString(), &error, report);
            } else {
                LinkEnvironment environment;
                environment.programDir = toolsDir();
                environment.serialSettings = [pty] {
                    SerialSettings s;
                    s.devices = QStringList{pty};
                    return s;
                };
                environment.report = report;
                f.library = createLinkWith(QStringLiteral("library:") + toolsDir()
                                               + QStringLiteral("/rk7315d-standin-x86_64.dll"),
                                           environment, &error);
            }
            QVERIFY2(f.library, qPrintable(error));
        }
        // The handle returned here goes into each later call, and the port is opened on it before
        // a rule runs.
        f.handle = f.library->InitializePC();
        f.library->InitComPort(f.handle, Fixture::Port);
        f.ops = std::make_unique<DeviceOperations>(*f.library, f.readings, f.waiter);
        // Only what the rule's own calls make the backend say counts; a
        // hosted library may first say that wine is being prepared.
        f.reports.clear();
    }

private slots:
    void initTestCase()
    {
        // Never the user's own settings, also when run by hand: the loaded
        // library reads them.
        if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
            qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
        QVERIFY(m_dir.isValid());
        m_busFile = m_dir.filePath(QStringLiteral("bus.json"));
        // Reached once, before the first row; if it fails, Qt Test runs none of the rows.
        QVERIFY(writeBusFile(m_busFile));
    }

    void contract_data()
    {
        QTest::addColumn<Backend>("backend");
        QTest::addColumn<int>("rule");
        for (const Backend backend : {Backend::Simulated, Backend::Serial, Backend::Loaded, Backend::Hosted}) {
            // The row carries the rule's index, which contract looks up in kRules again.
            for (int i = 0; i < int(std::size(kRules)); ++i) {
                // The simulated bus would be compared with itself, so it gets 13 of the 14 rules
                // and the others get all of them.
                if (backend == Backend::Simulated && !kRules[i].onReference)
                    continue;
                const QString name = backendName(backend) + QStringLiteral(": ") + QLatin1String(kRules[i].name);
                QTest::newRow(qPrintable(name)) << backend << i;
            }
        }
    }
    void contract()
    {
        QFETCH(Backend, backend);
        QFETCH(int, rule);
        const Rule &r = kRules[rule];
        Fixture f;
        QString skip;
        open(f, backend, &skip);
        // QSKIP works by returning, so it has to stand here and not in open. Without this check
        // and the next, a rule would run on a null library.
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        if (QTest::currentTestFailed())
            return;

        if (r.check) {
            r.check(f);
        } else {
            QString error;
            std::optional<BusModel> model = BusModel::fromFile(m_busFile, &error);
            QVERIFY2(model, qPrintable(error));
            // A second bus, read anew from the file, so the calls made on the backend cannot
            // affect it. It is addressed through its own handle, while the backend uses the one it
            // returned.
            SimulatedBus reference(std::move(*model));
            QCOMPARE(session(f.lib(), f.handle, Fixture::Port),
                     session(reference, SimulatedBus::Handle, Fixture::Port));
        }
        // A failed check returns just to here. Stopping now keeps the first failure from being
        // followed by a second one about the reports.
        if (QTest::currentTestFailed())
            return;
        // Opening the port cleared the list, so an entry here was caused by the rule's own calls.
        if (r.quiet)
            QCOMPARE(f.reports, QStringList());
    }
};

// The test needs an event-capable application object but no display. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLibraryContract)
#include "test_library_contract.moc"
