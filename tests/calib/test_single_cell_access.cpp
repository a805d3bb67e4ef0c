/*
 * Clicks Button4 to read and Button5 to write one CalROM cell of a scripted counter, then compares
 * the commands sent, the texts shown and the tones played. A test creates the application and the
 * counter, lets prepare() join them, sets the fields it needs, queues an answer where a warning
 * box may come, and acts. A command is sixteen hex digits: value, cell, then 00010000 for a read
 * or 00000000 for a write. The cell is four times the rounded size, so size 2.5 is cell 10. A
 * function ending in _data supplies the rows for the test of the same name.
 */
#include "calib/CalibFixture.h"

#include "support/WindowReadings.h"

#include "shell/MainWindow.h"
#include "shell/PBEdit.h"

#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

const QString kCellWarning = QStringLiteral(
    "WARNING!!!\rYou are about to overwrite the current CalROM threshold!!!\rAre you sure you want to continue?");
// Out-of-range values and out-of-range sizes share this text; input that does not parse as a
// number gets a message quoting it instead.
const QString kInvalid = QStringLiteral("ERROR!!!\rThis is an invalid value. Please try again!!!");

// Call this before taking an Untouched snapshot, since it changes the tables and fields that the
// snapshot copies.
void prepare(TestApp &app, CalromCounter &counter)
{
    counter.install(app.fake);
    selectCounter(app);
    // Table and field agree on 160 here, but the last value is 150 in the table and N/A in the
    // field. Copying the table into that field would change its text, and still() would report it.
    app.state.SlotThresholds[3][1] = 160;
    app.state.SlotLastThresholds[3][1] = 150;
    app.window->Thresh(1)->setText(QStringLiteral("160"));
    app.window->ThreshLast()->setText(QStringLiteral("N/A"));
}

// What single-cell access must never touch.
struct Untouched {
    SlotTable slotRows;
    SlotTable lastSlots;
    QStringList fields;
    QString last;

    // Copies at construction, so build it after prepare() and before the click. The size and
    // custom value fields are not covered: readBySize expects them to change while still() holds.
    explicit Untouched(TestApp &app)
        : slotRows(app.state.SlotThresholds), lastSlots(app.state.SlotLastThresholds),
          fields(thresholdTexts(*app.window)), last(app.window->ThreshLast()->text())
    {
    }
    bool still(TestApp &app) const
    {
        return app.state.SlotThresholds == slotRows && app.state.SlotLastThresholds == lastSlots
               && thresholdTexts(*app.window) == fields && app.window->ThreshLast()->text() == last;
    }
};

} // namespace

// Each test function builds its own TestApp and counter, so no test relies on what an earlier one
// left behind.
class TestSingleCellAccess : public QObject {
    Q_OBJECT

private slots:
    // The rows pin down how a typed size becomes a half step: .3 is dropped, .4 becomes .5 and .7
    // goes up to the next whole number. This is not rounding to the nearest half: 2.3 lies closer
    // to 2.5 than to 2, yet it reads cell 8.
    void readBySize_data()
    {
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("sizeShown");

        QTest::newRow("size 1 reads cell 4") << "1"
                                             << "0000000400010000" << 4 << "1";
        QTest::newRow("size 1.5 reads cell 6") << "1.5"
                                               << "0000000600010000" << 6 << "1.5";
        QTest::newRow("size 2.3 drops its fraction") << "2.3"
                                                     << "0000000800010000" << 8 << "2";
        QTest::newRow("size 2.4 becomes a half") << "2.4"
                                                 << "0000000A00010000" << 10 << "2.5";
        QTest::newRow("size 2.5 reads cell 10") << "2.5"
                                                << "0000000A00010000" << 10 << "2.5";
        QTest::newRow("size 2.7 rounds up to 3") << "2.7"
                                                 << "0000000C00010000" << 12 << "3";
        // The command is in hex and the cell column in decimal: 9.5 times 4 is 38, which is hex
        // 0026.
        QTest::newRow("size 9.5 reads cell 38") << "9.5"
                                                << "0000002600010000" << 38 << "9.5";
        QTest::newRow("size 400 reads cell 1600") << "400"
                                                  << "0000064000010000" << 1600 << "400";
    }

