// What recording costs a poll tick: the time per recorded row, from the
// tick's report to the row in the file, and the part of it spent forming the
// row. Rows go to a temporary file through the window's own recorder.
// Prints figures; asserts nothing.
#include "support/LinkedApp.h"

#include "device/records/ReadingsCsv.h"
#include "device/sim/BusModel.h"
#include "device/sim/SimulatedBus.h"
#include "monitor/ReadingsRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace mirovex;

namespace {

class SilentTone final : public ToneOutput {
public:
    void play(int, int) override {}
};

class NoWait final : public Waiter {
public:
    void wait(int) override {}
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    constexpr int kRows = 20000;
    SimulatedBus bus(BusModel::demo());
    SilentTone tone;
    NoWait waiter;
    test::LinkedApp app(bus, tone, waiter);
    app.select(1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.csv"));
    ReadingsRecorder &recorder = app.subsystems->readingsRecorder();
    recorder.setFile(path);
    recorder.start();
    if (!recorder.isRecording()) {
        std::printf("bench_record: %s cannot be written; nothing measured\n", qPrintable(path));
        return 0;
    }

    PollTick tick;
    tick.port = 1;
    tick.address = 1;
    tick.countsRead = true;
    tick.channels = {"1850", "420", "265", "150", "92", "47", "21", "9"};
    tick.total = QStringLiteral("2854");
    tick.readings = app.state;

    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRows; ++i)
        recorder.record(tick);
    const double perRowUs = static_cast<double>(t.nsecsElapsed()) / kRows / 1000.0;
    recorder.stop();
    const qint64 bytes = QFileInfo(path).size();

    // The row alone, without the file.
    ReadingsRow row;
    row.time = QDateTime::currentDateTime();
    row.port = 1;
    row.address = 1;
    row.counts.channels = tick.channels;
    row.counts.composite = tick.total;
    row.readings = tick.readings;
    qint64 formed = 0;
    t.restart();
    for (int i = 0; i < kRows; ++i)
        formed += csvRecord(readingsFields(row)).size();
    const double formUs = static_cast<double>(t.nsecsElapsed()) / kRows / 1000.0;

    std::printf("bench_record: %d rows recorded, %lld bytes (%.0f per row)\n", kRows, static_cast<long long>(bytes),
                static_cast<double>(formed) / kRows);
    std::printf(
        "  time per recorded row, report to file: %.1f us   (budget: under 1000 us, 0.05 %% of the 2000 ms tick)\n",
        perRowUs);
    std::printf("  of which forming the row:              %.1f us\n", formUs);
    return 0;
}
