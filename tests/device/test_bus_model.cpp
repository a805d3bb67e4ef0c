/*
 * Checks a simulated bus of counters from the outside, as a program using the device library would
 * see it. A bus comes from JSON text, a fixture file or the built-in demo; the tests call it by
 * export name, through DeviceOperations or through a link made by createLink, and compare the raw
 * reply text or the decoded readings. Calls change the counter they reach: they move on its
 * sampling states, its count of calls and its pending CalROM read. Each test therefore builds its
 * own bus, and inside a test the order and number of calls are part of what is checked.
 */
#include "device/LinkFactory.h"
#include "device/protocol/DeviceOperations.h"
#include "device/protocol/DeviceReadings.h"
#include "device/protocol/ReplyDecoding.h"
#include "device/sim/BusModel.h"
#include "device/sim/SimulatedBus.h"

#include "support/device/RecordingWaiter.h"

#include <QDir>
#include <QTest>

#include <memory>

using namespace mirovex;
using namespace mirovex::test;

// QTest keeps the cells of a data table as QVariant, so the two enum types used as columns are
// declared as metatypes. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(mirovex::Parameter)
Q_DECLARE_METATYPE(mirovex::SizeBlock)

namespace {

// The port passed by the helpers and by most direct calls. Its value carries no meaning for the
// simulated bus: simulatedBusHandleAndPorts gets the same kind of answer on ports 1 and 10.
constexpr int Port = 4;

// One call of the library by export name; `argument` is the command text or
// the value, where the export takes one.
QString call(DeviceLibrary &lib, const QString &name, int address, const QString &argument = {})
{
    // The handle is a constant of the simulated bus, so the tests can call an export without
    // asking InitializePC for one first.
    const LinkHandleType h = SimulatedBus::Handle;
    if (name == QLatin1String("GetCounts"))
        return lib.GetCounts(h, Port, address);
    if (name == QLatin1String("GetMults"))
        return lib.GetMults(h, Port, address);
    if (name == QLatin1String("GetSizes"))
        return lib.GetSizes(h, Port, address);
    if (name == QLatin1String("GetAuxes"))
        return lib.GetAuxes(h, Port, address);
    if (name == QLatin1String("WriteThreshHold"))
        return lib.WriteThreshHold(h, Port, address, argument);
    if (name == QLatin1String("GetThreshHold"))
        return lib.GetThreshHold(h, Port, address);
    // toInt() gives 0 for text that is not a number or does not fit an int, so a mistyped argument
    // in a table would reach the library as 0 and not stop the test here.
    if (name == QLatin1String("WritePeriod"))
        return lib.WritePeriod(h, Port, address, argument.toInt());
    if (name == QLatin1String("WriteAddress"))
        return lib.WriteAddress(h, Port, address, argument.toInt());
    // Stops the run at once. A mistyped export name that fell through to the empty string would
    // look just like the silence of an address without a counter, and a test expecting silence
    // would pass.
    qFatal("test helper does not know %s", qPrintable(name));
    return {};
}

QString fixture(const char *name)
{
    // ctest names the source tree; QFINDTESTDATA alone fails when the
    // compiler saw this file by a relative path (as under ccache's base dir).
    const QString source = qEnvironmentVariable("MIROVEX_SOURCE_DIR");
    // The path is put together without checking that the file exists; a wrong source directory
    // shows up later, as a bus file that cannot be read.
    if (!source.isEmpty())
        return source + QStringLiteral("/tests/device/data/") + QLatin1String(name);
    return QFINDTESTDATA(QStringLiteral("data/") + QLatin1String(name));
}

// Builds a bus from JSON text written in the test. Text that the parser refuses ends the run with
// the parser's message, so callers can use the returned pointer without a check. The name
// test.json is there for that message and no file of that name is opened.
std::unique_ptr<SimulatedBus> busFromJson(const QByteArray &json)
{
    QString error;
    std::optional<BusModel> model = BusModel::fromJson(json, QStringLiteral("test.json"), &error);
    if (!model)
        qFatal("fixture bus refused: %s", qPrintable(error));
    return std::make_unique<SimulatedBus>(std::move(*model));
}

// Gives a bus with the two counters of the fixture file, at addresses 3 and 10. The file is read
// again on each call, so no sampling state or call count carries over from one test or data row to
// the next.
std::unique_ptr<SimulatedBus> busFromFixture()
{
    QString error;
    std::optional<BusModel> model = BusModel::fromFile(fixture("two-counters.json"), &error);
    if (!model)
        qFatal("fixture bus refused: %s", qPrintable(error));
    return std::make_unique<SimulatedBus>(std::move(*model));
}

// Characters 34-37 of an auxiliary reply: word 8.
QString word8(const QString &auxReply)
{
    // A reply is the letter A followed by sixteen words of four hex digits, word 16 first. Word n
    // therefore starts at index 1 + (16 - n) x 4, which is 33 for word 8. A reply that is too
    // short gives a shorter or empty text.
    return auxReply.mid(33, 4);
}

// Finds the counters by asking each address for its status, as a scan would. Each probe is a real
// GetAuxes call: it uses up a call number and a sampling state of the counter that answers, so a
// test that depends on those must not scan beforehand. A counter with an empty scripted reply
// would be missed.
QList<int> answeringAddresses(DeviceLibrary &lib)
{
    QList<int> found;
    // The loop runs one step past each end of the address range 1-255, so a counter answering at 0
    // or 256 would be noticed too.
    for (int address = 0; address <= 256; ++address) {
        if (!lib.GetAuxes(SimulatedBus::Handle, Port, address).isEmpty())
            found << address;
    }
    return found;
}

// Counter 3 has known parameters and CalROM cells but no sizes, so the size tests see the default
// nine sizes. Counter 5 has nothing but its address; it is there to occupy one and to show that a
// change to one counter leaves the other alone.
const QByteArray TwoCounters = R"({ "counters": [
    { "address": 3, "calrom": {"8": 160, "12": 450},
      "parameters": {"period": 30, "frequency": 60, "noise": 100, "flow": 100, "index": 1} },
    { "address": 5 } ] })";

} // namespace

// Each private slot is one test run by QTest. A slot whose name ends in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row and picks
// up its columns with QFETCH. The column names in addColumn and QFETCH must therefore match, as
// must their types.
class TestBusModel : public QObject {
    Q_OBJECT
private slots:
    // ------------------------------------------------------------ bus file replies

