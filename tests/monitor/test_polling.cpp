// "Po&ll", the poll tick, sampling, counts and "Stop" on the real window.
#include "support/TestApp.h"
#include "support/WindowReadings.h"
#include "support/device/Replies.h"

#include "monitor/PollingController.h"
#include "shell/PBEdit.h"

#include <QTest>
#include <QTimer>

using namespace mirovex;
using namespace mirovex::test;

using SizeList = QList<double>;
using IntList = QList<int>;
// countsBySizeBoundaries_data keeps these lists in test columns, which need a type known to the
// meta-type system. QFETCH must name the same type as the column.
Q_DECLARE_METATYPE(SizeList)
Q_DECLARE_METATYPE(IntList)

namespace {
constexpr int kSamplingStatus = 0xC000; // bit 15 set, alarms "Off"/"Off"
// Differs from kSamplingStatus only in bit 15 (0xC000 - 0x4000 = 0x8000), so going from one to the
// other ends the sampling and leaves both alarms "Off".
constexpr int kIdleStatus = 0x4000;
} // namespace

// Each test selects counter 3 on a fake library, runs ticks by hand through btnPollClick and
// PollingPC, and compares the recorded calls and tones with the texts in the window. btnPollClick
// runs the first tick itself, before it returns, so a test of three ticks calls PollingPC only
// twice. Only timerTickRunsAPoll leaves the tick to the timer.
class TestPolling : public QObject {
    Q_OBJECT

    std::unique_ptr<TestApp> app;
    // The responder reads this on every GetAuxes, so a test that flips it between two ticks
    // changes the status from the next read on, with nothing to install again.
    bool sampling = false;

    frmMain &window() { return *app->window; }
    Subsystems &subsystems() { return *app->subsystems; }
    PollingController &polling() { return subsystems().polling(); }

    // Drops the recorded calls, tones and waits, so that a test can compare whole lists. The
    // prepared replies have to survive it: selectCounter calls it last and the polls that follow
    // still get their counts.
    void forget()
    {
        app->fake.clear();
        app->toneOutput.tones.clear();
        app->waiter.waits.clear();
    }

    // Counter 3 answers; its status word follows `sampling`; counts 1..8 × 10.
    void selectCounter(const SizeList &sizes = {2, 9, 10, 11, 13, 14, 15, 16, 17})
    {
        // The boundaries have to be in place before select(), as the selection comes before every
        // tick that shares out the counts by them.
        app->answerAt(3, sizes);
        app->fake.responder = [this](const QString &name, int address, const QString &) {
            if (name == QLatin1String("GetAuxes") && address == 3)
                return sixteenWords({{8, sampling ? kSamplingStatus : kIdleStatus}, {11, 60}, {16, 3}});
            // A null string leaves the call to the replies stored with setReply; that is how
            // GetCounts and GetMults get their answers while this responder is installed.
            return QString();
        };
        // With a multiplier of 100 the words are shown as they are: 10 to 80, with 360 as their
        // sum.
        setCounts({10, 20, 30, 40, 50, 60, 70, 80}, 100);
        app->select(3);
        // Polling starts only from a ready device; without this, btnPollClick would do nothing, as
        // in pollWhileNotReadyDoesNothing.
        QVERIFY(app->state.DeviceReady);
        forget();
    }

    // Replaces the stored counts and multipliers of counter 3. Word positions start at 1 and the
    // list at 0, so words[0] goes to position 1; positions past the end of the list are left out
    // of the counts, while all sixteen get the multiplier.
    void setCounts(const IntList &words, int multiplier)
    {
        QMap<int, int> counts;
        QMap<int, int> mults;
        for (int n = 1; n <= 16; ++n) {
            if (n <= words.size())
                counts[n] = words[n - 1];
            // The multiplier works in hundredths: 100 keeps a count, 10 turns 26 into 2.6, and
            // 1000 turns 1 into 10.
            mults[n] = multiplier;
        }
        app->fake.setReply("GetCounts", 3, sixteenWords(counts));
        app->fake.setReply("GetMults", 3, sixteenWords(mults));
    }

private slots:
    void init()
    {
        // QTest calls init() before each test and each data row, so no selection, timer or stored
        // reply is carried over from one to the next.
        app = std::make_unique<TestApp>();
        // This port is the first number in the recorded calls, as in "GetAuxes 2 3 -", and the
        // port that each tick reports.
        app->state.ComPort = 2;
        sampling = false;
    }
    void cleanup() { app.reset(); }

