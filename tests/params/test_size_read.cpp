// Size read and channel headings, driven through the real window.
#include "support/TestApp.h"
#include "support/WindowReadings.h"
#include "support/device/Replies.h"

#include "monitor/AddressSelection.h"
#include "params/SizeRangesDialog.h"
#include "params/SizeRead.h"
#include "shell/PBEdit.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

using SizeList = QList<double>;
// addColumn and QFETCH pass values through Qt's meta-type system, which has to know the list type.
Q_DECLARE_METATYPE(SizeList)

class TestSizeRead : public QObject {
    Q_OBJECT

    std::unique_ptr<TestApp> app;

    // Writes the address as two upper-case hex digits, so 5 becomes "05" and 26 would become "1A",
    // then calls the size read directly. The device check is left out, so its calls and tones do
    // not mix in.
    void readSizesOf(int address)
    {
        app->state.CurrentAddress = QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
        app->subsystems->sizeRead().HandleSizes();
    }

private slots:
    // No counter is selected here, so the headings still show their starting texts, which one of
    // the tests relies on.
    void init()
    {
        app = std::make_unique<TestApp>();
        app->state.ComPort = 2;
        app->fake.clear(); // the start-up call is not what these tests look at
    }
    void cleanup() { app.reset(); }

    // A channel heading joins its own size and the next. Where the next is 0 it shows the first
    // size to its own instead, and where both are 0 it shows N/A. Comp joins sizes 1 and 9 as they
    // are.
    void headingsAfterDeviceCheck_data()
    {
        QTest::addColumn<SizeList>("sizes");
        QTest::addColumn<QStringList>("expected"); // Ch1-Ch8, Comp
        QTest::newRow("nine ascending sizes label every range")
            << SizeList{2, 9, 10, 11, 13, 14, 15, 16, 17}
            << QStringList{"2-9u", "9-10u", "10-11u", "11-13u", "13-14u", "14-15u", "15-16u", "16-17u", "2-17u"};
        QTest::newRow("size 9 of 0 makes Ch8 the whole range and Comp end at 0")
            << SizeList{2, 3, 4, 5, 6, 7, 8, 10, 0}
            << QStringList{"2-3u", "3-4u", "4-5u", "5-6u", "6-7u", "7-8u", "8-10u", "2-10u", "2-0u"};
        // Channel 5 has size 6 followed by 0, so it shows the whole range 2-6u; channels 6 to 8
        // have zeros on both sides.
        QTest::newRow("five sizes then zeros: a total heading, then N/A")
            << SizeList{2, 3, 4, 5, 6, 0, 0, 0, 0}
            << QStringList{"2-3u", "3-4u", "4-5u", "5-6u", "2-6u", "N/A", "N/A", "N/A", "2-0u"};
        // Comp has no N/A form and shows 0-0u.
        QTest::newRow("no sizes at all: every heading N/A")
            << SizeList{0, 0, 0, 0, 0, 0, 0, 0, 0}
            << QStringList{"N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "0-0u"};
        // Channel 2 has 3 followed by 0 and shows 2-3u; channel 3 starts at the 0 itself and shows
        // 0-5u.
        QTest::newRow("a zero inside the sizes restarts the ranges after it")
            << SizeList{2, 3, 0, 5, 6, 7, 8, 9, 10}
            << QStringList{"2-3u", "2-3u", "0-5u", "5-6u", "6-7u", "7-8u", "8-9u", "9-10u", "2-10u"};
    }
    // select runs the whole device check, so other tones may follow and only the first is
    // compared.
    void headingsAfterDeviceCheck()
    {
        QFETCH(SizeList, sizes);
        QFETCH(QStringList, expected);
        app->answerAt(3, sizes);

        app->select(3);

        QCOMPARE(headings(*app->window), expected);
        QCOMPARE(app->toneOutput.tones.first(), QStringLiteral("800/100"));
        for (int n = 1; n <= 9; ++n)
            QCOMPARE(app->state.CurrentSizes[n], static_cast<std::int32_t>(sizes[n - 1]));
        QVERIFY(app->state.DeviceAnswered);
    }

    // Halves go to the even neighbour, so 2.5 becomes 2 but 3.5 becomes 4; ordinary rounding would
    // make both go up.
    void halfMicrometresRoundToEven_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("expected");
        QTest::newRow("2.5 goes down to 2") << 2.5 << 2;
        QTest::newRow("3.5 goes up to 4") << 3.5 << 4;
        QTest::newRow("0.5 goes down to 0") << 0.5 << 0;
        QTest::newRow("127.5 goes up to 128") << 127.5 << 128;
        QTest::newRow("whole sizes stay") << 7.0 << 7;
    }
    void halfMicrometresRoundToEven()
    {
        QFETCH(double, size);
        QFETCH(int, expected);
        // The second size of 200 keeps the upper end non-zero, so the heading shows the rounded
        // size even when that is 0.
        app->fake.setReply("GetSizes", 5, sizesReply({size, 200}));

        readSizesOf(5);

        QCOMPARE(app->fake.calls, QStringList{"GetSizes 2 5 -"});
        QCOMPARE(app->state.CurrentSizes[1], expected);
        QCOMPARE(app->window->Ch(1)->text(), QStringLiteral("%1-200u").arg(expected));
    }

