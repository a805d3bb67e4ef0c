// Writes the starting corpus of each fuzz target into OUTDIR/<target>/,
// built with the encoder and the demo bus, so the seeds follow the frame
// format when it changes. Bus-file seeds come from the test data (fuzz.sh).
#include "device/BusModel.h"
#include "device/WireProtocol.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>

using namespace mirovex;
using namespace mirovex::wire;

namespace {

const QList<Command> AllCommands{Command::GetCounts,    Command::GetMults,        Command::GetSizes,
                                 Command::GetAuxes,     Command::WriteThreshHold, Command::GetThreshHold,
                                 Command::WritePeriod,  Command::WriteFreq,       Command::WriteNoise,
                                 Command::WriteAddress, Command::WriteFlow,       Command::WriteIndex,
                                 Command::Write8Sizes,  Command::WriteLast8Sizes};

bool write(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray requestPayload(Command command)
{
    QByteArray payload;
    for (int i = 0; i < requestPayloadLength(command); ++i)
        payload.append(char(i % 4 == 3 ? 40 + i : 0));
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

QByteArray doubleBytes(double value)
{
    QByteArray bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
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
    bus.WriteThreshHold(3, QStringLiteral("00A0000800010000"));

    const QString frames = out + QStringLiteral("/fuzz_frame_reader");
    const QString requests = out + QStringLiteral("/fuzz_simulator_requests");
    const QString texts = out + QStringLiteral("/fuzz_reply_text");
    QByteArray line;
    QByteArray fields("\x01", 1);
    quint8 sequence = 0x40;
    constexpr quint16 Link = 0x5A17;
    for (const Command command : AllCommands) {
        const QString name = commandName(command);
        const QString text = demoText(bus, command);
        const QByteArray reply = *replyFrameForText(3, command, RequestId{Link, ++sequence}, text);
        const QByteArray request = encodeRequest(3, command, RequestId{Link, sequence}, requestPayload(command));
        ok = ok && write(frames, name, reply);
        ok = ok
             && write(frames, name + QStringLiteral("-refused"),
                      encodeReply(3, command, RequestId{Link, sequence}, Refused));
        ok = ok && write(requests, name, QByteArray(1, '\0') + request);
        ok = ok && write(texts, name, text.toUtf8());
        line += request + reply;
        fields += QByteArray("\x03", 1) + char(quint8(command)) + char(Link >> 8) + char(Link & 0xFF) + char(sequence)
                  + requestPayload(command) + '\0';
    }
    // A whole exchange, with an echoed request, noise and a cut-off frame.
    const QByteArray counts = *replyFrameForText(12, Command::GetCounts, RequestId{Link, 7}, bus.GetCounts(12));
    ok = ok && write(frames, QStringLiteral("exchange"), QByteArray("\x00\xFF", 2) + line + counts.left(9) + counts);
    ok = ok && write(requests, QStringLiteral("exchange"), QByteArray(1, '\0') + line);
    ok = ok && write(requests, QStringLiteral("fields"), fields);
    ok = ok && write(texts, QStringLiteral("refused"), QByteArrayLiteral("N"));
    ok = ok && write(texts, QStringLiteral("half"), doubleBytes(2.5) + "A00FF");
    ok = ok && write(texts, QStringLiteral("large"), doubleBytes(-1e19) + "A1F2E");
    if (!ok) {
        std::fprintf(stderr, "make_seeds: cannot write under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
