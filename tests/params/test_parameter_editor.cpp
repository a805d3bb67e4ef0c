// The edit cycle of the six parameter boxes, driven through the real window
// with a scripted counter at address 5 on port 3.
#include "support/TestApp.h"
#include "support/device/Replies.h"

#include "monitor/AddressSelection.h"
#include "params/ParameterEditor.h"
#include "shell/PBEdit.h"

#include <QGuiApplication>
#include <QTest>
#include <QTimer>

using namespace mirovex;
using namespace mirovex::test;

namespace {
// The line break inside these texts is a lone carriage return. The tests compare the whole string,
// so changing it to a newline would make them fail.
const QString kMessageA = QStringLiteral("Information: ERROR!!!\rThis is an invalid value. Please try again!!!");
const QString kMessageB = QStringLiteral(
    "Information: ERROR!!!\rThis is an invalid value. Period must be less than Frequency. Please try again!!!");
const QString kMessageC = QStringLiteral("Information: ERROR!!!\rThis is an invalid address. Please try again!!!");
const QString kAddressWarning = QStringLiteral(
    "Warning: WARNING!!!\rYou are about to change the units address!!!\rAre you sure you want to continue?");
} // namespace

// An edit cycle starts when a box is entered, which remembers its text in EditOldText. Changing
// the text sets EditPending, and Enter or leaving the box then checks the value and writes it. An
// acknowledged write ends the change; the refusals differ in whether they restore the old text or
// leave the change pending.
class TestParameterEditor : public QObject {
    Q_OBJECT

    std::unique_ptr<TestApp> app;

    ParameterEditor &editor() { return app->subsystems->parameters(); }
    // The box numbers are 12 period, 8 frequency, 9 noise, 10 address, 11 flow and 13 index.
    TPBNumEdit *box(int n) { return app->window->NumEdit(n); }
    SharedState &state() { return app->state; }

    // Drops what was recorded so far but keeps the scripted replies. The device check that follows
    // a write still relies on those set in init.
    void forget()
    {
        app->fake.clear();
        app->toneOutput.tones.clear();
        app->presenter.shown.clear();
    }

    // Focus arrives in the box, the technician types `text`, then presses Enter.
    void typeAndEnter(int n, const QString &text)
    {
        // Edit12Enter starts the cycle for every box, not just box 12. It must run before setText,
        // so that the new text counts as a change against the remembered one.
        editor().Edit12Enter(box(n));
        box(n)->setText(text);
        QTest::keyClick(box(n), Qt::Key_Return);
    }

    // Returns a pointer to the exit handler that belongs to a box, to be called through editor().
    // Box 13 is the default case, so any number not listed also gets Edit13Exit.
    static void (ParameterEditor::*exitOf(int n))(TPBNumEdit *)
    {
        switch (n) {
        case 12: return &ParameterEditor::Edit12Exit;
        case 8: return &ParameterEditor::Edit8aExit;
        case 9: return &ParameterEditor::Edit9Exit;
        case 10: return &ParameterEditor::Edit10Exit;
        case 11: return &ParameterEditor::Edit11Exit;
        default: return &ParameterEditor::Edit13Exit;
        }
    }

    // Calls that write anything to the counter.
    QStringList writes() const
    {
        // Picks the calls by the prefix "Write", which leaves out the GetSizes and GetAuxes of a
        // device check.
        QStringList out;
        for (const QString &line : app->fake.calls)
            if (line.startsWith(QLatin1String("Write")))
                out << line;
        return out;
    }

private slots:
    void init()
    {
        app = std::make_unique<TestApp>();
        app->state.ComPort = 3;
        // Period 30, frequency 60, noise 100, flow 100, index 7, address 5.
        app->answerAt(5, {2, 9, 10, 11, 13, 14, 15, 16, 17}, {{11, 30}, {10, 60}, {12, 100}, {9, 100}, {7, 7}});
        // Selecting the address runs the check that fills the boxes. The word numbers in the reply
        // are not box numbers: word 11 is the period in box 12, word 10 the frequency in box 8,
        // word 12 the noise in box 9, word 9 the flow in box 11 and word 7 the index in box 13.
        app->select(5);
        QVERIFY(app->state.DeviceReady);
        QCOMPARE(box(12)->text(), QStringLiteral("30"));
        QCOMPARE(box(10)->text(), QStringLiteral("5"));
        forget();
    }
    void cleanup() { app.reset(); }