    void fileReplies_data()
    {
        // A full reply is written here word by word, from word 16 down to word 1, so the last line
        // of a row is word 1. An entry numbered n in the bus file is found n lines from the
        // bottom.
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("reply");
        // Size 2 is sent as 4 (0004) in word 1 and size 17 as 34 (0022) in word 9. Nine sizes fill
        // words 1-9, and words 10-16 stay 0.
        QTest::newRow("sizes travel as size x 2, word 1 last") << "GetSizes" << 3
                                                               << "A"
                                                                  "0000"
                                                                  "0000"
                                                                  "0000"
                                                                  "0000"
                                                                  "0000"
                                                                  "0000"
                                                                  "0000"
                                                                  "0022"
                                                                  "0020"
                                                                  "001E"
                                                                  "001C"
                                                                  "001A"
                                                                  "0016"
                                                                  "0014"
                                                                  "0012"
                                                                  "0004";
        // Doubling is what lets half micrometres travel in whole words: 0.5 becomes 1, 1.5 becomes
        // 3 and 5 becomes 000A. With six sizes, words 7-16 are 0.
        QTest::newRow("half sizes give odd size words") << "GetSizes" << 10
                                                        << "A"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "000A"
                                                           "0006"
                                                           "0004"
                                                           "0003"
                                                           "0002"
                                                           "0001";
        // The counts 100, 200 and 300 appear as 0064, 00C8 and 012C in words 1-3. Counts are sent
        // as they are, without the doubling used for sizes.
        QTest::newRow("missing counts are 0") << "GetCounts" << 3
                                              << "A"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "012C"
                                                 "00C8"
                                                 "0064";
        QTest::newRow("missing multipliers are 100") << "GetMults" << 3
                                                     << "A"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064"
                                                        "0064";
        // Words 1-8 hold 03E8, which is 1000; words 9-16 hold 0064, the same 100 that stands for a
        // missing multiplier in the row above.
        QTest::newRow("multipliers from the file") << "GetMults" << 10
                                                   << "A"
                                                      "0064"
                                                      "0064"
                                                      "0064"
                                                      "0064"
                                                      "0064"
                                                      "0064"
                                                      "0064"
                                                      "0064"
                                                      "03E8"
                                                      "03E8"
                                                      "03E8"
                                                      "03E8"
                                                      "03E8"
                                                      "03E8"
                                                      "03E8"
                                                      "03E8";
        //                                  w16    w15    w14    w13    w12    w11    w10    w9     w8     w7     w6 w5
        //                                  w4     w3     w2     w1
        QTest::newRow("aux words carry the parameters and the address") << "GetAuxes" << 3
                                                                        << "A"
                                                                           "0003"
                                                                           "0000"
                                                                           "0000"
                                                                           "0000"
                                                                           "0064"
                                                                           "001E"
                                                                           "003C"
                                                                           "0064"
                                                                           "4000"
                                                                           "0001"
                                                                           "0D16"
                                                                           "0000"
                                                                           "0000"
                                                                           "0000"
                                                                           "0000"
                                                                           "09C4";
        // Word 16 is 000A, the address 10 in hex. Word 8 is D000, which is 5000 with bit 15 (8000)
        // added; once the counter stops sampling, the same word reads 5000, as
        // samplingLastValueRepeats shows.
        QTest::newRow("first status reply of a sampling counter sets bit 15 of word 8") << "GetAuxes" << 10
                                                                                        << "A"
                                                                                           "000A"
                                                                                           "0000"
                                                                                           "0000"
                                                                                           "0000"
                                                                                           "0096"
                                                                                           "003C"
                                                                                           "001E"
                                                                                           "005F"
                                                                                           "D000"
                                                                                           "0007"
                                                                                           "0CE4"
                                                                                           "0000"
                                                                                           "0000"
                                                                                           "0000"
                                                                                           "07D0"
                                                                                           "03E8";
        // Silence and refusal are different answers: an address without a counter gives the empty
        // text, while a counter that rejects a command answers N.
        QTest::newRow("no counter at the address gives the empty reply") << "GetAuxes" << 4 << "";
        QTest::newRow("broadcast address 255 has no counter") << "GetSizes" << 255 << "";
    }
    void fileReplies()
    {
        QFETCH(QString, exportName);
        QFETCH(int, address);
        QFETCH(QString, reply);
        // A new bus per row means that each row sees the first call and the first sampling state
        // of its counter. The row about the first status reply depends on this.
        auto bus = busFromFixture();
        QCOMPARE(call(*bus, exportName, address), reply);
    }

    // Compares the addresses in two ways, from the model's own list and by scanning the bus, so a
    // counter that is listed but silent, or answers without being listed, would be caught. The
    // lists are compared in order, lowest address first.
    void fileGivesExactlyItsCounters()
    {
        auto bus = busFromFixture();
        QCOMPARE(bus->bus().addresses(), QList<int>({3, 10}));
        QCOMPARE(answeringAddresses(*bus), QList<int>({3, 10}));
    }

    // The example counter: sampling [false, true, false], third GetThreshHold answered "N".
    void samplingAndScriptedRepliesInOrder()
    {
        // One call to counter 3 and the exact reply expected. The argument is empty for the
        // exports that take none.
        struct Step {
            const char *exportName;
            const char *argument;
            const char *reply;
        };
        // The steps share one bus and cannot be reordered. GetAuxes and GetThreshHold draw on the
        // same list of sampling states: the first GetAuxes takes false (word 8 is 4000), the first
        // GetThreshHold takes true (its first word is 8000), and the next GetAuxes takes the last
        // false. GetCounts and WriteThreshHold in between take none, or the 8000 would not appear
        // where it does.
        const Step steps[] = {
            {"GetAuxes", "",
             "A"
             "0003"
             "0000"
             "0000"
             "0000"
             "0064"
             "001E"
             "003C"
             "0064"
             "4000"
             "0001"
             "0D16"
             "0000"
             "0000"
             "0000"
             "0000"
             "09C4"},
            {"GetCounts", "",
             "A"
             "0000"
             "0000"
             "0000"
             "0000"
             "0000"
             "0000"
             "0000"
             "0000"
             "0000"
             "0000"
             "0000"
             "0000"
             "0000"
             "012C"
             "00C8"
             "0064"},
            {"WriteThreshHold", "0000000800010000", "A"},
            {"GetThreshHold", "",
             "A"
             "8000"
             "00A0"
             "0008"
             "0000"}, // second status: sampling
            {"GetAuxes", "",
             "A"
             "0003"
             "0000"
             "0000"
             "0000"
             "0064"
             "001E"
             "003C"
             "0064"
             "4000"
             "0001"
             "0D16"
             "0000"
             "0000"
             "0000"
             "0000"
             "09C4"},
            {"WriteThreshHold", "0000000C00010000", "A"},
            {"GetThreshHold", "",
             "A"
             "0000"
             "01C2"
             "000C"
             "0000"}, // the last value repeats
            {"WriteThreshHold", "0000000800010000", "A"},
            {"GetThreshHold", "", "N"}, // third call scripted
            {"GetThreshHold", "",
             "A"
             "0000"
             "00A0"
             "0008"
             "0000"}, // the scripted call left the read pending
            {"GetThreshHold", "", "N"}, // nothing pending any more
        };
        auto bus = busFromFixture();
        int number = 0;
        for (const Step &step : steps) {
            ++number;
            const QString reply = call(*bus, QLatin1String(step.exportName), 3, QLatin1String(step.argument));
            // The message gives the step number and the reply, since GetAuxes and GetThreshHold
            // occur several times and the export name alone would not tell which step failed. The
            // first mismatch ends the test, because later replies depend on the state the earlier
            // steps left.
            QVERIFY2(reply == QLatin1String(step.reply),
                     qPrintable(
                         QStringLiteral("step %1 %2: got %3").arg(number).arg(QLatin1String(step.exportName), reply)));
        }
    }

    // Collects the top hex digit of each status in one text. The list true, true, false gives D,
    // D, 5 for three GetAuxes calls; after that the false stays, giving 0 in the fetch reply and
    // 5, 5 for the last two calls, together DD5055.
    void samplingLastValueRepeats()
    {
        // Counter 10 of the file: sampling [true, true, false].
        auto bus = busFromFixture();
        QString states;
        for (int i = 0; i < 3; ++i)
            states += word8(call(*bus, "GetAuxes", 10)).left(1);
        // A read command has to go first, because a fetch with nothing pending answers N and there
        // would be no status digit to collect.
        QCOMPARE(call(*bus, "WriteThreshHold", 10, "0000000800010000"), QStringLiteral("A"));
        // In a fetch reply the sampling bit sits in the first word after the A, so its digit is at
        // index 1. That word holds no other status bits here, so the digit is 0 where GetAuxes
        // shows 5.
        states += call(*bus, "GetThreshHold", 10).mid(1, 1);
        for (int i = 0; i < 2; ++i)
            states += word8(call(*bus, "GetAuxes", 10)).left(1);
        QCOMPARE(states, QStringLiteral("DD5055"));
    }

    void samplingDefaultsToFalse()
    {
        // 49152 is C000, bits 15 and 14 together. The counter has no sampling list, so bit 15 is
        // cleared and bit 14 is kept, which leaves 4000.
        auto bus = busFromJson(R"({"counters": [{"address": 1, "aux": {"8": 49152}}]})");
        // A file's own bit 15 is not a sampling state: the bit follows "sampling".
        for (int i = 0; i < 3; ++i)
            QCOMPARE(word8(call(*bus, "GetAuxes", 1)), QStringLiteral("4000"));
    }

