// Saving the shown thresholds to a file, writing a file's thresholds back
// with a read-back check, and the backup a write takes first when asked to.
#include "calib/CalibFixture.h"
#include "support/device/FullDisk.h"

#include "calib/ThresholdBackup.h"
#include "calib/ThresholdFiles.h"
#include "device/LinkFactory.h"
#include "device/bus/LoggedLibrary.h"
#include "device/bus/SessionLog.h"
#include "device/records/AppSettings.h"
#include "device/records/CalromJournal.h"
#include "device/records/ThresholdFileFormat.h"
#include "shell/MainWindow.h"
#include "shell/OptionsDialog.h"
#include "shell/PBEdit.h"
#include "shell/StartupController.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// CalROM address of each threshold, position 1 first. The address is four times the particle size
// the tests name: position 5 is cell 24 and size 6, position 6 is cell 28 and size 7. The last one
// breaks the even step of 4: position 16 is cell 400 and size 100. Command order, kHeld and
// kFromFile all rely on this order.
const int kCellOrder[16] = {8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64, 400};
// What the scripted counter holds to start with, position 1 first.
const std::array<int, 16> kHeld = {161,  452,  603,  904,  1205, 1456, 1707, 1808,
                                   2309, 3010, 3311, 3612, 3813, 4314, 6215, 47116};
// What the file brings: every position differs from kHeld.
const std::array<int, 16> kFromFile = {170,  460,  610,  910,  1300, 1460, 1710, 1810,
                                       2310, 3020, 3320, 3620, 3820, 4320, 6220, 47000};

// Both the fixed writes (v3.0, v4.0) and the write from a file are expected to ask with this same
// text, so one constant serves all of them. The \r characters are part of the compared text.
const QString kWriteWarning = QStringLiteral(
    "WARNING!!!\rYou are about to overwrite the current CalROM thresholds!!!\rAre you sure you want to continue?");

// Four hex digits of value, four of cell, then eight zeros; the scripted counter takes a zero
// third group as a write. Value 170 for cell 8 gives 00AA000800000000. The upper case matters
// because the tests compare commands as text.
QString writeCommand(int value, int cell)
{
    return QStringLiteral("%1%2").arg(value, 4, 16, QLatin1Char('0')).arg(cell, 4, 16, QLatin1Char('0')).toUpper()
           + QStringLiteral("00000000");
}

// The value group stays zero and the third group is 0001, which makes the scripted counter
// remember the address and answer it at the next GetThreshHold. Cell 20 gives 0000001400010000.
QString readCommand(int cell)
{
    return QStringLiteral("0000%1").arg(cell, 4, 16, QLatin1Char('0')).toUpper() + QStringLiteral("00010000");
}

// The sixteen commands of one complete read, in position order. Tests use the whole list for a
// finished read and its first entries for one that was cut short.
QStringList readCommands()
{
    QStringList out;
    for (int cell : kCellOrder)
        out << readCommand(cell);
    return out;
}

// Turns values in position order into the address-to-value map a CalromCounter keeps. Cell 6 is
// not among the sixteen, so a test that expects it written has to add it.
QMap<int, int> cellsOf(const std::array<int, 16> &values)
{
    QMap<int, int> cells;
    for (int n = 0; n < 16; ++n)
        cells[kCellOrder[n]] = values[static_cast<std::size_t>(n)];
    return cells;
}

// Builds a set with a fixed link, port and time, so the file text made from it is the same in
// every run. The preview test expects exactly these details in its caption. The default address 3
// is the counter that Bench selects.
ThresholdSet setOf(const std::array<int, 16> &values, int address = 3)
{
    ThresholdSet set;
    set.address = address;
    set.link = QStringLiteral("test");
    set.port = 1;
    set.time = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    set.values = values;
    return set;
}

// Replaces whatever the path held. Returns the path, so a call can stand where a file name is
// needed, or a null text if the file cannot be opened, which callers can test with isEmpty().
QString writeFile(const QString &path, const QByteArray &text)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    out.write(text);
    return path;
}

// Thresh() counts positions from 1 while the array counts from 0, hence the n - 1: position 16
// shows values[15].
void showValues(TestApp &app, const std::array<int, 16> &values)
{
    for (int n = 1; n <= 16; ++n)
        app.window->Thresh(n)->setText(QString::number(values[static_cast<std::size_t>(n - 1)]));
}

// One outcome for each journal line, oldest first; an absent file gives an empty list. A line that
// does not parse is listed as Read, so it keeps its place and makes a comparison with Written and
// Aborted fail instead of vanishing.
QList<CalromOutcome> journalOutcomes(const QString &path)
{
    QList<CalromOutcome> outcomes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return outcomes;
    while (!file.atEnd()) {
        const auto entry = parseJournalLine(file.readLine().trimmed());
        outcomes << (entry ? entry->record.outcome : CalromOutcome::Read);
    }
    return outcomes;
}

// Names only, without folders. A backups folder that was never made, or a plain file standing in
// its place, gives an empty list, so the callers can use isEmpty() for "no backup was left" in
// either case.
QStringList backupsIn(const LinkedApp &app)
{
    return QDir(app.settingsDir.filePath(QStringLiteral("backups"))).entryList(QDir::Files);
}

// A scripted counter at address 3 holding kHeld, the window showing it, and
// a file with kFromFile for the write from a file.
struct Bench {
    TestApp app;
    CalromCounter counter;
    QString filePath;

