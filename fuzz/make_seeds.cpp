// Writes the starting corpus of each fuzz target into OUTDIR/<target>/,
// built with the encoder and the demo bus, so the seeds follow the frame
// format when it changes. Bus-file seeds come from the test data (fuzz.sh);
// threshold files and journal lines are written as the program writes them,
// with the values the tests use.
#include "device/protocol/CalromCells.h"
#include "device/protocol/WireProtocol.h"
#include "device/records/CalromJournal.h"
#include "device/records/ThresholdFileFormat.h"
#include "device/sim/BusModel.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>

using namespace mirovex;
using namespace mirovex::wire;

namespace {

// Builds valid protocol frames, reply texts, threshold files and journal lines, plus damaged
// variants of some, and saves each as a small file in the folder of the target that reads it. The
// main loop takes each command once, gets an answer from a simulated counter, and encodes the
// reply and its matching request. The same pieces are also joined into longer streams. Success is
// carried in one flag: after the first failed write no further file is written, and the program
// ends with an error.
const QList<Command> AllCommands{Command::GetCounts,    Command::GetMults,        Command::GetSizes,
                                 Command::GetAuxes,     Command::WriteThreshHold, Command::GetThreshHold,
                                 Command::WritePeriod,  Command::WriteFreq,       Command::WriteNoise,
                                 Command::WriteAddress, Command::WriteFlow,       Command::WriteIndex,
                                 Command::Write8Sizes,  Command::WriteLast8Sizes};

// An existing seed of the same name is overwritten. The result of mkpath is not looked at, since a
// missing folder makes the open fail.
bool write(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray requestPayload(Command command)
{
    QByteArray payload;
    // Only each fourth byte is non-zero: index 3 holds 43, index 7 holds 47. A command without a
    // payload skips the loop and stays empty.
    for (int i = 0; i < requestPayloadLength(command); ++i)
        payload.append(char(i % 4 == 3 ? 40 + i : 0));
    // The filler is replaced by a payload encoded from real threshold text, the same text main
    // stores in counter 3.
    if (command == Command::WriteThreshHold)
        payload = *thresholdCommandPayload(QStringLiteral("00A0000800010000"));
    return payload;
}

// What a demo counter answers to each command, as reply text.
QString demoText(BusModel &bus, Command command)
{
    switch (command) {
    case Command::GetCounts: return bus.GetCounts(3);
    case Command::GetMults: return bus.GetMults(3);
    case Command::GetSizes: return bus.GetSizes(3);
    case Command::GetAuxes: return bus.GetAuxes(3);
    case Command::GetThreshHold: return bus.GetThreshHold(3);
    default: return QStringLiteral("A");
    }
}

// Copies the double's bytes in the byte order of the machine that runs this.
QByteArray doubleBytes(double value)
{
    QByteArray bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// A threshold file as saved, one as written by hand (other key order, no
// milliseconds, an escape), and two the reader refuses.
bool writeThresholdSeeds(const QString &dir)
{
    ThresholdSet set;
    set.address = 3;
    set.link = QStringLiteral("sim:bus.json");
    set.port = 2;
    set.time = QDateTime(QDate(2026, 1, 2), QTime(10, 30), Qt::UTC);
    // Sixteen values, ending at the 16-bit maximum. The repeated-key seed searches for 1808, so
    // changing it here alone would leave that seed equal to the saved one.
    set.values = {161, 452, 603, 904, 1205, 1456, 1707, 1808, 2309, 3010, 3311, 3612, 3813, 4314, 6215, 65535};
    const QByteArray saved = thresholdFileText(set);
    QByteArray byHand = R"({"thresholds": [)";
    for (int n = 1; n <= 16; ++n)
        byHand += QStringLiteral(R"({"value": %1, "size": %2}%3)")
                      .arg(100 + n)
                      .arg(threshSize(n))
                      .arg(n < 16 ? "," : "")
                      .toUtf8();
    // This is 10:30 UTC, the same instant as in the saved set. The raw string keeps the escape as
    // typed, so the JSON reader has to decode it to "serial".
    byHand += R"(], "time": "2026-01-02T11:30:00+01:00", "port": 1, "link": "ser\u0069al", "address": 12})";
    // The escaped second key decodes to "value", a duplicate visible only after unescaping. The
    // first-year time lies in year 1 locally, but in UTC it falls on the day before that year
    // begins.
    return write(dir, QStringLiteral("saved"), saved) && write(dir, QStringLiteral("by-hand"), byHand)
           && write(dir, QStringLiteral("repeated-key"),
                    QByteArray(saved).replace("\"value\": 1808", "\"value\": 1808, \"valu\\u0065\": 1"))
           && write(dir, QStringLiteral("cut-short"), saved.left(saved.size() / 2))
           && write(dir, QStringLiteral("first-year"),
                    QByteArray(saved).replace("2026-01-02T10:30:00.000Z", "0001-01-01T00:30:00+01:00"));
}

// One journal line of each outcome, and one a crash cut short.
bool writeJournalSeeds(const QString &dir)
{
    const QDateTime noon(QDate(2026, 1, 2), QTime(12, 0), Qt::UTC);
    const CalromRecord records[] = {
        {1, 3, 8, std::nullopt, 161, CalromOutcome::Read},
        {1, 3, 400, 47116, 47185, CalromOutcome::Written},
        {1, 3, 10, std::nullopt, 300, CalromOutcome::Refused},
        {1, 3, 24, 1205, std::nullopt, CalromOutcome::Aborted},
        {2, 7, 6, std::nullopt, 160, CalromOutcome::Unconfirmed},
    };
    bool ok = true;
    QByteArray last;
    for (const CalromRecord &r : records) {
        last = journalLine(JournalEntry{noon, QStringLiteral("serial"), r});
        // The outcome names the file, so two records with one outcome would overwrite each other.
        ok = ok && write(dir, outcomeName(r.outcome), last);
    }
    // After the loop, last holds the Unconfirmed line, the final record of the array.
    return ok && write(dir, QStringLiteral("torn"), last.left(last.size() - 7));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    BusModel bus = BusModel::demo();
    // Must come before the loop, where demoText reads the thresholds of counter 3 back.
    bus.WriteThreshHold(3, QStringLiteral("00A0000800010000"));

    const QString frames = out + QStringLiteral("/fuzz_frame_reader");
    const QString requests = out + QStringLiteral("/fuzz_simulator_requests");
    const QString texts = out + QStringLiteral("/fuzz_reply_text");
    QByteArray line;
    // The field list starts with byte 1, while the seeds made of encoded request frames start with
    // byte 0.
    QByteArray fields("\x01", 1);
    quint8 sequence = 0x40;
    constexpr quint16 Link = 0x5A17;
    for (const Command command : AllCommands) {
        const QString name = commandName(command);
        const QString text = demoText(bus, command);
        // The increment happens here, so the reply must be built before the request, which reuses
        // the number. The first pair gets 0x41, the fourteenth 0x4E.
        const QByteArray reply = *replyFrameForText(3, command, RequestId{Link, ++sequence}, text);
        const QByteArray request = encodeRequest(3, command, RequestId{Link, sequence}, requestPayload(command));
        ok = ok && write(frames, name, reply);
        ok = ok
             && write(frames, name + QStringLiteral("-refused"),
                      encodeReply(3, command, RequestId{Link, sequence}, Refused));
        ok = ok && write(requests, name, QByteArray(1, '\0') + request);
        ok = ok && write(texts, name, text.toUtf8());
        line += request + reply;
        // One entry is the address 3, the command, the link as 0x5A then 0x17, the sequence, the
        // payload and a zero byte.
        fields += QByteArray("\x03", 1) + char(quint8(command)) + char(Link >> 8) + char(Link & 0xFF) + char(sequence)
                  + requestPayload(command) + '\0';
    }
    // A whole exchange, with an echoed request, noise and a cut-off frame.
    const QByteArray counts = *replyFrameForText(12, Command::GetCounts, RequestId{Link, 7}, bus.GetCounts(12));
    // The explicit length 2 keeps the leading zero byte, which would otherwise end the string. The
    // nine-byte fragment is followed directly by the same frame complete.
    ok = ok && write(frames, QStringLiteral("exchange"), QByteArray("\x00\xFF", 2) + line + counts.left(9) + counts);
    ok = ok && write(requests, QStringLiteral("exchange"), QByteArray(1, '\0') + line);
    ok = ok && write(requests, QStringLiteral("fields"), fields);
    ok = ok && write(texts, QStringLiteral("refused"), QByteArrayLiteral("N"));
    ok = ok && write(texts, QStringLiteral("half"), doubleBytes(2.5) + "A00FF");
    // -1e19 lies below the smallest signed 64-bit integer, about -9.22e18.
    ok = ok && write(texts, QStringLiteral("large"), doubleBytes(-1e19) + "A1F2E");
    ok = ok && writeThresholdSeeds(out + QStringLiteral("/fuzz_threshold_file"));
    ok = ok && writeJournalSeeds(out + QStringLiteral("/fuzz_journal_line"));
    if (!ok) {
        std::fprintf(stderr, "make_seeds: cannot write under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
