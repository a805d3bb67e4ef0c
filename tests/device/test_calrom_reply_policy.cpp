/*
 * Checks how replies to a threshold read are decoded and what a reader is told to do after each
 * one. Two tests feed raw words and reply texts to the decoders; the other two play lists of timed
 * replies into a CalromReplyPolicy and look at the Step it returns. start() names the cell being
 * read, and next() then answers with a value, a request to ask again, or a give-up with its
 * reason. The time is an argument to next(), so ten minutes pass here without any waiting.
 */
#include "device/protocol/CalromReplyPolicy.h"

#include <QTest>

using namespace mirovex;

namespace {

using Kind = CalromReplyPolicy::Kind;
using Reason = CalromReplyPolicy::Reason;

// One reply to the read of a cell and the clock when it came.
struct TimedReply {
    ThresholdReply reply;
    qint64 at = 0;
};
using Replies = QList<TimedReply>;

constexpr int kCell = 8;
constexpr qint64 kMinute = 60 * 1000;

TimedReply value(int v, qint64 at = 0)
{
    return {ThresholdReply{ThresholdReply::Status::Answered, false, kCell, v}, at};
}
// Echo and value are 0, so the echo does not match kCell. A sampling reply must be recognised
// before its echo is compared, or it would count as a reply for another cell.
TimedReply sampling(qint64 at)
{
    return {ThresholdReply{ThresholdReply::Status::Answered, true, 0, 0}, at};
}
TimedReply otherCell(qint64 at = 0)
{
    return {ThresholdReply{ThresholdReply::Status::Answered, false, 12, 999}, at};
}
// Carries the right cell and a plausible value, so a policy that skipped the status check would
// return 161 and the row would fail.
TimedReply withStatus(ThresholdReply::Status status)
{
    return {ThresholdReply{status, false, kCell, 161}, 0};
}
Replies times(int n, const TimedReply &reply)
{
    return Replies(n, reply);
}

} // namespace

Q_DECLARE_METATYPE(Replies)
Q_DECLARE_METATYPE(CalromReplyPolicy::Kind)
Q_DECLARE_METATYPE(CalromReplyPolicy::Reason)

class TestCalromReplyPolicy : public QObject {
    Q_OBJECT

private slots:
    void decodesTheWords_data()
    {
        QTest::addColumn<double>("status");
        QTest::addColumn<double>("valueWord");
        QTest::addColumn<double>("echoWord");
        QTest::addColumn<bool>("isSampling");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("echo");

        QTest::newRow("status, value and echoed cell") << 0.0 << 161.0 << 8.0 << false << 161 << 8;
        // 32768 is 0x8000, bit 15 alone. The next two rows set all sixteen bits and then the lower
        // fifteen.
        QTest::newRow("bit 15 of the status is sampling") << 32768.0 << 161.0 << 8.0 << true << 161 << 8;
        QTest::newRow("sampling among other status bits") << 65535.0 << 0.0 << 0.0 << true << 0 << 0;
        QTest::newRow("the other status bits are not sampling") << 32767.0 << 161.0 << 8.0 << false << 161 << 8;
        // Every reader rounds the same way; truncating would give 161, 160, 7 and no sampling.
        QTest::newRow("a value word of 161.5 is 162, not 161") << 0.0 << 161.5 << 8.0 << false << 162 << 8;
        QTest::newRow("a value word of 160.7 is 161, not 160") << 0.0 << 160.7 << 8.0 << false << 161 << 8;
        // Together with 161.5 giving 162 this pins rounding of halves to even: rounding them up
        // would give 161 here.
        QTest::newRow("a value half goes to the even neighbour") << 0.0 << 160.5 << 8.0 << false << 160 << 8;
        QTest::newRow("an echo word of 7.6 is cell 8") << 0.0 << 161.0 << 7.6 << false << 161 << 8;
        QTest::newRow("a status of 32767.6 rounds into the sampling bit") << 32767.6 << 0.0 << 8.0 << true << 0 << 8;
    }

    void decodesTheWords()
    {
        QFETCH(double, status);
        QFETCH(double, valueWord);
        QFETCH(double, echoWord);
        QFETCH(bool, isSampling);
        QFETCH(int, value);
        QFETCH(int, echo);

        // Index 1 is the echo, index 2 the value and index 3 the status. Index 0 plays no part in
        // what is checked here.
        const ThresholdReply reply = decodeThresholdWords({0.0, echoWord, valueWord, status});
        QCOMPARE(reply.status, ThresholdReply::Status::Answered);
        QCOMPARE(reply.sampling, isSampling);
        QCOMPARE(reply.value, value);
        QCOMPARE(reply.echo, echo);
        QCOMPARE(isSamplingStatus(status), isSampling);
    }

