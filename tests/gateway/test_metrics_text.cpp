// The text /metrics answers with: every family headed by its HELP and TYPE
// lines, the samples of each counter labelled with its port and address,
// and no readings of a counter that is not up.
#include "GatewayFixture.h"

#include "device/protocol/ReplyDecoding.h"
#include "gateway/MetricsText.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// Drops empty parts because the text's final line break would otherwise yield an empty last line,
// which belongs to no family and would fail the grouping test below.
QStringList linesOf(const BusSnapshot &bus)
{
    return QString::fromUtf8(renderMetrics(bus)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The character after the name must be an opening brace or a space, so asking for
// "mirovex_particles" does not also collect "mirovex_particles_composite". Heading lines start
// with "#" and never match.
QStringList samplesOf(const QStringList &lines, const QString &name)
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(name + QLatin1Char('{')) || line.startsWith(name + QLatin1Char(' ')))
            found << line;
    }
    return found;
}

} // namespace

// The tests here build a bus snapshot in memory, render it and look at the resulting lines. No
// port, window or network connection takes part.
class TestMetricsText : public QObject {
    Q_OBJECT

private slots:
    void samplesOfAnAnsweringCounter_data()
    {
        QTest::addColumn<QString>("sample");
        // The brace stays open on purpose: a row either closes it at once or first appends labels
        // of its own, such as channel and range.
        const QString l = QStringLiteral("{com_port=\"2\",address=\"3\"");
        QTest::newRow("up") << "mirovex_counter_up" + l + "} 1";
        // Seconds carry exactly three decimals, so half a second is written .500 and not .5.
        QTest::newRow("last answer in seconds") << "mirovex_last_answer_timestamp_seconds" + l + "} 1799999995.500";
        QTest::newRow("a channel with its heading") << "mirovex_particles" + l + ",channel=\"2\",range=\"3-5u\"} 20000";
        QTest::newRow("the closing channel as shown")
            << "mirovex_particles" + l + ",channel=\"4\",range=\"2-10u\"} 65000";
        QTest::newRow("a channel without boundaries") << "mirovex_particles" + l + ",channel=\"5\",range=\"N/A\"} 0";
        QTest::newRow("composite") << "mirovex_particles_composite" + l + ",range=\"2-10u\"} 130000";
        QTest::newRow("aux input B in volts") << "mirovex_aux_volts" + l + ",input=\"B\"} 0.125";
        // The largest 16-bit word read as thousandths: 65535 / 1000 = 65.535.
        QTest::newRow("aux input D in volts") << "mirovex_aux_volts" + l + ",input=\"D\"} 65.535";
        // Cell volts keep three decimals, trailing zero included, unlike the aux inputs, which are
        // written without padding.
        QTest::newRow("cell volts as shown") << "mirovex_cell_volts" + l + "} 3.290";
        QTest::newRow("not sampling") << "mirovex_sampling" + l + "} 0";
        QTest::newRow("backwash on") << "mirovex_backwash" + l + "} 1";
        QTest::newRow("flow alarm off") << "mirovex_flow_alarm" + l + "} 0";
        QTest::newRow("period") << "mirovex_period" + l + "} 30";
        QTest::newRow("frequency") << "mirovex_frequency" + l + "} 60";
        QTest::newRow("noise") << "mirovex_noise" + l + "} 100";
        QTest::newRow("flow") << "mirovex_flow" + l + "} 95";
        // The index is carried as a label, so the sample's own value is a constant 1.
        QTest::newRow("index as a label") << "mirovex_counter_info" + l + ",index=\"7\"} 1";
        QTest::newRow("acknowledged calls") << "mirovex_calls_total" + l + ",result=\"ack\"} 40";
        QTest::newRow("refused calls") << "mirovex_calls_total" + l + ",result=\"refused\"} 2";
        QTest::newRow("calls without answer") << "mirovex_calls_total" + l + ",result=\"noanswer\"} 3";
        QTest::newRow("malformed replies") << "mirovex_malformed_replies_total" + l + "} 1";
        // The cycle belongs to the port and not to one counter. This row therefore spells out its
        // labels without the address instead of using the shared prefix.
        QTest::newRow("the last cycle's duration") << QStringLiteral("mirovex_cycle_seconds{com_port=\"2\"} 0.250");
    }

