// Recording the readings of polling into a CSV file, on the real window
// over a bus file whose counter 3 has known counts and samples on the
// second tick. The recorder's clock starts at 10:30 (UTC+1) and moves on
// two seconds each time it is read.
#include "support/LinkedApp.h"
#include "support/Recorders.h"
#include "support/WindowReadings.h"
#include "support/device/FullDisk.h"

#include "device/LinkFactory.h"
#include "monitor/PollingController.h"
#include "monitor/ReadingsRecorder.h"
#include "shell/OptionsDialog.h"
#include "shell/PBEdit.h"
#include "trend/TrendController.h"
#include "trend/TrendWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

const QByteArray kHeader =
    "Time,Port,BusAddress,2-5u,5-10u,10-15u,15-25u,25-50u,2-50u,N/A,N/A,2-0u,"
    "AuxInA,AuxInB,AuxInC,AuxInD,Cell (V),Period,Freq,Noise,Index,Address,Flow,Backwash,FlowAlarm,"
    "Sampling\r\n";
// Channel 1 is 12345 × 3 % = 370.35, shown as 370; channel 6 closes the
// ranges and shows the total below it; the composite is the sum shown.
QByteArray row(int second, const char *sampling, int address = 3)
{
    return QStringLiteral("2026-01-02T10:30:%1.000+01:00,1,%3,370,20,30,40,50,510,0,0,1020,"
                          "2.5,0.001,0,65.535,3.350,30,60,100,7,%3,95,On,Off,%2\r\n")
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(sampling))
        .arg(address)
        .toUtf8();
}
// The file name reads the clock first; the tick after the sampling one has
// counts of a sample just finished.
const QByteArray kRows = row(2, "no") + row(4, "ended");

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be read)");
}

} // namespace