    void periodChecks_data()
    {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QStringList>("expectedWrites");
        // The bounds themselves are swept in tests/device/test_parameter_rules.cpp;
        // here the box refuses through the rule, and checks the frequency box.
        QTest::newRow("period one below the frequency is written") << "300"
                                                                   << "299" << QStringList{"WritePeriod 3 5 299"};
        // The period has to be strictly below the frequency: 299 passes against 300, but 300 does
        // not.
        QTest::newRow("period equal to the frequency is refused silently") << "300"
                                                                           << "300" << QStringList{};
        // 301 is below the frequency of 400, so it is the period's own upper limit that refuses it
        // and not the comparison.
        QTest::newRow("period 301 is refused silently") << "400"
                                                        << "301" << QStringList{};
        // An empty period is refused without a message, whereas "1.5" in the same box brings up
        // the integer error.
        QTest::newRow("empty period is refused silently") << "60"
                                                          << "" << QStringList{};
    }
    void periodChecks()
    {
        QFETCH(QString, frequency);
        QFETCH(QString, period);
        QFETCH(QStringList, expectedWrites);
        // The counter would acknowledge a write in every row, so a missing write comes from the
        // refusal alone.
        app->fake.setReply("WritePeriod", "A");
        // The comparison uses the text in the frequency box, so setting it is enough; the scripted
        // counter still reports 60.
        box(8)->setText(frequency);

        typeAndEnter(12, period);

        QCOMPARE(writes(), expectedWrites);
        QCOMPARE(app->presenter.shown, QStringList{});
        if (expectedWrites.isEmpty()) {
            // Nothing changes: the typed text stays and the change stays pending.
            QCOMPARE(box(12)->text(), period);
            QVERIFY(state().EditPending);
            QCOMPARE(app->window->statusText(0), QString());
        } else {
            QCOMPARE(app->window->statusText(0), QStringLiteral(" Period Changed"));
            QVERIFY(!state().EditPending);
        }
    }