    void samplesOfAnAnsweringCounter()
    {
        QFETCH(QString, sample);
        // Compares whole lines, so a different label order, an extra label or another number of
        // decimals fails the row, not just a wrong value.
        QVERIFY2(linesOf(busOf({answeringCounter(3)})).contains(sample), qPrintable(sample));
    }

    // Numbers are written as the window's fields write them, at the ends of
    // what a counter gives: the smallest step of a word in thousandths (one
    // decade above where %g turns to exponents) and the largest word.
    void numbersAsTheWindowWritesThem_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("sample");
        const QString l = QStringLiteral("{com_port=\"2\",address=\"3\"");
        // The word number is an index into AuxValues: 1 holds input A, which is already in volts
        // here, and 11 holds the period.
        QTest::newRow("the smallest step in volts is not in exponent form")
            << 1 << 1 / 1000.0 << "mirovex_aux_volts" + l + ",input=\"A\"} 0.001";
        QTest::newRow("the largest word in full") << 11 << 65535.0 << "mirovex_period" + l + "} 65535";
    }

    void numbersAsTheWindowWritesThem()
    {
        QFETCH(int, word);
        QFETCH(double, value);
        QFETCH(QString, sample);
        CounterSnapshot c = answeringCounter(3);
        c.status.AuxValues[word] = value;
        QVERIFY2(linesOf(busOf({c})).contains(sample), qPrintable(sample));
        // Takes the text after the last space, which is the sample's value, and ties the expected
        // row to generalFormat with a point as separator. If the shared number format changes, the
        // rows fail here even where the rendered text agrees with them.
        QCOMPARE(sample.section(QLatin1Char(' '), -1), generalFormat(value, QLatin1Char('.')));
    }

    void aCounterNotUpShowsNoReadings_data()
    {
        QTest::addColumn<bool>("malformed"); // up, but its last poll had a malformed reply
        QTest::newRow("silent") << false;
        QTest::newRow("malformed reply in its last poll") << true;
    }

    // Puts the counter under test at address 5 beside an answering one at 3, so the reading
    // families do have samples and the missing ones can be put down to address 5 alone.
    void aCounterNotUpShowsNoReadings()
    {
        QFETCH(bool, malformed);
        CounterSnapshot counter = malformed ? answeringCounter(5) : silentCounter(5);
        // Set in both rows: the flag decides whether readings appear, even for a counter that did
        // answer but sent a malformed reply.
        counter.hasReadings = false;
        const QStringList lines = linesOf(busOf({answeringCounter(3), counter}));
        const QString label = QStringLiteral("address=\"5\"");
        QStringList kept;
        for (const QString &line : lines) {
            // The closing quote is part of the label searched for, so an address such as 55 would
            // not match. Heading lines carry no labels and drop out as well.
            if (line.contains(label))
                kept << line.section(QLatin1Char('{'), 0, 0);
        }
        // mirovex_calls_total has several samples for one counter, split by result, so its name
        // would otherwise be listed repeatedly.
        kept.removeDuplicates();
        QCOMPARE(kept, (QStringList{"mirovex_counter_up", "mirovex_last_answer_timestamp_seconds",
                                    "mirovex_calls_total", "mirovex_malformed_replies_total"}));
        // The bool becomes 1 or 0 in the text: a counter with a malformed reply still counts as
        // up, a silent one does not.
        QVERIFY(lines.contains(QStringLiteral("mirovex_counter_up{com_port=\"2\",address=\"5\"} %1").arg(malformed)));
    }

    // An alarm reported as "N/A" has to vanish instead of reading 0, which would claim that the
    // alarm is off. The sampling line shows that the counter's other readings are still written.
    void alarmsReportedAsNotAvailableAreAbsent()
    {
        CounterSnapshot c = answeringCounter(3);
        c.status.BackwashText = QStringLiteral("N/A");
        c.status.FlowAlarmText = QStringLiteral("N/A");
        const QStringList lines = linesOf(busOf({c}));
        QVERIFY(samplesOf(lines, QStringLiteral("mirovex_backwash")).isEmpty());
        QVERIFY(samplesOf(lines, QStringLiteral("mirovex_flow_alarm")).isEmpty());
        QCOMPARE(samplesOf(lines, QStringLiteral("mirovex_sampling")).size(), 1);
    }

    // Walks the lines as a small state machine: HELP opens a family, TYPE must name the same one,
    // and any other line must be a sample of it. Three counters are used so that output grouped by
    // counter instead of by family would fail.
    void everyFamilyHasHelpAndTypeOnceBeforeItsSamples()
    {
        const QStringList lines = linesOf(busOf({answeringCounter(3), answeringCounter(12), silentCounter(5)}));
        QStringList families;
        QString current;
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("# HELP "))) {
                current = line.section(QLatin1Char(' '), 2, 2);
                // A family already seen means its samples were split into two blocks.
                QVERIFY2(!families.contains(current), qPrintable(current + " is headed twice"));
                families << current;
                QVERIFY(line.section(QLatin1Char(' '), 3).size() > 10);
            } else if (line.startsWith(QLatin1String("# TYPE "))) {
                QCOMPARE(line.section(QLatin1Char(' '), 2, 2), current);
                const QString type = line.section(QLatin1Char(' '), 3);
                // The name decides the expected type: a "_total" suffix requires counter, any
                // other name gauge.
                QCOMPARE(type, current.endsWith(QLatin1String("_total")) ? QStringLiteral("counter")
                                                                         : QStringLiteral("gauge"));
            } else {
                QVERIFY2(line.section(QLatin1Char('{'), 0, 0) == current, qPrintable(line + " outside its family"));
            }
        }
        // QStringList comparison respects order, so a new family has to be added here at its place
        // in the output.
        QCOMPARE(families,
                 (QStringList{"mirovex_counter_up", "mirovex_last_answer_timestamp_seconds", "mirovex_particles",
                              "mirovex_particles_composite", "mirovex_aux_volts", "mirovex_cell_volts",
                              "mirovex_sampling", "mirovex_backwash", "mirovex_flow_alarm", "mirovex_period",
                              "mirovex_frequency", "mirovex_noise", "mirovex_flow", "mirovex_counter_info",
                              "mirovex_calls_total", "mirovex_malformed_replies_total", "mirovex_cycle_seconds"}));
    }

    void theRangeHelpSaysTheClosingChannelHoldsTheTotal()
    {
        // An empty bus is enough, because the headings are written even when no counter is
        // configured.
        const QStringList lines = linesOf(busOf({}));
        const auto help = std::find_if(lines.cbegin(), lines.cend(), [](const QString &line) {
            // The space after the name keeps the heading of mirovex_particles_composite from
            // matching.
            return line.startsWith(QLatin1String("# HELP mirovex_particles "));
        });
        // Must come before the dereference below; on failure it leaves the test.
        QVERIFY(help != lines.cend());
        QVERIFY2(help->contains(QLatin1String("the channel closing the size ranges holds the total of the channels "
                                              "below it")),
                 qPrintable(*help));
    }

    void labelValuesAreEscaped()
    {
        CounterSnapshot c = answeringCounter(3);
        // Holds the three characters that need escaping in a label value: quote, backslash and
        // line feed. An unescaped line feed would also cut the sample in two in linesOf, so the
        // expected line could not be found.
        c.headings.composite = QStringLiteral("2\"-\\10u\n");
        QVERIFY(
            linesOf(busOf({c}))
                .contains(QStringLiteral(
                    "mirovex_particles_composite{com_port=\"2\",address=\"3\",range=\"2\\\"-\\\\10u\\n\"} 130000")));
    }
};

// Rendering needs no window, so the test runs with an application object that has no GUI.
QTEST_GUILESS_MAIN(TestMetricsText)
#include "test_metrics_text.moc"
