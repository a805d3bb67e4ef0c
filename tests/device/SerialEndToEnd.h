#pragma once
// Shared by the end-to-end tests of the serial link and of the loadable
// device library: mirovex-sim in a child process, a bus file, and the calls
// of a service session.
#include "support/Programs.h"

#include "device/DeviceLibrary.h"

#include <QStringList>

#include <cstdint>

namespace mirovex::test {

inline const char *const kBus = R"({ "counters": [
  { "address": 3,
    "sizes": [2, 9, 10, 11, 13, 14, 15, 16, 17],
    "counts": [100, 200, 300],
    "multipliers": [100, 100, 100],
    "aux": {"1": 2500, "6": 3350, "8": 16384},
    "parameters": {"period": 30, "frequency": 60, "noise": 100, "flow": 100, "index": 1},
    "calrom": {"8": 160, "12": 450} },
  { "address": 12,
    "sizes": [0.5, 1, 1.5, 2, 3, 5],
    "aux": {"1": 1000, "8": 20480},
    "parameters": {"period": 60, "frequency": 30, "noise": 150, "flow": 95, "index": 7} }
] })";

// The calls a service session makes: a scan, sizes, counts, auxiliary
// values, a CalROM read, a whole default-table write, parameter and size
// writes and an address change. One line per call with its reply.
inline QStringList session(DeviceLibrary &link, int port)
{
    QStringList lines;
    const LinkHandleType h = link.InitializePC();
    link.InitComPort(h, port);
    const auto line = [&lines](const QString &what, const QString &reply) { lines << what + QStringLiteral(" -> ") + reply; };

    QList<int> probes{255};
    for (int a = 1; a <= 32; ++a)
        probes << a;
    for (const int a : probes) {
        const QString reply = link.GetAuxes(h, port, a);
        if (!reply.isEmpty())
            line(QStringLiteral("scan %1").arg(a), reply);
    }
    for (const int a : {3, 12}) {
        line(QStringLiteral("GetSizes %1").arg(a), link.GetSizes(h, port, a));
        line(QStringLiteral("GetCounts %1").arg(a), link.GetCounts(h, port, a));
        line(QStringLiteral("GetMults %1").arg(a), link.GetMults(h, port, a));
        line(QStringLiteral("GetAuxes %1").arg(a), link.GetAuxes(h, port, a));
    }
    const auto calrom = [&](int value, int cell, int mode) {
        const QString command = QStringLiteral("%1%2%3").arg(value, 4, 16, QLatin1Char('0')).arg(cell, 4, 16, QLatin1Char('0'))
                                    .arg(mode, 4, 16, QLatin1Char('0')).toUpper() + QStringLiteral("0000");
        const QString first = link.WriteThreshHold(h, port, 3, command);
        line(QStringLiteral("WriteThreshHold %1").arg(command), first);
        if (first.startsWith(QLatin1Char('A')))
            line(QStringLiteral("GetThreshHold"), link.GetThreshHold(h, port, 3));
    };
    for (const int cell : {8, 12, 400})
        calrom(0, cell, 1);
    // The v3.0 table: cell 6 first, then sizes 2 to 16.
    const int v3[15] = {160, 450, 600, 900, 1200, 1450, 1700, 1800, 2300, 3000, 3300, 3600, 3800, 4300, 6200};
    calrom(160, 6, 0);
    for (int i = 0; i < 15; ++i)
        calrom(v3[i], (i + 2) * 4, 0);
    calrom(0, 64, 1);

    line(QStringLiteral("WritePeriod 45"), link.WritePeriod(h, port, 3, 45));
    line(QStringLiteral("WriteNoise 70000"), link.WriteNoise(h, port, 3, 70000));
    const std::int32_t sizes[8] = {1, 4, 6, 10, 14, 20, 30, 50};
    line(QStringLiteral("Write8Sizes"), link.Write8Sizes(h, port, 3, sizes, 7));
    const std::int32_t last[8] = {100, 0, 0, 0, 0, 0, 0, 0};
    line(QStringLiteral("WriteLast8Sizes"), link.WriteLast8Sizes(h, port, 3, last, 7));
    line(QStringLiteral("GetSizes 3"), link.GetSizes(h, port, 3));
    line(QStringLiteral("GetAuxes 3"), link.GetAuxes(h, port, 3));
    line(QStringLiteral("WriteAddress 12->20"), link.WriteAddress(h, port, 12, 20));
    line(QStringLiteral("GetAuxes 12"), link.GetAuxes(h, port, 12));
    line(QStringLiteral("GetAuxes 20"), link.GetAuxes(h, port, 20));
    link.CloseComPort(h, port);
    return lines;
}

inline QStringList grep(const QStringList &lines, const QString &start)
{
    QStringList out;
    for (const QString &l : lines)
        if (l.startsWith(start))
            out << l;
    return out;
}

} // namespace mirovex::test
