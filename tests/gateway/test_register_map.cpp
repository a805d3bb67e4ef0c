// The Modbus register map: which requests are answered with registers,
// which with an exception, and what the registers hold.
#include "GatewayFixture.h"

#include "gateway/RegisterMap.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

// Makes the register list known to Qt's meta-type system, so that it can be a column of test data.
Q_DECLARE_METATYPE(QList<quint16>)

namespace {

// The function codes for reading in the Modbus protocol; the other codes used in the rows must be
// refused.
constexpr int kReadHolding = 3;
constexpr int kReadInput = 4;
// These two share a column with the exception codes. Modbus exceptions start at 1, so -1 and 0
// cannot be mistaken for one.
constexpr int kNoReply = -1;
constexpr int kRegisters = 0;

// 3 answers; 5 is silent; 255 sits behind unit 200; 7 was up but its last reply was malformed;
// 9 samples and has shown no counts since it came up.
BusSnapshot fixtureBus()
{
    CounterSnapshot malformed = answeringCounter(7);
    // Keeps the time of the last answer but withdraws the readings, which separates "answered"
    // from "has readings".
    malformed.hasReadings = false;
    CounterSnapshot sampling = answeringCounter(9);
    sampling.sampling = true;
    sampling.counts.reset();
    CounterSnapshot neverAnswered = silentCounter(11);
    // The silent fixture counter does have a last answer. Removing it gives the case in which no
    // number of seconds can be computed.
    neverAnswered.lastAnswerMs.reset();
    return busOf({answeringCounter(3), silentCounter(5), malformed, sampling, neverAnswered, answeringCounter(255)});
}

} // namespace

// Calls the register map directly with a snapshot and a fixed time, without a Modbus connection.
class TestRegisterMap : public QObject {
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("exception"); // kRegisters: answered; kNoReply: nothing sent
        QTest::addColumn<QList<quint16>>("registers");