class TestRecording : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceLibrary> link;
    RecordingToneOutput toneOutput;
    RecordingWaiter waiter;
    std::unique_ptr<LinkedApp> app;
    QTemporaryDir dir;
    int clockReads = 0;

    frmMain &window() { return *app->window; }
    PollingController &polling() { return app->subsystems->polling(); }
    ReadingsRecorder &recorder() { return app->subsystems->readingsRecorder(); }
    QString folder() const { return dir.filePath(QStringLiteral("readings")); }

    // Three ticks: counts, sampling, counts.
    void pollThreeTicks()
    {
        app->select(3);
        QVERIFY(app->state.DeviceReady);
        window().btnPoll()->click();
        polling().PollingPC();
        QCOMPARE(window().statusText(0), QStringLiteral(" Sampling"));
        polling().PollingPC();
        QCOMPARE(window().statusText(0), QStringLiteral(" Polling"));
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        QDir(folder()).removeRecursively();
        QString error;
        link = createLink(QStringLiteral("sim:") + qEnvironmentVariable("MIROVEX_SOURCE_DIR")
                              + QStringLiteral("/tests/device/data/readings_bus.json"),
                          &error);
        QVERIFY2(link, qPrintable(error));
        app = std::make_unique<LinkedApp>(*link, toneOutput, waiter);
        window().setStatusText(2, QStringLiteral("Bus file readings_bus.json"));
        clockReads = 0;
        recorder().setClock([this] {
            return QDateTime(QDate(2026, 1, 2), QTime(10, 30), Qt::OffsetFromUTC, 3600)
                .addMSecs(qint64{2000} * clockReads++);
        });
        recorder().setFolder(folder());
    }
    void cleanup()
    {
        app.reset();
        link.reset();
        QLocale::setDefault(QLocale::c());
    }

    void recordingIsOffUnlessAskedFor()
    {
        pollThreeTicks();

        QVERIFY(!recorder().isRecording());
        QVERIFY(!QFileInfo::exists(folder()));
        QCOMPARE(window().statusText(2), QStringLiteral("Counter 3 answered"));
    }

    void eachTickWithCountsIsOneRowOfANewFile()
    {
        app->settings->setText(QStringLiteral("Record"), QStringLiteral("True"));

        pollThreeTicks();
        const QString path = folder() + QStringLiteral("/readings-2026-01-02-103000-address3.csv");
        QCOMPARE(recorder().path(), path);
        // The recording takes the place of the link, and of the selection's outcome.
        QCOMPARE(window().statusText(2), QStringLiteral("Recording readings-2026-01-02-103000-address3.csv"));
        window().btnStop()->click();

        QCOMPARE(contents(path), kHeader + kRows);
        QVERIFY(!recorder().isRecording());
        QCOMPARE(window().statusText(2), QStringLiteral("Bus file readings_bus.json"));
        QVERIFY(app->presenter.shown.isEmpty());
    }

    // Counter 6 holds counter 3's readings but answers the counts of the
    // second tick with one word: the panels show that reply decoded, as
    // ever, and the file gets no row for it.
    void malformedTickWritesNoRow()
    {
        app->settings->setText(QStringLiteral("Record"), QStringLiteral("True"));
        app->select(6);
        QVERIFY(app->state.DeviceReady);
        window().btnPoll()->click();
        QCOMPARE(window().Chan(1)->text(), QStringLiteral("370"));
        polling().PollingPC();
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(window().Chan(n)->text(), QStringLiteral("0"));
        polling().PollingPC();
        QCOMPARE(window().Chan(1)->text(), QStringLiteral("370"));
        window().btnStop()->click();

        QCOMPARE(contents(folder() + QStringLiteral("/readings-2026-01-02-103000-address6.csv")),
                 kHeader + row(2, "no", 6) + row(4, "no", 6));
    }

    void eachPollingRunGetsItsOwnFile()
    {
        app->settings->setText(QStringLiteral("Record"), QStringLiteral("True"));
        app->select(3);
        window().btnPoll()->click();
        window().btnStop()->click();
        clockReads = 0; // the same second again
        window().btnPoll()->click();
        window().btnStop()->click();

        QCOMPARE(QDir(folder()).entryList(QDir::Files),
                 (QStringList{"readings-2026-01-02-103000-address3-2.csv", "readings-2026-01-02-103000-address3.csv"}));
    }

    void namedFileTakesEveryRunWithOneHeader()
    {
        const QString path = dir.filePath(QStringLiteral("named.csv"));
        QFile::remove(path);
        recorder().setFile(path);

        pollThreeTicks();
        QCOMPARE(window().statusText(2), QStringLiteral("Recording named.csv"));
        window().btnStop()->click();
        window().btnPoll()->click(); // the counter no longer samples
        window().btnStop()->click();

        const QByteArray text = contents(path);
        // No file name to date: the rows are the first to read the clock.
        QCOMPARE(text, kHeader + row(0, "no") + row(2, "ended") + row(4, "no"));
        QVERIFY(!QFileInfo::exists(folder()));
    }

    void trendExportHasTheBytesOfTheRecording()
    {
        // One time for the tick, read by both: the trend keeps it in the local zone.
        const qint64 start = QDateTime(QDate(2026, 1, 2), QTime(10, 30)).toMSecsSinceEpoch();
        qint64 tickMs = start;
        recorder().setClock([&tickMs] { return QDateTime::fromMSecsSinceEpoch(tickMs); });
        app->subsystems->trend().setClock([&tickMs] { return tickMs; });
        const QString recorded = dir.filePath(QStringLiteral("recorded.csv"));
        const QString exported = dir.filePath(QStringLiteral("exported.csv"));
        QFile::remove(recorded);
        QFile::remove(exported);
        recorder().setFile(recorded);

        app->select(3);
        window().btnPoll()->click(); // counts
        tickMs = start + 2000;
        polling().PollingPC(); // sampling: no row
        tickMs = start + 4000;
        polling().PollingPC(); // the counts of the sample just ended
        window().btnStop()->click();
        app->subsystems->trend().open();
        app->prompts.files << exported;
        app->subsystems->trend().trendWindow()->findChild<QPushButton *>(QStringLiteral("btnExportCsv"))->click();

        QCOMPARE(contents(recorded).count("\r\n"), 3);
        QCOMPARE(contents(exported), contents(recorded));
    }

    void decimalCommaOfTheLocaleStaysOutOfTheFile()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        app->settings->setText(QStringLiteral("Record"), QStringLiteral("True"));

        pollThreeTicks();
        window().btnStop()->click();

        // The window shows the decimal comma, the file a point.
        QCOMPARE(window().Edit(1)->text(), QStringLiteral("2,5"));
        QCOMPARE(window().Edit(5)->text(), QStringLiteral("3,350V"));
        QCOMPARE(contents(folder() + QStringLiteral("/readings-2026-01-02-103000-address3.csv")), kHeader + kRows);
    }

    void fileThatCannotBeWrittenStopsTheRecordingNotThePolling_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder that is a file cannot hold it") << "file-not-folder/readings.csv"
                                                                << "its folder cannot be made";
