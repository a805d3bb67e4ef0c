/*
 * Supplies known data for report tests: a counter configuration, a library that notes the calls
 * passing through it, and journal entries written to a file. The counter and the journal entries
 * both derive a cell from a threshold position as threshSize(position) * 4, so a journal entry
 * names the same cell that the counter holds for that position.
 */
#include "ReportFixture.h"

#include "device/protocol/CalromCells.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mirovex::test {

CounterConfig reportCounter()
{
    CounterConfig config;
    config.address = kReportAddress;
    config.sizes = {2, 3, 4, 5, 6, 7, 8, 9, 10};
    config.counts = {50000, 40000, 30000, 20000, 10000, 5000, 2000, 1000}; // × 0.01 × multiplier
    config.multipliers = filledWords(1);
    // 1-4 inputs in mV, 6 cell in mV, 7 index, 8 status (alarm bits valid,
    // backwash on), 9 flow, 10 frequency, 11 period, 12 noise.
    config.aux = {2500, 1250, 0, 4980, 0, 3350, 4, 0x5000, 100, 60, 30, 120};
    // Positions 1 to 16 hold 1001 to 1016, so a value found in a report tells its position.
    for (int n = 1; n <= 16; ++n)
        config.calrom.insert(threshSize(n) * 4, static_cast<quint16>(reportThreshold(n)));
    return config;
}

QList<int> NotingLibrary::cellsRead() const
{
    QList<int> cells;
    for (const QString &call : calls) {
        // forward() trims its lines, so a call without an argument has two words and is skipped
        // here. In a command 0000000600010000 the mode digits are 0001 and the cell digits 0006,
        // which adds cell 6.
        const QStringList words = call.split(QLatin1Char(' '));
        // The command: value, cell, mode, spare; mode 1 reads.
        if (words.size() == 3 && words[0] == QLatin1String("WriteThreshHold")
            && words[2].mid(8, 4) == QLatin1String("0001"))
            cells << words[2].mid(4, 4).toInt(nullptr, 16);
    }
    return cells;
}

QString NotingLibrary::forward(const ForwardedCall &call, const std::function<QString()> &invoke)
{
    // A call that carries no address is passed on without being noted.
    if (call.address)
        calls << QStringLiteral("%1 %2 %3").arg(call.name()).arg(*call.address).arg(call.argument).trimmed();
    // The call is already noted by now, but the inner library never sees it. Calls without a reply
    // still go through.
    if (silent && call.result == ForwardedCall::Result::Reply)
        return QString();
    return invoke();
}

JournalEntry journalWrite(const QDateTime &time, int address, int position, std::optional<int> before, int value,
                          const QString &link, int port)
{
    return JournalEntry{time, link,
                        CalromRecord{port, address, threshSize(position) * 4, before, value, CalromOutcome::Written}};
}

void appendJournal(const QString &path, const QList<JournalEntry> &entries)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Appending keeps earlier entries, so a journal can be built up over several calls. A failed
    // open ends the test program.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        qFatal("cannot write the journal fixture %s", qPrintable(path));
    for (const JournalEntry &entry : entries)
        file.write(journalLine(entry) + '\n');
}

} // namespace mirovex::test