        // Counts are split into high and low word: the composite 130000 is 1 × 65536 + 64464.
        // Register 23 holds 13 = 0b01101, that is answered, alarms available and backwash on;
        // register 28 repeats the address.
        const QList<quint16> all{0, 40000, 0,    20000, 0, 5000,  0,    65000, 0,  0,  0,   0, 0, 0,  0, 0,
                                 1, 64464, 2500, 125,   0, 65535, 3290, 13,    30, 60, 100, 7, 3, 95, 4};
        QTest::newRow("input registers 0-30: channels and composite high word first, then aux, cell, bits, "
                      "parameters, seconds since the answer")
            << 3 << kReadInput << 0 << 31 << kRegisters << all;
        QTest::newRow("holding registers give the same map") << 3 << kReadHolding << 0 << 31 << kRegisters << all;
        // Registers 16 to 18 span the end of the composite and the first aux input, so a range may
        // start and stop inside the map.
        QTest::newRow("a range from the middle")
            << 3 << kReadInput << 16 << 3 << kRegisters << QList<quint16>{1, 64464, 2500};
        // Unit 0 is the broadcast address of Modbus, to which no device replies.
        QTest::newRow("unit 0 gets no reply") << 0 << kReadInput << 0 << 1 << kNoReply << QList<quint16>{};
        QTest::newRow("a unit no polled counter answers to gets 0x0A")
            << 4 << kReadInput << 0 << 1 << 0x0A << QList<quint16>{};
        // A counter with address 255 is on the bus, yet it can be reached only through the unit
        // mapped to it.
        QTest::newRow("an unmapped unit above 247 gets 0x0A")
            << 255 << kReadInput << 0 << 1 << 0x0A << QList<quint16>{};
        // Register 28 holds the counter's own address, so 255 proves that unit 200 was translated.
        QTest::newRow("a mapped unit reaches its counter")
            << 200 << kReadInput << 28 << 1 << kRegisters << QList<quint16>{255};
        QTest::newRow("write single register gets 0x01") << 3 << 0x06 << 0 << 1 << 0x01 << QList<quint16>{};
        QTest::newRow("write multiple registers gets 0x01") << 3 << 0x10 << 0 << 1 << 0x01 << QList<quint16>{};
        // The function is judged before the unit; the other way round this would be 0x0A, as for
        // the read from unit 4 above.
        QTest::newRow("a write to a unit not polled gets 0x01 too") << 4 << 0x06 << 0 << 1 << 0x01 << QList<quint16>{};
        QTest::newRow("reading coils gets 0x01") << 3 << 0x01 << 0 << 1 << 0x01 << QList<quint16>{};
        // Two registers from 30 would include 31, one past the end of the map.
        QTest::newRow("a register past 30 gets 0x02") << 3 << kReadInput << 30 << 2 << 0x02 << QList<quint16>{};
        QTest::newRow("a count of 0 gets 0x03") << 3 << kReadInput << 0 << 0 << 0x03 << QList<quint16>{};
        QTest::newRow("readings of a silent counter get 0x0B")
            << 5 << kReadInput << 0 << 31 << 0x0B << QList<quint16>{};
        // Register 23 alone could be answered, but 22 is a reading. One unavailable register
        // refuses the whole request, with no partial answer.
        QTest::newRow("one reading register among 23 and 30 of a silent counter gets 0x0B")
            << 5 << kReadInput << 22 << 2 << 0x0B << QList<quint16>{};
        QTest::newRow("register 23 of a silent counter is answered: not up")
            << 5 << kReadInput << 23 << 1 << kRegisters << QList<quint16>{0};
        QTest::newRow("register 30 of a silent counter is answered, capped at 65535")
            << 5 << kReadInput << 30 << 1 << kRegisters << QList<quint16>{65535};
        QTest::newRow("register 30 of a counter that never answered is 65535")
            << 11 << kReadInput << 30 << 1 << kRegisters << QList<quint16>{65535};
        QTest::newRow("a malformed last poll: readings get 0x0B")
            << 7 << kReadInput << 18 << 1 << 0x0B << QList<quint16>{};
        QTest::newRow("a malformed last poll: the counter still answered (bit 0), no other bit")
            << 7 << kReadInput << 23 << 1 << kRegisters << QList<quint16>{1};
        // The other readings of this counter are not in question: the missing counts alone make
        // registers 0 and 1 unavailable.
        QTest::newRow("sampling without counts since it came up: the counts get 0x0B")
            << 9 << kReadInput << 0 << 2 << 0x0B << QList<quint16>{};
        QTest::newRow("sampling: bits say answered, sampling, alarms available, backwash on")
            << 9 << kReadInput << 23 << 1 << kRegisters << QList<quint16>{0b01111};
    }

    void answers()
    {
        QFETCH(int, unit);
        QFETCH(int, function);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(int, exception);
        QFETCH(QList<quint16>, registers);

        // Unit 200 is mapped to address 255; a unit without an entry stands for its own address.
        // The fixed time keeps register 30 the same in each run.
        const ModbusAnswer answer =
            answerRequest(fixtureBus(), QMap<int, int>{{200, 255}}, unit, function, start, count, kNowMs);
        if (exception == kNoReply) {
            QVERIFY(std::holds_alternative<NoReply>(answer));
        } else if (exception == kRegisters) {
            // The kind of answer is checked first, because std::get throws when the variant holds
            // something else.
            QVERIFY2(std::holds_alternative<QList<quint16>>(answer), "an exception instead of registers");
            QCOMPARE(std::get<QList<quint16>>(answer), registers);
        } else {
            QVERIFY2(std::holds_alternative<ModbusException>(answer), "not an exception");
            // The enumerators carry the Modbus exception codes, so they compare directly with the
            // numbers in the rows.
            QCOMPARE(static_cast<int>(std::get<ModbusException>(answer)), exception);
        }
    }

    // From the lowest bit up: answered, sampling, alarms available, backwash on, flow alarm on.
    // Flow alarm alone gives 0b10101, that is 16 + 4 + 1. The third bit tells an alarm that is off
    // from one that is not available.
    void statusBits_data()
    {
        QTest::addColumn<QString>("backwash");
        QTest::addColumn<QString>("flowAlarm");
        QTest::addColumn<int>("bits");
        QTest::newRow("alarms N/A: only answered") << "N/A"
                                                   << "N/A" << 0b00001;
        QTest::newRow("both off: alarms available") << "Off"
                                                    << "Off" << 0b00101;
        QTest::newRow("flow alarm on") << "Off"
                                       << "On" << 0b10101;
        QTest::newRow("both on") << "On"
                                 << "On" << 0b11101;
    }

    void statusBits()
    {
        QFETCH(QString, backwash);
        QFETCH(QString, flowAlarm);
        QFETCH(int, bits);
        CounterSnapshot c = answeringCounter(3);
        c.status.BackwashText = backwash;
        c.status.FlowAlarmText = flowAlarm;
        QCOMPARE(counterRegisters(c, kNowMs).at(StatusRegister), quint16(bits));
    }

    void countsBeyondThirtyTwoBitsAreCapped()
    {
        CounterSnapshot c = answeringCounter(3);
        // Above 4294967295, the most two registers can hold. Both words must read 0xFFFF; a
        // wrapped value would show 705032704, which looks like a plausible count.
        c.counts->composite = QStringLiteral("5000000000");
        const QList<quint16> r = counterRegisters(c, kNowMs);
        QCOMPARE(r.at(16), quint16(0xFFFF));
        QCOMPARE(r.at(17), quint16(0xFFFF));
    }
};

QTEST_GUILESS_MAIN(TestRegisterMap)
#include "test_register_map.moc"
