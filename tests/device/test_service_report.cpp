// Gathering a service report through the device operations: what it reads
// from the counter, what it takes as known, and which threshold changes the
// calibration journal gives it.
#include "support/device/RecordingWaiter.h"
#include "support/device/ReportFixture.h"

#include "device/protocol/CalromCells.h"
#include "device/protocol/DeviceOperations.h"
#include "device/records/ServiceReport.h"
#include "device/sim/SimulatedBus.h"

#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>

using namespace mirovex;
using namespace mirovex::test;

// Gathers service reports from a simulated counter and compares the finished report, or the error
// text, with fixed expectations. The init slot sets up a fresh journal and a default counter; a
// test that needs another counter changes the configuration and calls useCounter, which rebuilds
// the bus, the library and the operations. The request helper then describes what to gather, and
// gather runs it with two clocks under the test's control. Recorded calls and waits show the order
// of the exchange. The changes test stands apart and hands journal lines straight to
// thresholdChanges.
Q_DECLARE_METATYPE(QList<mirovex::JournalEntry>)
Q_DECLARE_METATYPE(QList<mirovex::ThresholdChange>)

namespace {

// Fixed wall clock for both the journal and the gatherer, so ages of journal lines come out the
// same on every run.
const QDateTime kNow(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC);

QDateTime minutesAgo(int minutes)
{
    return kNow.addSecs(qint64(-60) * minutes);
}

// A threshold's cell is its size times four: position 5 is size 6 and so cell 24, position 16 is
// size 100 and so cell 400. A read has no value before it, hence the nullopt.
JournalEntry readEntry(const QDateTime &time, int position, int value)
{
    return JournalEntry{
        time, QStringLiteral("sim"),
        CalromRecord{1, kReportAddress, threshSize(position) * 4, std::nullopt, value, CalromOutcome::Read}};
}

// Takes the entry by value, so the caller's line stays as it was and only the outcome of the copy
// differs.
JournalEntry withOutcome(JournalEntry entry, CalromOutcome outcome)
{
    entry.record.outcome = outcome;
    return entry;
}

ThresholdChange change(int position, std::optional<int> before, int after, const QDateTime &time)
{
    return ThresholdChange{position, before, after, time};
}

// The trailing true marks the row as unconfirmed; the third value is then what was sent, not what
// the counter is known to hold.
ThresholdChange unconfirmed(int position, std::optional<int> before, int sent, const QDateTime &time)
{
    return ThresholdChange{position, before, sent, time, true};
}

// Flattens fields to name=text, so that one comparison checks names, values and their order
// together.
QStringList texts(const QList<AuxField> &fields)
{
    QStringList out;
    for (const AuxField &field : fields)
        out << field.name + QLatin1Char('=') + field.text;
    return out;
}

} // namespace

class TestServiceReport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The library refers to the bus, and the operations to the library, the readings and the
    // waiter. Members are destroyed in reverse order of declaration, so the operations go first;
    // keep this order when adding members.
    std::unique_ptr<SimulatedBus> m_bus;
    std::unique_ptr<NotingLibrary> m_library;
    DeviceReadings m_readings;
    RecordingWaiter m_waiter;
    std::unique_ptr<DeviceOperations> m_ops;
    std::unique_ptr<CalromJournal> m_journal;
    qint64 m_clockMs = 0;
    qint64 m_clockStep = 0; // added to the steady clock each time it is read

    void useCounter(const CounterConfig &config)
    {
        BusModel bus;
        QVERIFY(bus.addCounter(config));
        m_bus = std::make_unique<SimulatedBus>(std::move(bus));
        m_library = std::make_unique<NotingLibrary>(*m_bus);
        m_ops = std::make_unique<DeviceOperations>(*m_library, m_readings, m_waiter);
    }

    // Leaves the known thresholds empty, so all sixteen are asked of the counter unless a test
    // fills them in. The journal link has to be the "sim" that init gives the journal, because
    // changes from another link are left out of the report.
    ServiceReportRequest request() const
    {
        ServiceReportRequest r;
        r.target = CalromTarget{SimulatedBus::Handle, 1, kReportAddress, 0};
        r.technician = QStringLiteral("Dana Whitfield");
        r.linkName = QStringLiteral("Demo bus");
        r.journalPath = m_journal->path();
        r.journalLink = QStringLiteral("sim");
        return r;
    }

    // The second clock is the steady one, in milliseconds. It moves by m_clockStep at each
    // reading, so with the default step of 0 no time passes and a time limit cannot run out.
    std::optional<ServiceReport> gather(const ServiceReportRequest &r, QString *error)
    {
        ServiceReportGatherer gatherer(
            *m_ops, m_waiter, *m_journal, [] { return kNow; }, [this] { return m_clockMs += m_clockStep; });
        return gatherer.gather(r, error);
    }