    void readBySize()
    {
        QFETCH(QString, sizeText);
        QFETCH(QString, command);
        QFETCH(int, cell);
        QFETCH(QString, sizeShown);

        TestApp app;
        CalromCounter counter;
        // The test puts 321 in the expected cell and nowhere else, so seeing 321 in the field
        // proves that the right cell was read, not merely that a reply came.
        counter.cells[cell] = 321;
        prepare(app, counter);
        const Untouched before(app);
        app.window->ThreshCSize()->setText(sizeText);

        app.window->Button4()->click();

        QCOMPARE(calromCommands(app.fake), QStringList{command});
        QCOMPARE(app.window->ThreshCSize()->text(), sizeShown);
        QCOMPARE(app.window->ThreshCustom()->text(), QStringLiteral("321"));
        // This pair of tones marks success; a refused write gives a single 400/100 instead.
        QCOMPARE(app.toneOutput.tones, QStringList({"1200/100", "800/100"}));
        QCOMPARE(app.window->statusText(0), QString());
        QCOMPARE(app.window->statusText(1), QString());
        // The state keeps the cell, not the size: 10 after reading size 2.5.
        QCOMPARE(app.state.CalRomAddress, cell);
        QVERIFY(before.still(app));
        // No device check follows.
        QVERIFY(app.fake.callsOf(QStringLiteral("GetSizes")).isEmpty());
    }

    // In a write the value fills the first four digits: 300 is hex 012C and size 1.5 is cell 6,
    // which gives 012C0006 before the tail.
    void writeBySize_data()
    {
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("valueText");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("sizeShown");

        QTest::newRow("start values write 160 into cell 4") << "1"
                                                            << "160"
                                                            << "00A0000400000000"
                                                            << "1";
        QTest::newRow("size 1.5 writes cell 6") << "1.5"
                                                << "300"
                                                << "012C000600000000"
                                                << "1.5";
        QTest::newRow("size 2.3 writes cell 8") << "2.3"
                                                << "450"
                                                << "01C2000800000000"
                                                << "2";
        QTest::newRow("size 2.5 writes cell 10") << "2.5"
                                                 << "500"
                                                 << "01F4000A00000000"
                                                 << "2.5";
        QTest::newRow("size 2.7 writes cell 12") << "2.7"
                                                 << "600"
                                                 << "0258000C00000000"
                                                 << "3";
        // Both upper limits meet in this row. 65535 still fits four hex digits as FFFF, while
        // 65536 would need a fifth and is refused further down.
        QTest::newRow("size 400 takes the largest word") << "400"
                                                         << "65535"
                                                         << "FFFF064000000000"
                                                         << "400";
        // Zero must not be taken for a missing value: it goes out as 0000, followed by cell 12 as
        // 000C.
        QTest::newRow("zero is a value like any other") << "3"
                                                        << "0"
                                                        << "0000000C00000000"
                                                        << "3";
    }

    void writeBySize()
    {
        QFETCH(QString, sizeText);
        QFETCH(QString, valueText);
        QFETCH(QString, command);
        QFETCH(QString, sizeShown);

        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        const Untouched before(app);
        app.window->ThreshCSize()->setText(sizeText);
        app.window->ThreshCustom()->setText(valueText);
        // The box is answered from this queue while click() is still running, so the answer has to
        // be in place beforehand.
        app.presenter.answers << MessageAnswer::Yes;

        app.window->Button5()->click();

        QCOMPARE(app.presenter.texts(), QStringList{kCellWarning});
        QCOMPARE(calromCommands(app.fake), QStringList{command});
        QCOMPARE(app.window->ThreshCSize()->text(), sizeShown);
        QCOMPARE(app.toneOutput.tones, QStringList({"1200/100", "800/100"}));
        QCOMPARE(app.window->statusText(0), QString());
        // The list is compared whole: a write waits exactly once, for 50.
        QCOMPARE(app.waiter.waits, QList<int>{50});
        // Size 3 is cell 12, which also belongs to one of the sixteen thresholds; even then the
        // tables and their fields keep their former values.
        QVERIFY(before.still(app));
    }

    // A write would round 2.7 to 3, so the unchanged field shows that the size is rewritten only
    // once the write goes ahead.
    void answeringNoSendsNothing()
    {
        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        app.window->ThreshCSize()->setText(QStringLiteral("2.7"));
        app.presenter.answers << MessageAnswer::No;

        app.window->Button5()->click();

        QCOMPARE(app.presenter.texts(), QStringList{kCellWarning});
        QVERIFY(calromCommands(app.fake).isEmpty());
        QCOMPARE(app.window->ThreshCSize()->text(), QStringLiteral("2.7"));
        QVERIFY(app.toneOutput.tones.isEmpty());
    }