    // The reply carries sixteen sizes but only nine may be stored.
    void onlyTheNineBoundariesAreTaken()
    {
        // A mark beyond the ninth entry: the reply has 12 in this place, so 77 survives only if
        // the entry is not written.
        app->state.CurrentSizes[12] = 77;
        QMap<int, int> words;
        for (int n = 1; n <= 16; ++n)
            words[n] = 2 * n; // sizes 1 … 16
        // The words are twice the size, so word 18 in ninth place is read as size 9.
        app->fake.setReply("GetSizes", sixteenWords(words));

        readSizesOf(1);

        QCOMPARE(app->state.CurrentSizes[9], 9);
        QCOMPARE(app->state.CurrentSizes[10], 0);
        QCOMPARE(app->state.CurrentSizes[12], 77);
        QCOMPARE(app->window->Ch(8)->text(), QStringLiteral("8-9u"));
        QCOMPARE(app->window->Comp()->text(), QStringLiteral("1-9u"));
    }

    void refusedReadChangesNothing_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("no answer") << QString();
        // Only the first letter is changed. The rest stays well formed, so the letter alone must
        // cause the refusal.
        QTest::newRow("a reply not beginning with A") << QString("N" + sizesReply({4, 5, 6}).mid(1));
    }
    // A good read comes first, so there are headings and sizes to lose. Both flags are then set to
    // the opposite of what a successful read would leave.
    void refusedReadChangesNothing()
    {
        QFETCH(QString, reply);
        app->fake.setReply("GetSizes", 1, sizesReply({2, 9, 10, 11, 13, 14, 15, 16, 17}));
        readSizesOf(1);
        const QStringList before = headings(*app->window);
        const auto sizesBefore = app->state.CurrentSizes;
        app->toneOutput.tones.clear();
        app->state.DeviceAnswered = false;
        app->state.SizeReadRequested = true;

        app->fake.setReply("GetSizes", 1, reply);
        readSizesOf(1);

        QCOMPARE(headings(*app->window), before);
        QVERIFY(app->state.CurrentSizes == sizesBefore);
        QVERIFY(app->toneOutput.tones.isEmpty());
        QVERIFY(app->state.SizeReadRequested);
        QVERIFY(!app->state.DeviceAnswered);
    }

    void requestedReadGoesToTheDialogNotTheHeadings_data()
    {
        QTest::addColumn<bool>("withDialog");
        QTest::newRow("dialog open") << true;
        QTest::newRow("no dialog") << false;
    }
    // The request decides where a reading goes, even with no dialog to take it: the sizes are
    // stored, the tone sounds and the request is used up, but the headings stay.
    void requestedReadGoesToTheDialogNotTheHeadings()
    {
        QFETCH(bool, withDialog);
        std::unique_ptr<frmSizes> dialog;
        if (withDialog) {
            // The window is the parent, yet the unique_ptr deletes the dialog at the end of the
            // test, before cleanup destroys the window; a deleted child takes itself off its
            // parent's list.
            dialog = std::make_unique<frmSizes>(
                app->window.get(), app->subsystems->sizeRanges(), app->subsystems->sizeRead(),
                app->subsystems->selection(),
                SizesDialogServices{.state = app->state, .tone = *app->tone, .messages = *app->messages});
            // The size read finds the dialog through this pointer, so it has to be set before the
            // read.
            app->state.SizesDialog = dialog.get();
        } else {
            app->state.SizesDialog = nullptr;
        }
        app->state.SizeReadRequested = true;
        app->fake.setReply("GetSizes", 1, sizesReply({2, 3, 4, 5, 6, 7, 8, 9, 10}));

        readSizesOf(1);

        QCOMPARE(app->toneOutput.tones, QStringList{"1200/100"});
        QCOMPARE(app->window->Ch(1)->text(), QStringLiteral("Ch1"));
        QCOMPARE(app->window->Comp()->text(), QStringLiteral("Comp"));
        QCOMPARE(app->state.CurrentSizes[9], 10);
        QVERIFY(!app->state.SizeReadRequested);
        // A reading taken by the request does not count as an answer to the device check.
        QVERIFY(!app->state.DeviceAnswered);
        if (dialog) {
            QCOMPARE(dialog->Read(1)->text(), QStringLiteral("2"));
            QCOMPARE(dialog->Read(9)->text(), QStringLiteral("10"));
        }
    }

    // The counter answers properly, so the standing request is the only reason for the failure: it
    // takes the reading, and the check stops before asking for GetAuxes.
    void requestedReadMakesTheDeviceCheckFail()
    {
        app->answerAt(4);
        app->state.SizeReadRequested = true;
        app->state.SizesDialog = nullptr;
        app->state.CurrentAddress = QStringLiteral("04");

        app->subsystems->selection().updatecomm(app->state.CurrentAddress);

        QCOMPARE(app->toneOutput.tones, (QStringList{"1200/100", "400/100"}));
        QVERIFY(!app->state.DeviceReady);
        QVERIFY(app->fake.callsOf("GetAuxes").isEmpty());
        QVERIFY(!app->state.SizeReadRequested);
    }
};

QTEST_MAIN(TestSizeRead)
#include "test_size_read.moc"