    void pollWhileNotReadyDoesNothing()
    {
        app->fake.clear();

        polling().btnPollClick();

        QVERIFY(app->fake.calls.isEmpty());
        QVERIFY(app->toneOutput.tones.isEmpty());
        QVERIFY(!app->state.PollingOn);
        QVERIFY(!polling().PollingTimer()->isActive());
        QVERIFY(!window().btnStop()->isEnabled());
    }

    void pollShowsCountsAndLocksTheWindow()
    {
        selectCounter();

        window().btnPoll()->click();

        QCOMPARE(app->toneOutput.tones, QStringList{"1200/100"});
        // The first GetAuxes reads the status and the last one is the device check after the
        // counts. No event loop has run since the click, so these calls belong to the click
        // itself.
        QCOMPARE(app->fake.calls,
                 (QStringList{"GetAuxes 2 3 -", "GetCounts 2 3 -", "GetMults 2 3 -", "GetAuxes 2 3 -"}));
        QCOMPARE(window().statusText(0), QStringLiteral(" Polling"));
        QCOMPARE(channelPanels(window()), (QStringList{"10", "20", "30", "40", "50", "60", "70", "80", "360"}));
        QVERIFY(app->state.PollingOn);
        QVERIFY(polling().PollingTimer()->isActive());
        QCOMPARE(polling().PollingTimer()->interval(), 2000);
        // Not ready, although the click's own tick has already made its device check; the next
        // PollingPC below makes it ready again.
        QVERIFY(!app->state.DeviceReady);
        for (QPushButton *b :
             {window().btnPoll(), window().btnScan(), window().btnOptions(), window().btnSize(), window().Button1(),
              window().Button2(), window().Button3(), window().Button4(), window().Button5()})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(window().btnStop()->isEnabled());
        QVERIFY(window().btnExit()->isEnabled());
        QVERIFY(window().Addr(1)->isReadOnly());
        QVERIFY(window().Edit(12)->isReadOnly());

        // A later tick's device check opens the fields again, but not the
        // address buttons nor the device buttons.
        polling().PollingPC();
        QVERIFY(!window().Edit(12)->isReadOnly());
        QVERIFY(window().Addr(1)->isReadOnly());
        QVERIFY(!window().btnPoll()->isEnabled());
        QVERIFY(app->state.DeviceReady);
    }

    void samplingThreeTicksThenCounts()
    {
        selectCounter();
        sampling = true;
        // A marker in the error panel: the sampling ticks must leave it alone, and the first tick
        // with counts must clear it.
        window().setStatusText(1, QStringLiteral(" old error"));

        polling().btnPollClick();
        for (int tick = 1; tick <= 3; ++tick) {
            if (tick > 1)
                polling().PollingPC();
            QCOMPARE(window().statusText(0), QStringLiteral(" Sampling"));
            QCOMPARE(channelPanels(window()), QStringList(9, QStringLiteral("-")));
            QCOMPARE(window().Edit(6)->text(), QStringLiteral("Off"));
            QCOMPARE(window().Edit(7)->text(), QStringLiteral("Off"));
            QCOMPARE(window().Edit(12)->text(), QStringLiteral("60"));
        }
        QVERIFY(app->fake.callsOf("GetCounts").isEmpty());
        // Three sampling ticks give a single 400/100 tone, because SamplingNoted stays set from
        // the first of them until counts are read again.
        QCOMPARE(app->toneOutput.tones, (QStringList{"1200/100", "400/100"}));
        QCOMPARE(window().statusText(1), QStringLiteral(" old error"));
        QVERIFY(app->state.SamplingNoted);

        sampling = false;
        polling().PollingPC();

        QCOMPARE(app->toneOutput.tones, (QStringList{"1200/100", "400/100", "1200/100"}));
        QCOMPARE(window().statusText(0), QStringLiteral(" Polling"));
        QCOMPARE(window().statusText(1), QString());
        QCOMPARE(app->fake.callsOf("GetCounts"), QStringList{"GetCounts 2 3 -"});
        QCOMPARE(channelPanels(window()), (QStringList{"10", "20", "30", "40", "50", "60", "70", "80", "360"}));
        QVERIFY(!app->state.SamplingNoted);

        // A second tick with counts makes no tone: 1200/100 marks the start of polling and the end
        // of sampling, not each reading.
        polling().PollingPC();
        QCOMPARE(app->toneOutput.tones.size(), 3);
    }