    // Each row spoils one field and leaves the other valid, so the message can stem only from the
    // spoiled one. Button 4 reads and button 5 writes.
    void refusedTextsSendNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("valueText");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sizeAfter");

        QTest::newRow("W refuses 65536") << 5 << "2.7"
                                         << "65536" << kInvalid << "2.7";
        QTest::newRow("W refuses 99999") << 5 << "2.7"
                                         << "99999" << kInvalid << "2.7";
        QTest::newRow("W refuses -1") << 5 << "2.7"
                                      << "-1" << kInvalid << "2.7";
        QTest::newRow("W refuses a value that is no whole number") << 5 << "2.7"
                                                                   << "1.5"
                                                                   << "ERROR!!!\r'1.5' is not a valid integer value"
                                                                   << "2.7";
        QTest::newRow("W refuses an empty size") << 5 << ""
                                                 << "160"
                                                 << "ERROR!!!\r'' is not a valid floating point value"
                                                 << "";
        QTest::newRow("R refuses a size that is no number") << 4 << "-"
                                                            << "160"
                                                            << "ERROR!!!\r'-' is not a valid floating point value"
                                                            << "-";
        // 0.2 and 999 are proper numbers outside 1 to 400, hence the general message and not the
        // quoting one.
        QTest::newRow("R refuses a size below 1") << 4 << "0.2"
                                                  << "160" << kInvalid << "0.2";
        QTest::newRow("R refuses a size above 400") << 4 << "999"
                                                    << "160" << kInvalid << "999";
    }

    void refusedTextsSendNothing()
    {
        QFETCH(int, button);
        QFETCH(QString, sizeText);
        QFETCH(QString, valueText);
        QFETCH(QString, message);
        QFETCH(QString, sizeAfter);

        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        app.window->ThreshCSize()->setText(sizeText);
        app.window->ThreshCustom()->setText(valueText);
        // With Yes queued, a write that gets as far as the warning is not stopped by it; the
        // refusal has to come from the field texts.
        app.presenter.answers << MessageAnswer::Yes;

        (button == 4 ? app.window->Button4() : app.window->Button5())->click();

        // Taking the last text leaves open whether the warning box came before the refusal.
        QCOMPARE(app.presenter.texts().last(), message);
        QVERIFY(calromCommands(app.fake).isEmpty());
        QCOMPARE(app.window->ThreshCSize()->text(), sizeAfter);
        QCOMPARE(app.window->ThreshCustom()->text(), valueText);
        QVERIFY(app.toneOutput.tones.isEmpty());
    }

    void readRepliesThatShowNothing_data()
    {
        QTest::addColumn<QString>("fetched"); // the GetThreshHold reply; empty: the command is refused
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("tones");

        QTest::newRow("a refused read is silent") << QString() << " Reading CalROM" << QStringList{};
        // The reply names cell 12 although cell 10 was asked for, so its 777 must not appear as
        // the value of size 2.5.
        QTest::newRow("a reply for another cell shows nothing")
            << thresholdReply(0, 777, 12) << " Reading CalROM" << QStringList{};
        QTest::newRow("a sampling counter is signalled once")
            << thresholdReply(0x8000, 777, 10) << " Sampling" << QStringList{"400/100"};
    }

    void readRepliesThatShowNothing()
    {
        QFETCH(QString, fetched);
        QFETCH(QString, status);
        QFETCH(QStringList, tones);

        TestApp app;
        CalromCounter counter;
        // Refusals are listed as whole commands: 000A is cell 10, which belongs to the size 2.5
        // entered below.
        if (fetched.isEmpty())
            counter.refused << QStringLiteral("0000000A00010000");
        prepare(app, counter);
        if (!fetched.isEmpty())
            app.fake.setReply(QStringLiteral("GetThreshHold"), fetched);
        // Assigned after prepare() so that it is the responder in force during the clicks.
        // Commands still go to the counter, which keeps its refusals working.
        app.fake.responder = [&counter](const QString &name, int, const QString &argument) {
            // Fetches come from the standing reply above.
            return name == QLatin1String("GetThreshHold") ? QString() : counter.answer(name, argument);
        };
        app.window->ThreshCSize()->setText(QStringLiteral("2.5"));

        // The second click shows whether the signal repeats: two commands go out, yet the sampling
        // row expects one 400/100.
        app.window->Button4()->click();
        app.window->Button4()->click();

        QCOMPARE(calromCommands(app.fake), QStringList(2, QStringLiteral("0000000A00010000")));
        QCOMPARE(app.window->ThreshCustom()->text(), QStringLiteral("160"));
        QCOMPARE(app.window->statusText(0), status);
        QCOMPARE(app.toneOutput.tones, tones);
    }

    // SamplingNoted remembers that sampling was signalled. The next normal reading clears it,
    // shows the value and plays the success tones after the earlier low one.
    void samplingEndsWithTheNextReading()
    {
        TestApp app;
        CalromCounter counter;
        counter.cells[10] = 321;
        prepare(app, counter);
        app.window->ThreshCSize()->setText(QStringLiteral("2.5"));

        counter.sampling = true;
        app.window->Button4()->click();
        QVERIFY(app.state.SamplingNoted);
        counter.sampling = false;
        app.window->Button4()->click();

        QVERIFY(!app.state.SamplingNoted);
        QCOMPARE(app.window->ThreshCustom()->text(), QStringLiteral("321"));
        QCOMPARE(app.toneOutput.tones, QStringList({"400/100", "1200/100", "800/100"}));
    }

    // Both fields keep their start texts, size 1 and value 160, which give 0004 and 00A0. The
    // status stays at the writing text after a refusal, whereas a successful write leaves it
    // empty.
    void refusedWriteSoundsLow()
    {
        TestApp app;
        CalromCounter counter;
        counter.refused << QStringLiteral("00A0000400000000");
        prepare(app, counter);
        app.presenter.answers << MessageAnswer::Yes;

        app.window->Button5()->click();

        QCOMPARE(calromCommands(app.fake), QStringList{"00A0000400000000"});
        QCOMPARE(app.toneOutput.tones, QStringList{"400/100"});
        QCOMPARE(app.window->statusText(0), QStringLiteral(" Writing CalROM"));
    }

    // The rows share the typed size 2.7, which rounds to 3 and so to cell 12, hex 000C. The Thresh
    // row that writes sends the start value 160, hex 00A0.
    void enterInTheFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("polling");
        QTest::addColumn<bool>("calBusy");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("Enter in Size reads the cell")
            << "ThreshCSize" << false << false << QStringList{"0000000C00010000"} << QStringList{};
        QTest::newRow("Enter in Thresh asks before writing")
            << "ThreshCustom" << false << false << QStringList{"00A0000C00000000"} << QStringList{kCellWarning};
        // The empty message list matters as well: a blocked Enter must not even open the warning
        // box.
        QTest::newRow("Enter in Size while polling does nothing")
            << "ThreshCSize" << true << false << QStringList{} << QStringList{};
        QTest::newRow("Enter in Thresh while polling does nothing")
            << "ThreshCustom" << true << false << QStringList{} << QStringList{};
        QTest::newRow("Enter in Thresh during a CalROM sequence does nothing")
            << "ThreshCustom" << false << true << QStringList{} << QStringList{};
    }

    void enterInTheFields()
    {
        QFETCH(QString, field);
        QFETCH(bool, polling);
        QFETCH(bool, calBusy);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, messages);

        TestApp app;
        CalromCounter counter;
        prepare(app, counter);
        // Focus and key events are reliable only in an active window, so the test waits for that
        // before typing.
        app.showActive();
        QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
        app.state.PollingOn = polling;
        app.state.CalBusy = calBusy;
        // Enter works whether or not the buttons are enabled.
        app.state.DeviceReady = false;
        app.window->Updatebuttonstatus();
        app.presenter.answers << MessageAnswer::Yes;
        TPBNumEdit *size = app.window->ThreshCSize();
        TPBNumEdit *edit = field == QLatin1String("ThreshCSize") ? size : app.window->ThreshCustom();

        // Size gets the focus first in the Thresh rows too, so that 2.7 applies to them;
        // selectAll() makes the keys replace the old text instead of adding to it.
        size->setFocus(Qt::MouseFocusReason);
        size->selectAll();
        QTest::keyClicks(size, QStringLiteral("2.7"));
        // In the Size rows this is the same widget. In the Thresh rows the focus leaves Size,
        // which must send nothing by itself, as the commands are compared whole.
        edit->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(edit, Qt::Key_Return);

        QCOMPARE(calromCommands(app.fake), commands);
        QCOMPARE(app.presenter.texts(), messages);
    }
};

QTEST_MAIN(TestSingleCellAccess)
#include "test_single_cell_access.moc"