    // An empty expectedWrite marks a row as refused and selects the branch of checks in the test.
    // For those rows successText is not looked at.
    void boundsAndMessages_data()
    {
        QTest::addColumn<int>("boxNumber");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expectedWrite"); // empty: refused
        QTest::addColumn<QString>("expectedMessage");
        QTest::addColumn<QString>("successText");

        const QString noise = QStringLiteral(" Noise Changed");
        const QString flow = QStringLiteral(" Flow Changed");
        const QString index = QStringLiteral(" Index Changed");
        const QString freq = QStringLiteral(" Frequency Changed");
        // Each box writes its own parameter; each refusal shows its own
        // message. The bounds are swept in tests/device/test_parameter_rules.cpp.
        QTest::newRow("noise 49 gives message A") << 9 << "49"
                                                  << "" << kMessageA << noise;
        QTest::newRow("noise 50 is written") << 9 << "50"
                                             << "WriteNoise 3 5 50"
                                             << "" << noise;
        // The number 60 would be in range, so it is the blank that gets the text refused. It gives
        // the range message, not the integer error that "1E2" gives.
        QTest::newRow("noise with a leading blank gives message A") << 9 << " 60"
                                                                    << "" << kMessageA << noise;
        QTest::newRow("flow 50 is written") << 11 << "50"
                                            << "WriteFlow 3 5 50"
                                            << "" << flow;
        QTest::newRow("index 1 is written") << 13 << "1"
                                            << "WriteIndex 3 5 1"
                                            << "" << index;
        // The empty frequency brings up message A, unlike the empty period, which is refused
        // silently.
        QTest::newRow("empty frequency gives message A") << 8 << ""
                                                         << "" << kMessageA << freq;
        // init leaves 30 in the period box. A frequency of 30 is therefore not above it and gives
        // message B, while 31 in the next row is written.
        QTest::newRow("frequency equal to the period gives message B") << 8 << "30"
                                                                       << "" << kMessageB << freq;
        QTest::newRow("frequency just above the period is written") << 8 << "31"
                                                                    << "WriteFreq 3 5 31"
                                                                    << "" << freq;
        // A refused address stops before the confirmation question, so message C is the only box
        // shown.
        QTest::newRow("address 0 gives message C") << 10 << "0"
                                                   << "" << kMessageC << "";
    }
    void boundsAndMessages()
    {
        QFETCH(int, boxNumber);
        QFETCH(QString, typed);
        QFETCH(QString, expectedWrite);
        QFETCH(QString, expectedMessage);
        QFETCH(QString, successText);
        for (const char *name : {"WriteNoise", "WriteFlow", "WriteIndex", "WriteFreq"})
            app->fake.setReply(name, "A");
        // Taken before anything is typed, because a refusal with a message has to put exactly this
        // text back.
        const QString oldText = box(boxNumber)->text();

        typeAndEnter(boxNumber, typed);

        // Refusals with a message restore the old text and end the change. This is the opposite of
        // the silent period refusals, where the typed text stays and the change remains pending.
        if (expectedWrite.isEmpty()) {
            QCOMPARE(writes(), QStringList{});
            QCOMPARE(app->presenter.shown, QStringList{expectedMessage});
            QCOMPARE(box(boxNumber)->text(), oldText);
            QVERIFY(!state().EditPending);
            QCOMPARE(app->window->statusText(0), QString());
        } else {
            QCOMPARE(writes(), QStringList{expectedWrite});
            QCOMPARE(app->presenter.shown, QStringList{});
            QCOMPARE(app->window->statusText(0), successText);
            QVERIFY(!state().EditPending);
            // The device check ran after the write and its 800 Hz tone sounded.
            const int writeAt = app->fake.calls.indexOf(expectedWrite);
            // The search starts at the write, so only a check that follows it counts. If there is
            // none, indexOf returns -1 and the comparison fails.
            QVERIFY(app->fake.calls.indexOf(QStringLiteral("GetSizes 3 5 -"), writeAt) > writeAt);
            QCOMPARE(app->toneOutput.tones, QStringList{"800/100"});
        }
    }

    void successfulWriteShowsHourglassThenRefreshesBoxes()
    {
        // Stays empty if WriteNoise is never called, so a missing write cannot be mistaken for a
        // write under the arrow cursor.
        std::optional<Qt::CursorShape> cursorDuringWrite;
        // Called for each request to the fake. It answers only WriteNoise itself; the null string
        // returned for other names leaves those to the scripted replies, as the refreshed boxes
        // show.
        app->fake.responder = [&](const QString &name, int, const QString &) -> QString {
            if (name == QLatin1String("WriteNoise")) {
                const QCursor *c = QGuiApplication::overrideCursor();
                cursorDuringWrite = c ? c->shape() : Qt::ArrowCursor;
                // The counter now holds the new noise level.
                app->fake.setReply("GetAuxes", 5,
                                   sixteenWords({{11, 30}, {10, 60}, {12, 222}, {9, 100}, {7, 7}, {16, 5}}));
                return QStringLiteral("A");
            }
            return QString();
        };

        typeAndEnter(9, QStringLiteral("222"));

        QCOMPARE(cursorDuringWrite, std::optional<Qt::CursorShape>(Qt::WaitCursor));
        // A null override cursor means that every hourglass that was set has also been taken back.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(box(9)->text(), QStringLiteral("222"));
        QCOMPARE(box(12)->text(), QStringLiteral("30"));
        // The refresh sets the boxes' texts; the write still ends the change.
        QVERIFY(!state().EditPending);
    }

