// The serial link over a pseudo-terminal pair, against mirovex-sim with the
// demo bus: per call kind the bytes on the wire and the round-trip time, next
// to what the same bytes take at 9600 baud; and the time a silent address
// costs, which sets the scan time. Reports figures only.
#include "support/device/Programs.h"

#include "device/links/SerialLink.h"
#include "device/protocol/WireProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace mirovex;

namespace {

// Sets the sample count for every row. It must stay above zero, because measure() indexes the
// middle and last of its samples without an empty check.
constexpr int Rounds = 40;
constexpr qint32 Baud = 9600;

// Result of one measure() run. The times cover all rounds, bytes holds the last round's traffic
// alone, and answered counts the rounds that got a reply.
struct Figures {
    double medianMs = 0;
    double worstMs = 0;
    int bytes = 0;
    int answered = 0;
};

// Runs the call Rounds times in the caller's thread and reads link.lastExchange() after each one,
// so the call must make its exchange on this same link. An unanswered round still adds its time to
// the samples.
Figures measure(SerialLink &link, const std::function<void()> &call, const std::function<void()> &before = {})
{
    std::vector<double> times;
    Figures f;
    for (int i = 0; i < Rounds; ++i) {
        if (before)
            before(); // not timed
        // Started after before() has returned, so a preparing exchange is not in the time.
        QElapsedTimer clock;
        clock.start();
        call();
        times.push_back(clock.nsecsElapsed() / 1e6);
        // Sent and received are added up because both directions take line time. The value is
        // overwritten each round, not summed, and a preparing exchange is not counted.
        f.bytes = link.lastExchange().bytesSent + link.lastExchange().bytesReceived;
        f.answered += link.lastExchange().answered ? 1 : 0;
    }
    std::sort(times.begin(), times.end());
    // With 40 sorted samples this is index 20, the upper of the two middle values, not their
    // average.
    f.medianMs = times[times.size() / 2];
    f.worstMs = times.back();
    return f;
}

// Line time of that many bytes at ten bits each: 24 bytes give 24 * 10 * 1000 / 9600 = 25 ms.
double floorMs(int bytes)
{
    return bytes * 10.0 * 1000.0 / Baud;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    test::Simulator sim;
    if (!sim.start({})) {
        std::printf("bench_serial: cannot start %s\n",
                    qPrintable(test::builtFile(QStringLiteral("tools/mirovex-sim"))));
        // Ends with success even without a simulator, so a machine that cannot run it does not
        // count as a failure.
        return 0;
    }
    const QString pty = sim.pty();

    SerialLink link(
        [pty] {
            SerialSettings s;
            s.devices = QStringList{pty};
            // The same constant feeds the floor and deadline columns, so the link and the printed
            // limits agree.
            s.baud = Baud;
            return s; // no Timeout: the deadline worked out from baud rate and reply length
        },
        [](const QString &message) {
            if (!message.isEmpty())
                std::printf("link:%s\n", qPrintable(message));
        });
    const LinkHandleType h = link.InitializePC();
    link.InitComPort(h, 1);

    std::printf("Serial link over a pseudo-terminal, demo bus, %d calls each. A pty has no baud rate:\n"
                "the floor is what the same bytes take on a real line at %d baud (10 bits a byte).\n\n",
                Rounds, Baud);
    std::printf("%-26s %6s %12s %12s %14s %14s\n", "call", "bytes", "median ms", "worst ms", "floor@9600 ms",
                "deadline ms");

    const std::int32_t sizes[8] = {4, 18, 20, 22, 26, 28, 30, 32};
    struct Kind {
        const char *name;
        // Used only to look up the deadline column. It must name the same command that the call
        // sends, as nothing checks the pair.
        wire::Command command;
        std::function<void()> call;
        // Left empty for most kinds; measure() tests it and skips the step.
        std::function<void()> before = {};
    };
    // The lambdas hold link, h and sizes by reference, so the list must not outlive them.
    const std::vector<Kind> kinds{
        {"GetCounts", wire::Command::GetCounts, [&] { link.GetCounts(h, 1, 3); }},
        {"GetMults", wire::Command::GetMults, [&] { link.GetMults(h, 1, 3); }},
        {"GetSizes", wire::Command::GetSizes, [&] { link.GetSizes(h, 1, 3); }},
        {"GetAuxes", wire::Command::GetAuxes, [&] { link.GetAuxes(h, 1, 3); }},
        {"WriteThreshHold (read 8)", wire::Command::WriteThreshHold,
         [&] { link.WriteThreshHold(h, 1, 3, QStringLiteral("0000000800010000")); }},
        // Asked only right after an acknowledged CalROM command.
        {"GetThreshHold", wire::Command::GetThreshHold, [&] { link.GetThreshHold(h, 1, 3); },
         [&] { link.WriteThreshHold(h, 1, 3, QStringLiteral("0000000800010000")); }},
        {"WritePeriod", wire::Command::WritePeriod, [&] { link.WritePeriod(h, 1, 3, 30); }},
        {"Write8Sizes", wire::Command::Write8Sizes, [&] { link.Write8Sizes(h, 1, 3, sizes, 7); }},
    };
    for (const Kind &kind : kinds) {
        const Figures f = measure(link, kind.call, kind.before);
        // The note appears when even one of the 40 rounds had no reply; the median and worst then
        // include the time spent waiting in vain.
        std::printf("%-26s %6d %12.2f %12.2f %14.1f %14d%s\n", kind.name, f.bytes, f.medianMs, f.worstMs,
                    floorMs(f.bytes), wire::replyDeadlineMs(kind.command, Baud),
                    f.answered == Rounds ? "" : "  (some calls not answered)");
    }

    std::printf("\nNo answer (a silent address), status read:\n");
    // Lives outside the lambda so that the address moves on from round to round: 2 to 11, then 2
    // again, which asks each of the ten addresses four times in 40 rounds.
    int silent = 2;
    const Figures none = measure(link, [&] {
        link.GetAuxes(h, 1, silent);
        silent = silent == 11 ? 2 : silent + 1; // addresses 2-11 hold no counter on the demo bus
    });
    std::printf("%-26s %6d %12.2f %12.2f %14d %14d\n", "GetAuxes, silent", none.bytes, none.medianMs, none.worstMs,
                wire::lineTimeMs(wire::requestFrameLength(wire::Command::GetAuxes), Baud) + wire::ReplyMarginMs,
                wire::replyDeadlineMs(wire::Command::GetAuxes, Baud));
    std::printf("(floor of a silent address: the request's line time and the 50 ms a counter has to begin;\n"
                " the link gives up after %d ms without a first byte)\n",
                wire::firstByteDeadlineMs(wire::Command::GetAuxes, Baud));

    QElapsedTimer scan;
    scan.start();
    // Counts replies that begin with 'A'. Any other result is reported as a silent address, so the
    // two figures always add up to the 33 probes.
    int found = 0;
    QList<int> probes{255};
    for (int a = 1; a <= 32; ++a)
        probes << a;
    for (const int a : probes)
        found += link.GetAuxes(h, 1, a).startsWith(QLatin1Char('A')) ? 1 : 0;
    // The clock is read here, after the last probe, so the time covers answered and silent
    // addresses together.
    std::printf("\nScan of 255 and 1-32: %d counters found in %.0f ms (%d silent addresses).\n", found,
                scan.nsecsElapsed() / 1e6, int(probes.size()) - found);

    // The port is closed before the simulator at the other end of the pseudo-terminal is stopped.
    link.CloseComPort(h, 1);
    sim.stop();
    return 0;
}