    void judgesTheReplyText_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<ThresholdReply::Status>("status");

        QTest::newRow("four words acknowledged") << "A000000A000080000" << ThresholdReply::Status::Answered;
        QTest::newRow("not acknowledged is refused") << "C" << ThresholdReply::Status::Refused;
        QTest::newRow("the empty reply is refused") << "" << ThresholdReply::Status::Refused;
        QTest::newRow("a short acknowledged reply is malformed")
            << "A000000A0000800" << ThresholdReply::Status::Malformed;
        // The length is right, sixteen characters after the A, so the minus sign alone makes this
        // one malformed.
        QTest::newRow("a non-digit in the words is malformed")
            << "A8000-00A0028BEEF" << ThresholdReply::Status::Malformed;
    }

    void judgesTheReplyText()
    {
        QFETCH(QString, answer);
        QFETCH(ThresholdReply::Status, status);

        // The text decides the status, while value and echo come from the words passed beside it:
        // the first row spells 00A0, which is 160, yet 161 is expected. They are filled in even
        // for a refused or malformed reply, so a caller must look at the status first.
        const ThresholdReply reply = decodeThresholdReply(answer, {0.0, 8.0, 161.0, 0.0});
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.value, 161);
        QCOMPARE(reply.echo, 8);
    }

    // Every reply but the last asks again; the last gives `kind`.
    void nextReply_data()
    {
        QTest::addColumn<bool>("once");
        QTest::addColumn<Replies>("replies");
        QTest::addColumn<CalromReplyPolicy::Kind>("kind");
        QTest::addColumn<CalromReplyPolicy::Reason>("reason");
        // For other outcomes nothing compares this column, so the 12 in an Again row is not
        // checked.
        QTest::addColumn<int>("number"); // Value: the value; WrongCell: the echoed cell

        QTest::newRow("a reply for the cell gives its value")
            << false << Replies{value(161)} << Kind::Value << Reason::None << 161;
        QTest::newRow("a sampling reply asks again")
            << false << Replies{sampling(0)} << Kind::Again << Reason::None << 0;
        // The first sampling reply sets the start at 5000, so the second comes 599999 ms later,
        // one short of the limit. The next row adds that millisecond, and reaching the limit
        // exactly is already a give-up.
        QTest::newRow("sampling reply before ten minutes asks again")
            << false << Replies{sampling(5000), sampling(5000 + 10 * kMinute - 1)} << Kind::Again << Reason::None << 0;
        QTest::newRow("sampling at ten minutes gives up")
            << false << Replies{sampling(5000), sampling(5000 + 10 * kMinute)} << Kind::GaveUp << Reason::Sampling << 0;
        QTest::newRow("ten minutes count from the first sampling reply")
            << false << Replies{sampling(0), sampling(9 * kMinute), sampling(10 * kMinute)} << Kind::GaveUp
            << Reason::Sampling << 0;
        // The foreign reply at 9 minutes drops the old start. The last reply is then 18 - 9 = 9
        // minutes into sampling; measured from 0 it would be 18 and a give-up.
        QTest::newRow("a reply that is not sampling starts the ten minutes again")
            << false << Replies{sampling(0), otherCell(9 * kMinute), sampling(9 * kMinute), sampling(18 * kMinute)}
            << Kind::Again << Reason::None << 0;
        QTest::newRow("sampling ends with the value")
            << false << Replies{sampling(0), sampling(9 * kMinute), value(161, 11 * kMinute)} << Kind::Value
            << Reason::None << 161;
        QTest::newRow("a reply for another cell asks again")
            << false << Replies{otherCell()} << Kind::Again << Reason::None << 12;
        QTest::newRow("tenth reply for another cell still asks again")
            << false << times(10, otherCell()) << Kind::Again << Reason::None << 12;
        QTest::newRow("eleventh reply for another cell gives up")
            << false << times(11, otherCell()) << Kind::GaveUp << Reason::WrongCell << 12;
        // The parentheses append to the list before the row gets it; without them << would hand
        // value(161) to the row as its next column.
        QTest::newRow("the value after ten replies for another cell is taken")
            << false << (times(10, otherCell()) << value(161)) << Kind::Value << Reason::None << 161;
        // The two limits are not symmetric: a foreign reply restarts the sampling time, but
        // sampling leaves the foreign count alone, so 10 + 1 reaches eleven.
        QTest::newRow("sampling between replies for another cell does not clear their count")
            << false << (times(10, otherCell()) << sampling(0) << otherCell()) << Kind::GaveUp << Reason::WrongCell
            << 12;
        QTest::newRow("a refused reply gives up at once")
            << false << Replies{withStatus(ThresholdReply::Status::Refused)} << Kind::GaveUp << Reason::Refused << 0;
        QTest::newRow("a refusal while sampling gives up at once")
            << false << Replies{sampling(0), withStatus(ThresholdReply::Status::Refused)} << Kind::GaveUp
            << Reason::Refused << 0;
        QTest::newRow("a malformed reply gives up at once")
            << false << Replies{withStatus(ThresholdReply::Status::Malformed)} << Kind::GaveUp << Reason::Malformed
            << 0;
        QTest::newRow("a single read takes the value")
            << true << Replies{value(161)} << Kind::Value << Reason::None << 161;
        // With Once, the two kinds of reply that otherwise ask again end the read on the first
        // one, each with its own reason.
        QTest::newRow("a single read gives up on a sampling reply")
            << true << Replies{sampling(0)} << Kind::GaveUp << Reason::Sampling << 0;
        QTest::newRow("a single read gives up on a reply for another cell")
            << true << Replies{otherCell()} << Kind::GaveUp << Reason::WrongCell << 12;
    }

    void nextReply()
    {
        QFETCH(bool, once);
        QFETCH(Replies, replies);
        QFETCH(CalromReplyPolicy::Kind, kind);
        QFETCH(CalromReplyPolicy::Reason, reason);
        QFETCH(int, number);

        CalromReplyPolicy policy(once ? CalromReplyPolicy::Once : CalromReplyPolicy::Waiting);
        policy.start(kCell);
        // Needs at least one reply, since last() must not be called on an empty list. With a
        // single reply the loop is skipped.
        for (qsizetype n = 0; n + 1 < replies.size(); ++n) {
            const CalromReplyPolicy::Step step = policy.next(replies[n].reply, replies[n].at);
            QVERIFY2(step.kind == Kind::Again, qPrintable(QStringLiteral("reply %1 did not ask again").arg(n + 1)));
        }
        const CalromReplyPolicy::Step last = policy.next(replies.last().reply, replies.last().at);
        QCOMPARE(last.kind, kind);
        QCOMPARE(last.reason, reason);
        if (kind == Kind::Value)
            QCOMPARE(last.value, number);
        if (reason == Reason::WrongCell)
            QCOMPARE(last.echo, number);
    }

    // A read that ended, or the read of another cell, owes nothing to the
    // replies before it: a reader that asks for the same cell again does not
    // have to start it over.
    void countsStartAfresh_data()
    {
        QTest::addColumn<Replies>("before");
        QTest::addColumn<int>("startCell"); // 0: start() is not called again

        QTest::newRow("after a give-up on replies for another cell") << times(11, otherCell()) << 0;
        QTest::newRow("after a give-up on sampling") << Replies{sampling(0), sampling(10 * kMinute)} << 0;
        // Leaves ten foreign replies and a sampling start behind before the value ends the read;
        // either would end the next read early if it were kept.
        QTest::newRow("after a value") << (times(10, otherCell()) << sampling(0) << value(161)) << 0;
        // Nothing has ended the read here, so start() with another cell is what has to clear the
        // count and the time.
        QTest::newRow("at another cell") << (times(10, otherCell()) << sampling(0)) << 16;
    }

    void countsStartAfresh()
    {
        QFETCH(Replies, before);
        QFETCH(int, startCell);

        CalromReplyPolicy policy;
        policy.start(kCell);
        for (const TimedReply &r : std::as_const(before))
            policy.next(r.reply, r.at);
        if (startCell != 0)
            policy.start(startCell);

        // A start left at 0 would make this 20 minutes of sampling and a give-up. Taken afresh, 20
        // is the new start and the next reply is 9 minutes in.
        QCOMPARE(policy.next(sampling(0).reply, 20 * kMinute).kind, Kind::Again);
        QCOMPARE(policy.next(sampling(0).reply, 29 * kMinute).kind, Kind::Again);
        const ThresholdReply foreign{ThresholdReply::Status::Answered, false, 40, 0};
        for (int n = 1; n <= 10; ++n)
            QCOMPARE(policy.next(foreign, 29 * kMinute).kind, Kind::Again);
        QCOMPARE(policy.next(foreign, 29 * kMinute).kind, Kind::GaveUp);
    }
};

QTEST_GUILESS_MAIN(TestCalromReplyPolicy)
#include "test_calrom_reply_policy.moc"
