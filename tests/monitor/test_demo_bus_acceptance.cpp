// Acceptance on the built-in demo bus: the window over the simulated
// counters at 1, 3 and 12, as a technician would use it.
#include "support/LinkedApp.h"
#include "support/Recorders.h"
#include "support/WindowReadings.h"

#include "device/LinkFactory.h"
#include "monitor/PollingController.h"
#include "shell/PBEdit.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

class TestDemoBusAcceptance : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceLibrary> link;
    RecordingToneOutput toneOutput;
    RecordingWaiter waiter;
    std::unique_ptr<LinkedApp> app;

    frmMain &window() { return *app->window; }
    Subsystems &subsystems() { return *app->subsystems; }

private slots:
    void init()
    {
        QString error;
        link = createLink(QStringLiteral("sim"), &error);
        QVERIFY2(link, qPrintable(error));
        toneOutput.tones.clear();
        app = std::make_unique<LinkedApp>(*link, toneOutput, waiter);
    }
    void cleanup()
    {
        app.reset();
        link.reset();
    }

    void demoCountersAnswer_data()
    {
        QTest::addColumn<int>("slot");
        QTest::newRow("counter 1") << 1;
        QTest::newRow("counter 3") << 3;
        QTest::newRow("counter 12") << 12;
    }
    void demoCountersAnswer()
    {
        QFETCH(int, slot);

        app->select(slot);

        QCOMPARE(toneOutput.tones, QStringList{"800/100"});
        QVERIFY(app->state.DeviceReady);
        QCOMPARE(addressColours(window().Addr(slot)), QStringLiteral("teal/white"));
        QVERIFY(window().btnPoll()->isEnabled());
        QCOMPARE(window().Edit(10)->text(), QString::number(slot));   // the counter reports its address
        QVERIFY(window().Ch(1)->text().endsWith(QLatin1Char('u')));
        QVERIFY(window().Edit(5)->text().endsWith(QLatin1Char('V')));
        QVERIFY(window().Edit(6)->text() != QLatin1String("N/A"));
    }

    void emptyAddressIsRefused()
    {
        app->select(5);

        QCOMPARE(toneOutput.tones, QStringList{"400/100"});
        QVERIFY(!app->state.DeviceReady);
        for (QPushButton *b : {window().btnPoll(), window().btnSize(), window().Button1(), window().Button3()})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QCOMPARE(addressColours(window().Addr(5)), QStringLiteral("white/black"));
    }

    void pollingRunsThroughSamplingAndCounting()
    {
        app->select(3);
        toneOutput.tones.clear();

        window().btnPoll()->click();
        QStringList statuses{window().statusText(0)};
        for (int tick = 0; tick < 12; ++tick) {
            subsystems().polling().PollingPC();
            statuses << window().statusText(0);
        }

        QVERIFY(statuses.contains(QStringLiteral(" Sampling")));
        QVERIFY(statuses.contains(QStringLiteral(" Polling")));
        QCOMPARE(toneOutput.tones.first(), QStringLiteral("1200/100"));
        // Each sampling spell starts with 400 Hz and ends, when counts are read, with 1200 Hz.
        const QList<int> afterStart = toneOutput.frequencies().mid(1);
        QVERIFY(afterStart.contains(400));
        QCOMPARE(afterStart.count(400), afterStart.count(1200) + (app->state.SamplingNoted ? 1 : 0));
        // Counts of the demo counter are shown, and the composite is their sum.
        long long sum = 0;
        for (int n = 1; n <= 8; ++n) {
            bool ok = false;
            sum += window().Chan(n)->text().toLongLong(&ok);
            QVERIFY2(ok, qPrintable(window().Chan(n)->text()));
        }
        QVERIFY(sum > 0);
        QCOMPARE(window().ChanComp()->text(), QString::number(sum));

        window().btnStop()->click();

        QVERIFY(!app->state.PollingOn);
        QVERIFY(app->state.DeviceReady);
        for (QPushButton *b : {window().btnPoll(), window().btnScan(), window().btnOptions(), window().btnSize(),
                               window().Button1(), window().Button2(), window().Button3()})
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(!window().btnStop()->isEnabled());
        QVERIFY(!window().Addr(1)->isReadOnly());
        QCOMPARE(window().statusText(0), QString());
    }
};

QTEST_MAIN(TestDemoBusAcceptance)
#include "test_demo_bus_acceptance.moc"
