#pragma once

#include "device/bus/ForwardingLibrary.h"
#include "device/records/CalromJournal.h"
#include "device/sim/BusModel.h"

#include <QStringList>

namespace mirovex::test {

// A counter whose every reading is easy to find in a report: address 7,
// sizes 2-10, counts 500, 400, 300, 200, 100, 50, 20, 10 (multiplier 1),
// inputs 2.5, 1.25, 0, 4.98 V, cell 3.350V, period 30, frequency 60, noise
// 120, index 4, flow 100, backwash on and flow alarm off; threshold
// position n holds reportThreshold(n).
CounterConfig reportCounter();
constexpr int kReportAddress = 7;
inline int reportThreshold(int position)
{
    return 1000 + position;
}

// Passes every call on and notes it as "NAME ADDRESS ARGUMENT"; while
// `silent`, calls that give a reply get none.
class NotingLibrary final : public ForwardingLibrary {
public:
    explicit NotingLibrary(DeviceLibrary &inner) : ForwardingLibrary(inner) {}

    QStringList calls;
    bool silent = false;

    // The CalROM cells that were read.
    QList<int> cellsRead() const;

protected:
    QString forward(const ForwardedCall &call, const std::function<QString()> &invoke) override;
};

// One journal line of a threshold change on the built-in bus at port 1.
JournalEntry journalWrite(const QDateTime &time, int address, int position, std::optional<int> before, int value,
                          const QString &link = QStringLiteral("sim"), int port = 1);

// Appends entries to a journal file as the program writes them.
void appendJournal(const QString &path, const QList<JournalEntry> &entries);

} // namespace mirovex::test