    // The order matters: the counter has its cells and is installed as responder before the
    // selection, and the call record is cleared last, so a test sees only the calls it causes
    // itself. The responder keeps a pointer to the counter member, so a Bench has to stay where it
    // was built and must not be copied or moved.
    Bench()
    {
        counter.cells = cellsOf(kHeld);
        counter.install(app.fake);
        selectCounter(app);
        // The slot's stored thresholds agree with the shown fields, as after a real read. The
        // write test later finds these values again in SlotLastThresholds.
        for (int n = 1; n <= 16; ++n)
            app.state.SlotThresholds[3][n] = kHeld[static_cast<std::size_t>(n - 1)];
        showValues(app, kHeld);
        filePath =
            writeFile(app.settingsDir.filePath(QStringLiteral("file.json")), thresholdFileText(setOf(kFromFile)));
        // The open dialog is answered with this file in advance; a test that wants another file
        // sets openPath again before it starts the write.
        app.fileDialogs.openPath = filePath;
        app.fake.clear();
    }

    ThresholdFiles &files() { return app.subsystems->thresholdFiles(); }
    CalromSequences &sequences() { return app.subsystems->sequences(); }
};

} // namespace

// Each slot is one test, and a slot ending in _data supplies the rows for the test of the same
// name. Most tests build a Bench, queue the answers to the message boxes, start a command, and
// then drive the sequence with runTicks, because the timers are set too long to fire. Results are
// judged from outside: commands sent, cells held, boxes shown, status text and files on disk.
// Answers must be queued before the command starts, since the boxes are answered while it runs.
class TestThresholdFiles : public QObject {
    Q_OBJECT

private slots:
    void saveWritesTheShownThresholds()
    {
        Bench b;
        const QString target = b.app.settingsDir.filePath(QStringLiteral("saved.json"));
        b.app.fileDialogs.savePath = target;

        b.files().saveAction()->trigger();

        // The suggested name is made of the counter's address and the application's clock, which
        // stands at 2026-01-02 10:00 UTC in these tests.
        QCOMPARE(b.app.fileDialogs.suggestedNames, QStringList{"calrom-3-20260102-1000.json"});
        QString error;
        const auto saved = readThresholdFile(target, &error);
        QVERIFY2(saved, qPrintable(error));
        // Reading the file back with the program's own reader checks the format and the values at
        // once, and the error text explains a failure.
        QCOMPARE(saved->values, kHeld);
        QCOMPARE(saved->address, 3);
        QCOMPARE(saved->link, QStringLiteral("test"));
        QCOMPARE(saved->port, 1);
        QCOMPARE(saved->time, QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC));
        QVERIFY(b.app.fake.calls.isEmpty()); // the fields are saved as shown: no device call
        QCOMPARE(b.app.window->StatusBar1()->outcome(), QStringLiteral("Thresholds saved to saved.json"));
    }

    // The saved file and the backup hold their own copy of the link text
    // given when they were built, so a caller's text may go away or change.
    void savedFileAndBackupKeepTheLinkTextTheyWereBuiltWith()
    {
        Bench b;
        // Changed only after the application is built. If the saver or the backup looked the link
        // up at save time, the files would say serial instead of test.
        b.app.services->linkInUse = QStringLiteral("serial");
        const QString target = b.app.settingsDir.filePath(QStringLiteral("saved.json"));
        b.app.fileDialogs.savePath = target;
        QString error;

        b.files().saveAction()->trigger();
        QVERIFY2(b.app.subsystems->backup().save(kHeld, &error), qPrintable(error));

        for (const QString &path : {target, b.app.subsystems->backup().lastPath()}) {
            const auto kept = readThresholdFile(path, &error);
            QVERIFY2(kept, qPrintable(path + QStringLiteral(": ") + error));
            QCOMPARE(kept->link, QStringLiteral("test"));
        }
    }

    void saveOnAFullDiskKeepsTheOldFileAndSaysWhy()
    {
        Bench b;
        const QString target = b.app.settingsDir.filePath(QStringLiteral("saved.json"));
        // The old content differs from what the fields show, so a file that was replaced after all
        // could not pass for the old one.
        const QByteArray old = thresholdFileText(setOf(kFromFile));
        QVERIFY(!writeFile(target, old).isEmpty());
        b.app.fileDialogs.savePath = target;

        {
            // No file beyond 100 bytes: the disk is full before the file is.
            FileSizeLimit limit(100);
            b.files().saveThresholds();
        }

        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), old);
        // A write beyond the size limit fails with EFBIG, so the message has to carry that system
        // text. It reaches the user with the path in native form, followed by the reason.
        QCOMPARE(b.app.presenter.texts(),
                 QStringList{QStringLiteral("ERROR!!!\rThe thresholds could not be saved to %1: %2")
                                 .arg(QDir::toNativeSeparators(target), qt_error_string(EFBIG))});
        QCOMPARE(b.app.window->StatusBar1()->outcome(), QStringLiteral("Thresholds not saved"));
    }

    void saveIsRefusedUnlessEveryFieldHoldsAWord_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");

        // Position 5 is reported as size 6 and position 16 as size 100: the messages speak of
        // sizes, not positions. 65536 is the smallest number that fails, since 65535 (FFFF) is the
        // largest that fits the four hex digits of a command.
        QTest::newRow("an empty field")
            << 5 << QString()
            << "ERROR!!!\rThe thresholds cannot be saved while a field is empty (size 6).\rRead Cal fills all sixteen.";
        QTest::newRow("a value beyond one CalROM word")
            << 16 << "65536"
            << "ERROR!!!\rThe threshold of size 100 is no value 0-65535: \"65536\".";
    }

    void saveIsRefusedUnlessEveryFieldHoldsAWord()
    {
        QFETCH(int, position);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Bench b;
        b.app.fileDialogs.savePath = b.app.settingsDir.filePath(QStringLiteral("saved.json"));
        // Only this one field is spoiled; the other fifteen keep valid values from Bench, so the
        // message can only come from the position of the row.
        b.app.window->Thresh(position)->setText(text);

        b.files().saveThresholds();

        QCOMPARE(b.app.presenter.texts(), QStringList{message});
        QVERIFY(b.app.fileDialogs.suggestedNames.isEmpty()); // refused before any file is asked for
        QVERIFY(!QFile::exists(b.app.fileDialogs.savePath));
    }

    // The full path of a write from a file: preview, warning, writes, an automatic Read Cal, and
    // the comparison of what was read with the file. Only that last comparison yields the
    // "verified" text, so it is expected as the last box and as the status.
    void writeFromFileRestoresEverySizeAndVerifies()
    {
        Bench b;
        b.app.presenter.answers << MessageAnswer::Yes;

        // Going through the menu action also checks that it is connected; the ticks then carry the
        // write and the read that follows it, as runTicks goes on while either timer is armed.
        b.files().writeFromFileAction()->trigger();
        const int ticks = runTicks(b.sequences());

        // The preview showed the file beside the fields, then the write warning.
        QCOMPARE(b.app.fileDialogs.previews.size(), 1);
        QCOMPARE(b.app.fileDialogs.previews.first().file.values, kFromFile);
        QCOMPARE(b.app.fileDialogs.previews.first().shown.front(), QStringLiteral("161"));
        QCOMPARE(b.app.presenter.texts(), (QStringList{kWriteWarning, "All 16 thresholds verified"}));
        // Cell 6 with position 1's value, positions 1 to 16, then Read Cal.
        QStringList expected{writeCommand(kFromFile[0], 6)};
        for (int n = 0; n < 16; ++n)
            expected << writeCommand(kFromFile[static_cast<std::size_t>(n)], kCellOrder[n]);
        QCOMPARE(calromCommands(b.app.fake), expected + readCommands());
        // 17 writes and 16 reads make 33 commands in 32 ticks, so the extra write to cell 6 gets
        // no tick of its own.
        QCOMPARE(ticks, 16 + 16);
        QMap<int, int> written = cellsOf(kFromFile);
        // Cell 6 is no threshold position, so cellsOf does not supply it; it must end up with the
        // same value as position 1, here 170. Comparing the whole map also shows that no other
        // cell was touched.
        written[6] = kFromFile[0];
        QCOMPARE(b.counter.cells, written);
        for (int n = 1; n <= 16; ++n) {
            QCOMPARE(b.app.window->Thresh(n)->text(), QString::number(kFromFile[static_cast<std::size_t>(n - 1)]));
            // The values shown before the write move to the slot's last thresholds, so position 1
            // shows 170 and still remembers 161.
            QCOMPARE(b.app.state.SlotLastThresholds[3][n], kHeld[static_cast<std::size_t>(n - 1)]);
        }
        // The write's tone, the read's, each followed by the device check's.
        QCOMPARE(b.app.toneOutput.tones, QStringList({"1200/100", "800/100", "1200/100", "800/100"}));
        QCOMPARE(b.app.window->StatusBar1()->outcome(), QStringLiteral("All 16 thresholds verified"));
        QVERIFY(!b.app.state.CalBusy);
    }

    void readBackThatDiffersListsTheSizes()
    {
        Bench b;
        // The counter acknowledges the writes of sizes 6 and 100 but keeps its values.
        b.app.fake.responder = [&b](const QString &name, int, const QString &argument) {
            // Answering here keeps the command from the scripted counter, so cells 24 and 400
            // still hold 1205 and 47116 when Read Cal asks for them. An acknowledged write
            // therefore does not count as verified.
            if (name == QLatin1String("WriteThreshHold")
                && (argument == writeCommand(kFromFile[4], 24) || argument == writeCommand(kFromFile[15], 400)))
                return QStringLiteral("A");
            return b.counter.answer(name, argument);
        };
        b.app.presenter.answers << MessageAnswer::Yes;

        b.files().writeFromFile();
        runTicks(b.sequences());

        QCOMPARE(b.app.presenter.texts().last(),
                 QStringLiteral("ERROR!!!\rThe counter holds other values than the file at 2 sizes:\r"
                                "6: counter 1205, file 1300\r100: counter 47116, file 47000"));
        QCOMPARE(b.app.window->StatusBar1()->outcome(), QStringLiteral("Thresholds differ from the file at 2 sizes"));
    }

    void refusedSeventhWriteAbortsAndVerifiesNothing()
    {
        Bench b;
        // Cell 6 is written first, then sizes 2, 3, 4, 5 and 6, which makes size 7 the seventh
        // command. The refusal is tied to the exact command text, so the reads and the other
        // writes are answered as usual.
        b.counter.refused << writeCommand(kFromFile[5], 28); // the seventh command: size 7
        b.app.presenter.answers << MessageAnswer::Yes;

        b.files().writeFromFile();
        runTicks(b.sequences());

        const QStringList commands = calromCommands(b.app.fake);
        QCOMPARE(commands.size(), 7);
        QCOMPARE(commands.last(), writeCommand(kFromFile[5], 28));
        // The write sequence's abort, and no Read Cal after it.
        QCOMPARE(b.app.toneOutput.tones.first(), QStringLiteral("400/100"));
        QCOMPARE(b.app.window->statusText(0), QStringLiteral(" Process Aborted"));
        // The status names the size at which the write stopped, so the user can tell how far the
        // counter was changed: the sizes before it already hold the file's values.
        QCOMPARE(b.app.window->StatusBar1()->outcome(), QStringLiteral("Write from file aborted at size 7"));
        QCOMPARE(b.app.presenter.texts(), QStringList{kWriteWarning});
        // The journal keeps an entry for each acknowledged write and one for the refused command:
        // six Written, then Aborted. The write to cell 6 is one of the six.
        QCOMPARE(journalOutcomes(b.app.journal.path()),
                 (QList<CalromOutcome>(6, CalromOutcome::Written) << CalromOutcome::Aborted));
        QVERIFY(!b.app.state.CalBusy);
        // An abort ends the sequence, not the selection: the counter stays ready and the busy mark
        // is gone, so another command can start.
        QVERIFY(b.app.state.DeviceReady);
    }

    void declinedStepsSendNothing_data()
    {
        QTest::addColumn<bool>("previewAccepted");
        QTest::addColumn<int>("boxes");

        // The number is how many message boxes appear. With the preview cancelled, the queued No
        // is never used, because the warning comes only after an accepted preview.
        QTest::newRow("cancelling the preview asks nothing more") << false << 0;
        QTest::newRow("No in the write warning ends it") << true << 1;
    }

    void declinedStepsSendNothing()
    {
        QFETCH(bool, previewAccepted);
        QFETCH(int, boxes);
        Bench b;
        b.app.fileDialogs.acceptsPreview = previewAccepted;
        b.app.presenter.answers << MessageAnswer::No;

        b.files().writeFromFile();

        QCOMPARE(b.app.presenter.shown.size(), boxes);
        QVERIFY(b.app.fake.calls.isEmpty());
        // No ticks are run here, so an empty call record alone would not prove much: a write might
        // be waiting for its first tick. An idle write timer rules that out.
        QVERIFY(!b.sequences().oCalWriteTimer()->isActive());
        QCOMPARE(b.app.window->Thresh(1)->text(), QStringLiteral("161"));
        QVERIFY(!b.app.state.CalBusy);
    }

    // The demo bus with a session log: nothing of a refused file reaches the counter.
    void refusedFileSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("place");

        const QByteArray good = thresholdFileText(setOf(kFromFile));
        QTest::newRow("text that is not JSON") << good.left(good.size() / 2) << "bad.json is refused: line ";
        // The replacement works on a copy, because QByteArray::replace changes the object it is
        // called on. 170 is position 1's value, so the refusal has to point at thresholds[0]. The
        // line break in the pattern makes sure that a whole value is replaced, not the start of a
        // longer number.
        QTest::newRow("a value outside one CalROM word")
            << QByteArray(good).replace("\"value\": 170\n", "\"value\": 70000\n")
            << "bad.json is refused: thresholds[0].value: 70000 is outside 0-65535";
    }

    void refusedFileSendsNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, place);
        QString error;
        std::unique_ptr<DeviceLibrary> bus = createLink(QStringLiteral("sim"), &error);
        QVERIFY2(bus, qPrintable(error));
        QTemporaryDir dir;
        SessionLog log;
        QVERIFY(log.open(dir.filePath(QStringLiteral("session.log"))));
        // The wrapper refers to the bus and the log, and the application to the wrapper. Declared
        // in this order, the application goes first at the end of the test and nothing outlives
        // what it uses.
        LoggedLibrary logged(*bus, log);
        RecordingToneOutput tones;
        RecordingWaiter waiter;
        LinkedApp app(logged, tones, waiter);
        app.select(3);
        // The file entries of the menu follow Write v3.0. With the button enabled, a write that
        // does not happen is due to the file and not to a missing selection.
        QVERIFY(app.window->Button1()->isEnabled());
        app.fileDialogs.openPath = writeFile(dir.filePath(QStringLiteral("bad.json")), text);
        app.presenter.answers << MessageAnswer::Yes;

        app.subsystems->thresholdMenu().menu()->actions().at(1)->trigger();

        QCOMPARE(app.presenter.shown.size(), 1);
        QVERIFY2(app.presenter.texts().first().contains(place), qPrintable(app.presenter.texts().first()));
        QVERIFY(app.presenter.texts().first().endsWith(QLatin1String("\rNothing was written.")));
        // The file is checked before the preview, so a refused one never gets that far, and the
        // queued Yes stays unused.
        QVERIFY(app.fileDialogs.previews.isEmpty());
        QFile written(log.fileName());
        // The log is read through a second handle while the application still has it open, so the
        // calls have to be on disk already for the next checks to find them.
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray session = written.readAll();
        QVERIFY(session.contains("CALL GetAuxes")); // the log was kept: the selection is in it
        QVERIFY(!session.contains("WriteThreshHold"));
    }

    // On the demo bus: the thresholds of counter 3 saved, written onto
    // counter 12 whose CalROM was made to differ, and read back equal.
    void saveThenRestoreOntoAnotherCounter()
    {
        QString error;
        std::unique_ptr<DeviceLibrary> bus = createLink(QStringLiteral("sim"), &error);
        QVERIFY2(bus, qPrintable(error));
        RecordingToneOutput tones;
        RecordingWaiter waiter;
        LinkedApp app(*bus, tones, waiter);
        CalromSequences &sequences = app.subsystems->sequences();
        sequences.setTimerIntervals(24 * 3600 * 1000);
        // Selects a counter, runs a full Read Cal and takes the values from the fields. It leaves
        // that counter selected and its values on display, which the save further down depends on.
        const auto readCounter = [&](int slot) {
            app.select(slot);
            app.window->Button3()->click();
            runTicks(sequences);
            std::array<int, 16> shown{};
            for (int n = 1; n <= 16; ++n)
                shown[static_cast<std::size_t>(n - 1)] = app.window->Thresh(n)->text().toInt();
            return shown;
        };
        app.select(12);
        app.presenter.answers << MessageAnswer::Yes;
        app.window->Button2()->click(); // counter 12 gets the v4.0 table, counter 3 keeps v3.0
        runTicks(sequences);
        const std::array<int, 16> before12 = readCounter(12);
        // Counter 3 has to be read last: saveThresholds saves whatever the fields show and the
        // address selected at that moment. With the two reads swapped, the file would hold counter
        // 12.
        const std::array<int, 16> saved3 = readCounter(3);
        // Without a difference beforehand, the final comparison would pass even if the restore had
        // written nothing.
        QVERIFY(before12 != saved3);
        app.fileDialogs.savePath = app.settingsDir.filePath(QStringLiteral("counter3.json"));
        app.subsystems->thresholdFiles().saveThresholds();

        app.select(12);
        app.fileDialogs.openPath = app.fileDialogs.savePath;
        app.presenter.answers << MessageAnswer::Yes;
        app.subsystems->thresholdFiles().writeFromFile();
        runTicks(sequences);

        QCOMPARE(app.presenter.texts().last(), QStringLiteral("All 16 thresholds verified"));
        // The preview knows both addresses, the one in the file and the one selected. They differ
        // here, and the write still goes ahead once it is confirmed.
        QCOMPARE(app.fileDialogs.previews.last().file.address, 3);
        QCOMPARE(app.fileDialogs.previews.last().selectedAddress, 12);
        // Reads counter 12 once more rather than trusting the fields, which could still show
        // values from the write itself.
        QCOMPARE(readCounter(12), saved3);
    }

    void backupIsTakenBeforeTheWriteWhenOn_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("Write v3.0") << "v3";
        QTest::newRow("Write v4.0") << "v4";
        QTest::newRow("Write Thresholds from File") << "file";
    }

    void backupIsTakenBeforeTheWriteWhenOn()
    {
        QFETCH(QString, write);
        Bench b;
        b.app.settings->setFlag(setting::BackupBeforeWrite.key(), true);
        const QString backupPath = b.app.settingsDir.filePath(QStringLiteral("backups/calrom-3-20260102T100000Z.json"));
        // What the backup held when the counter took its first write.
        std::optional<ThresholdSet> atFirstWrite;
        bool firstWriteSeen = false;
        b.counter.onCommand = [&](const QString &command) {
            // The hook runs for every command, so reads have to be told apart: they end in
            // 00010000, writes in 00000000. Only the first write counts, as later ones say nothing
            // about the order.
            if (firstWriteSeen || !command.endsWith(QLatin1String("00000000")))
                return;
            firstWriteSeen = true;
            QString reason;
            // The scripted counter calls the hook before it stores the value, so the file is
            // looked up while no cell has changed yet. A missing or unreadable backup leaves
            // atFirstWrite empty, and the check after the run fails.
            atFirstWrite = readThresholdFile(backupPath, &reason);
        };
        b.app.presenter.answers << MessageAnswer::Yes;

        if (write == QLatin1String("file"))
            b.files().writeFromFile();
        else
            (write == QLatin1String("v3") ? b.app.window->Button1() : b.app.window->Button2())->click();
        runTicks(b.sequences());

        QVERIFY(firstWriteSeen);
        QVERIFY2(atFirstWrite, "the backup was on disk before the first write");
        QCOMPARE(atFirstWrite->values, kHeld);
        QCOMPARE(atFirstWrite->address, 3);
        // The backup holds what the counter answers, not what the fields show: a full read of
        // sixteen commands comes before the first write.
        QCOMPARE(calromCommands(b.app.fake).mid(0, 16), readCommands());
        QCOMPARE(backupsIn(b.app), QStringList{"calrom-3-20260102T100000Z.json"});
        QCOMPARE(b.app.presenter.texts().first(), kWriteWarning);
    }

    // The backup on its own, built from only what it uses: the selected
    // counter, the setting and the link the program was started with.
    void backupKeepsTheSelectedCounterAndTheLinkAndNeverOverwrites()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SharedState state;
        // The address is hex text: 0C is counter 12, and both the file name and the saved address
        // use the decimal form.
        state.CurrentAddress = QStringLiteral("0C");
        state.ComPort = 4;
        // An ini file in the temporary folder keeps the test away from the settings of whoever
        // runs it and starts without any key, so the first check sees the default, which is off.
        AppSettings settings(
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        const QString link = QStringLiteral("tcp:10.0.0.7:4001");
        const QDateTime time(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC);
        // Asked at every save, the clock hands out a copy each time: its time cannot be moved out.
        const auto clock = [time] { return time; }; // NOLINT(performance-no-automatic-move)
        ThresholdBackup backup(ThresholdBackupServices{.state = state, .settings = settings, .linkInUse = link},
                               dir.path(), clock);

        QVERIFY(!backup.enabled());
        settings.setFlag(setting::BackupBeforeWrite.key(), true);
        QVERIFY(backup.enabled());

        QString error;
        QVERIFY2(backup.save(kHeld, &error), qPrintable(error));
        const QString first = backup.lastPath();
        // The clock has not moved, so the second save would get the same name as the first. It is
        // given -2 at the end instead of replacing the earlier backup.
        QVERIFY2(backup.save(kFromFile, &error), qPrintable(error));

        QCOMPARE(first, dir.filePath(QStringLiteral("backups/calrom-12-20260102T100000Z.json")));
        QCOMPARE(backup.lastPath(), dir.filePath(QStringLiteral("backups/calrom-12-20260102T100000Z-2.json")));
        QString reason;
        // The first file is read only after the second save, so finding kHeld in it proves that
        // the second save left it alone.
        const std::optional<ThresholdSet> kept = readThresholdFile(first, &reason);
        QVERIFY2(kept, qPrintable(reason));
        QCOMPARE(kept->address, 12);
        QCOMPARE(kept->port, 4);
        QCOMPARE(kept->link, link);
        QCOMPARE(kept->time, time);
        QCOMPARE(kept->values, kHeld);
        const std::optional<ThresholdSet> second = readThresholdFile(backup.lastPath(), &reason);
        QVERIFY2(second, qPrintable(reason));
        QCOMPARE(second->values, kFromFile);
    }

    void backupOffAddsNoDeviceCall()
    {
        Bench b;
        b.app.presenter.answers << MessageAnswer::Yes;

        b.app.window->Button1()->click();
        // The first tick is armed: nothing was sent between the Yes and it.
        QVERIFY(b.app.fake.calls.isEmpty());
        runTicks(b.sequences());

        const QStringList commands = calromCommands(b.app.fake);
        // Sixteen commands, all of them writes. With the setting on, sixteen reads would come
        // before them.
        QCOMPARE(commands.size(), 16);
        for (const QString &command : commands)
            QVERIFY2(command.endsWith(QLatin1String("00000000")), qPrintable(command));
        QVERIFY(backupsIn(b.app).isEmpty());
    }

    void abortedBackupReadStopsTheWrite()
    {
        Bench b;
        b.app.settings->setFlag(setting::BackupBeforeWrite.key(), true);
        // Cell 20 is the fourth in the read order, after 8, 12 and 16, so exactly four commands
        // are expected and the remaining twelve reads are never sent.
        b.counter.refused << readCommand(20);
        b.app.presenter.answers << MessageAnswer::Yes;

        b.app.window->Button1()->click();
        runTicks(b.sequences());

        QCOMPARE(calromCommands(b.app.fake), readCommands().mid(0, 4));
        QCOMPARE(b.app.window->statusText(0), QStringLiteral(" Process Aborted"));
        QCOMPARE(b.app.window->StatusBar1()->outcome(), QStringLiteral("Write v3.0 not started: thresholds not saved"));
        // Three values had been read by then, but an incomplete set is not saved, and without a
        // backup the write does not start.
        QVERIFY(backupsIn(b.app).isEmpty());
        QVERIFY(!b.app.state.CalBusy);
    }

    void backupThatCannotBeSavedStopsTheWrite_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("fullDisk"); // else a file stands where the backups folder should be
        QTest::addColumn<QString>("reason");

        QTest::newRow("no backups folder stops Write v4.0") << "v4" << false << "cannot make the folder";
        QTest::newRow("a full disk stops Write v3.0") << "v3" << true << qt_error_string(EFBIG);
        QTest::newRow("a full disk stops Write Thresholds from File") << "file" << true << qt_error_string(EFBIG);
    }
    void backupThatCannotBeSavedStopsTheWrite()
    {
        QFETCH(QString, write);
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        Bench b;
        // All rows fail at saving, after a complete and successful read. The abort during the read
        // has its own test above.
        b.app.settings->setFlag(setting::BackupBeforeWrite.key(), true);
        if (fullDisk) {
            // The disk fills while the backup is written, and only then.
            b.app.writeBackup = [](const QString &path, const QByteArray &data, QString *error) {
                FileSizeLimit limit(100);
                return writeWholeFile(path, data, error);
            };
        } else {
            // A plain file with the folder's name makes it impossible to create the folder.
            QVERIFY(!writeFile(b.app.settingsDir.filePath(QStringLiteral("backups")), "x").isEmpty());
        }
        b.app.presenter.answers << MessageAnswer::Yes;

        if (write == QLatin1String("file"))
            b.files().writeFromFile();
        else
            (write == QLatin1String("v3") ? b.app.window->Button1() : b.app.window->Button2())->click();
        runTicks(b.sequences());

        // The backup's reads, and no write.
        QCOMPARE(calromCommands(b.app.fake), readCommands());
        // The write warning first, then the error: the user has already said Yes when the backup
        // fails, so the message has to add that nothing was written.
        QCOMPARE(b.app.presenter.texts().size(), 2);
        const QString message = b.app.presenter.texts().last();
        QVERIFY2(message.startsWith(QLatin1String("ERROR!!!\rThe thresholds could not be saved: ")),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY(message.endsWith(QLatin1String("\rNothing was written.")));
        // On the full disk this also means that no partly written file is left where it could be
        // taken for a usable backup.
        QVERIFY(backupsIn(b.app).isEmpty());
        QVERIFY(!b.app.state.CalBusy);
    }

    void menuKeysAreCommandsNotEdits_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("saveAsked");
        QTest::addColumn<int>("openAsked");

        QTest::newRow("Ctrl+S in a field asks where to save") << true << int(Qt::Key_S) << 1 << 0;
        QTest::newRow("Ctrl+O in a field asks for a file to write") << true << int(Qt::Key_O) << 0 << 1;
        QTest::newRow("Ctrl+S while Write v3.0 is unavailable does nothing") << false << int(Qt::Key_S) << 0 << 0;
    }

    void menuKeysAreCommandsNotEdits()
    {
        QFETCH(bool, available);
        QFETCH(int, key);
        QFETCH(int, saveAsked);
        QFETCH(int, openAsked);
        Bench b;
        if (!available) {
            // Without a ready device Write v3.0 is unavailable, and the menu entries follow it
            // together with their keys. The field still has the focus, so the keystroke must not
            // turn into an edit either.
            b.app.state.DeviceReady = false;
            b.app.window->Updatebuttonstatus();
        }
        b.app.showActive();
        // Focus and shortcuts work only in an active window, so the test waits for it before it
        // sets the focus.
        QVERIFY(QTest::qWaitForWindowActive(b.app.window.get()));
        TPBNumEdit *field = b.app.window->Thresh(5);
        field->setFocus(Qt::MouseFocusReason);
        QVERIFY(field->hasFocus());

        // Ctrl goes down before the letter, as on a real keyboard. Neither key press may mark the
        // field as edited: a pending edit could be sent to the counter when the focus leaves the
        // field.
        QTest::keyClick(field, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key(key), Qt::ControlModifier);

        QCOMPARE(b.app.fileDialogs.suggestedNames.size(), saveAsked);
        QCOMPARE(b.app.fileDialogs.openAsked, openAsked);
        QVERIFY(!b.app.state.EditPending);
        QCOMPARE(field->text(), QStringLiteral("1205"));
        b.app.window->Thresh(6)->setFocus(Qt::MouseFocusReason); // leaving the field writes nothing
        QVERIFY(b.app.fake.calls.isEmpty());
    }

    void menuFollowsWriteV30()
    {
        Bench b;
        const QList<QAction *> entries = b.app.subsystems->thresholdMenu().menu()->actions();
        QStringList texts;
        for (QAction *entry : entries)
            texts << entry->text();
        QCOMPARE(texts, (QStringList{"Save Thresholds…", "Write Thresholds from File…", "Service Report…"}));
        // True only if both entries are available. While the write runs they are checked one by
        // one, because a false result here would not tell whether one or both were off.
        const auto enabled = [&] { return entries.at(0)->isEnabled() && entries.at(1)->isEnabled(); };
        QVERIFY(enabled());

        b.app.presenter.answers << MessageAnswer::Yes;
        b.app.window->Button1()->click(); // a write runs: Write v3.0 is unavailable
        QVERIFY(!b.app.window->Button1()->isEnabled());
        QVERIFY(!entries.at(0)->isEnabled());
        QVERIFY(!entries.at(1)->isEnabled());
        runTicks(b.sequences());
        QVERIFY(b.app.window->Button1()->isEnabled());
        QVERIFY(enabled());
    }

    void rightClickOnAFieldShowsThePanelMenu()
    {
        Bench b;
        b.app.showActive();
        QVERIFY(QTest::qWaitForWindowActive(b.app.window.get()));
        QMenu *menu = b.app.subsystems->thresholdMenu().menu();
        TPBNumEdit *field = b.app.window->Thresh(9);
        const QPoint at(10, 10);
        // The event carries the position twice, within the field and on the screen; the menu is
        // expected to open at the screen position.
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));

        QApplication::sendEvent(field, &click);

        // The menu may take a moment to appear, so this keeps events running and tries again until
        // it is visible or the time is up.
        QTRY_VERIFY(menu->isVisible());
        // Opening near the pointer is enough: the limit of 40 pixels, horizontal and vertical
        // distance added, leaves room for small shifts by the window system.
        QVERIFY((menu->geometry().topLeft() - field->mapToGlobal(at)).manhattanLength() < 40);
        menu->close();
    }

    void previewShowsTheFileBesideTheFields_data()
    {
        QTest::addColumn<int>("selectedAddress");
        QTest::addColumn<QString>("otherCounter"); // the bold line above the table; empty for none
        QTest::newRow("a file from another counter says so in bold")
            << 12 << "This file is from address 3, not from address 12.";
        QTest::newRow("a file from the selected counter needs no warning") << 3 << QString();
    }

    void previewShowsTheFileBesideTheFields()
    {
        QFETCH(int, selectedAddress);
        QFETCH(QString, otherCounter);
        TestApp app;
        ThresholdPreview preview;
        preview.fileName = QStringLiteral("/somewhere/counter3.json");
        preview.file = setOf(kFromFile);
        // Position 5 gets the file's own value, 1300, and the others keep kHeld. That gives one
        // row where both columns agree and others where they differ, which the bold type has to
        // tell apart.
        for (int n = 0; n < 16; ++n)
            preview.shown[static_cast<std::size_t>(n)] =
                QString::number(n == 4 ? kFromFile[4] : kHeld[static_cast<std::size_t>(n)]);
        // An empty field is allowed in a preview and has to appear as an empty cell, not as 0.
        preview.shown[15].clear();
        preview.selectedAddress = selectedAddress;
        QtThresholdFileDialogs dialogs(app.window.get());
        QStringList row5;
        QStringList row16;
        bool differingBold = false;
        bool sameBold = true;
        QString caption;
        QString warning;
        bool warningBold = false;
        bool warningAboveTable = false;
        // acceptPreview blocks until its dialog closes, so the dialog is inspected from a timer
        // that fires inside its event loop. The findings go into local variables and are checked
        // afterwards, because a failed QVERIFY would leave only the lambda. Their starting values,
        // such as sameBold being true, make the test fail if the lambda finds no dialog.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<ThresholdPreviewDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QTableWidget *table = dialog->table();
            for (int column = 0; column < 3; ++column) {
                row5 << table->item(4, column)->text();
                row16 << table->item(15, column)->text();
            }
            differingBold = table->item(0, 2)->font().bold();
            sameBold = table->item(4, 2)->font().bold();
            caption = dialog->findChild<QLabel *>(QStringLiteral("PreviewCaption"))->text();
            // The line exists only when the addresses differ. For a file from the selected counter
            // the search gives null and the three warning variables keep their empty or false
            // values, which is what that row expects.
            if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("PreviewOtherCounter"))) {
                warning = label->text();
                warningBold = label->font().bold();
                warningAboveTable = label->geometry().bottom() <= table->geometry().top();
            }
            dialog->findChild<QPushButton *>(QStringLiteral("Continue"))->click();
        });

        const bool accepted = dialogs.acceptPreview(preview);

        QVERIFY(accepted);
        QCOMPARE(row5, (QStringList{"6", "1300", "1300"}));
        QCOMPARE(row16, (QStringList{"100", "", "47000"}));
        QVERIFY(differingBold);
        QVERIFY(!sameBold);
        // The caption shows the file name without its folder, and the address, link, port and time
        // come from the file rather than from the current selection.
        QCOMPARE(caption,
                 QStringLiteral("File: counter3.json\nSaved from address 3 (test, port 1) on 2026-01-01 08:00 UTC"));
        QCOMPARE(warning, otherCounter);
        QCOMPARE(warningBold, !otherCounter.isEmpty());
        QCOMPARE(warningAboveTable, !otherCounter.isEmpty());
    }

    void optionsBoxStoresTheBackupSetting_data()
    {
        QTest::addColumn<QString>("stored"); // before; "" for none
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("after");

        QTest::newRow("off by default, checked and OK turns it on") << "" << true << true << "True";
        QTest::newRow("unchecked and OK turns it off") << "True" << false << true << "False";
        QTest::newRow("Cancel stores nothing") << "" << true << false << "";
        // An unchecked box and a missing setting mean the same, so pressing OK does not write
        // "False" where nothing was stored.
        QTest::newRow("an untouched box stores nothing") << "" << false << true << "";
    }

    void optionsBoxStoresTheBackupSetting()
    {
        QFETCH(QString, stored);
        QFETCH(bool, check);
        QFETCH(bool, ok);
        QFETCH(QString, after);
        TestApp app;
        app.state.CommDelay = 50;
        // For rows without a stored value the key stays absent, which is a different starting
        // point from an empty or "False" entry.
        if (!stored.isEmpty())
            app.settings->setText(setting::BackupBeforeWrite.key(), stored);
        frmOptions dialog(app.window.get(), app.subsystems->startup(), *app.services);
        QCheckBox *box = dialog.BackupBox();
        QCOMPARE(box->text(), QStringLiteral("Save the thresholds before overwriting them"));
        QCOMPARE(box->isChecked(), stored == QLatin1String("True"));
        // The label must not be cut off and the box must lie wholly inside the dialog, which a
        // fixed layout does not ensure by itself.
        QVERIFY(box->width() >= box->sizeHint().width());
        QVERIFY(dialog.rect().contains(box->geometry()));

        box->setChecked(check);
        if (ok)
            dialog.Button2Click();
        else
            dialog.reject();

        // An absent key is turned into an empty text, which compares equal to the "" of the rows
        // that expect nothing stored.
        QCOMPARE(app.settings->text(setting::BackupBeforeWrite.key()).value_or(QString()), after);
        // The backup object was built before the dialog changed the setting, so it has to look the
        // setting up when asked for the new choice to apply without a restart.
        QCOMPARE(app.subsystems->backup().enabled(), after == QLatin1String("True"));
    }
};

// Supplies main() with an application object for the widgets. The class with Q_OBJECT is defined
// in this source file, so its generated moc code has to be included below.
QTEST_MAIN(TestThresholdFiles)
#include "test_threshold_files.moc"
