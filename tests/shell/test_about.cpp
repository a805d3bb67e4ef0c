// The About box on a 1024 x 768 screen, the smallest the program is made
// for: it fits whatever was called, lists where the program keeps its files
// with a way to open each folder, and F1 opens it from the main window in
// every state. Folders are recorded, never opened.
#include "support/Recorders.h"
#include "support/TestApp.h"

#include "app/Application.h"
#include "app/Subsystems.h"
#include "device/records/ReadingsCsv.h"
#include "monitor/BusScan.h"
#include "monitor/PollingController.h"
#include "monitor/ScanDialog.h"
#include "shell/AboutDialog.h"
#include "shell/MainWindow.h"
#include "shell/OptionsDialog.h"
#include "shell/StartupController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// The same size stands in the JSON that main() hands to the offscreen platform. initTestCase()
// compares the two, so a change here needs the same change there.
constexpr QSize kScreen(1024, 768);

// The real program on the demo bus, with boxes, tones and folders recorded.
struct Program {
    // These two point into objects that `app` takes over in the constructor, so they may be used
    // only while `app` lives.
    ScriptedPresenter *presenter;
    RecordingFolderOpener *folders;
    std::unique_ptr<Application> app;

    explicit Program(const QString &recordFile = QString())
    {
        // The raw pointers are taken before the moves: after std::move, p and f are empty and
        // get() would return null.
        auto p = std::make_unique<ScriptedPresenter>();
        auto f = std::make_unique<RecordingFolderOpener>();
        presenter = p.get();
        folders = f.get();
        app = std::make_unique<Application>(std::move(p), std::make_unique<RecordingToneOutput>(), std::move(f));
        // Set here, ahead of the build() that the tests call themselves. An empty name means that
        // no file was given.
        app->setRecordFile(recordFile);
    }
};

// Tests follow this with qWaitForWindowActive(), because a window need not be active yet when
// activateWindow() returns.
void showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
}

// F1 on the main window; `look` runs on the About box it opens, which is
// then closed. False when no About box opened.
bool pressF1(QWidget *window, const std::function<void(AboutDialog *)> &look = {})
{
    // The driver has to be in place before the key goes out. ran() is read right after keyClick()
    // without any wait, so the box must be met, looked at and closed while the key is still being
    // delivered.
    DialogDriver driver(QStringLiteral("AboutDialog"), [&look](QWidget *dialog) {
        if (look)
            look(qobject_cast<AboutDialog *>(dialog));
        dialog->close();
    });
    // A person's key press reaches the widget that has the focus, and the window only if that
    // widget lets it pass. Sending it straight to the window would hide a widget that swallows F1.
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_F1);
    return driver.ran() && !driver.timedOut();
}

// A cell without an item gives an empty string, so the list keeps one entry per row and can be
// compared by position.
QStringList column(const QTableWidget *table, int c)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return out;
}