    void textThatIsNoWholeNumberWritesNothing_data()
    {
        QTest::addColumn<int>("boxNumber");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("expectedMessage");
        QTest::newRow("decimal period") << 12 << "1.5"
                                        << "60"
                                        << "Information: ERROR!!!\r'1.5' is not a valid integer value";
        QTest::newRow("exponent noise") << 9 << "1E2"
                                        << "60"
                                        << "Information: ERROR!!!\r'1E2' is not a valid integer value";
        QTest::newRow("lone minus index") << 13 << "-"
                                          << "60"
                                          << "Information: ERROR!!!\r'-' is not a valid integer value";
        QTest::newRow("address with a decimal") << 10 << "7.5"
                                                << "60"
                                                << "Information: ERROR!!!\r'7.5' is not a valid integer value";
        // The period of 20 is fine in itself. The comparison needs the frequency as a number too,
        // so the message quotes the "60.5" from the other box.
        QTest::newRow("valid period against a decimal frequency")
            << 12 << "20"
            << "60.5"
            << "Information: ERROR!!!\r'60.5' is not a valid integer value";
    }
    void textThatIsNoWholeNumberWritesNothing()
    {
        QFETCH(int, boxNumber);
        QFETCH(QString, typed);
        QFETCH(QString, frequency);
        QFETCH(QString, expectedMessage);
        app->fake.setReply("WritePeriod", "A");
        box(8)->setText(frequency);

        typeAndEnter(boxNumber, typed);

        QCOMPARE(app->presenter.shown, QStringList{expectedMessage});
        QCOMPARE(writes(), QStringList{});
        // Text that cannot be read as a whole number stays in the box with the change pending, so
        // it can be corrected. A value out of range, such as noise 49, is replaced by the old text
        // instead.
        QCOMPARE(box(boxNumber)->text(), typed);
        QVERIFY(state().EditPending);
    }

