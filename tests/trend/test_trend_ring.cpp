// The trend's ring of readings: its bounds, the points it plots and its CSV.
#include "trend/TrendRing.h"

#include <QDateTime>
#include <QTest>

#include <cmath>
#include <limits>

using namespace mirovex;

namespace {

constexpr qint64 kSecond = 1000;
// 2026-01-02 09:00:00 UTC.
constexpr qint64 kStart = 1767344400000LL;

// Series n holds base + n, so a value tells which series it came from: counts(5) puts 5 in series
// 0 and 13 in series 8.
TrendRing::Values counts(double base)
{
    TrendRing::Values v;
    for (int n = 0; n < TrendRing::kSeries; ++n)
        v[static_cast<std::size_t>(n)] = base + n;
    return v;
}

// Drops the times, so a whole plotted line can be compared with a plain list of values.
QList<double> ys(const QList<QPointF> &points)
{
    QList<double> out;
    for (const QPointF &p : points)
        out << p.y();
    return out;
}

} // namespace

// Each test fills a ring of its own, so none depends on what another left behind; what they share
// is the time zone set in initTestCase. A slot ending in _data fills the table of rows for the
// slot named without that ending.
class TestTrendRing : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the first test. POSIX counts zone offsets west of UTC as positive,
    // so the -1 means east, and kStart reads as 10:00 in the CSV.
    void initTestCase()
    {
        // A fixed zone one hour east of UTC without summer time, so the CSV
        // times are known.
        qputenv("TZ", "MXT-1");
    }

    void staysWithinADayOfTicks_data()
    {
        QTest::addColumn<int>("intervalSeconds");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("kept");

        // A day holds 86400 / 2 = 43200 two-second ticks, so the 500 extra ones push out the 500
        // oldest.
        QTest::newRow("two-second ticks keep a whole day") << 2 << 43200 + 500 << 43200;
        // Room runs out before age does: 43200 readings a second apart cover only 12 hours.
        QTest::newRow("faster ticks stop at the capacity") << 1 << 50000 << 43200;
        // Age is the limit here, not room: 86400 / 3 = 28800 readings, well under the capacity.
        QTest::newRow("slower ticks stop at a day") << 3 << 30000 << 28800;
        QTest::newRow("less than a day is all kept") << 2 << 1000 << 1000;
    }
    void staysWithinADayOfTicks()
    {
        QFETCH(int, intervalSeconds);
        QFETCH(int, ticks);
        QFETCH(int, kept);

        TrendRing ring;
        for (int i = 0; i < ticks; ++i)
            ring.append(kStart + static_cast<qint64>(i) * intervalSeconds * kSecond, counts(i));

        QCOMPARE(ring.capacity(), 43200);
        QCOMPARE(ring.size(), kept);
        // The newest are the ones kept, oldest first.
        QCOMPARE(ring.newest().values[0], double(ticks - 1));
        // Reading i carries the count i, so the count shows which reading survived. In the first
        // row the oldest kept is 43700 - 43200 = 500 and the newest is 43699.
        QCOMPARE(ring.at(0).values[0], double(ticks - kept));
        QVERIFY(ring.newest().timeMs - ring.at(0).timeMs < TrendRing::kDayMs);
        for (int i = 1; i < ring.size(); ++i)
            QVERIFY(ring.at(i - 1).timeMs < ring.at(i).timeMs);
    }

    // A reading is kept only while it is less than a day older than the newest. The second append
    // leaves the first reading 1 ms short of a day old, so both stay; the third makes it exactly a
    // day old and it goes.
    void aSampleExactlyADayOldGoes()
    {
        TrendRing ring;
        ring.append(kStart, counts(1));
        ring.append(kStart + TrendRing::kDayMs - 1, counts(2));
        QCOMPARE(ring.size(), 2);
        ring.append(kStart + TrendRing::kDayMs, counts(3));
        QCOMPARE(ring.size(), 2);
        QCOMPARE(ring.at(0).values[0], 2.0);
    }

    void wrapsOverAndOverInItsSlots()
    {
        // A small ring wrapped many times still reads oldest first.
        TrendRing ring(5, TrendRing::kDayMs);
        // 23 readings go round five slots four times and three more, leaving counts 18 to 22. They
        // cover 22 seconds, so the day limit drops none of them.
        for (int i = 0; i < 23; ++i)
            ring.append(kStart + i * kSecond, counts(i));
        QCOMPARE(ring.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(ring.at(i).values[0], double(18 + i));
    }

    // Times in the ring must ascend. A reading a minute before the first one cannot be put in
    // order after the others, so the ring drops all ten and keeps just the new one.
    void aClockSetBackStartsAfresh()
    {
        TrendRing ring;
        for (int i = 0; i < 10; ++i)
            ring.append(kStart + 2 * kSecond * i, counts(i));
        ring.append(kStart - 60 * kSecond, counts(100));
        QCOMPARE(ring.size(), 1);
        QCOMPARE(ring.newest().values[0], 100.0);
    }

    // Six readings in four slots leave the oldest somewhere other than the first slot. After clear
    // the next reading must still be at(0), even though its time is earlier than the last one
    // appended before.
    void clearEmptiesAndFillsAgain()
    {
        TrendRing ring(4, TrendRing::kDayMs);
        for (int i = 0; i < 6; ++i)
            ring.append(kStart + i * kSecond, counts(i));
        ring.clear();
        QVERIFY(ring.isEmpty());
        ring.append(kStart, counts(7));
        QCOMPARE(ring.size(), 1);
        QCOMPARE(ring.at(0).values[0], 7.0);
    }

    void indexRangeIncludesBothEnds()
    {
        TrendRing ring;
        for (int i = 0; i < 10; ++i)
            ring.append(kStart + 2 * kSecond * i, counts(i));
        // The pair is the first index and one past the last. Readings are at 0, 2, 4 ... 18 s, so
        // 4 s to 10 s takes indexes 2 to 5, both ends included, and gives {2, 6}.
        QCOMPARE(ring.indexRange(kStart + 4 * kSecond, kStart + 10 * kSecond), (std::pair<int, int>{2, 6}));
        // Nothing was read at 5 s, so the range is empty; both numbers point to the next reading,
        // index 3 at 6 s.
        QCOMPARE(ring.indexRange(kStart + 5 * kSecond, kStart + 5 * kSecond), (std::pair<int, int>{3, 3}));
        QCOMPARE(ring.indexRange(kStart - kSecond, kStart + 100 * kSecond), (std::pair<int, int>{0, 10}));
    }

    void fewSamplesArePlottedAsTheyAre()
    {
        TrendRing ring;
        TrendRing::Values gap = counts(0);
        gap[2] = std::numeric_limits<double>::quiet_NaN();
        ring.append(kStart, counts(5));
        ring.append(kStart + 2 * kSecond, gap);
        ring.append(kStart + 4 * kSecond, counts(0));

        // Three readings are far below the limit of 100 points, so none is thinned out. The last
        // argument is the lowest value plotted; 0.0 leaves the zeros as they are.
        const auto linear = ring.points(kStart, kStart + 4 * kSecond, 100, 0.0);
        QCOMPARE(ys(linear[0]), (QList<double>{5, 0, 0}));
        QCOMPARE(linear[0].at(1).x(), double(kStart + 2 * kSecond));
        QCOMPARE(ys(linear[8]), (QList<double>{13, 8, 8}));
        // A missing value is left out, not drawn as 0.
        QCOMPARE(ys(linear[2]), (QList<double>{7, 2}));

        // On a log axis 0 sits on its floor.
        const auto log = ring.points(kStart, kStart + 4 * kSecond, 100, 1.0);
        QCOMPARE(ys(log[0]), (QList<double>{5, 1, 1}));
    }

    void manySamplesKeepEverySpike()
    {
        // 8 hours of two-second ticks around 100, with one high and one low
        // reading in the middle: thinned to 400 points, both still show.
        TrendRing ring;
        const int n = 8 * 1800;
        for (int i = 0; i < n; ++i) {
            double v = 100 + (i % 7);
            if (i == 5001)
                v = 90000;
            // A low reading as well as a high one, since thinning that kept only the highest of
            // each stretch would lose this one.
            if (i == 9002)
                v = 3;
            ring.append(kStart + static_cast<qint64>(i) * 2 * kSecond, counts(v));
        }
        const qint64 to = kStart + static_cast<qint64>(n - 1) * 2 * kSecond;
        const auto points = ring.points(kStart, to, 400, 0.0);
        for (const auto &series : points) {
            QVERIFY2(series.size() <= 400, qPrintable(QString::number(series.size())));
            QVERIFY(series.size() >= 200);
            // Neighbours may share a time but never go back, or the plotted line would double back
            // on itself.
            for (int i = 1; i < series.size(); ++i)
                QVERIFY(series.at(i - 1).x() <= series.at(i).x());
        }
        // Kept in a variable because begin and end must come from the same list; two calls of ys
        // would give two lists.
        const QList<double> first = ys(points[0]);
        QCOMPARE(*std::max_element(first.begin(), first.end()), 90000.0);
        QCOMPARE(*std::min_element(first.begin(), first.end()), 3.0);
        // The highest is taken over all series: the spike is 90000 in series 0 and 90008 in series
        // 8. The ordinary highest checked next is 100 + 6 + 8 = 114.
        QCOMPARE(ring.highest(kStart, to), 90008.0);
        // Outside the spike's time the highest is the ordinary one.
        QCOMPARE(ring.highest(kStart, kStart + 2 * kSecond * 5000), 114.0);
    }

    void csvHasTheRecordingsColumnsForTheRange()
    {
        TrendRing::Status status; // as the demo counter at 1 answers
        const std::pair<int, double> words[] = {{1, 2.5}, {2, 1.25}, {4, 4.98}, {6, 100},  {7, 1},
                                                {9, 100}, {10, 60},  {11, 30},  {12, 100}, {16, 3}};
        // Words 1, 2 and 4 come out as AuxInA, AuxInB and AuxInD. Word 3 is left unset, and its
        // column AuxInC reads 0.
        for (const auto &[word, value] : words)
            status.aux[word] = value;
        status.backwash = QStringLiteral("Off");
        status.flowAlarm = QStringLiteral("On");
        TrendRing ring;
        ring.append(kStart, counts(10), status);
        ring.append(kStart + 2 * kSecond + 345, counts(20), status);
        // Seven digits check that counts are written in full, not rounded to six digits with an
        // exponent. The missing value in the last series must become an empty cell, not 0.
        TrendRing::Values gap = counts(1234567);
        gap[8] = std::numeric_limits<double>::quiet_NaN();
        TrendRing::Status ended = status;
        ended.samplingEnded = true;
        ring.append(kStart + 4 * kSecond, gap, ended);
        ring.append(kStart + 6 * kSecond, counts(40), status);
        const QStringList headings{"2-9u", "9-10u", "10-11u", "11-13u", "13-14u", "14-15u", "15-16u", "a,b", "2-17u"};

        // The range takes the two middle readings: the one at 4 s lies on its end and counts,
        // those at 0 s and 6 s fall outside. 1 and 3 fill the Port and BusAddress columns of each
        // row.
        const QByteArray csv = trendCsv(ring, headings, 1, 3, kStart + 2 * kSecond, kStart + 4 * kSecond);

        QCOMPARE(csv, QByteArray("Time,Port,BusAddress,2-9u,9-10u,10-11u,11-13u,13-14u,14-15u,15-16u,\"a,b\",2-17u,"
                                 "AuxInA,AuxInB,AuxInC,AuxInD,Cell (V),Period,Freq,Noise,Index,Address,Flow,Backwash,"
                                 "FlowAlarm,Sampling\r\n"
                                 "2026-01-02T10:00:02.345+01:00,1,3,20,21,22,23,24,25,26,27,28,"
                                 "2.5,1.25,0,4.98,3.350,30,60,100,1,3,100,Off,On,no\r\n"
                                 "2026-01-02T10:00:04.000+01:00,1,3,1234567,1234568,1234569,1234570,1234571,1234572,"
                                 "1234573,1234574,,2.5,1.25,0,4.98,3.350,30,60,100,1,3,100,Off,On,ended\r\n"));
    }

    // The header does not depend on there being readings. A quote inside a heading is doubled and
    // the whole heading quoted, as CSV readers expect.
    void csvOfNoSamplesIsTheHeaderAlone()
    {
        TrendRing ring;
        const QByteArray csv = trendCsv(ring, {"Ch1", "Ch2", "Ch3", "Ch4", "Ch5", "Ch6", "Ch7", "Ch8", "Say \"hi\""}, 2,
                                        12, kStart, kStart + 1000);
        QCOMPARE(csv,
                 QByteArray("Time,Port,BusAddress,Ch1,Ch2,Ch3,Ch4,Ch5,Ch6,Ch7,Ch8,\"Say \"\"hi\"\"\",AuxInA,AuxInB,"
                            "AuxInC,AuxInD,Cell (V),Period,Freq,Noise,Index,Address,Flow,Backwash,FlowAlarm,"
                            "Sampling\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestTrendRing)
#include "test_trend_ring.moc"
