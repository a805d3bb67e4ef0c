#include "device/sim/PacedLine.h"

#include <QTest>

using namespace mirovex;

// mirovex-sim --pace: when each reply byte reaches the master on a line of
// a given baud rate. Times in microseconds.
class TestPacedLine : public QObject {
    Q_OBJECT

private slots:
    void replyFollowsTheRequestByteByByte_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("requestBytes");
        QTest::addColumn<int>("replyBytes");
        QTest::addColumn<qint64>("byteUs");
        QTest::newRow("ten bits a byte at 10000 baud") << 10000 << 10 << 38 << qint64(1000);
        QTest::newRow("a one-byte reply at 2500 baud") << 2500 << 10 << 1 << qint64(4000);
        QTest::newRow("a long reply at 100000 baud") << 100000 << 12 << 200 << qint64(100);
    }
    void replyFollowsTheRequestByteByByte()
    {
        QFETCH(int, baud);
        QFETCH(int, requestBytes);
        QFETCH(int, replyBytes);
        QFETCH(qint64, byteUs);
        const qint64 heardAt = 5000;
        PacedLine line(baud);
        line.heard(heardAt, requestBytes);
        QByteArray reply(replyBytes, '\0');
        for (int i = 0; i < replyBytes; ++i)
            reply[i] = char(i);
        line.queue(reply);

        QCOMPARE(line.nextDueUs(), std::optional<qint64>(heardAt + (requestBytes + 1) * byteUs));
        // Nothing while the request itself is on the line; then byte k once
        // k + 1 byte times have passed after it, in order.
        for (int k = 0; k < replyBytes; ++k) {
            const qint64 due = heardAt + (requestBytes + k + 1) * byteUs;
            QCOMPARE(line.take(due - 1), QByteArray());
            QCOMPARE(line.take(due), reply.mid(k, 1));
        }
        QCOMPARE(line.nextDueUs(), std::nullopt);
        QCOMPARE(line.take(heardAt + 1000000000), QByteArray());
    }

    // The gateway's floor: a call's bytes at 9600 baud take 1/0.96 ms each.
    void a9600BaudLineCarriesPointNineSixBytesAMillisecond()
    {
        PacedLine line(9600);
        line.heard(0, 10);
        line.queue(QByteArray(86, 'x'));
        QCOMPARE(line.take(99999).size(), 85);
        QCOMPARE(line.take(100001).size(), 1); // 96 bytes: 100 ms
    }

    void repliesQueueBehindEachOtherAndBehindNewRequests()
    {
        PacedLine line(10000); // 1000 us a byte
        line.heard(0, 4);
        line.queue("ab");
        line.queue("cd");
        // "cd" starts when "ab" has left the line.
        QCOMPARE(line.take(6000), QByteArray("ab"));
        QCOMPARE(line.take(7000), QByteArray("c"));
        // A request heard while "d" is still going waits for the line.
        line.heard(7500, 3);
        line.queue("e");
        QCOMPARE(line.take(8000), QByteArray("d"));
        QCOMPARE(line.nextDueUs(), std::optional<qint64>(8000 + 3000 + 1000));
        QCOMPARE(line.take(12000), QByteArray("e"));
    }

    void aLateReplyStartsItsLatenessAfterTheRequest()
    {
        PacedLine line(10000);
        line.heard(1000, 5); // on the line until 6000
        line.queue("late", 20);
        QCOMPARE(line.nextDueUs(), std::optional<qint64>(6000 + 20000 + 1000));
        QCOMPARE(line.take(26999), QByteArray());
        QCOMPARE(line.take(30000), QByteArray("late"));
    }

    void aLineIdleSinceTheLastReplyStartsAfresh()
    {
        PacedLine line(10000);
        line.heard(0, 1);
        line.queue("a");
        QCOMPARE(line.take(2000), QByteArray("a"));
        line.heard(1000000, 2);
        line.queue("b");
        QCOMPARE(line.nextDueUs(), std::optional<qint64>(1000000 + 3000));
    }
};

QTEST_GUILESS_MAIN(TestPacedLine)
#include "test_paced_line.moc"