private slots:
    // Qt Test calls this before each test function and again before each data row. The directory
    // is shared by all of them, so the journal file is removed first; otherwise lines from an
    // earlier test would turn up as changes in a later one.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(m_dir.filePath(CalromJournal::fileName()));
        m_journal = std::make_unique<CalromJournal>(m_dir.path());
        m_journal->setLink(QStringLiteral("sim"));
        m_journal->setClock([] { return kNow; });
        m_waiter.waits.clear();
        m_clockMs = 0;
        m_clockStep = 0;
        useCounter(reportCounter());
    }

    void reportHoldsWhatTheCounterAnswered()
    {
        QString error;
        const auto report = gather(request(), &error);
        QVERIFY2(report, qPrintable(error));

        QCOMPARE(report->address, kReportAddress);
        QCOMPARE(report->time, kNow);
        QCOMPARE(texts(report->parameters),
                 QStringList({"Period=30", "Freq=60", "Noise=120", "Address=7", "Flow=100", "Index=4"}));
        QCOMPARE(texts(report->inputs),
                 QStringList({"AuxInA=2.5", "AuxInB=1.25", "AuxInC=0", "AuxInD=4.98", "Cell=3.350V"}));
        QCOMPARE(texts(report->alarms), QStringList({"Backwash=On", "Flow Alarm=Off"}));
        // The sizes are indexed from 1: nine boundaries, 2 to 10, enclose eight channels. Channel
        // 1 runs from sizes[1] to sizes[2], giving "2-3u", and the composite from sizes[1] to
        // sizes[9]. Its count is the sum of the channels, 500 + 400 + 300 + 200 + 100 + 50 + 20 +
        // 10 = 1580.
        for (int n = 1; n <= 9; ++n)
            QCOMPARE(report->sizes[n], double(n + 1));
        QCOMPARE(report->headings.channels[0], QStringLiteral("2-3u"));
        QCOMPARE(report->headings.composite, QStringLiteral("2-10u"));
        const std::array<QString, 8> counts{"500", "400", "300", "200", "100", "50", "20", "10"};
        QCOMPARE(report->counts.channels, counts);
        QCOMPARE(report->counts.composite, QStringLiteral("1580"));
        // Positions count from 1 but the array from 0, so position n is at n - 1.
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(report->thresholds[static_cast<std::size_t>(n - 1)], reportThreshold(n));
        QVERIFY(report->changes.isEmpty());
    }

    void sizeBoundariesKeepTheirHalves_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QStringList>("headings"); // channels 1 and 3, the composite
        QTest::newRow("a decimal point") << QChar('.') << QStringList{"2.5-3u", "4.5-5u", "2.5-10.5u"};
        QTest::newRow("the decimal comma of the locale") << QChar(',') << QStringList{"2,5-3u", "4,5-5u", "2,5-10,5u"};
    }
    void sizeBoundariesKeepTheirHalves()
    {
        QFETCH(QChar, separator);
        QFETCH(QStringList, headings);
        CounterConfig config = reportCounter();
        // The list starts at boundary 1, so 4.5 becomes sizes[3] and opens channel 3, which ends
        // at 5. The separator affects the heading text alone; the sizes in the report stay
        // numbers.
        config.sizes = {2.5, 3, 4.5, 5, 6, 7, 8, 9, 10.5};
        useCounter(config);
        ServiceReportRequest r = request();
        r.decimalSeparator = separator;

        QString error;
        const auto report = gather(r, &error);
        QVERIFY2(report, qPrintable(error));

        QCOMPARE(report->sizes[1], 2.5);
        QCOMPARE(report->sizes[3], 4.5);
        QCOMPARE(report->sizes[9], 10.5);
        QCOMPARE(report->decimalSeparator, separator);
        QCOMPARE((QStringList{report->headings.channels[0], report->headings.channels[2], report->headings.composite}),
                 headings);
        // How the boundaries are written does not change the counts.
        QCOMPARE(report->counts.composite, QStringLiteral("1580"));
    }

    void knownThresholdsAreTakenAsTheyAre()
    {
        ServiceReportRequest r = request();
        for (int n = 1; n <= 16; ++n)
            r.known[static_cast<std::size_t>(n - 1)] = 2000 + n;
        // Index 4 is position 5, so an empty entry here makes the gatherer read cell 24. The other
        // fourteen values must reach the report without a cell read.
        r.known[4].reset(); // size 6 not shown
        r.known[15].reset(); // nor size 100

        QString error;
        const auto report = gather(r, &error);
        QVERIFY2(report, qPrintable(error));

        QCOMPARE(m_library->cellsRead(), (QList<int>{24, 400}));
        QCOMPARE(report->thresholds[0], 2001);
        QCOMPARE(report->thresholds[4], reportThreshold(5));
        QCOMPARE(report->thresholds[15], reportThreshold(16));
        // Only what the counter was asked goes into the journal, as read.
        const QList<JournalEntry> lines = recentJournalEntries(m_journal->path(), kReportAddress, kNow);
        // Two cells were asked, so two lines are expected, in reading order: the second is
        // position 16.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].record.outcome, CalromOutcome::Read);
        QCOMPARE(lines[1].record.value, std::optional<int>(reportThreshold(16)));
    }

    void changesComeFromThisCountersDay()
    {
        // Only the first line belongs in the report. The others fail on one point each: 25 hours
        // old, which is 09:00 the day before; address 8; link "serial"; and a 2 at the end where
        // the request's target has 1. Each uses its own position, so a line let through by mistake
        // would show as an extra row.
        appendJournal(m_journal->path(),
                      {journalWrite(minutesAgo(30), kReportAddress, 5, 1005, 1300),
                       journalWrite(minutesAgo(25 * 60), kReportAddress, 6, 1006, 1400),
                       journalWrite(minutesAgo(20), 8, 7, 1007, 1500),
                       journalWrite(minutesAgo(20), kReportAddress, 8, 1008, 1600, QStringLiteral("serial")),
                       journalWrite(minutesAgo(20), kReportAddress, 9, 1009, 1700, QStringLiteral("sim"), 2)});

        QString error;
        const auto report = gather(request(), &error);
        QVERIFY2(report, qPrintable(error));

        QCOMPARE(report->changes, QList<ThresholdChange>{change(5, 1005, 1300, minutesAgo(30))});
    }

    void changes_data()
    {
        // Lists of these types can be test columns because of the metatype declarations at the
        // top. The lines in each row are given oldest first.
        QTest::addColumn<QList<JournalEntry>>("lines");
        QTest::addColumn<QList<ThresholdChange>>("changes");

        const QDateTime t1 = minutesAgo(50);
        const QDateTime t2 = minutesAgo(40);
        const QDateTime t3 = minutesAgo(30);
        const int a = kReportAddress;
        QTest::newRow("a write names the value it replaced") << QList<JournalEntry>{journalWrite(t1, a, 5, 1005, 1300)}
                                                             << QList<ThresholdChange>{change(5, 1005, 1300, t1)};
        // The write lacks the value it replaced, so the 1005 read ten minutes earlier serves as
        // the value before.
        QTest::newRow("a write without it takes the value read before")
            << QList<JournalEntry>{readEntry(t1, 5, 1005), journalWrite(t2, a, 5, std::nullopt, 1300)}
            << QList<ThresholdChange>{change(5, 1005, 1300, t2)};
        QTest::newRow("nothing known before is said so")
            << QList<JournalEntry>{journalWrite(t1, a, 16, std::nullopt, 47116)}
            << QList<ThresholdChange>{change(16, std::nullopt, 47116, t1)};
        // One row per position sums up its confirmed writes: 1005 to 1300 to 1350 to 1400 becomes
        // 1005 to 1400, dated by the last write.
        QTest::newRow("several writes give the first before and the last after")
            << QList<JournalEntry>{journalWrite(t1, a, 5, 1005, 1300), journalWrite(t2, a, 5, 1300, 1350),
                                   journalWrite(t3, a, 5, 1350, 1400)}
            << QList<ThresholdChange>{change(5, 1005, 1400, t3)};
        // The comparison is between the first before and the last after. Both are 1005, so the
        // position drops out although it was written twice.
        QTest::newRow("a value written back to what it was is no change")
            << QList<JournalEntry>{journalWrite(t1, a, 5, 1005, 1300), journalWrite(t2, a, 5, 1300, 1005)}
            << QList<ThresholdChange>{};
        QTest::newRow("refused and aborted writes changed nothing")
            << QList<JournalEntry>{withOutcome(journalWrite(t1, a, 5, 1005, 1300), CalromOutcome::Refused),
                                   withOutcome(journalWrite(t2, a, 6, 1006, 1400), CalromOutcome::Aborted)}
            << QList<ThresholdChange>{};
        const auto notConfirmed = [](const JournalEntry &entry) {
            return withOutcome(entry, CalromOutcome::Unconfirmed);
        };
        // The confirmed row must stop at 1300, since nobody knows whether 1400 arrived. The
        // attempt follows it as a separate row.
        QTest::newRow("an unconfirmed write is a row of its own, never the position's after")
            << QList<JournalEntry>{journalWrite(t1, a, 5, 1005, 1300), notConfirmed(journalWrite(t2, a, 5, 1300, 1400))}
            << QList<ThresholdChange>{change(5, 1005, 1300, t1), unconfirmed(5, 1300, 1400, t2)};
        QTest::newRow("an unconfirmed write alone is listed")
            << QList<JournalEntry>{notConfirmed(journalWrite(t1, a, 16, 47116, 47000))}
            << QList<ThresholdChange>{unconfirmed(16, 47116, 47000, t1)};
        // The counter may hold 1005 or 1300 after the first line, so neither may be given as the
        // value before 1350. The confirmed row comes first even though its write is the later one.
        QTest::newRow("after an unconfirmed write the value held is not known")
            << QList<JournalEntry>{notConfirmed(journalWrite(t1, a, 5, 1005, 1300)),
                                   journalWrite(t2, a, 5, std::nullopt, 1350)}
            << QList<ThresholdChange>{change(5, std::nullopt, 1350, t2), unconfirmed(5, 1005, 1300, t1)};
        // This record is Written and goes from 160 to 170, so its cell alone keeps it out: it is
        // not the cell of any threshold position.
        QTest::newRow("cell 6 is no threshold position") << QList<JournalEntry>{JournalEntry{
            t1, QStringLiteral("sim"), CalromRecord{1, a, CellSixAddress, 160, 170, CalromOutcome::Written}}}
                                                         << QList<ThresholdChange>{};
        // The later write, at position 1, has to come before the earlier one at position 16.
        QTest::newRow("positions come in position order, not time order")
            << QList<JournalEntry>{journalWrite(t1, a, 16, 47116, 47000), journalWrite(t2, a, 1, 161, 170)}
            << QList<ThresholdChange>{change(1, 161, 170, t2), change(16, 47116, 47000, t1)};
    }
    void changes()
    {
        QFETCH(QList<JournalEntry>, lines);
        QFETCH(QList<ThresholdChange>, changes);
        QCOMPARE(thresholdChanges(lines), changes);
    }

    void counterThatDoesNotAnswerEndsTheReport_data()
    {
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no sizes") << "GetSizes"
                                  << "the counter at address 7 did not acknowledge the size read";
        QTest::newRow("no status") << "GetAuxes"
                                   << "the counter at address 7 did not acknowledge the auxiliary read";
        QTest::newRow("no counts") << "GetCounts"
                                   << "the counter at address 7 did not acknowledge the counts read";
        // Here the counts themselves are answered, yet the report still ends, because counts
        // without their multipliers are not used.
        QTest::newRow("counts without multipliers")
            << "GetMults"
            << "the counter at address 7 did not acknowledge the multiplier read";
        // A threshold read starts with a WriteThreshHold call, and the refusal of that call is
        // reported as a failed read. Size 2 is position 1, the first to be asked when no threshold
        // is known.
        QTest::newRow("a threshold read refused") << "WriteThreshHold"
                                                  << "the counter at address 7 did not acknowledge the read of size 2";
    }
    void counterThatDoesNotAnswerEndsTheReport()
    {
        QFETCH(QString, exportName);
        QFETCH(QString, reason);
        CounterConfig config = reportCounter();
        // A reply of "N" is a refusal, as opposed to the "A" that opens an acknowledged reply.
        config.replies[exportName][1] = QStringLiteral("N");
        useCounter(config);

        QString error;
        QVERIFY(!gather(request(), &error));
        QCOMPARE(error, reason);
    }

    // Acknowledged, but not in the layout of its export: no numbers of it
    // go into a report.
    void malformedReplyEndsTheReport_data()
    {
        // Every reply below starts with "A", so it passes as acknowledged and has to be caught by
        // its length or its characters. The error names the export, where a refusal names the
        // operation.
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<QString>("reply");
        QTest::newRow("sizes with too few characters") << "GetSizes"
                                                       << "A0004";
        QTest::newRow("a status with garbage after A") << "GetAuxes"
                                                       << "A" + QString(64, QLatin1Char('Z'));
        QTest::newRow("counts of 4,090 characters") << "GetCounts"
                                                    << "A" + QString(4089, QLatin1Char('1'));
        // "A", the blank and 63 zeros make 65 characters, as many as the status row above has, so
        // the blank is the fault to be found here.
        QTest::newRow("multipliers with a blank among the words") << "GetMults"
                                                                  << "A " + QString(63, QLatin1Char('0'));
        QTest::newRow("a threshold read with a non-hex digit") << "GetThreshHold"
                                                               << "A00000G0100080000";
    }
    void malformedReplyEndsTheReport()
    {
        QFETCH(QString, exportName);
        QFETCH(QString, reply);
        CounterConfig config = reportCounter();
        config.replies[exportName][1] = reply;
        useCounter(config);

        QString error;
        QVERIFY(!gather(request(), &error));
        QCOMPARE(error, QStringLiteral("malformed reply from counter 7 to ") + exportName);
    }

    void countsWaitUntilTheCounterStopsSampling()
    {
        CounterConfig config = reportCounter();
        // Successive status reads take these values in turn: sampling, sampling, then idle. That
        // makes three GetAuxes calls with one tick waited after each of the first two, and
        // GetCounts only after the third.
        config.sampling = {true, true, false};
        useCounter(config);

        QString error;
        QVERIFY2(gather(request(), &error), qPrintable(error));

        // Cut to the first five calls because the rest of the report, such as the threshold reads,
        // follows them.
        const QStringList calls = m_library->calls.mid(0, 5);
        QCOMPARE(calls, QStringList({"GetSizes 7", "GetAuxes 7", "GetAuxes 7", "GetAuxes 7", "GetCounts 7"}));
        QCOMPARE(m_waiter.waits.mid(0, 2), (QList<int>{CalromTickMs, CalromTickMs}));
    }

    void counterThatKeepsSamplingIsGivenUp()
    {
        CounterConfig config = reportCounter();
        config.sampling = {true};
        useCounter(config);
        // Each reading of the steady clock now adds 60,000 ms, so the ten-minute limit is reached
        // after about ten readings without the test taking that long.
        m_clockStep = qint64(60) * 1000;

        QString error;
        QVERIFY(!gather(request(), &error));

        QCOMPARE(error, QStringLiteral("the counter at address 7 kept sampling for 10 minutes; no counts were read"));
        // The error alone would not show that the counts were left unasked; the list of calls
        // does.
        QVERIFY(!m_library->calls.contains(QStringLiteral("GetCounts 7")));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestServiceReport)
#include "test_service_report.moc"