    // SamplingNoted outlives a stop. The tones run 1200 (start), 400 (sampling), 1200 (second
    // start) with no second 400, and then 1200 when the counts return, four in all.
    void samplingToneIsNotRepeatedAfterARestart()
    {
        selectCounter();
        sampling = true;
        polling().btnPollClick();
        polling().btnStopClick();
        polling().btnPollClick();
        QCOMPARE(app->toneOutput.tones, (QStringList{"1200/100", "400/100", "1200/100"}));

        sampling = false;
        polling().PollingPC();
        QCOMPARE(app->toneOutput.tones.last(), QStringLiteral("1200/100"));
        QCOMPARE(app->toneOutput.tones.size(), 4);
    }

    void counterThatNeverAnswers()
    {
        selectCounter();
        // The responder would go on answering GetAuxes for counter 3, so it has to go before the
        // empty reply below can take effect.
        app->fake.responder = nullptr;
        app->fake.setReply("GetAuxes", 3, QString());
        // A value unlike the dashes around it, to show that neither an unanswered tick nor Stop
        // writes to the channel panels.
        window().Chan(2)->setText("17");

        window().btnPoll()->click();

        QCOMPARE(channelPanels(window()), (QStringList{"-", "17", "-", "-", "-", "-", "-", "-", "-"}));
        // Without a status the tick ends at once: no counts, no multipliers and no device check.
        QCOMPARE(app->fake.calls, QStringList{"GetAuxes 2 3 -"});
        QCOMPARE(app->toneOutput.tones, QStringList{"1200/100"});
        QCOMPARE(window().statusText(0), QString());

        polling().PollingPC();
        QVERIFY(app->state.PollingOn);
        QCOMPARE(app->toneOutput.tones.size(), 1);

        // Texts put in by hand, as the silent ticks left the first panel empty; otherwise the
        // check that Stop clears it would prove nothing.
        window().setStatusText(0, QStringLiteral(" Polling"));
        window().setStatusText(1, QStringLiteral(" GetAuxes: timeout"));
        window().btnStop()->click();

        QVERIFY(!app->state.PollingOn);
        QVERIFY(!polling().PollingTimer()->isActive());
        // Stop makes the device ready again even though the counter never answered, so polling can
        // be started once more.
        QVERIFY(app->state.DeviceReady);
        QVERIFY(window().btnPoll()->isEnabled());
        QVERIFY(!window().btnStop()->isEnabled());
        QVERIFY(window().btnScan()->isEnabled());
        QVERIFY(window().Button3()->isEnabled());
        QCOMPARE(window().statusText(0), QString());
        QCOMPARE(window().statusText(1), QString());
        QVERIFY(!window().Addr(1)->isReadOnly());
        QCOMPARE(channelPanels(window()), (QStringList{"-", "17", "-", "-", "-", "-", "-", "-", "-"}));
    }

    void counterFallingSilentKeepsTheLastValues()
    {
        selectCounter();
        polling().btnPollClick();
        app->fake.responder = nullptr;
        app->fake.setReply("GetAuxes", 3, QString());
        forget();

        polling().PollingPC();

        QCOMPARE(channelPanels(window()), (QStringList{"10", "20", "30", "40", "50", "60", "70", "80", "360"}));
        QCOMPARE(window().statusText(0), QStringLiteral(" Polling"));
        QVERIFY(app->toneOutput.tones.isEmpty());
    }

    void refusedCountsKeepThePanels()
    {
        selectCounter();
        polling().btnPollClick();
        // Only the first character of a well-formed reply is changed to "N". The count of 99 is
        // still in it and would show up in channel 1 if a refused reply were decoded.
        app->fake.setReply("GetCounts", 3, QString("N" + sixteenWords({{1, 99}}).mid(1)));
        forget();

        polling().PollingPC();

        // The closing GetAuxes is absent: after refused counts the tick stops before its device
        // check.
        QCOMPARE(app->fake.calls, (QStringList{"GetAuxes 2 3 -", "GetCounts 2 3 -", "GetMults 2 3 -"}));
        QCOMPARE(channelPanels(window()), (QStringList{"10", "20", "30", "40", "50", "60", "70", "80", "360"}));
        QCOMPARE(window().statusText(0), QStringLiteral(" Polling"));
    }