    // A scripted reply replaces the whole call, so the sampling list does not move on. The first
    // call answers the bare A; the true is still waiting for the second call (8000), and the false
    // comes with the third (0000).
    void scriptedStatusReplyConsumesNoSamplingValue()
    {
        auto bus = busFromJson(R"({"counters": [{"address": 1, "sampling": [true, false],
                                   "replies": {"GetAuxes": {"1": "A"}}}]})");
        QCOMPARE(call(*bus, "GetAuxes", 1), QStringLiteral("A"));
        QCOMPARE(word8(call(*bus, "GetAuxes", 1)), QStringLiteral("8000"));
        QCOMPARE(word8(call(*bus, "GetAuxes", 1)), QStringLiteral("0000"));
    }

    // ------------------------------------------------------------ CalROM

    void calromCommand_data()
    {
        // A command is four words of four hex digits: value, cell, mode (0001 reads, 0000 writes)
        // and a spare 0000. WriteThreshHold only acknowledges it; GetThreshHold then fetches A,
        // the status word, the value, the cell and 0000. The column cell8 is the decimal content
        // of cell 8 afterwards, which shows whether the command touched it.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("writeReply");
        QTest::addColumn<QString>("fetchReply");
        QTest::addColumn<int>("cell8");
        QTest::newRow("read of a given cell") << "0000000C00010000"
                                              << "A"
                                              << "A"
                                                 "0000"
                                                 "01C2"
                                                 "000C"
                                                 "0000"
                                              << 160;
        // Asking for a cell that was never given is not an error: the reply is an ordinary one
        // with value 0 and the cell number 0010, which is 16.
        QTest::newRow("read of a cell not given is 0") << "0000001000010000"
                                                       << "A"
                                                       << "A"
                                                          "0000"
                                                          "0000"
                                                          "0010"
                                                          "0000"
                                                       << 160;
        // FFFF in the value word of a read must not be stored: both the reply and the cell keep
        // 00A0, which is 160.
        QTest::newRow("read ignores the value word") << "FFFF000800010000"
                                                     << "A"
                                                     << "A"
                                                        "0000"
                                                        "00A0"
                                                        "0008"
                                                        "0000"
                                                     << 160;
        // 1838 hex is 6200, and this is the one row in which cell 8 changes. The fetch after a
        // write answers in the same form as after a read, so the caller can see what was stored.
        QTest::newRow("write stores the value and is echoed") << "1838000800000000"
                                                              << "A"
                                                              << "A"
                                                                 "0000"
                                                                 "1838"
                                                                 "0008"
                                                                 "0000"
                                                              << 6200;
        QTest::newRow("cell 6 write") << "00A0000600000000"
                                      << "A"
                                      << "A"
                                         "0000"
                                         "00A0"
                                         "0006"
                                         "0000"
                                      << 160;
        QTest::newRow("highest cell and smallest value") << "0001FFFF00000000"
                                                         << "A"
                                                         << "A"
                                                            "0000"
                                                            "0001"
                                                            "FFFF"
                                                            "0000"
                                                         << 160;
        // A refused command leaves nothing to fetch, so the GetThreshHold that follows answers N
        // as well. Most of the refused commands in these rows aim a new value at cell 8, so a
        // command that was refused but carried out anyway would show up as a change from 160.
        QTest::newRow("mode 2 is refused") << "1838000800020000"
                                           << "N"
                                           << "N" << 160;
        // The digits must be upper case. A caller that formats commands has to use %04X and not
        // %04x, as demoCalromHoldsTheV3Table does.
        QTest::newRow("lower-case digits are refused") << "183a000800000000"
                                                       << "N"
                                                       << "N" << 160;
        QTest::newRow("fifteen characters are refused") << "183800080000000"
                                                        << "N"
                                                        << "N" << 160;
        QTest::newRow("seventeen characters are refused") << "18380008000000000"
                                                          << "N"
                                                          << "N" << 160;
        QTest::newRow("non-hex character is refused") << "18G8000800000000"
                                                      << "N"
                                                      << "N" << 160;
        QTest::newRow("spare word other than 0000 is refused") << "1838000800000001"
                                                               << "N"
                                                               << "N" << 160;
        QTest::newRow("empty command is refused") << ""
                                                  << "N"
                                                  << "N" << 160;
    }
    void calromCommand()
    {
        QFETCH(QString, command);
        QFETCH(QString, writeReply);
        QFETCH(QString, fetchReply);
        QFETCH(int, cell8);
        auto bus = busFromJson(TwoCounters);
        QCOMPARE(call(*bus, "WriteThreshHold", 3, command), writeReply);
        QCOMPARE(call(*bus, "GetThreshHold", 3), fetchReply);
        // Looks into the model directly, before the read below goes over the bus. If the two
        // disagree, the fault lies in the reply and not in the stored cell.
        QCOMPARE(int(bus->bus().counter(3)->config().calrom.value(8)), cell8);
        // Read the cell back to see what the counter holds now.
        QCOMPARE(call(*bus, "WriteThreshHold", 3, "0000000800010000"), QStringLiteral("A"));
        // Element 2 of a decoded fetch reply is the value word. Cell 8 is read a second time this
        // way because a refused or unrelated command above must not have upset the next exchange.
        QCOMPARE(thresholdReplyElement(call(*bus, "GetThreshHold", 3), 2), cell8);
    }

    // A fetch hands out the pending result once. The order N, value, N shows that nothing is
    // pending at the start and that a successful fetch uses up the command, so each value needs
    // its own WriteThreshHold.
    void fetchWithoutCommandIsRefused()
    {
        auto bus = busFromJson(TwoCounters);
        QCOMPARE(call(*bus, "GetThreshHold", 3), QStringLiteral("N"));
        QCOMPARE(call(*bus, "WriteThreshHold", 3, "0000000800010000"), QStringLiteral("A"));
        QCOMPARE(call(*bus, "GetThreshHold", 3), QStringLiteral("A"
                                                                "0000"
                                                                "00A0"
                                                                "0008"
                                                                "0000"));
        QCOMPARE(call(*bus, "GetThreshHold", 3), QStringLiteral("N"));
    }

    // Both the cells and the pending command belong to a single counter. The write goes to counter
    // 5, so counter 3 has nothing to fetch, and its cell 8 still reads 00A0 (160) and not 1838.
    void calromOfOneCounterIsItsOwn()
    {
        auto bus = busFromJson(TwoCounters);
        QCOMPARE(call(*bus, "WriteThreshHold", 5, "1838000800000000"), QStringLiteral("A"));
        QCOMPARE(call(*bus, "GetThreshHold", 3), QStringLiteral("N"));
        QCOMPARE(call(*bus, "WriteThreshHold", 3, "0000000800010000"), QStringLiteral("A"));
        QCOMPARE(call(*bus, "GetThreshHold", 3), QStringLiteral("A"
                                                                "0000"
                                                                "00A0"
                                                                "0008"
                                                                "0000"));
    }

    // ------------------------------------------------------------ parameters and address

    void parameterWrite_data()
    {
        // The column word is the word number in the status reply, which is also the index into
        // AuxValues. The column wordAfter is a double because the readings are stored as doubles.
        QTest::addColumn<Parameter>("which");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("word");
        QTest::addColumn<double>("wordAfter");
        QTest::newRow("period goes to word 11") << Parameter::Period << 300 << "A" << 11 << 300.0;
        // 65535 is the largest value a 16-bit word can carry, one below the refused value further
        // down.
        QTest::newRow("frequency goes to word 10") << Parameter::Frequency << 65535 << "A" << 10 << 65535.0;
        QTest::newRow("noise goes to word 12") << Parameter::Noise << 50 << "A" << 12 << 50.0;
        QTest::newRow("flow goes to word 9") << Parameter::Flow << 150 << "A" << 9 << 150.0;
        QTest::newRow("index goes to word 7, 0 fits") << Parameter::Index << 0 << "A" << 7 << 0.0;
        // Cut down to 16 bits, 65536 would become 0, and both -1 and 2147483647 would become
        // 65535. The expected N together with the old value shows that the number is checked
        // before it is stored, not shortened to fit.
        QTest::newRow("65536 does not fit: refused, word unchanged") << Parameter::Noise << 65536 << "N" << 12 << 100.0;
        QTest::newRow("negative value refused") << Parameter::Flow << -1 << "N" << 9 << 100.0;
        QTest::newRow("huge value refused") << Parameter::Period << 2147483647 << "N" << 11 << 30.0;
    }
    void parameterWrite()
    {
        QFETCH(Parameter, which);
        QFETCH(int, value);
        QFETCH(QString, reply);
        QFETCH(int, word);
        QFETCH(double, wordAfter);
        auto bus = busFromJson(TwoCounters);
        RecordingWaiter waiter;
        DeviceReadings readings;
        DeviceOperations ops(*bus, readings, waiter);

        QCOMPARE(ops.writeParameter(which, SimulatedBus::Handle, Port, 3, value, 0), reply);
        // The parameter is read back through a new status reply, so the row covers the write, the
        // encoding on the bus and the decoding into the readings. These words come through
        // unscaled, unlike word 1, where operationsOverTheExampleCounter expects 2500 to read as
        // 2.5.
        QCOMPARE(ops.readAux(SimulatedBus::Handle, Port, 3).left(1), QStringLiteral("A"));
        QCOMPARE(readings.AuxValues[word], wordAfter);
    }

    // A move changes where the counter answers and nothing else about it. Its second GetAuxes is
    // scripted; the first is made at address 3 and the second at address 7, and the script still
    // applies there.
    void writeAddressMovesTheCounter()
    {
        auto bus = busFromJson(R"({"counters": [{"address": 3, "replies": {"GetAuxes": {"2": "A0BAD"}}},
                                                {"address": 5}]})");
        // Needed to use up call number 1, so that the first GetAuxes at the new address is call
        // number 2.
        QVERIFY(!call(*bus, "GetAuxes", 3).isEmpty());
        QCOMPARE(call(*bus, "WriteAddress", 3, "7"), QStringLiteral("A"));

        QCOMPARE(bus->bus().addresses(), QList<int>({5, 7}));
        QCOMPARE(call(*bus, "GetSizes", 3), QString());
        // The counter keeps its own call numbering when it moves.
        QCOMPARE(call(*bus, "GetAuxes", 7), QStringLiteral("A0BAD"));
        // The third call is no longer scripted. Characters 1-4 are word 16, which carries the
        // address, so the status reply must follow the move and show 0007.
        QCOMPARE(call(*bus, "GetAuxes", 7).mid(1, 4), QStringLiteral("0007"));
        QCOMPARE(bus->bus().counter(7)->config().address, 7);
    }

    void writeAddressRefusals_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QList<int>>("addresses");
        QTest::newRow("0 is outside 1-255") << 0 << "N" << QList<int>{3, 5};
        QTest::newRow("256 is outside 1-255") << 256 << "N" << QList<int>{3, 5};
        QTest::newRow("negative address refused") << -3 << "N" << QList<int>{3, 5};
        QTest::newRow("address held by another counter refused") << 5 << "N" << QList<int>{3, 5};
        QTest::newRow("255 is allowed") << 255 << "A" << QList<int>{5, 255};
        // The search for an address already in use has to leave out the counter being written, or
        // writing 3 to counter 3 would be refused as taken.
        QTest::newRow("its own address is acknowledged") << 3 << "A" << QList<int>{3, 5};
    }
    void writeAddressRefusals()
    {
        QFETCH(int, value);
        QFETCH(QString, reply);
        QFETCH(QList<int>, addresses);
        auto bus = busFromJson(TwoCounters);
        QCOMPARE(call(*bus, "WriteAddress", 3, QString::number(value)), reply);
        // After a refusal the counter must still answer at 3 and nowhere else, so both the model's
        // list and a scan are compared. In the accepted case with 255, address 3 has to fall
        // silent.
        QCOMPARE(bus->bus().addresses(), addresses);
        QCOMPARE(answeringAddresses(*bus), addresses);
    }

    // A write to an empty address must stay unanswered, not even refused with N, and must not
    // create a counter. A caller can thus tell a missing counter from one that rejects the value.
    void writeToAMissingCounterGivesNoReply()
    {
        auto bus = busFromJson(TwoCounters);
        QCOMPARE(call(*bus, "WritePeriod", 4, "30"), QString());
        QCOMPARE(call(*bus, "WriteAddress", 4, "9"), QString());
        QCOMPARE(call(*bus, "WriteThreshHold", 4, "00A0000800000000"), QString());
        const std::int32_t sizes[8] = {2, 3, 4, 5, 6, 7, 8, 9};
        // The last argument is the highest index of the array, not the number of values, so eight
        // sizes are passed as 7.
        QCOMPARE(bus->Write8Sizes(SimulatedBus::Handle, Port, 4, sizes, 7), QString());
        QCOMPARE(bus->bus().addresses(), QList<int>({3, 5}));
    }

    // ------------------------------------------------------------ sizes

    void sizeWritesReplaceTheSizes()
    {
        // The sizes arrive in two blocks: Write8Sizes sets sizes 1-8 and the first value of
        // WriteLast8Sizes is size 9. The 9 that ends the first block gives 0012 in word 8, and the
        // 10 that starts the second gives 0014 in word 9. The remaining seven values of the second
        // block are padding.
        auto bus = busFromJson(TwoCounters);
        const std::int32_t first[8] = {2, 3, 4, 5, 6, 7, 8, 9};
        const std::int32_t last[8] = {10, 0, 0, 0, 0, 0, 0, 0};
        QCOMPARE(bus->Write8Sizes(SimulatedBus::Handle, Port, 3, first, 7), QStringLiteral("A"));
        QCOMPARE(bus->WriteLast8Sizes(SimulatedBus::Handle, Port, 3, last, 7), QStringLiteral("A"));
        QCOMPARE(call(*bus, "GetSizes", 3), QStringLiteral("A"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "0000"
                                                           "0014"
                                                           "0012"
                                                           "0010"
                                                           "000E"
                                                           "000C"
                                                           "000A"
                                                           "0008"
                                                           "0006"
                                                           "0004"));
    }

    void sizeWriteRefusals_data()
    {
        QTest::addColumn<SizeBlock>("which");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("sizesAfter");
        // The default sizes 2, 9, 10, 11, 13, 14, 15, 16 and 17, doubled. A refused block must
        // leave them as they are, including those whose new values would have fitted.
        const QString unchanged = QStringLiteral("A"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "0022"
                                                 "0020"
                                                 "001E"
                                                 "001C"
                                                 "001A"
                                                 "0016"
                                                 "0014"
                                                 "0012"
                                                 "0004");
        // 32768 doubled is 65536, one more than a word can hold. The 2 and 3 before it would fit,
        // but the block is taken as a whole or not at all, so size 2 stays 9 (0012).
        QTest::newRow("32768 micrometres does not fit the size word")
            << SizeBlock::First8 << QList<int>{2, 3, 32768, 5, 6, 7, 8, 9} << "N" << unchanged;
        QTest::newRow("negative size refused")
            << SizeBlock::First8 << QList<int>{-1, 3, 4, 5, 6, 7, 8, 9} << "N" << unchanged;
        // The 40000 stands in the eighth place of the last block, beyond the nine sizes a counter
        // uses, yet 80000 does not fit a word. The whole block is refused, so the valid 20 in the
        // first place is not stored either.
        QTest::newRow("padding of the last block must fit too")
            << SizeBlock::Last8 << QList<int>{20, 0, 0, 0, 0, 0, 0, 40000} << "N" << unchanged;
        // 32767 doubled is 65534, which is FFFE in word 9. Writing the last block alone leaves
        // sizes 1-8 as they were.
        QTest::newRow("32767 is the largest size") << SizeBlock::Last8 << QList<int>{32767, 0, 0, 0, 0, 0, 0, 0} << "A"
                                                   << "A"
                                                      "0000"
                                                      "0000"
                                                      "0000"
                                                      "0000"
                                                      "0000"
                                                      "0000"
                                                      "0000"
                                                      "FFFE"
                                                      "0020"
                                                      "001E"
                                                      "001C"
                                                      "001A"
                                                      "0016"
                                                      "0014"
                                                      "0012"
                                                      "0004";
    }
    void sizeWriteRefusals()
    {
        QFETCH(SizeBlock, which);
        QFETCH(QList<int>, values);
        QFETCH(QString, reply);
        QFETCH(QString, sizesAfter);
        auto bus = busFromJson(TwoCounters);
        RecordingWaiter waiter;
        DeviceReadings readings;
        DeviceOperations ops(*bus, readings, waiter);
        std::array<std::int32_t, 8> eight{};
        // std::copy does not check the length, so a row may list at most eight values. With fewer,
        // the rest of the array would stay 0.
        std::copy(values.begin(), values.end(), eight.begin());
        QCOMPARE(ops.writeSizes(which, SimulatedBus::Handle, Port, 3, eight, 0), reply);
        QCOMPARE(call(*bus, "GetSizes", 3), sizesAfter);
    }

    // The highest index 6 announces seven values, and a null pointer announces none that can be
    // read. Both are answered with N although the counter exists, and the nine sizes stay as they
    // were.
    void sizeWriteNeedsEightValues()
    {
        auto bus = busFromJson(TwoCounters);
        const std::int32_t values[8] = {2, 3, 4, 5, 6, 7, 8, 9};
        QCOMPARE(bus->Write8Sizes(SimulatedBus::Handle, Port, 3, values, 6), QStringLiteral("N"));
        QCOMPARE(bus->Write8Sizes(SimulatedBus::Handle, Port, 3, nullptr, 7), QStringLiteral("N"));
        QCOMPARE(bus->bus().counter(3)->config().sizes, QList<double>({2, 9, 10, 11, 13, 14, 15, 16, 17}));
    }

    // ------------------------------------------------------------ scripted replies

    // Each row makes the same call twice; word 11 is the period, and the
    // counter's address shows where it answers.
    void scriptedCallChangesNothing_data()
    {
        // The reply, the period word and the address are each given for the first and the second
        // call. The period words are hex: 001E is 30, the starting value, and 0078 is 120.
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("replyTexts"); // of the first and second call
        QTest::addColumn<QStringList>("periodWords"); // after the first and second call
        QTest::addColumn<QList<int>>("addresses"); // after the first and second call
        // The scripted A of the first call only looks like success: the period stays 30. The
        // second call is not scripted, so it really writes 120.
        QTest::newRow("scripted acknowledgement of a period write leaves the period")
            << QByteArray(R"({"WritePeriod": {"1": "A"}})") << "WritePeriod"
            << "120" << QStringList{"A", "A"} << QStringList{"001E", "0078"} << QList<int>{3, 3};
        // The script is looked at before the value is checked, so 70000 gets the scripted A at
        // first. The second call is judged normally and refused, and the period is 30 after both.
        QTest::newRow("scripted acknowledgement of a value that does not fit")
            << QByteArray(R"({"WritePeriod": {"1": "A"}})") << "WritePeriod"
            << "70000" << QStringList{"A", "N"} << QStringList{"001E", "001E"} << QList<int>{3, 3};
        // The first call is carried out and sets 120; the second gets X and changes nothing. X is
        // neither an acknowledgement nor a refusal, which shows that the text is passed on as it
        // stands.
        QTest::newRow("only the given call number is scripted")
            << QByteArray(R"({"WritePeriod": {"2": "X"}})") << "WritePeriod"
            << "120" << QStringList{"A", "X"} << QStringList{"0078", "0078"} << QList<int>{3, 3};
        // Both address writes are sent to address 3, because the counter is still there after the
        // scripted refusal. Only the second moves it to 9.
        QTest::newRow("scripted refusal of an address write, the second one moves")
            << QByteArray(R"({"WriteAddress": {"1": "N"}})") << "WriteAddress"
            << "9" << QStringList{"N", "A"} << QStringList{"001E", "001E"} << QList<int>{3, 9};
        QTest::newRow("scripted acknowledgement of an address write does not move")
            << QByteArray(R"({"WriteAddress": {"1": "A"}})") << "WriteAddress"
            << "9" << QStringList{"A", "A"} << QStringList{"001E", "001E"} << QList<int>{3, 9};
    }
    void scriptedCallChangesNothing()
    {
        QFETCH(QByteArray, replies);
        QFETCH(QString, exportName);
        QFETCH(QString, argument);
        QFETCH(QStringList, replyTexts);
        QFETCH(QStringList, periodWords);
        QFETCH(QList<int>, addresses);
        // The row's text is pasted into the JSON as the value of the replies key, so it has to be
        // a complete JSON object.
        auto bus =
            busFromJson(R"({"counters": [{"address": 3, "parameters": {"period": 30}, "replies": )" + replies + "}]}");
        // Holds where the counter answers now. After a successful address write, a call to the old
        // address would get no reply and the checks would fail for the wrong reason.
        int at = 3;
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(call(*bus, exportName, at, argument), replyTexts.at(i));
            QCOMPARE(bus->bus().addresses(), QList<int>{addresses.at(i)});
            at = addresses.at(i);
            // Index 21 is the start of word 11, from 1 + (16 - 11) x 4. Calls are numbered
            // separately for each export, so this GetAuxes between the two writes does not shift
            // the scripted call number of the write.
            QCOMPARE(call(*bus, "GetAuxes", at).mid(21, 4), periodWords.at(i));
        }
    }

    // Scripted texts need not be valid replies. The empty one makes a present counter look absent
    // for one call, and A12 is a reply cut short. The third call is normal again: 1 letter and 16
    // words of 4 digits make 65 characters.
    void scriptedReplyMayBeAnyText()
    {
        auto bus = busFromJson(R"({"counters": [{"address": 3, "replies": {"GetSizes": {"1": "", "2": "A12"}}}]})");
        QCOMPARE(call(*bus, "GetSizes", 3), QString());
        QCOMPARE(call(*bus, "GetSizes", 3), QStringLiteral("A12"));
        QCOMPARE(call(*bus, "GetSizes", 3).size(), 65);
    }

    // ------------------------------------------------------------ bad bus files

    void badBusFile_data()
    {
        // A message names the file, then the path to the entry, then what is wrong there. List
        // positions in the path count from 0, so counts[2] is the third count. The whole text is
        // compared, so a change of wording in the parser needs the same change here.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QByteArray("{\"counters\": [\n  {\"address\": 3,}\n]}")
                                  << "bus.json: line 2, column 18: not valid JSON (object is missing after a comma)";
        QTest::newRow("top level is a list")
            << QByteArray("[]") << "bus.json: top level: expected an object with \"counters\", found a list";
        // A file without the counters key is refused, while an empty list is accepted as a bus on
        // which nobody answers; see emptyCounterListIsASilentBus.
        QTest::newRow("no counters") << QByteArray("{}") << "bus.json: counters: missing";
        QTest::newRow("unknown top-level key") << QByteArray(R"({"counters": [], "bus": 1})")
                                               << "bus.json: bus: unknown key (a bus file holds only \"counters\")";
        QTest::newRow("counters not a list") << QByteArray(R"({"counters": {"address": 3}})")
                                             << "bus.json: counters: expected a list of counters, found an object";
        QTest::newRow("counter not an object")
            << QByteArray(R"({"counters": [3]})") << "bus.json: counters[0]: expected a counter object, found 3";
        QTest::newRow("address missing") << QByteArray(R"({"counters": [{"sizes": [2]}]})")
                                         << "bus.json: counters[0].address: missing";
        QTest::newRow("address 0") << QByteArray(R"({"counters": [{"address": 0}]})")
                                   << "bus.json: counters[0].address: 0 is outside 1-255";
        QTest::newRow("address 256") << QByteArray(R"({"counters": [{"address": 1}, {"address": 256}]})")
                                     << "bus.json: counters[1].address: 256 is outside 1-255";
        QTest::newRow("address as text")
            << QByteArray(R"({"counters": [{"address": "3"}]})")
            << "bus.json: counters[0].address: expected a whole number 1-255, found the text \"3\"";
        QTest::newRow("address with a fraction")
            << QByteArray(R"({"counters": [{"address": 2.5}]})")
            << "bus.json: counters[0].address: expected a whole number 1-255, found 2.5";
        // The message points at the later of the two counters and names the one that took the
        // address first, so both places can be found in the file.
        QTest::newRow("two counters on one address")
            << QByteArray(R"({"counters": [{"address": 3}, {"address": 4}, {"address": 3}]})")
            << "bus.json: counters[2].address: 3 is already used by counters[0]";
        QTest::newRow("unknown counter key")
            << QByteArray(R"({"counters": [{"address": 3, "sampel": [true]}]})")
            << "bus.json: counters[0].sampel: unknown key (expected one of address, sizes, counts, "
               "multipliers, aux, parameters, calrom, sampling, replies)";
        QTest::newRow("count does not fit a word")
            << QByteArray(R"({"counters": [{"address": 3, "counts": [1, 2, 65536]}]})")
            << "bus.json: counters[0].counts[2]: 65536 does not fit a 16-bit word (0-65535)";
        QTest::newRow("seventeen counts")
            << QByteArray(R"({"counters": [{"address": 3, "counts": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]}]})")
            << "bus.json: counters[0].counts: 17 entries, at most 16 allowed";
        QTest::newRow("multipliers not a list")
            << QByteArray(R"({"counters": [{"address": 3, "multipliers": 100}]})")
            << "bus.json: counters[0].multipliers: expected a list of up to 16 words, found 100";
        // A size is doubled for its word, and 2.25 would give 4.5. Halves are the finest step that
        // can be sent.
        QTest::newRow("quarter size") << QByteArray(R"({"counters": [{"address": 3, "sizes": [2, 2.25]}]})")
                                      << "bus.json: counters[0].sizes[1]: 2.25 is not a whole or half micrometre";
        // A reply has room for sixteen words, but a counter has at most nine sizes, unlike counts
        // and multipliers with sixteen.
        QTest::newRow("ten sizes") << QByteArray(R"({"counters": [{"address": 3, "sizes": [1,2,3,4,5,6,7,8,9,10]}]})")
                                   << "bus.json: counters[0].sizes: 10 entries, at most 9 allowed";
        // The limit follows from the doubling: 32767.5 gives 65535, which just fits, while 32768
        // gives 65536. A file can reach the half step above 32767, which a size write over the bus
        // cannot, as it takes whole numbers.
        QTest::newRow("size too large for its word")
            << QByteArray(R"({"counters": [{"address": 3, "sizes": [32768]}]})")
            << "bus.json: counters[0].sizes[0]: 32768 is outside 0-32767.5 (its size word must fit 16 bits)";
        QTest::newRow("size as text")
            << QByteArray(R"({"counters": [{"address": 3, "sizes": ["2"]}]})")
            << "bus.json: counters[0].sizes[0]: expected a size in micrometres, found the text \"2\"";
        QTest::newRow("aux word 17") << QByteArray(R"({"counters": [{"address": 3, "aux": {"17": 1}}]})")
                                     << "bus.json: counters[0].aux.17: not a word number 1-16";
        QTest::newRow("aux word 0") << QByteArray(R"({"counters": [{"address": 3, "aux": {"0": 1}}]})")
                                    << "bus.json: counters[0].aux.0: not a word number 1-16";
        QTest::newRow("aux value negative") << QByteArray(R"({"counters": [{"address": 3, "aux": {"1": -1}}]})")
                                            << "bus.json: counters[0].aux.1: -1 does not fit a 16-bit word (0-65535)";
        QTest::newRow("aux as a list")
            << QByteArray(R"({"counters": [{"address": 3, "aux": [1, 2]}]})")
            << "bus.json: counters[0].aux: expected an object of word numbers 1-16, found a list";
        QTest::newRow("unknown parameter")
            << QByteArray(R"({"counters": [{"address": 3, "parameters": {"speed": 3}}]})")
            << "bus.json: counters[0].parameters.speed: unknown parameter (expected period, frequency, noise, flow or "
               "index)";
        QTest::newRow("parameter as text")
            << QByteArray(R"({"counters": [{"address": 3, "parameters": {"period": "30"}}]})")
            << "bus.json: counters[0].parameters.period: expected a whole number 0-65535, found the text \"30\"";
        QTest::newRow("calrom address not a number")
            << QByteArray(R"({"counters": [{"address": 3, "calrom": {"x8": 160}}]})")
            << "bus.json: counters[0].calrom.x8: not a CalROM address 0-65535";
        QTest::newRow("calrom value null")
            << QByteArray(R"({"counters": [{"address": 3, "calrom": {"8": null}}]})")
            << "bus.json: counters[0].calrom.8: expected a whole number 0-65535, found null";
        QTest::newRow("sampling entry not boolean")
            << QByteArray(R"({"counters": [{"address": 3, "sampling": [false, 1]}]})")
            << "bus.json: counters[0].sampling[1]: expected true or false, found 1";
        QTest::newRow("sampling not a list")
            << QByteArray(R"({"counters": [{"address": 3, "sampling": true}]})")
            << "bus.json: counters[0].sampling: expected a list of true or false, found true";
        // A misspelled call name would otherwise leave its script unused without a word, and the
        // counter would answer normally. The message lists the accepted names for the same reason.
        QTest::newRow("replies for an unknown call")
            << QByteArray(R"({"counters": [{"address": 3, "replies": {"GetThresh": {"1": "N"}}}]})")
            << "bus.json: counters[0].replies.GetThresh: not a call a counter answers (expected one of "
               "GetCounts, GetMults, GetSizes, GetAuxes, WriteThreshHold, GetThreshHold, WritePeriod, "
               "WriteFreq, WriteNoise, WriteAddress, WriteFlow, WriteIndex, Write8Sizes, WriteLast8Sizes)";
        // Calls are counted from 1, so a reply for call 0 could never be used.
        QTest::newRow("reply call number 0")
            << QByteArray(R"({"counters": [{"address": 3, "replies": {"GetAuxes": {"0": "N"}}}]})")
            << "bus.json: counters[0].replies.GetAuxes.0: not a call number (1 or more)";
        QTest::newRow("reply not a text")
            << QByteArray(R"({"counters": [{"address": 3, "replies": {"GetAuxes": {"1": 65}}}]})")
            << "bus.json: counters[0].replies.GetAuxes.1: expected a reply text, found 65";
        QTest::newRow("replies of a call not an object")
            << QByteArray(R"({"counters": [{"address": 3, "replies": {"GetAuxes": ["N"]}}]})")
            << "bus.json: counters[0].replies.GetAuxes: expected an object of call numbers, found a list";
        // An object that keeps one value per key hides the repeat once it is parsed, and a counter
        // would end up at an address the writer of the file did not expect.
        QTest::newRow("a key given twice is refused, not last-wins")
            << QByteArray(R"({"counters": [{"address": 3, "address": 4}]})")
            << "bus.json: counters[0].address: key given twice in one object";
        QTest::newRow("a top-level key given twice") << QByteArray(R"({"counters": [], "counters": [{"address": 3}]})")
                                                     << "bus.json: counters: key given twice in one object";
        // The two entries for word 1 have word 2 between them, so comparing neighbours is not
        // enough. The key address occurs in both counters and is no repeat, because keys are
        // compared within one object.
        QTest::newRow("a repeated key deep inside is placed by list index and key") << QByteArray(
            R"({"counters": [{"address": 1, "sizes": [2, 3]}, {"address": 3, "aux": {"1": 5, "2": 6, "1": 7}}]})")
                                                                                    << "bus.json: counters[1].aux.1: "
                                                                                       "key given twice in one object";
        // The text is a raw string, so the escape reaches the parser unchanged. It stands for the
        // letter a, and keys have to be compared after escapes are resolved.
        QTest::newRow("an escaped spelling is the same key")
            << QByteArray(R"({"counters": [{"address": 3, "\u0061ddress": 4}]})")
            << "bus.json: counters[0].address: key given twice in one object";
        QTest::newRow("aux word with a leading zero")
            << QByteArray(R"({"counters": [{"address": 3, "aux": {"01": 7}}]})")
            << "bus.json: counters[0].aux.01: a number key is written without leading zeros (write \"1\")";
        // 1 and 01 differ as texts, so the check for repeated keys does not see them as the same,
        // though both mean word 1. Allowing one spelling per number closes that gap, and the
        // message names 01 even though it comes second.
        QTest::newRow("aux words 1 and 01 in one object: the second spelling is refused")
            << QByteArray(R"({"counters": [{"address": 3, "aux": {"1": 5, "01": 7}}]})")
            << "bus.json: counters[0].aux.01: a number key is written without leading zeros (write \"1\")";
        // A lenient number conversion would take a plus sign or a blank before the digit, so these
        // rows require a key made of digits. They get the general message and not the one about
        // leading zeros.
        QTest::newRow("aux word with a plus sign") << QByteArray(R"({"counters": [{"address": 3, "aux": {"+1": 7}}]})")
                                                   << "bus.json: counters[0].aux.+1: not a word number 1-16";
        QTest::newRow("aux word with a blank") << QByteArray(R"({"counters": [{"address": 3, "aux": {" 1": 7}}]})")
                                               << "bus.json: counters[0].aux. 1: not a word number 1-16";
        QTest::newRow("calrom address with a leading zero")
            << QByteArray(R"({"counters": [{"address": 3, "calrom": {"008": 160}}]})")
            << "bus.json: counters[0].calrom.008: a number key is written without leading zeros (write \"8\")";
        QTest::newRow("reply call number with a leading zero")
            << QByteArray(R"({"counters": [{"address": 3, "replies": {"GetAuxes": {"02": "N"}}}]})")
            << "bus.json: counters[0].replies.GetAuxes.02: a number key is written without leading zeros (write \"2\")";
    }
    void badBusFile()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        QString error;
        // A refused file gives no model at all, not one with the counters read so far, and the
        // reason is found in the error text.
        QVERIFY(!BusModel::fromJson(json, QStringLiteral("bus.json"), &error).has_value());
        QCOMPARE(error, message);
    }

    // No counters is a valid state: the bus loads, the error text stays empty, and each address
    // from 0 to 256 is silent.
    void emptyCounterListIsASilentBus()
    {
        QString error;
        std::optional<BusModel> bus = BusModel::fromJson(R"({"counters": []})", QStringLiteral("bus.json"), &error);
        QVERIFY(bus.has_value());
        QVERIFY(error.isEmpty());
        SimulatedBus sim(std::move(*bus));
        QCOMPARE(answeringAddresses(sim), QList<int>());
    }

    void busFileFromDisk()
    {
        const QString bad = fixture("bad-duplicate-address.json");
        QString error;
        QVERIFY(!BusModel::fromFile(bad, &error).has_value());
        // The message begins with the path exactly as it was given, where fromJson uses the name
        // passed to it. The rest is the same text as for JSON in memory.
        QCOMPARE(error, bad + QStringLiteral(": counters[2].address: 3 is already used by counters[0]"));

        const QString missing = QDir::temp().filePath(QStringLiteral("no-such-mirovex-bus.json"));
        // The error variable still holds the message from the first file, so this also shows that
        // a new failure replaces the old text and does not add to it. The test relies on the
        // temporary directory having no file of this name.
        QVERIFY(!BusModel::fromFile(missing, &error).has_value());
        QCOMPARE(error, missing + QStringLiteral(": cannot be read: No such file or directory"));
    }

    // ------------------------------------------------------------ the demo bus

    void demoAnswersAt1_3_12Only()
    {
        SimulatedBus demo(BusModel::demo());
        QCOMPARE(demo.bus().addresses(), QList<int>({1, 3, 12}));
        QCOMPARE(answeringAddresses(demo), QList<int>({1, 3, 12}));
        // Word 16 of the status reply must repeat the address that was asked, so a reply from the
        // wrong counter would be noticed.
        for (int address : {1, 3, 12})
            QCOMPARE(HextoInt(call(demo, "GetAuxes", address).mid(1, 4)), address);
    }

    void demoCalromHoldsTheV3Table()
    {
        // The two arrays belong together by position, 17 entries each, and the loop below uses
        // that number directly; an added cell needs a change in all three places. 47185 is above
        // 32767, so the value word must be decoded as unsigned.
        const int cells[] = {6, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64, 400};
        const int values[] = {160,  160,  450,  600,  900,  1200, 1450, 1700, 1800,
                              2300, 3000, 3300, 3600, 3800, 4300, 6200, 47185};
        SimulatedBus demo(BusModel::demo());
        for (int address : {1, 3, 12}) {
            for (int i = 0; i < 17; ++i) {
                // Builds a read command with upper-case digits, since lower-case ones are refused.
                // Cell 400 gives 0000019000010000: value 0, cell 0190, mode 1, spare 0.
                const QString command = QString::asprintf("0000%04X00010000", cells[i]);
                QCOMPARE(call(demo, "WriteThreshHold", address, command), QStringLiteral("A"));
                const QString reply = call(demo, "GetThreshHold", address);
                // The reply repeats the cell it belongs to. Checking it before the value shows
                // that the fetch answered this command and not the one before.
                QCOMPARE(thresholdReplyElement(reply, 1), cells[i]);
                QCOMPARE(thresholdReplyElement(reply, 2), values[i]);
            }
        }
    }

    void demoReadingsAreWithinTheWindowsBounds()
    {
        SimulatedBus demo(BusModel::demo());
        RecordingWaiter waiter;
        DeviceReadings r;
        DeviceOperations ops(demo, r, waiter);
        for (int address : {1, 3, 12}) {
            // The same readings object serves the three counters in turn. The acknowledgement is
            // checked first, because after a failed read the object could still hold the values of
            // the previous counter.
            QCOMPARE(ops.readAux(SimulatedBus::Handle, Port, address).left(1), QStringLiteral("A"));
            QVERIFY(r.AuxValues[11] >= 1 && r.AuxValues[11] <= 300); // period
            QVERIFY(r.AuxValues[10] >= 1 && r.AuxValues[10] <= 300); // frequency
            QVERIFY(r.AuxValues[11] < r.AuxValues[10]); // the window refuses a period not below the frequency
            QVERIFY(r.AuxValues[12] >= 50 && r.AuxValues[12] <= 300); // noise
            QVERIFY(r.AuxValues[9] >= 50 && r.AuxValues[9] <= 150); // flow
            QVERIFY(r.AuxValues[7] >= 1 && r.AuxValues[7] <= 5000); // index
            QCOMPARE(r.AuxValues[16], double(address));
            QVERIFY(r.AuxValues[6] > 0); // a cell voltage
            // The decoded texts must be real states; N/A would mean the status word gave none.
            QVERIFY(r.BackwashText != QLatin1String("N/A"));
            QVERIFY(r.FlowAlarmText != QLatin1String("N/A"));

            QCOMPARE(ops.readSizes(SimulatedBus::Handle, Port, address).left(1), QStringLiteral("A"));
            // The loop stops at 8 because it compares each size with the next one, which still
            // covers all nine.
            for (int n = 1; n < 9; ++n)
                QVERIFY2(r.SizeValues[n] > 0 && r.SizeValues[n] < r.SizeValues[n + 1], "sizes ascend");
            QCOMPARE(ops.readCounts(SimulatedBus::Handle, Port, address).left(1), QStringLiteral("A"));
            for (int n = 1; n <= 8; ++n)
                QVERIFY2(r.CountValues[n] > 0, "every channel counts something");
        }
        // After the loop the readings hold the sizes of counter 12, so counter 1 is read again
        // before its exact sizes are compared.
        ops.readSizes(SimulatedBus::Handle, Port, 1);
        QList<double> sizes;
        for (int n = 1; n <= 9; ++n)
            sizes << r.SizeValues[n];
        QCOMPARE(sizes, QList<double>({2, 9, 10, 11, 13, 14, 15, 16, 17}));
    }

    // Writes 40 statuses as S and - and counts the changes in both directions. For example,
    // -SS--S- has two starts (-S) and two ends (S-), while one long period would give one of each
    // and fail.
    void demoSamplingComesAndGoes()
    {
        SimulatedBus demo(BusModel::demo());
        for (int address : {1, 3, 12}) {
            QString states;
            for (int i = 0; i < 40; ++i) {
                const QString w8 = word8(call(demo, "GetAuxes", address));
                // 0x8000 is bit 15 of word 8, the sampling bit.
                states += HextoInt(w8) & 0x8000 ? QLatin1Char('S') : QLatin1Char('-');
            }
            // At least two separate sampling periods, each followed by idle replies.
            QVERIFY2(states.count(QStringLiteral("-S")) >= 2 && states.count(QStringLiteral("S-")) >= 2,
                     qPrintable(states));
        }
    }

    void demoCountsMoveOnEachSamplingCycle()
    {
        SimulatedBus demo(BusModel::demo());
        const QString first = call(demo, "GetCounts", 1);
        // Asking for the counts does not change them. They move when a sampling period ends, and
        // that is driven by the status replies, so without a GetAuxes in between the two answers
        // are equal.
        QCOMPARE(call(demo, "GetCounts", 1), first); // no cycle has ended

        QList<QString> perCycle{first};
        bool sampling = false;
        // Stops after three finished cycles, or after 60 status replies so that a demo that never
        // ends a cycle fails the size check below and does not hang the test.
        for (int i = 0; i < 60 && perCycle.size() < 4; ++i) {
            const bool now = HextoInt(word8(call(demo, "GetAuxes", 1))) & 0x8000;
            // A cycle ends when the previous status was sampling and this one is not. The counts
            // are read at that moment, once per cycle.
            if (sampling && !now)
                perCycle << call(demo, "GetCounts", 1);
            sampling = now;
        }
        QCOMPARE(perCycle.size(), 4);
        // Only neighbouring cycles are compared. Counts that return to an earlier value after some
        // cycles are allowed.
        for (int i = 1; i < perCycle.size(); ++i)
            QVERIFY2(perCycle.at(i) != perCycle.at(i - 1), qPrintable(perCycle.at(i)));
    }

    // Steps two separate demo buses side by side. Readings that came from the clock, a random seed
    // or state shared by the two would make them drift apart, so tests and demonstrations can
    // count on the same sequence.
    void demoIsTheSameEveryRun()
    {
        SimulatedBus a(BusModel::demo());
        SimulatedBus b(BusModel::demo());
        for (int i = 0; i < 30; ++i) {
            for (int address : {1, 3, 12}) {
                // Each bus must get exactly the same calls. An extra call on one of them would
                // move its sampling on and make the later rounds differ.
                QCOMPARE(call(a, "GetAuxes", address), call(b, "GetAuxes", address));
                QCOMPARE(call(a, "GetCounts", address), call(b, "GetCounts", address));
            }
        }
    }

    void demoCounterTakesWrites()
    {
        SimulatedBus demo(BusModel::demo());
        QCOMPARE(call(demo, "WriteThreshHold", 3, "1838000800000000"), QStringLiteral("A"));
        // Index 5 is behind the A and the four digits of the status word, so these four characters
        // are the value word.
        QCOMPARE(call(demo, "GetThreshHold", 3).mid(5, 4), QStringLiteral("1838"));
        // 12 belongs to another demo counter and is refused, which leaves the counter at 3 for the
        // next write. The free address 4 is accepted, and the final scan shows the move.
        QCOMPARE(call(demo, "WriteAddress", 3, "12"), QStringLiteral("N"));
        QCOMPARE(call(demo, "WriteAddress", 3, "4"), QStringLiteral("A"));
        QCOMPARE(answeringAddresses(demo), QList<int>({1, 4, 12}));
    }

    // ------------------------------------------------------------ the link

    void simulatedBusHandleAndPorts()
    {
        SimulatedBus demo(BusModel::demo());
        // The returned 1 is the handle that the calls below pass as a plain number.
        QCOMPARE(demo.InitializePC(), 1);
        demo.InitComPort(1, 3);
        demo.InitComPort(1, 10);
        QCOMPARE(demo.GetSizes(1, 10, 3).left(1), QStringLiteral("A"));
        // Port 1 was never opened, yet the counter answers as it does on port 10. The simulated
        // bus does not depend on InitComPort having been called for the port.
        QCOMPARE(demo.GetSizes(1, 1, 3).left(1), QStringLiteral("A"));
        demo.CloseComPort(1, 10);
    }

    void createLinkRefusals_data()
    {
        QTest::addColumn<QString>("linkText");
        QTest::addColumn<QString>("error");
        QTest::newRow("sim: without a file") << "sim:"
                                             << "link \"sim:\" names no bus file (use sim:FILE)";
        QTest::newRow("unknown link") << "usb"
                                      << "unknown link \"usb\" (use sim, sim:FILE, serial or library:PATH)";
        // Link names are matched with their case, and the message repeats the text as it was
        // typed.
        QTest::newRow("link names are exact") << "SIM"
                                              << "unknown link \"SIM\" (use sim, sim:FILE, serial or library:PATH)";
        QTest::newRow("empty link") << ""
                                    << "unknown link \"\" (use sim, sim:FILE, serial or library:PATH)";
    }
    void createLinkRefusals()
    {
        QFETCH(QString, linkText);
        QFETCH(QString, error);
        QString reason;
        QVERIFY(createLink(linkText, &reason) == nullptr);
        QCOMPARE(reason, error);
        // A caller that does not want the reason may pass a null pointer; the refusal itself is
        // the same.
        QVERIFY(createLink(linkText, nullptr) == nullptr);
    }

    void createLinkSim()
    {
        QString error;
        std::unique_ptr<DeviceLibrary> demo = createLink(QStringLiteral("sim"), &error);
        QVERIFY(demo);
        // The error text stays empty on success, so a caller may test either the pointer or the
        // text.
        QVERIFY(error.isEmpty());
        QCOMPARE(answeringAddresses(*demo), QList<int>({1, 3, 12}));

        std::unique_ptr<DeviceLibrary> file = createLink(QStringLiteral("sim:") + fixture("two-counters.json"), &error);
        QVERIFY(file);
        QCOMPARE(answeringAddresses(*file), QList<int>({3, 10}));
    }

    // The message of the bus file comes through createLink unchanged, with the path but without
    // the sim: prefix, so it matches the one in busFileFromDisk.
    void createLinkRefusesABadFile()
    {
        const QString bad = fixture("bad-duplicate-address.json");
        QString error;
        QVERIFY(createLink(QStringLiteral("sim:") + bad, &error) == nullptr);
        QCOMPARE(error, bad + QStringLiteral(": counters[2].address: 3 is already used by counters[0]"));
    }

    // The device operations decode what the bus sends.
    void operationsOverTheExampleCounter()
    {
        auto bus = busFromFixture();
        RecordingWaiter waiter;
        DeviceReadings r;
        DeviceOperations ops(*bus, r, waiter);
        const LinkHandleType h = bus->InitializePC();

        // This read takes the first sampling state of counter 3. The threshold transaction below
        // expects the second one, so another status read of counter 3 before it would break the
        // test.
        ops.readAux(h, Port, 3);
        // Words have their own scales: word 1 is 2500 and reads as 2.5, word 6 is 3350 and reads
        // as 100, while words 11 and 16 are taken as they are.
        QCOMPARE(r.AuxValues[1], 2.5);
        QCOMPARE(r.AuxValues[6], 100.0);
        QCOMPARE(r.AuxValues[11], 30.0);
        QCOMPARE(r.AuxValues[16], 3.0);
        QCOMPARE(r.BackwashText, QStringLiteral("Off"));
        QCOMPARE(r.FlowAlarmText, QStringLiteral("Off"));

        ops.readCounts(h, Port, 3);
        // With the multiplier 100 that stands for a missing one, 100 x 0.01 x 100 gives 100 again,
        // so these counts look unscaled. The test makes no separate call for the multipliers;
        // readCounts has to see to them itself, which the 50000 below for counter 10 confirms.
        QCOMPARE(r.CountValues[1], 100.0);
        QCOMPARE(r.CountValues[3], 300.0);
        QCOMPARE(r.CountValues[4], 0.0);

        ops.readAux(h, Port, 10);
        QCOMPARE(r.BackwashText, QStringLiteral("On"));
        // Word 8 is kept as the raw number, sampling bit included, next to the texts decoded from
        // the status.
        QCOMPARE(r.AuxValues[8], double(0xD000));
        ops.readCounts(h, Port, 10);
        QCOMPARE(r.CountValues[1], 50000.0); // 5000 × 0.01 × 1000

        // The example's second status reply is a sampling one.
        QCOMPARE(ops.thresholdTransaction(h, Port, 3, "0000000C00010000", 50), QStringLiteral("A"
                                                                                              "8000"
                                                                                              "01C2"
                                                                                              "000C"
                                                                                              "0000"));
        // The elements count from the end of the reply, leaving out the last word: 000C is element
        // 1 (cell 12), 01C2 is element 2 (450) and 8000 is element 3, the status word with the
        // sampling bit set.
        QCOMPARE(r.ThreshReply[3], 32768.0);
        QCOMPARE(r.ThreshReply[2], 450.0);
        QCOMPARE(r.ThreshReply[1], 12.0);
        // The 50 passed to the transaction is its one wait. The list covers the whole test, so it
        // also shows that the status and count reads above did not wait at all.
        QCOMPARE(waiter.waits, QList<int>{50});
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// after the class, because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestBusModel)
#include "test_bus_model.moc"