#ifdef Q_OS_LINUX
        QTest::newRow("a full disk refuses the first line") << "/dev/full"
                                                            << "No space left on device";
#endif
    }
    void fileThatCannotBeWrittenStopsTheRecordingNotThePolling()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QFile blocker(dir.filePath(QStringLiteral("file-not-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = file.startsWith(QLatin1Char('/')) ? file : dir.filePath(file);
        recorder().setFile(path);
        app->select(3);

        window().btnPoll()->click();
        // The message comes after the tick, never inside it.
        QVERIFY(app->presenter.shown.isEmpty());
        QCoreApplication::processEvents();

        QCOMPARE(app->presenter.texts(),
                 QStringList{QStringLiteral(
                                 "ERROR!!!\rReadings cannot be recorded in %1: %2. Polling goes on without recording.")
                                 .arg(path, reason)});
        QVERIFY(!recorder().isRecording());
        QCOMPARE(window().statusText(2), QStringLiteral("Counter 3 answered"));
        QVERIFY(app->state.PollingOn);
        polling().PollingPC();
        polling().PollingPC();
        QCOMPARE(channelPanels(window()), (QStringList{"370", "20", "30", "40", "50", "510", "0", "0", "1020"}));
        QCOMPARE(app->presenter.shown.size(), 1);
    }

    void rowCutShortIsSaidAndTheNextRunStartsANewLine()
    {
        const QString path = dir.filePath(QStringLiteral("cut.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kHeader);
        file.close();
        recorder().setFile(path);
        app->select(3);

        {
            // The disk fills 20 bytes into the first row.
            FileSizeLimit limit(kHeader.size() + 20);
            window().btnPoll()->click();
        }
        QCoreApplication::processEvents();

        QCOMPARE(app->presenter.texts(),
                 QStringList{QStringLiteral(
                                 "ERROR!!!\rReadings cannot be recorded in %1: %2. Polling goes on without recording.")
                                 .arg(path, qt_error_string(EFBIG))});
        const QByteArray cut = row(0, "no").left(20);
        QCOMPARE(contents(path), kHeader + cut);

        // The next run: the torn row is ended, the new rows are whole.
        window().btnStop()->click();
        window().btnPoll()->click(); // the counter samples: no row
        polling().PollingPC();
        window().btnStop()->click();

        QCOMPARE(contents(path), kHeader + cut + "\r\n" + row(2, "ended"));
        QCOMPARE(app->presenter.shown.size(), 1);
    }

    void optionsCheckBoxStoresTheSetting()
    {
        auto *options = new frmOptions(&window(), app->subsystems->startup(), *app->services);
        QCOMPARE(options->RecordReadings()->text(), QStringLiteral("Record readings while polling"));
        QVERIFY(!options->RecordReadings()->isChecked());
        options->RecordReadings()->setChecked(true);
        options->Button2()->click();
        QCOMPARE(app->settings->text(QStringLiteral("Record")), std::optional<QString>(QStringLiteral("True")));

        auto *again = new frmOptions(&window(), app->subsystems->startup(), *app->services);
        QVERIFY(again->RecordReadings()->isChecked());
        again->RecordReadings()->setChecked(false);
        again->Button1()->click(); // Cancel stores nothing
        QCOMPARE(app->settings->text(QStringLiteral("Record")), std::optional<QString>(QStringLiteral("True")));
    }
};

QTEST_MAIN(TestRecording)
#include "test_recording.moc"
