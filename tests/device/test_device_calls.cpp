// The names of the seventeen device calls: each one's name leads back to it,
// no other text names a call, and the names are the ones the host program
// binds in the library, in the library's order.
#include "device/bus/DeviceCalls.h"
#include "device/protocol/HostFraming.h"

#include <QTest>

#include <cstddef>

using namespace mirovex;

class DeviceCallsTest : public QObject {
    Q_OBJECT

private slots:
    void everyCall_data()
    {
        QTest::addColumn<int>("position");
        for (std::size_t i = 0; i < AllDeviceCalls.size(); ++i)
            QTest::addRow("%s is named back and bound by the host under its name", exportSymbol(AllDeviceCalls[i]))
                << int(i);
    }
    void everyCall()
    {
        QFETCH(int, position);
        const DeviceCall call = AllDeviceCalls.at(std::size_t(position));
        QCOMPARE(int(call), position); // the list holds each call once, in declaration order

        const QString name = callName(call);
        QVERIFY(!name.isEmpty());
        QCOMPARE(name, QString::fromLatin1(exportSymbol(call)));
        QCOMPARE(deviceCallNamed(name), std::optional<DeviceCall>(call));

        // The host's table, numbered from 1 in the library's export order.
        const auto hostCall = rk7315dhost::Call(position + 1);
        QCOMPARE(QString::fromLatin1(rk7315dhost::exportName(hostCall)), name);
    }

    void hostTableHoldsNoFurtherCall()
    {
        QCOMPARE(std::size_t(rk7315dhost::CallCount), AllDeviceCalls.size());
        QCOMPARE(rk7315dhost::exportName(rk7315dhost::Call(rk7315dhost::CallCount + 1)), "?");
    }

    void otherTextNamesNoCall_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("the empty text") << QString();
        QTest::newRow("a name short of a letter") << QStringLiteral("GetCount");
        QTest::newRow("a name in other case") << QStringLiteral("getcounts");
        QTest::newRow("a name with a trailing blank") << QStringLiteral("GetCounts ");
        QTest::newRow("a name with a leading blank") << QStringLiteral(" WriteFlow");
        QTest::newRow("two names run together") << QStringLiteral("GetCountsGetMults");
        QTest::newRow("the threshold spelt the usual way") << QStringLiteral("GetThreshold");
        QTest::newRow("a further export of the library") << QStringLiteral("GetLastLinkError");
        QTest::newRow("a wire command code") << QStringLiteral("0x01");
    }
    void otherTextNamesNoCall()
    {
        QFETCH(QString, text);
        QCOMPARE(deviceCallNamed(text), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(DeviceCallsTest)
#include "test_device_calls.moc"