    void countsBySizeBoundaries_data()
    {
        QTest::addColumn<SizeList>("sizes");
        QTest::addColumn<IntList>("countWords");
        QTest::addColumn<int>("multiplier");
        QTest::addColumn<QStringList>("expected"); // Chan1-Chan8, ChanComp
        // Nine boundaries enclose eight channels. Channel 6 runs from 50 to 0, so it shows
        // 10+20+30+40+50 = 150 in place of its own 7, and the composite adds up what is shown: 150
        // + 150 = 300.
        QTest::newRow("the first zero upper boundary shows the total below it")
            << SizeList{2, 5, 10, 15, 25, 50, 0, 0, 0} << IntList{10, 20, 30, 40, 50, 7, 0, 0} << 100
            << QStringList{"10", "20", "30", "40", "50", "150", "0", "0", "300"};
        QTest::newRow("nine boundaries: every channel its own count")
            << SizeList{2, 3, 4, 5, 6, 7, 8, 9, 10} << IntList{1, 2, 3, 4, 5, 6, 7, 8} << 100
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "36"};
        QTest::newRow("no boundaries: every channel its own count")
            << SizeList{0, 0, 0, 0, 0, 0, 0, 0, 0} << IntList{5, 6, 7, 8, 9, 10, 11, 12} << 100
            << QStringList{"5", "6", "7", "8", "9", "10", "11", "12", "68"};
        // The zero is the upper boundary of channel 2, which shows the 1 counted below it and not
        // its own 2. Channel 3 onwards show their own counts, so the composite is 35 and not 36.
        QTest::newRow("a zero inside the boundaries shows the total so far and counting goes on")
            << SizeList{2, 3, 0, 5, 6, 7, 8, 9, 10} << IntList{1, 2, 3, 4, 5, 6, 7, 8} << 100
            << QStringList{"1", "1", "3", "4", "5", "6", "7", "8", "35"};
        // A multiplier of 10 gives 2.5, 3.5, 4.5 and 2.6, shown as 2, 4, 4 and 3. Rounding halves
        // up would give 3, 4, 5 and 3.
        QTest::newRow("counts round halves to even")
            << SizeList{2, 3, 4, 5, 6, 7, 8, 9, 10} << IntList{25, 35, 45, 26, 0, 0, 0, 0} << 10
            << QStringList{"2", "4", "4", "3", "0", "0", "0", "0", "13"};
        // 65535 × 10 = 655350 also shows that a count may grow past sixteen bits.
        QTest::newRow("multipliers scale the counts")
            << SizeList{2, 3, 4, 5, 6, 7, 8, 9, 10} << IntList{1000, 1, 0, 0, 0, 0, 0, 65535} << 1000
            << QStringList{"10000", "10", "0", "0", "0", "0", "0", "655350", "665360"};
    }
    void countsBySizeBoundaries()
    {
        QFETCH(SizeList, sizes);
        QFETCH(IntList, countWords);
        QFETCH(int, multiplier);
        QFETCH(QStringList, expected);
        selectCounter(sizes);
        // Has to follow selectCounter, which stores its own default counts.
        setCounts(countWords, multiplier);

        polling().btnPollClick();

        QCOMPARE(channelPanels(window()), expected);
    }

    // What each tick reports to those who keep readings over time.
    void ticksReportSamplingAndCounts()
    {
        selectCounter();
        QList<PollTick> ticks;
        // Context object of the connection. The controller lives until cleanup(), but the lambda
        // refers to the local list; guard is declared after the list, so it is destroyed first and
        // takes the connection with it.
        QObject guard;
        connect(&polling(), &PollingController::ticked, &guard, [&ticks](const PollTick &tick) { ticks << tick; });
        sampling = true;

        polling().btnPollClick();
        sampling = false;
        polling().PollingPC();
        polling().PollingPC();

        QCOMPARE(ticks.size(), 3);
        const PollTick &sampled = ticks.at(0);
        QCOMPARE(sampled.port, 2);
        QCOMPARE(sampled.address, 3);
        QVERIFY(sampled.sampling);
        QVERIFY(!sampled.countsRead);
        QVERIFY(!sampled.samplingEnded);
        // A sampling tick carries no channel texts: all eight strings and the total are empty,
        // although the window shows dashes.
        QCOMPARE(sampled.channels, (std::array<QString, 8>{}));
        QCOMPARE(sampled.total, QString());
        QCOMPARE(sampled.readings.AuxValues[8], double(kSamplingStatus));
        QCOMPARE(sampled.readings.AuxValues[11], 60.0);
        QCOMPARE(sampled.readings.BackwashText, QStringLiteral("Off"));

        const std::array<QString, 8> shown{"10", "20", "30", "40", "50", "60", "70", "80"};
        for (int n : {1, 2}) {
            const PollTick &counted = ticks.at(n);
            QVERIFY(!counted.sampling);
            QVERIFY(counted.countsRead);
            QCOMPARE(counted.channels, shown);
            QCOMPARE(counted.total, QStringLiteral("360"));
            QCOMPARE(counted.readings.CountValues[8], 80.0);
            QCOMPARE(counted.readings.AuxValues[8], double(kIdleStatus));
        }
        // Only the first counts after sampling are a sample just finished.
        QVERIFY(ticks.at(1).samplingEnded);
        QVERIFY(!ticks.at(2).samplingEnded);
    }

    // The device check reads the auxiliary words again after the counts; a
    // tick reports its status read, not the zeros of an unanswered check.
    void tickKeepsItsStatusReadWhenTheDeviceCheckGoesUnanswered()
    {
        selectCounter();
        QList<PollTick> ticks;
        QObject guard;
        connect(&polling(), &PollingController::ticked, &guard, [&ticks](const PollTick &tick) { ticks << tick; });
        // The queued replies go ahead of the responder: the first answers the status read, the
        // empty one the device check after the counts.
        app->fake.queueReplies("GetAuxes", {sixteenWords({{1, 2500}, {8, kIdleStatus}, {11, 60}, {16, 3}}), QString()});

        polling().btnPollClick();

        QCOMPARE(app->fake.callsOf("GetAuxes").size(), 2);
        QCOMPARE(ticks.size(), 1);
        QVERIFY(ticks.at(0).countsRead);
        // Word 1 is given in thousandths, 2500 becoming 2.5, while word 11 is taken as it is.
        // Zeros here would mean that the unanswered check had overwritten the reading.
        QCOMPARE(ticks.at(0).readings.AuxValues[1], 2.5);
        QCOMPARE(ticks.at(0).readings.AuxValues[11], 60.0);
        QCOMPARE(ticks.at(0).readings.BackwashText, QStringLiteral("Off"));
    }

    void ticksThatReachNoStatusAreNotReported()
    {
        selectCounter();
        app->fake.responder = nullptr;
        app->fake.setReply("GetAuxes", 3, QString());
        int ticks = 0;
        QObject guard;
        connect(&polling(), &PollingController::ticked, &guard, [&ticks] { ++ticks; });

        polling().btnPollClick();
        polling().PollingPC();

        QCOMPARE(ticks, 0);
    }

    void timerTickRunsAPoll()
    {
        selectCounter();
        polling().btnPollClick();
        // Forgets the calls of the click's own tick, so a GetCounts seen below can only come from
        // the timer.
        forget();
        // Zero lets the running timer fire on the next pass of the event loop, well inside the
        // 1000 ms allowed below, where the usual 2000 ms would not.
        polling().PollingTimer()->setInterval(0);

        QVERIFY(QTest::qWaitFor([&] { return !app->fake.callsOf("GetCounts").isEmpty(); }, 1000));
        polling().btnStopClick();
    }

    // A coarse timer may fire 5 % early (a 2000 ms poll measured 1900 ms):
    // every timer that paces the counter must be a precise one.
    void timersThatPaceTheCounterArePrecise_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("interval");
        QTest::newRow("the poll tick") << "PollingTimer" << 2000;
        QTest::newRow("the wait after an address change") << "TimerChangeAddress" << 100;
        QTest::newRow("the Read Cal tick") << "oCalValuesTimer" << 100;
        QTest::newRow("the CalROM write tick") << "oCalWriteTimer" << 100;
    }
    void timersThatPaceTheCounterArePrecise()
    {
        QFETCH(QString, name);
        QFETCH(int, interval);
        const QList<QTimer *> timers{
            subsystems().polling().PollingTimer(), subsystems().selection().TimerChangeAddress(),
            subsystems().sequences().oCalValuesTimer(), subsystems().sequences().oCalWriteTimer()};
        QTimer *timer = nullptr;
        // The timers are found by object name, which therefore has to match the data rows; an
        // unknown name leaves the pointer null and fails the check before it is used.
        for (QTimer *t : timers) {
            if (t->objectName() == name)
                timer = t;
        }
        QVERIFY(timer);
        QCOMPARE(timer->interval(), interval);
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    }
};

QTEST_MAIN(TestPolling)
#include "test_polling.moc"