    void enterTwiceAfterOneChange_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<int>("expectedWrites");
        // The second "A" must stay unused: the acknowledged write ended the change, so the second
        // Enter finds nothing pending.
        QTest::newRow("acknowledged first write is not repeated") << QStringList{"A", "A"} << 1;
        QTest::newRow("unacknowledged write is repeated by the second Enter") << QStringList{"N", "N"} << 2;
    }
    void enterTwiceAfterOneChange()
    {
        QFETCH(QStringList, replies);
        QFETCH(int, expectedWrites);
        // The replies are handed out one per write, in this order.
        app->fake.queueReplies("WriteFlow", replies);

        typeAndEnter(11, QStringLiteral("120"));
        // Nothing is typed between the two Enter presses, so a second write can only come from the
        // change still being pending.
        QTest::keyClick(box(11), Qt::Key_Return);

        QCOMPARE(writes(), QStringList(expectedWrites, QStringLiteral("WriteFlow 3 5 120")));
        // The hourglass must be gone after a write without acknowledgement as well.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        if (replies.first() == QLatin1String("N")) {
            // A silent counter shows nothing: no message, tone or status text.
            QCOMPARE(app->presenter.shown, QStringList{});
            QCOMPARE(app->toneOutput.tones, QStringList{});
            QCOMPARE(app->window->statusText(0), QString());
            QCOMPARE(box(11)->text(), QStringLiteral("120"));
            QVERIFY(state().EditPending);
        }
    }

    void enteringAndLeavingUnchangedWritesNothing()
    {
        // The reply is prepared so that an unwanted write would go through and show up in the
        // calls.
        app->fake.setReply("WriteIndex", "A");
        editor().Edit12Enter(box(13));
        // The text was never set after the entry, so nothing is pending, and neither leaving the
        // box nor pressing Enter may send anything.
        editor().Edit13Exit(box(13));
        QTest::keyClick(box(13), Qt::Key_Return);
        QCOMPARE(app->fake.calls, QStringList{});
    }

    void writeDelayFollowsEachWrite()
    {
        app->state.CommDelay = 50;
        app->fake.setReply("WriteIndex", "A");
        // Selecting the device in init may have recorded waits already, so they are dropped before
        // the write.
        app->waiter.waits.clear();
        // The box holds 7 from init; 8 makes it a real change that is in range.
        typeAndEnter(13, QStringLiteral("8"));
        // The write's delay, then the device check's 25 ms.
        QCOMPARE(app->waiter.waits, (QList<int>{50, 25}));
    }

    void addressChangeNotConfirmedWritesNothing()
    {
        app->fake.setReply("WriteAddress", "A");
        app->presenter.answers = {MessageAnswer::No};

        typeAndEnter(10, QStringLiteral("10"));

        // The question comes before the write, so answering No leaves the counter untouched.
        QCOMPARE(app->presenter.shown, QStringList{kAddressWarning});
        QCOMPARE(writes(), QStringList{});
        QCOMPARE(box(10)->text(), QStringLiteral("10"));
        QVERIFY(state().EditPending);
        QCOMPARE(state().CurrentAddress, QStringLiteral("05"));
        // PreviousAddress is still empty here, because it is filled only after a Yes. The address
        // itself is kept as two hexadecimal digits, so 5 reads "05".
        QCOMPARE(state().PreviousAddress, QString());
        QVERIFY(!app->subsystems->selection().TimerChangeAddress()->isActive());
    }

    void addressChangeConfirmedHandsOverToTheSwitch()
    {
        app->fake.setReply("WriteAddress", "A");
        app->presenter.answers = {MessageAnswer::Yes};

        typeAndEnter(10, QStringLiteral("10"));

        QCOMPARE(app->presenter.shown, QStringList{kAddressWarning});
        // Sent to the counter's present address; no device check yet.
        QCOMPARE(app->fake.calls, QStringList{"WriteAddress 3 5 10"});
        // The new address 10 is "0A" in hexadecimal. The old one is kept beside it in
        // PreviousAddress while the timer for the switch is running.
        QCOMPARE(state().CurrentAddress, QStringLiteral("0A"));
        QCOMPARE(state().PreviousAddress, QStringLiteral("05"));
        QCOMPARE(app->window->statusText(0), QStringLiteral(" Address Changed"));
        QVERIFY(!state().EditPending);
        QVERIFY(app->subsystems->selection().TimerChangeAddress()->isActive());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

        // The switch's tick follows the counter to the button that shows 10.
        app->answerAt(10);
        // The tick is run by hand instead of waiting for the timer. The counter must answer at 10
        // before it, because the switch looks for it there and DeviceReady is checked right after.
        app->subsystems->selection().TimerChangeAddressTimer();
        QCOMPARE(state().AddrSlot, 10);
        QVERIFY(state().DeviceReady);
    }

    void addressChangeNotAcknowledgedKeepsTheAddress()
    {
        app->fake.setReply("WriteAddress", "N");
        app->presenter.answers = {MessageAnswer::Yes};

        typeAndEnter(10, QStringLiteral("10"));

        QCOMPARE(writes(), QStringList{"WriteAddress 3 5 10"});
        QCOMPARE(state().CurrentAddress, QStringLiteral("05"));
        // PreviousAddress is filled before the counter has acknowledged, so after an "N" it equals
        // CurrentAddress. The switch must not start in this case, hence the check that its timer
        // is idle.
        QCOMPARE(state().PreviousAddress, QStringLiteral("05"));
        QVERIFY(!app->subsystems->selection().TimerChangeAddress()->isActive());
        QVERIFY(state().EditPending);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void readOnlyAddressBoxIgnoresEnterAndExit()
    {
        // Both the acknowledgement and the Yes are ready, so a handler that ignored the read-only
        // state would show the warning and write the address.
        app->fake.setReply("WriteAddress", "A");
        app->presenter.answers = {MessageAnswer::Yes};
        editor().Edit12Enter(box(10));
        // The change is made before the box turns read-only, so there is a pending edit that the
        // handlers could act on.
        box(10)->setText(QStringLiteral("10"));
        box(10)->setReadOnly(true);

        // The handlers are called directly, which tests their own check of the read-only state and
        // not the widget's handling of keys.
        editor().Edit10KeyDown(box(10), Qt::Key_Return);
        editor().Edit10Exit(box(10));

        QCOMPARE(app->presenter.shown, QStringList{});
        QCOMPARE(app->fake.calls, QStringList{});
    }

    void runningSequenceBlocksEveryBox_data()
    {
        QTest::addColumn<int>("boxNumber");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("polling");
        // The two arrays run in parallel: valid[i] is a value that boxes[i] would accept with the
        // data from init, such as period 20 below frequency 60. Only the running sequence can then
        // be the reason that nothing is written.
        const int boxes[] = {12, 8, 9, 10, 11, 13};
        const char *valid[] = {"20", "90", "120", "9", "120", "9"};
        for (int i = 0; i < 6; ++i) {
            // Row names are built from the box number and the kind of sequence, so a failure tells
            // which of the twelve combinations it came from.
            QTest::addRow("polling blocks Edit%d", boxes[i]) << boxes[i] << QString::fromLatin1(valid[i]) << true;
            QTest::addRow("a CalROM sequence blocks Edit%d", boxes[i])
                << boxes[i] << QString::fromLatin1(valid[i]) << false;
        }
        // The block comes before the range check, so even 49 must not bring up message A.
        QTest::newRow("polling blocks the message of a bad noise") << 9 << "49" << true;
    }
    void runningSequenceBlocksEveryBox()
    {
        QFETCH(int, boxNumber);
        QFETCH(QString, typed);
        QFETCH(bool, polling);
        for (const char *name : {"WritePeriod", "WriteFreq", "WriteNoise", "WriteAddress", "WriteFlow", "WriteIndex"})
            app->fake.setReply(name, "A");
        // With a Yes waiting, an address change that slipped past the block would be written and
        // not just asked about.
        app->presenter.answers = {MessageAnswer::Yes};
        (polling ? state().PollingOn : state().CalBusy) = true;

        // Each row sets just one of the two flags, PollingOn or CalBusy, before typing, so either
        // one has to block on its own.
        typeAndEnter(boxNumber, typed);
        // Leaving the box is ignored as well.
        (editor().*exitOf(boxNumber))(box(boxNumber));

        QCOMPARE(app->fake.calls, QStringList{});
        QCOMPARE(app->presenter.shown, QStringList{});
        // The typed text and the pending change both survive, so the edit is not lost while the
        // sequence runs.
        QCOMPARE(box(boxNumber)->text(), typed);
        QVERIFY(state().EditPending);
    }

    void leavingARefusedBoxReturnsTheFocusWithoutWritingTheNext()
    {
        // Both writes would be acknowledged, so a value wrongly sent from either box would appear
        // in the list of writes.
        app->fake.setReply("WriteIndex", "A");
        app->fake.setReply("WriteNoise", "A");
        // This test needs real focus changes to call the enter and exit handlers, so the window
        // has to be shown and active before setFocus is used.
        app->showActive();
        QTRY_VERIFY(app->window->isActiveWindow());
        box(9)->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(box(9)->hasFocus());
        // Typed only once the box has the focus, because entering it remembers 100 as the text to
        // restore.
        box(9)->setText(QStringLiteral("49"));

        // The technician clicks into the index box, which holds 7.
        box(13)->setFocus(Qt::MouseFocusReason);

        QCOMPARE(app->presenter.shown, QStringList{kMessageA});
        QCOMPARE(box(9)->text(), QStringLiteral("100"));
        // The focus may come back only after further events, so this waits for it, while the
        // message and the restored text must be there at once.
        QTRY_VERIFY(box(9)->hasFocus());
        QCOMPARE(writes(), QStringList{});
        // Back in the noise box, a new cycle started with the restored text.
        QCOMPARE(state().EditOldText, QStringLiteral("100"));
        // The restored text must not count as a new change, or leaving the noise box again would
        // write 100 without anyone having typed it.
        QVERIFY(!state().EditPending);
    }
};

// The moc output is included after the class because the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestParameterEditor)
#include "test_parameter_editor.moc"
