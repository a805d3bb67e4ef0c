// The one link stack over a backend: what each layer adds, by the options
// that ask for it, on a scripted backend that answers one call with a reply
// that does not fit its layout, fails another and answers a third properly.
#include "support/device/FakeLibrary.h"
#include "support/device/SessionLogs.h"

#include "device/bus/LinkStack.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// Sixteen words of four hexadecimal digits after the "A".
const QString kCountsReply = QStringLiteral("A") + QStringLiteral("0001").repeated(16);

} // namespace

class TestLinkStack : public QObject {
    Q_OBJECT

private slots:
    void eachLayerAddsItsOwn_data()
    {
        QTest::addColumn<bool>("logged");
        QTest::addColumn<bool>("guarded");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<bool>("timesKept");
        QTest::addColumn<QStringList>("events"); // the session log, without times
        QTest::addColumn<QStringList>("escaped"); // failures that reached the caller
        QTest::addColumn<QStringList>("failures"); // what the guard's hook was told
        QTest::addColumn<QStringList>("malformed"); // what the watch's hook was told

        const QStringList none;
        const QStringList calls{
            "CALL InitializePC - - - -> 7",
            "CALL InitComPort 1 - - -> -",
            "CALL GetCounts 1 3 - -> \"A12\"",
            "MALFORMED GetCounts 1 3 \"A12\"",
            "CALL GetSizes 1 3 - -> FAILED \"port gone\"",
            "CALL GetMults 1 3 - -> \"" + kCountsReply + "\"",
        };
        const QStringList portGone{"port gone"};
        const QStringList guardText{" GetSizes: port gone"};
        const QStringList misfit{"GetCounts 1 3 A12"};

        QTest::newRow("nothing asked: calls only counted, a failure goes on to the caller")
            << false << false << false << true << none << portGone << none << none;
        QTest::newRow("a log: a CALL line each, MALFORMED after a misfit, FAILED as the failure goes on")
            << true << false << false << true << calls << portGone << none << none;
        QTest::newRow("a guard: a failure becomes no answer, its text goes to the hook")
            << false << true << false << true << none << none << guardText << none;
        QTest::newRow("a watch: a misfit acknowledged reply is told with its port and address")
            << false << false << true << true << none << portGone << none << misfit;
        QTest::newRow("every layer: the log has the failure the guard then swallows")
            << true << true << true << true << calls << none << guardText << misfit;
        QTest::newRow("reply times not kept: calls still counted")
            << false << true << true << false << none << none << guardText << misfit;
    }
    void eachLayerAddsItsOwn()
    {
        QFETCH(bool, logged);
        QFETCH(bool, guarded);
        QFETCH(bool, watched);
        QFETCH(bool, timesKept);
        QFETCH(QStringList, events);
        QFETCH(QStringList, escaped);
        QFETCH(QStringList, failures);
        QFETCH(QStringList, malformed);

        FakeLibrary fake;
        fake.setReply("GetCounts", "A12");
        fake.setThrow("GetSizes", "port gone");
        fake.setReply("GetMults", kCountsReply);
        ScratchLog log;
        QStringList told;
        QStringList misfits;
        LinkStackOptions options;
        if (logged)
            options.log = &log.log;
        if (guarded)
            options.failure = [&told](const QString &message) { told << message; };
        if (watched)
            options.malformed = [&misfits](const QString &exportName, int port, int address, const QString &reply) {
                misfits << QStringLiteral("%1 %2 %3 %4").arg(exportName).arg(port).arg(address).arg(reply);
            };
        options.replyTimesKept = timesKept;
        LinkStack stack(fake, std::move(options));
        DeviceLibrary &top = stack.top();

        QStringList failed;
        QStringList replies;
        const LinkHandleType h = top.InitializePC();
        top.InitComPort(h, 1);
        for (const auto &call : {&DeviceLibrary::GetCounts, &DeviceLibrary::GetSizes, &DeviceLibrary::GetMults}) {
            try {
                replies << (top.*call)(h, 1, 3);
            } catch (const DeviceError &e) {
                failed << QString::fromLocal8Bit(e.what());
            }
        }

        QCOMPARE(fake.calls.size(), 5); // every call reached the backend, once
        QCOMPARE(log.events(), events);
        QCOMPARE(failed, escaped);
        QCOMPARE(told, failures);
        QCOMPARE(misfits, malformed);
        // What the caller got: the replies as sent, and no answer for the
        // failure the guard took.
        const QStringList answered = guarded ? QStringList{"A12", "", kCountsReply} : QStringList{"A12", kCountsReply};
        QCOMPARE(replies, answered);
        // Counted right over the backend, whatever is above: the failure too.
        const AddressStatistics counted = stack.statistics().byAddress().value({1, 3});
        QCOMPARE(counted.calls, 3);
        QCOMPARE(counted.acknowledged, 2);
        QCOMPARE(counted.noAnswer, 1);
        QCOMPARE(counted.replyMicroseconds.size(), timesKept ? std::size_t(2) : std::size_t(0));
        QCOMPARE(stack.statistics().byAddress().size(), 1); // InitializePC and InitComPort reach no counter
    }

    void theStackOwnsTheBackendItWasGiven()
    {
        auto owned = std::make_unique<FakeLibrary>();
        owned->setReply("GetCounts", kCountsReply);
        FakeLibrary *backend = owned.get();
        LinkStack stack(std::move(owned), {});

        QCOMPARE(stack.top().GetCounts(7, 2, 9), kCountsReply);
        QCOMPARE(backend->calls, QStringList{"GetCounts 2 9 -"});
        QCOMPARE(stack.statistics().byAddress().value({2, 9}).acknowledged, 1);
    }
};

QTEST_GUILESS_MAIN(TestLinkStack)
#include "test_link_stack.moc"