// The expected paths get the separators of the platform before they are compared with the text of
// the box. On Linux this changes nothing.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// The tests on Program go through a complete Application with its build(); those on TestApp set
// the port, the answering counters and the places by hand. Slots ending in _data supply the rows
// for the test of the same name.
class TestAbout : public QObject {
    Q_OBJECT

private slots:
    // A failure in initTestCase() keeps Qt Test from running the other tests, so no layout is
    // judged on a screen of another size.
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), kScreen); }

    // A scan fills the statistics with one row per address, which makes the box as full as it gets
    // here. The geometry and texts are copied out while the box is open, since pressF1() closes it
    // before returning, and are judged afterwards.
    void fitsTheScreenAfterAScanOf33()
    {
        Program program;
        QString error;
        QVERIFY2(program.app->build(QStringLiteral("sim"), QString(), &error), qPrintable(error));
        Application &app = *program.app;
        frmscan *scan = app.subsystems().scan().createDialog();
        scan->FormActivate();
        // The loop calls GetAddress() itself instead of waiting for the scan timer, and asks the
        // timer only whether the scan is still running. The limit of 40 keeps a scan that does not
        // end from hanging the test, and leaves room for the 33 addresses.
        for (int probes = 0; scan->ScanTimer()->isActive() && probes < 40; ++probes)
            app.subsystems().scan().GetAddress();
        scan->buttexit()->click();
        // 255 and 1-32, and the device check on closing.
        QVERIFY(app.statistics().byAddress().size() >= BusScan::ProbeCount);
        showActive(&app.window());
        QVERIFY(QTest::qWaitForWindowActive(&app.window()));

        QRect frame;
        QRect ok;
        QRect statistics;
        QStringList ports;
        QStringList addresses;
        bool scrolls = false;
        QVERIFY(pressF1(&app.window(), [&](AboutDialog *about) {
            frame = about->frameGeometry();
            // geometry() would be relative to the parent widget. mapToGlobal() of the button's own
            // corner gives screen coordinates, which contains() below needs.
            ok = QRect(about->OkButton()->mapToGlobal(QPoint(0, 0)), about->OkButton()->size());
            statistics = QRect(about->Statistics()->mapToGlobal(QPoint(0, 0)), about->Statistics()->size());
            ports = column(about->Statistics(), 0);
            addresses = column(about->Statistics(), 1);
            // A maximum above 0 means that some rows lie outside the visible part of the table.
            scrolls = about->Statistics()->verticalScrollBar()->maximum() > 0;
        }));

        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The whole frame must lie on the screen, so a box that is small enough but placed partly
        // outside fails as well. The message gives the size and the position, to tell the two
        // cases apart.
        QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                                                        .arg(frame.width())
                                                        .arg(frame.height())
                                                        .arg(frame.x())
                                                        .arg(frame.y())));
        // Room left for a window manager's title bar.
        QVERIFY2(frame.height() <= kScreen.height() - 40, qPrintable(QString::number(frame.height())));
        QVERIFY(screen.contains(ok));
        // Fitting the screen must not squeeze the table to nothing: more than 100 pixels stay
        // visible, although the next check wants more rows than fit.
        QVERIFY(statistics.height() > 100);
        QVERIFY(scrolls);
        // One row per port and address, in their order.
        QStringList expectedPorts;
        QStringList expectedAddresses;
        // Each key is a pair of port and address; (1, 32) has to appear as "COM 1" and "32". The
        // table must follow the order of keys().
        for (const LineStatistics::Key &key : app.statistics().byAddress().keys()) {
            expectedPorts << QStringLiteral("COM %1").arg(key.first);
            expectedAddresses << QString::number(key.second);
        }
        QCOMPARE(ports, expectedPorts);
        QCOMPARE(addresses, expectedAddresses);
        // Asked for separately because the expected lists come from the same statistics as the
        // table: had the scan left out 255, both sides would lack it and still agree.
        QVERIFY(addresses.contains(QStringLiteral("255")));
    }

    // Selecting counter 3 makes two calls that are both acknowledged, hence 2, 2, 0, 0 in its row.
    // Selecting 5 ends after one unanswered call, hence 1, 0, 0, 1.
    void statisticsRowsSayHowEachCounterAnswered()
    {
        TestApp app;
        app.state.ComPort = 1;
        app.answerAt(3);
        app.select(3); // sizes and aux, both answered
        app.select(5); // no counter there
        showActive(app.window.get());
        QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
        QStringList headings;
        QList<QStringList> rows;
        QString caption;
        QVERIFY(pressF1(app.window.get(), [&](AboutDialog *about) {
            caption = about->StatisticsCaption()->text();
            for (int c = 0; c < about->Statistics()->columnCount(); ++c)
                headings << about->Statistics()->horizontalHeaderItem(c)->text();
            for (int r = 0; r < about->Statistics()->rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < about->Statistics()->columnCount(); ++c)
                    row << about->Statistics()->item(r, c)->text();
                rows << row;
            }
        }));

        QCOMPARE(caption, QStringLiteral("Line statistics since the start:"));
        QCOMPARE(headings, (QStringList{"Port", "Address", "Calls", "Acknowledged", "Refused", "No answer", "Median",
                                        "95 %", "Max"}));
        QCOMPARE(rows.size(), 2);
        // The first six columns are the same in every run and are compared exactly. The three
        // times differ from run to run, so just their unit is checked.
        QCOMPARE(rows.at(0).mid(0, 6), (QStringList{"COM 1", "3", "2", "2", "0", "0"}));
        for (const QString &time : rows.at(0).mid(6))
            QVERIFY2(time.endsWith(QLatin1String(" ms")), qPrintable(time));
        // Without an answer there is no time to take a median or maximum of, and the columns show
        // a dash instead of 0 ms.
        QCOMPARE(rows.at(1), (QStringList{"COM 1", "5", "1", "0", "0", "1", "-", "-", "-"}));
    }

    void listsWhereEverythingIsKept_data()
    {
        QTest::addColumn<bool>("recordFile");
        QTest::newRow("recordings in the data folder") << false;
        QTest::newRow("recordings into the file --record names") << true;
    }
    // The box is made directly and is not shown, so its constructor alone must have filled the
    // table of places.
    void listsWhereEverythingIsKept()
    {
        QFETCH(bool, recordFile);
        QTemporaryDir dir;
        const QString logFile = dir.filePath(QStringLiteral("session.log"));
        // The empty string is the case without --record; the Recordings row must then name
        // readingsFolder() instead of a file.
        const QString record = recordFile ? dir.filePath(QStringLiteral("run.csv")) : QString();
        Program program(record);
        QString error;
        QVERIFY2(program.app->build(QStringLiteral("sim"), logFile, &error), qPrintable(error));
        Application &app = *program.app;
        AboutDialog about(&app.window(), app.window().services());

        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QCOMPARE(column(about.Places(), 0),
                 (QStringList{"Settings", "Session log", "Calibration journal", "Backups", "Recordings", "Reports"}));
        QCOMPARE(column(about.Places(), 1),
                 (QStringList{native(app.settings().raw().fileName()), native(logFile),
                              native(data + QStringLiteral("/Mirovex/calrom-journal.jsonl")),
                              native(data + QStringLiteral("/Mirovex/backups")),
                              native(recordFile ? record : readingsFolder()),
                              native(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))}));
        for (int row = 0; row < about.Places()->rowCount(); ++row)
            QCOMPARE(about.openFolderButton(row)->text(), QStringLiteral("Open Folder"));
    }

    void openFolderOpensTheFolderOfEachPlace_data()
    {
        // Counted from the first place this test adds, not from the top of the table: row 1 here
        // is table row 3.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("folder"); // below the temporary folder
        QTest::newRow("a file: its folder") << 0 << "";
        QTest::newRow("a folder: itself") << 1 << "kept";
    }
    void openFolderOpensTheFolderOfEachPlace()
    {
        QFETCH(int, row);
        QFETCH(QString, folder);
        TestApp app;
        QTemporaryDir dir;
        // Just the folder is made. a.jsonl does not exist, and its button must be enabled all the
        // same, because what gets opened is the folder around it.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("kept")));
        // The last value of a place tells whether the path is itself a folder. The lambda holds
        // `dir` by reference, so the box that reads the places is declared after `dir` and is
        // destroyed before it.
        app.services->places = [&dir] {
            return QList<ProgramPlace>{{QStringLiteral("A file"), dir.filePath(QStringLiteral("a.jsonl")), false},
                                       {QStringLiteral("A folder"), dir.filePath(QStringLiteral("kept")), true}};
        };
        AboutDialog about(app.window.get(), *app.services);
        // After the settings and the session log.
        QPushButton *button = about.openFolderButton(2 + row);
        QVERIFY(button->isEnabled());

        QTest::mouseClick(button, Qt::LeftButton);

        QCOMPARE(app.folders.opened, QStringList{folder.isEmpty() ? dir.path() : dir.filePath(folder)});
        // A folder that opens does so without a message box.
        QCOMPARE(app.presenter.shown, QStringList());
    }

    // Covers three cases in one table: no session log in row 1, a folder that does not exist in
    // row 2, and an existing folder that the opener refuses in row 3.
    void aFolderNotThereOrNotOpenedIsSaid()
    {
        TestApp app;
        QTemporaryDir dir;
        app.services->places = [&dir] {
            return QList<ProgramPlace>{{QStringLiteral("Not made"), dir.filePath(QStringLiteral("later")), true},
                                       {QStringLiteral("Made"), dir.path(), true}};
        };
        // The recorder still notes the request but answers that it failed, so both the attempt and
        // the message after it can be checked.
        app.folders.opens = false;
        AboutDialog about(app.window.get(), *app.services);
        QVERIFY(!about.openFolderButton(2)->isEnabled());
        QCOMPARE(about.openFolderButton(2)->toolTip(), QStringLiteral("Not made yet"));
        // No session log: nothing to open.
        QCOMPARE(about.Places()->item(1, 1)->text(), QStringLiteral("none"));
        QVERIFY(!about.openFolderButton(1)->isEnabled());

        QTest::mouseClick(about.openFolderButton(3), Qt::LeftButton);

        QCOMPARE(app.folders.opened, QStringList{dir.path()});
        QCOMPARE(app.presenter.shown, QStringList{QStringLiteral("Information: ERROR!!!\rThe folder %1 cannot be "
                                                                 "opened.")
                                                      .arg(native(dir.path()))});
    }

    void f1OpensAboutFromTheMainWindow_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("opens");
        QTest::newRow("before any counter is selected") << "start" << true;
        QTest::newRow("with a counter selected") << "selected" << true;
        QTest::newRow("while polling, Options disabled") << "polling" << true;
        QTest::newRow("not over the Options dialog") << "options" << false;
        QTest::newRow("not over the scan dialog") << "scan" << false;
    }
    // Brings the program into the named state, sends F1 to whichever window is on top, and
    // compares whether an About box appeared.
    void f1OpensAboutFromTheMainWindow()
    {
        QFETCH(QString, state);
        QFETCH(bool, opens);
        TestApp app;
        app.state.ComPort = 1;
        app.answerAt(1);
        // The rows for the two dialogs select a counter as well; "start" is the one state without.
        if (state != QLatin1String("start"))
            app.select(1);
        if (state == QLatin1String("polling")) {
            app.subsystems->polling().btnPollClick();
            QVERIFY(app.state.PollingOn);
            // Confirms that polling has really changed the window, so that the row tests F1 in the
            // state its name promises.
            QVERIFY(!app.window->btnOptions()->isEnabled());
        }
        showActive(app.window.get());
        QVERIFY(QTest::qWaitForWindowActive(app.window.get()));

        bool opened = false;
        if (state == QLatin1String("options") || state == QLatin1String("scan")) {
            const QString name =
                state == QLatin1String("options") ? QStringLiteral("frmOptions") : QStringLiteral("frmscan");
            // Two drivers are nested here: this one meets the dialog by its object name, and
            // pressF1() sets up another that waits for an About box. For these rows that second
            // one is expected not to run.
            DialogDriver driver(name, [&](QWidget *dialog) {
                QVERIFY(QTest::qWaitForWindowActive(dialog));
                // The key goes where a person's would: to the dialog on top.
                opened = pressF1(dialog);
                dialog->close();
            });
            QTest::mouseClick(state == QLatin1String("options") ? app.window->btnOptions() : app.window->btnScan(),
                              Qt::LeftButton);
            QVERIFY(driver.ran());
        } else {
            opened = pressF1(app.window.get());
        }

        QCOMPARE(opened, opens);
        // Ends the polling this row began while the TestApp is still whole.
        if (state == QLatin1String("polling"))
            app.subsystems->polling().btnStopClick();
    }
};

// The order matters: the platform reads its configuration when QApplication is constructed, so the
// file must be written and the variable set by then. `config` is declared first and so removes its
// folder last. When the file cannot be opened or written, the exit code is 2 and no test runs.
int main(int argc, char **argv)
{
    // The screen: 1024 x 768, given to the offscreen platform before it starts.
    QTemporaryDir config;
    const QString configFile = config.filePath(QStringLiteral("screen.json"));
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 768,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
               < 0)
        return 2;
    // QFile buffers what it writes; closing puts the JSON on disk before the platform reads it.
    file.close();
    // Replaces any value the variable had outside.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=") + configFile.toLocal8Bit());
    QApplication app(argc, argv);
    TestAbout test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_about.moc"
