// The program as it is put together for real: native settings under the
// test's own XDG_CONFIG_HOME, the demo bus, a session log; only the message
// boxes and the tone are recorded instead of shown and played.
#include "support/Recorders.h"
#include "support/TestApp.h"
#include "support/device/FullDisk.h"
#include "support/device/Programs.h"
#include "support/device/SessionLogs.h"

#include "app/Application.h"
#include "calib/CalromSequences.h"
#include "device/bus/Waiter.h"
#include "device/records/AppSettings.h"
#include "params/SizeRangesDialog.h"
#include "shell/MainWindow.h"
#include "shell/OptionsDialog.h"
#include "shell/PBEdit.h"
#include "shell/StartupController.h"
#include "shell/SystemTone.h"
#include "trend/TrendController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// Reads the variable anew at each call and gives an empty string when it is not set. initTestCase
// stops on that case before it removes anything.
QString configHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

// The path QSettings uses in native format on Unix for organisation Mirovex and application Main.
// It is built from XDG_CONFIG_HOME, so it does not follow a QSettings::setPath to another place,
// such as the one in unwritableSettingsStartWithDefaultsAndSaySoOnce.
QString settingsFile()
{
    return configHome() + QStringLiteral("/Mirovex/Main.conf");
}

// Writes the settings file as a user would edit it. QSettings keeps each
// file it has read for the life of the process and reads it again only when
// its size or time has changed: a row writing a file of the size the row
// before left, within one tick of the file system's clock, would read the
// row before's values. A time of its own for each file written rules that out.
bool writeSettingsFile(const QByteArray &content)
{
    // Static, so the count runs on over the rows of a data-driven test. The first call asks for
    // ten seconds from now, the second for twenty, so two calls within the same second still ask
    // for times ten seconds apart.
    static int written = 0;
    QFile file(settingsFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(content) != content.size())
        return false;
    return file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(10 * ++written), QFileDevice::FileModificationTime);
}

// Goes through a QSettings of its own on the same file. QSettings objects of one process share
// what they hold for a file, so this can return a value that has not reached the disk; a test
// about the disk itself has to read the file. A missing key gives an invalid QVariant, whose text
// is empty.
QVariant storedValue(const QString &key)
{
    QSettings file(settingsFile(), QSettings::IniFormat);
    return file.value(QStringLiteral("Settings/") + key);
}

// An Application whose boxes and tones are recorded; the recorders stay
// reachable through the raw pointers.
struct Program {
    // Neither raw pointer owns its object: both recorders were handed to the Application, so they
    // are to be used only while app holds it.
    ScriptedPresenter *presenter;
    RecordingToneOutput *tones;
    std::unique_ptr<Application> app;

    Program()
    {
        auto p = std::make_unique<ScriptedPresenter>();
        auto t = std::make_unique<RecordingToneOutput>();
        // Taken before the moves below, because a moved-from unique_ptr is null.
        presenter = p.get();
        tones = t.get();
        app = std::make_unique<Application>(std::move(p), std::move(t));
    }
};

// XDG_DATA_HOME pointed at a file, so nothing can be written below it, for
// the life of this object. The journal finds its folder each time it writes.
struct BlockedDataHome {
    // The members are initialised before this body runs, so m_saved already holds the old value
    // when qputenv replaces it. The local QFile closes at the end of the body, but the plain file
    // stays on disk, and a folder cannot be made below a plain file, not even by root.
    explicit BlockedDataHome(const QTemporaryDir &dir) : path(dir.filePath(QStringLiteral("data")))
    {
        QFile file(path);
        m_blocked = file.open(QIODevice::WriteOnly);
        qputenv("XDG_DATA_HOME", path.toLocal8Bit());
    }
    // Declare this object before the Program: the Program is then destroyed first, while the
    // variable still points at the blocked place. A variable that was not set before comes back
    // set to an empty text.
    ~BlockedDataHome() { qputenv("XDG_DATA_HOME", m_saved); }
    bool blocked() const { return m_blocked; }

    const QString path;

private:
    QByteArray m_saved = qgetenv("XDG_DATA_HOME");
    // False when the blocking file could not be created. The tests check it first, since without
    // the file a journal write could succeed and they would prove nothing.
    bool m_blocked = false;
};

// A sound server connection that only counts how often it is opened.
class CountingStream final : public SoundStream {
public:
    // Counts in the caller's variable, because the stream itself is moved away into the tone
    // output and is out of the test's reach. That variable has to outlive the stream.
    explicit CountingStream(int &opened) : m_opened(opened) {}
    bool open(QString *) override
    {
        ++m_opened;
        return true;
    }
    bool write(const QByteArray &, QString *) override { return true; }
    // With nothing pending, the tone output has no queued sound to wait for.
    qint64 pendingMs() override { return 0; }
    void close() override {}

private:
    int &m_opened;
};

// Milliseconds since its own construction. The timer is started in the constructor because
// elapsed() has no defined value on a QElapsedTimer that was not started.
class ElapsedToneClock final : public ToneClock {
public:
    ElapsedToneClock() { m_clock.start(); }
    qint64 nowMs() override { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
};

// Whether a shared library whose file name contains `name` is mapped into
// this process.
bool libraryLoaded(const QString &name)
{
    // Linux lists the files mapped into the process here, with their paths. The name is matched as
    // a part of the text, so "libpulse" also finds a library called libpulse-simple. When the list
    // cannot be opened the answer is false as well, so false proves something only where /proc
    // exists.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name.toUtf8());
}

} // namespace

// Qt Test runs the slots in the order declared here, and a slot ending in _data supplies the rows
// for the one of the same name. Tests build their own Program but share the process: the settings
// folder, the environment and the QSettings path. cleanup() resets the settings folder and path
// after each test or row; whatever else a test changes in the process it has to put back itself.
class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void buildsTheProgramOnTheDemoBus();
    void startsWithTheCommunicationsDialog();
    void aStartLeavesPortsChartAndSoundUntilTheyAreNeeded();
    void aStartWithTheSettingsSavedDoesNotRewriteThem();
    void savedPortAndDelayAreUsedAtTheNextStart();
    void linkComesFromTheSettingUnlessGiven();
    void linkThatCannotBeMadeIsReported();
    void linkSettingThatIsNoLinkEndsTheStart_data();
    void linkSettingThatIsNoLinkEndsTheStart();
    void failedLogWriteIsShownOnceAndTheSessionGoesOn();
    void logThatCannotBeOpenedIsReported();
    void windowLogStartsEachRunWithAStartLine();
    void unwritableSettingsStartWithDefaultsAndSaySoOnce();
    void settingsThatCannotBeSavedLaterAreSaid();
    void unwritableJournalIsSaidOnceAndTheWriteGoesOn();
    void statisticsGoToTheLogAfterTheLastCall();
    void statisticsAreEmptyWithoutALink_data();
    void statisticsAreEmptyWithoutALink();
    void recordedFileFollowsThePollingAndThePanel();
    void malformedReplyIsShownDecodedLoggedAndSaid();
    void unwritableJournalOutlastsTheReadThatFoundIt();
    void programHelpAndUsageErrors();
};

// Runs once before the tests and clears what an earlier run left. When a check in here fails, Qt
// Test skips the test functions.
void TestApplication::initTestCase()
{
    // Has to come before the removal: QDir takes an empty path as the working directory, so
    // without this check removeRecursively() would delete the contents of whatever folder the test
    // was started in.
    QVERIFY2(!configHome().isEmpty(), "XDG_CONFIG_HOME is set for each test");
    QDir(configHome()).removeRecursively();
    QVERIFY(QDir().mkpath(configHome()));
}

// Runs after each test and each data row, failed ones too, so the next start finds no settings.
// The setPath call undoes the redirection made by unwritableSettingsStartWithDefaultsAndSaySoOnce,
// which would otherwise hold for the rest of the process.
void TestApplication::cleanup()
{
    QDir(configHome() + QStringLiteral("/Mirovex")).removeRecursively();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome());
}

void TestApplication::buildsTheProgramOnTheDemoBus()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("session.log"));
    Program program;
    QString error;

    // No link is given and the settings are empty, so this is the default case: the link has to
    // come out as "sim".
    QVERIFY2(program.app->build(QString(), logPath, &error), qPrintable(error));

    Application &app = *program.app;
    QCOMPARE(app.linkText(), QStringLiteral("sim"));
    QCOMPARE(app.window().objectName(), QStringLiteral("frmMain"));
    QVERIFY(app.state().SizesDialog);
    QCOMPARE(app.state().SizesDialog->objectName(), QStringLiteral("frmSizes"));
    QVERIFY(!app.state().SizesDialog->isVisible());
    QVERIFY(app.optionsDialog());
    QCOMPARE(app.optionsDialog()->objectName(), QStringLiteral("frmOptions"));
    QVERIFY(!app.optionsDialog()->isVisible());
    // The Options dialog made at start loaded the port and wrote it back.
    QCOMPARE(app.state().ComPort, 1);
    QCOMPARE(storedValue(QStringLiteral("ComPort")).toString(), QStringLiteral("1"));
    QCOMPARE(app.state().CommDelay, 0);
    // At rest status panel 2 names the link in use.
    QCOMPARE(app.window().statusText(2), QStringLiteral("Demo bus"));
    // The whole list is compared, so one more device call or status text during the build makes
    // this fail. The 1 that InitializePC returned is the handle checked below.
    QCOMPARE(sessionLogEvents(logPath),
             (QStringList{QStringLiteral("CALL InitializePC - - - -> 1"), QStringLiteral("STATUS 2 \"Demo bus\"")}));
    QCOMPARE(app.state().LinkHandle, 1);
    QVERIFY(app.window().Edit(1)->isReadOnly());
    QVERIFY(!app.subsystems().startup().CommTimer()->isActive());

    app.start();
    QVERIFY(app.window().isVisible());
    QVERIFY(app.subsystems().startup().CommTimer()->isActive());
    QCOMPARE(app.subsystems().startup().CommTimer()->interval(), 100);
    // Stopped before the event loop can fire it. With no saved choice it would open the
    // communications dialog, as startsWithTheCommunicationsDialog shows, and nothing here answers
    // that dialog.
    app.subsystems().startup().CommTimer()->stop();
}

void TestApplication::startsWithTheCommunicationsDialog()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("session.log"));
    Program program;
    QString error;
    QVERIFY2(program.app->build(QStringLiteral("sim"), logPath, &error), qPrintable(error));
    Application &app = *program.app;
    // Set up before start(), because the dialog runs inside the event loop and the test cannot
    // reach it from outside while it is open. Ticking CheckBox1 is what leaves Checked stored as
    // True; Button2 chooses port 2.
    DialogDriver driver(QStringLiteral("frmcomport"), [](QWidget *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
        dialog->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
    });

    app.start();

    // The start-up timer fires from the event loop and runs the dialog.
    QTRY_VERIFY(driver.ran());
    // Keeps the event loop turning until the dialog's choice has arrived in the state. The plain
    // comparisons below rely on that having happened.
    QTRY_COMPARE(app.state().CommDelay, 50);
    QVERIFY(!driver.timedOut());
    QCOMPARE(app.state().ComPort, 2);
    // The chosen delay reaches the calibration timers too: with a CommDelay of 50 this one stands
    // at 150 ms.
    QCOMPARE(app.subsystems().sequences().oCalWriteTimer()->interval(), 150);
    QCOMPARE(storedValue(QStringLiteral("ComPort")).toString(), QStringLiteral("2"));
    QCOMPARE(storedValue(QStringLiteral("Checked")).toString(), QStringLiteral("True"));
    QVERIFY(sessionLogEvents(logPath).contains(QStringLiteral("CALL InitComPort 2 - - -> -")));
    QVERIFY(!app.subsystems().startup().CommTimer()->isActive());
}

// What the window does not show at first is not made at the start: the
// system's serial ports are listed when Options opens, the trend is built
// when first opened, the sound server is reached (and its library loaded)
// at the first tone.
void TestApplication::aStartLeavesPortsChartAndSoundUntilTheyAreNeeded()
{
    {
        // Checked stored as True makes the start-up take the saved port without showing the
        // dialog. The inner block matters: QSettings writes its pending values when it is
        // destroyed, so the file is complete before the Application reads it.
        QSettings native(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirovex"),
                         QStringLiteral("Main"));
        native.setValue(QStringLiteral("Settings/Checked"), QStringLiteral("True"));
        native.setValue(QStringLiteral("Settings/ComPort"), QStringLiteral("1"));
        native.setValue(QStringLiteral("Settings/Delay"), QStringLiteral("0"));
    }
    int listed = 0;
    int opened = 0;
    SystemWaiter waiter;
    ElapsedToneClock clock;
    // The real tone output on a counting stream, so that an early connection to the sound server
    // would show as a count above 0.
    auto tones = std::make_unique<StreamToneOutput>(std::make_unique<CountingStream>(opened), waiter, clock,
                                                    [](const QString &) {});
    const QString fakePort = QStringLiteral("/dev/ttyFAKE0 - a port of this test");
    // The last argument replaces the listing of the system's serial ports. The counter is captured
    // by reference, so the test sees each call; the text is captured by copy.
    Application app(std::make_unique<ScriptedPresenter>(), std::move(tones), nullptr, [&listed, fakePort] {
        ++listed;
        return QList<SerialPortChoice>{{QStringLiteral("/dev/ttyFAKE0"), fakePort}};
    });
    QString error;
    QVERIFY2(app.build(QString(), QString(), &error), qPrintable(error));
    QCOMPARE(app.linkText(), QStringLiteral("sim"));

    app.start();
    QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
    // The start-up timer going idle marks the end of the start. The counts below would mean little
    // if they were read before it had fired.
    QTRY_VERIFY(!app.subsystems().startup().CommTimer()->isActive());
    QCoreApplication::processEvents();

    QCOMPARE(listed, 0);
    QVERIFY(!app.subsystems().trend().trendWindow());
    QCOMPARE(opened, 0);
    QVERIFY(!libraryLoaded(QStringLiteral("libpulse")));

    // Starts at -1 so that a driver function that did not run can be told from a dialog that
    // opened without listing the ports, which would give 0.
    int listedWhileOpen = -1;
    QStringList offered;
    DialogDriver driver(QStringLiteral("frmOptions"), [&](QWidget *dialog) {
        // Rests on the object name alone: the driver is asked for "frmOptions", and the cast is
        // valid only while the dialog of that name really is a frmOptions.
        auto *options = static_cast<frmOptions *>(dialog);
        listedWhileOpen = listed;
        for (int i = 0; i < options->Device()->count(); ++i)
            offered << options->Device()->itemText(i);
        options->Button1()->click();
    });
    app.window().btnOptions()->click();
    QTRY_VERIFY(driver.ran());
    QVERIFY(!driver.timedOut());
    QCOMPARE(listedWhileOpen, 1);
    QCOMPARE(offered, QStringList{fakePort});
    // One listing while the dialog was open and still one after it closed: filling the box and
    // leaving the dialog share a single listing.
    QCOMPARE(listed, 1);
}

// Each write of the settings replaces the file and waits for the disk; a
// start that finds them as it would write them leaves the file as it is.
void TestApplication::aStartWithTheSettingsSavedDoesNotRewriteThem()
{
    {
        QSettings native(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirovex"),
                         QStringLiteral("Main"));
        native.setValue(QStringLiteral("Settings/Checked"), QStringLiteral("True"));
        // Port 3 differs from the default of 1, so the ComPort check after the start also proves
        // that the saved settings were read and not just left alone.
        native.setValue(QStringLiteral("Settings/ComPort"), QStringLiteral("3"));
        native.setValue(QStringLiteral("Settings/Delay"), QStringLiteral("0"));
    }
    // Tells a replaced file from an untouched one. A new file moved into place has another inode
    // number even when its content is the same, which a comparison of the content would miss. 0
    // stands for a file that could not be looked up, and is ruled out just below.
    const auto inode = [] {
        struct stat info {};
        return ::stat(QFile::encodeName(settingsFile()).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    QVERIFY(before != 0);
    Program program;
    QString error;
    QVERIFY2(program.app->build(QString(), QString(), &error), qPrintable(error));
    program.app->start();
    QTRY_VERIFY(!program.app->subsystems().startup().CommTimer()->isActive());
    QCOMPARE(program.app->state().ComPort, 3);
    QCOMPARE(inode(), before);

    // A changed value is still written.
    program.app->settings().setText(QStringLiteral("Delay"), QStringLiteral("20"));
    // The old file still exists while its replacement is written, so the new one cannot be given
    // the same inode number.
    QVERIFY(inode() != before);
    QCOMPARE(storedValue(QStringLiteral("Delay")).toString(), QStringLiteral("20"));
}

void TestApplication::savedPortAndDelayAreUsedAtTheNextStart()
{
    {
        QSettings native(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirovex"),
                         QStringLiteral("Main"));
        native.setValue(QStringLiteral("Settings/Checked"), QStringLiteral("True"));
        native.setValue(QStringLiteral("Settings/ComPort"), QStringLiteral("5"));
        native.setValue(QStringLiteral("Settings/Delay"), QStringLiteral("0"));
    }
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("session.log"));
    Program program;
    QString error;
    QVERIFY2(program.app->build(QString(), logPath, &error), qPrintable(error));
    Application &app = *program.app;
    // A guard: were the dialog to appear in spite of the saved choice, this closes it, and the
    // test fails at the ran() check instead of hanging in the dialog.
    DialogDriver driver(QStringLiteral("frmcomport"), [](QWidget *dialog) { dialog->close(); });

    app.subsystems().startup().SelectCom();

    QVERIFY(!driver.ran());
    QCOMPARE(app.state().ComPort, 5);
    QCOMPARE(app.state().CommDelay, 0);
    // With a saved delay of 0 this timer stands at 10 ms, so a delay of 0 does not mean an
    // interval of 0.
    QCOMPARE(app.subsystems().sequences().oCalValuesTimer()->interval(), 10);
    QVERIFY(sessionLogEvents(logPath).contains(QStringLiteral("CALL InitComPort 5 - - -> -")));
}

void TestApplication::linkComesFromTheSettingUnlessGiven()
{
    {
        QSettings native(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirovex"),
                         QStringLiteral("Main"));
        // A bus file that does not exist serves as proof: the build can fail with this path in its
        // message only if the setting was used. The second Program then succeeds with the same
        // setting still stored, because the link given to build() comes first.
        native.setValue(QStringLiteral("Settings/Link"), QStringLiteral("sim:/no/such/bus.json"));
    }
    {
        Program program;
        QString error;
        QVERIFY(!program.app->build(QString(), QString(), &error));
        QVERIFY2(error.contains(QStringLiteral("/no/such/bus.json")), qPrintable(error));
        QCOMPARE(program.app->linkText(), QStringLiteral("sim:/no/such/bus.json"));
    }
    {
        Program program;
        QString error;
        QVERIFY2(program.app->build(QStringLiteral("sim"), QString(), &error), qPrintable(error));
        QCOMPARE(program.app->linkText(), QStringLiteral("sim"));
    }
}

void TestApplication::linkThatCannotBeMadeIsReported()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("session.log"));
    Program program;
    QString error;

    QVERIFY(!program.app->build(QStringLiteral("bogus"), logPath, &error));
    QVERIFY2(error.contains(QStringLiteral("bogus")), qPrintable(error));

    program.app->reportStartFailure(error);
    // The box shows the fixed title line and the error, parted by a carriage return.
    QCOMPARE(program.presenter->shown, QStringList{QStringLiteral("Information: ERROR!!!\r") + error});
    // The log holds this one event, so no device call was made. The log writes the carriage return
    // as a backslash and an r, and puts a backslash before each quote of the message. The error is
    // copied first because replace() changes the string it is called on.
    QCOMPARE(sessionLogEvents(logPath),
             QStringList{QStringLiteral("MSGBOX \"ERROR!!!\\r%1\" -> OK")
                             .arg(QString(error).replace(QLatin1Char('"'), QLatin1String("\\\"")))});
}

// The first three rows are values that QSettings does not read as a text, the last is a text that
// names no link. None of them may quietly fall back to the demo bus.
void TestApplication::linkSettingThatIsNoLinkEndsTheStart_data()
{
    QTest::addColumn<QString>("line"); // the Link line as it stands in the settings file
    QTest::addColumn<QString>("message");
    // An unquoted comma makes QSettings read a list of two texts, a and b. The message has to show
    // them joined again as they stand in the file.
    QTest::newRow("a list (a, b) is no link, not the demo bus")
        << "Link=a, b"
        << "the Link setting \"a, b\" is not a link (use sim, sim:FILE, serial or library:PATH)";
    // QSettings reads this as a rectangle, which has no text form, hence the empty quotes in the
    // message.
    QTest::newRow("a value that is no text")
        << "Link=@Rect(1 2 3 4)"
        << "the Link setting \"\" is not a link (use sim, sim:FILE, serial or library:PATH)";
    // QSettings reads this as an invalid value, the same as it returns for a key that is missing.
    // The start must still tell the two apart and name the line's content.
    QTest::newRow("a value the settings file reads as none is no link, not the demo bus")
        << "Link=@Invalid()"
        << "the Link setting \"@Invalid()\" is not a link (use sim, sim:FILE, serial or library:PATH)";
    // This one is a proper text, so it gets as far as a link given by the caller would and fails
    // with the "unknown link" message.
    QTest::newRow("a text of no link form") << "Link=simulator"
                                            << "unknown link \"simulator\" (use sim, sim:FILE, serial or library:PATH)";
}

void TestApplication::linkSettingThatIsNoLinkEndsTheStart()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    // cleanup() removed this folder after the row before, and QFile does not create folders.
    QVERIFY(QDir().mkpath(configHome() + QStringLiteral("/Mirovex")));
    // Written as raw text because QSettings would not produce these lines from a string: it puts
    // quotes around a text with a comma and doubles a leading @.
    QVERIFY(writeSettingsFile("[Settings]\n" + line.toUtf8() + "\n"));
    {
        Program program;
        QString error;
        QVERIFY(!program.app->build(QString(), QString(), &error));
        QCOMPARE(error, message);
        // The start fails the way a bad --link does: the message, then the end.
        program.app->reportStartFailure(error);
        QCOMPARE(program.presenter->shown, QStringList{QStringLiteral("Information: ERROR!!!\r") + message});
    }
    {
        // --link wins over the setting, whatever the setting holds.
        Program program;
        QString error;
        QVERIFY2(program.app->build(QStringLiteral("sim"), QString(), &error), qPrintable(error));
    }
}

void TestApplication::failedLogWriteIsShownOnceAndTheSessionGoesOn()
{
#ifndef Q_OS_LINUX
    QSKIP("needs /dev/full");
#endif
    Program program;
    QString error;
    // /dev/full can be opened, but a write to it fails with "No space left on device". The build
    // therefore succeeds, and the failure comes with the first line logged.
    QVERIFY2(program.app->build(QStringLiteral("sim"), QStringLiteral("/dev/full"), &error), qPrintable(error));
    frmMain &window = program.app->window();
    const QString failure = sessionLogFailureText(QStringLiteral("No space left on device"));
    QCOMPARE(program.app->log().failure(), QStringLiteral("No space left on device"));
    QCOMPARE(window.statusText(1), failure);

    // Once said, it is not said again: later lines fail silently.
    window.setStatusText(1, QStringLiteral(" something else"));
    window.setStatusText(0, QStringLiteral(" Reading Complete"));
    QCOMPARE(window.statusText(1), QStringLiteral(" something else"));

    // The session went on: the first call, made while its CALL line failed
    // (before the window existed), still returned the link's handle.
    QCOMPARE(program.app->state().LinkHandle, 1);
    QCOMPARE(program.app->state().ComPort, 1);
}

void TestApplication::logThatCannotBeOpenedIsReported()
{
    Program program;
    QString error;
    // Opening a file does not create its folder, so this path fails at the opening, unlike
    // /dev/full above, which fails at the writing.
    QVERIFY(!program.app->build(QStringLiteral("sim"), QStringLiteral("/no/such/dir/session.log"), &error));
    QVERIFY2(error.contains(QStringLiteral("/no/such/dir/session.log")), qPrintable(error));
}

void TestApplication::windowLogStartsEachRunWithAStartLine()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("session.log"));
    const QString versionBefore = QCoreApplication::applicationVersion();
    // A fixed version text, so that the START line can be matched exactly whatever version the
    // test was built with.
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1 (git 77f6fa9)"));
    // Both runs use the same log path. Two START lines at the end show that the second run added
    // to the file and did not empty it. The Program lives inside the loop, so the first run has
    // ended before the second begins.
    for (int run = 0; run < 2; ++run) {
        Program program;
        QString error;
        QVERIFY2(program.app->build(QStringLiteral("sim"), logPath, &error), qPrintable(error));
    }
    QCoreApplication::setApplicationVersion(versionBefore);

    const QRegularExpression start(QStringLiteral(
        R"(^START \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d mirovex 0\.1 \(git 77f6fa9\) link "sim"$)"));
    const QStringList starts = sessionLogStarts(logPath);
    QCOMPARE(starts.size(), 2);
    for (const QString &line : starts)
        QVERIFY2(start.match(line).hasMatch(), qPrintable(line));
    const QStringList lines = sessionLogLines(logPath);
    // The START line must be the very first line, ahead of the InitializePC call that the build
    // makes.
    QVERIFY2(!lines.isEmpty() && lines.first().contains(QLatin1String(" START ")), qPrintable(lines.join('\n')));
}

void TestApplication::unwritableSettingsStartWithDefaultsAndSaySoOnce()
{
    // A settings location below a plain file cannot be created, not even by root.
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Has to come before the Program is made, since QSettings takes a changed path only for
    // objects constructed afterwards. cleanup() sets it back.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker.fileName() + QStringLiteral("/config"));
    const QString logPath = dir.filePath(QStringLiteral("session.log"));

    Program program;
    QString error;
    QVERIFY2(program.app->build(QString(), logPath, &error), qPrintable(error));
    Application &app = *program.app;
    QVERIFY(!app.settings().isWritable());
    QCOMPARE(app.window().statusText(1), QStringLiteral(" Settings cannot be saved"));
    QCOMPARE(app.state().ComPort, 1);

    // The number in a button's name is not its port: Button4 chooses port 3 here, while Button2
    // chooses port 2 in startsWithTheCommunicationsDialog.
    DialogDriver driver(QStringLiteral("frmcomport"), [](QWidget *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
        dialog->findChild<QPushButton *>(QStringLiteral("Button4"))->click();
    });
    app.subsystems().startup().SelectCom();

    QVERIFY(driver.ran());
    QCOMPARE(app.state().ComPort, 3);
    QCOMPARE(app.state().CommDelay, 50);
    QCOMPARE(app.window().statusText(1), QStringLiteral(" Settings cannot be saved"));
    // The panel text alone could not show a repeated message, as it would read the same. The log
    // has one line per message, so exactly one entry proves that the dialog's failed saving was
    // not announced again.
    QCOMPARE(sessionLogEvents(logPath).filter(QStringLiteral("STATUS 1")),
             QStringList{QStringLiteral("STATUS 1 \" Settings cannot be saved\"")});
    QVERIFY(sessionLogEvents(logPath).contains(QStringLiteral("CALL InitComPort 3 - - -> -")));
}

void TestApplication::settingsThatCannotBeSavedLaterAreSaid()
{
    Program program;
    QString error;
    QVERIFY2(program.app->build(QStringLiteral("sim"), QString(), &error), qPrintable(error));
    Application &app = *program.app;
    app.settings().setText(QStringLiteral("Technician"), QStringLiteral("Dana"));
    QCOMPARE(app.window().statusText(1), QString());

    {
        // The disk fills: no file beyond 10 bytes.
        FileSizeLimit limit(10);
        app.settings().setText(QStringLiteral("Technician"), QStringLiteral("Sam Okafor"));
        app.settings().setText(QStringLiteral("Delay"), QStringLiteral("60"));
    }

    QCOMPARE(app.window().statusText(1), QStringLiteral(" Settings cannot be saved"));
    // What was saved before stays on disk (another QSettings here would see
    // the process's unsaved values).
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The line end is part of the match, so a longer value beginning with Dana would not pass. It
    // also shows that a failed save leaves the old file whole.
    QVERIFY2(stored.contains("Technician=Dana\n"), stored.constData());
}

void TestApplication::unwritableJournalIsSaidOnceAndTheWriteGoesOn()
{
    QTemporaryDir dir;
    // Made before the Program, so that the journal finds the blocked place from the start and
    // still does while the Program is being destroyed.
    BlockedDataHome dataHome(dir);
    QVERIFY(dataHome.blocked());
    const QString &blocker = dataHome.path;
    Program program;
    QString error;
    QVERIFY2(program.app->build(QString(), QString(), &error), qPrintable(error));
    Application &app = *program.app;
    QVERIFY(app.journal().path().startsWith(blocker));

    app.state().CurrentAddress = QStringLiteral("01");
    app.state().ComPort = 1;
    app.window().ThreshCSize()->setText(QStringLiteral("1.5"));
    app.window().ThreshCustom()->setText(QStringLiteral("300"));
    // The answer is queued before the click, because the write asks its question during
    // Button5Click() and takes the answer from this list. Each write needs one of its own.
    program.presenter->answers << MessageAnswer::Yes;
    app.subsystems().singleCell().Button5Click();
    QVERIFY(app.journal().failed());
    QCOMPARE(program.tones->frequencies().first(), 1200); // the write was taken all the same
    // Waited for, because the report is posted to the event loop and not shown during the click.
    QTRY_COMPARE(app.window().statusText(1), QStringLiteral(" Calibration journal cannot be written"));
    QCOMPARE(app.window().StatusBar1()->outcome(), QStringLiteral("Calibration journal cannot be written"));

    // Panel 1 is emptied so that a second report would be visible. Without this the old text would
    // hide whether the second write reported again.
    app.window().setStatusText(1, QString());
    program.presenter->answers << MessageAnswer::Yes;
    app.subsystems().singleCell().Button5Click();
    QCoreApplication::processEvents(); // runs any report the write posted
    QCOMPARE(app.window().statusText(1), QString());
}

void TestApplication::statisticsGoToTheLogAfterTheLastCall()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("session.log"));
    {
        // The block ends the Program before the log is read, so whatever is logged while the
        // window closes or the Application is destroyed is in the file.
        Program program;
        QString error;
        QVERIFY2(program.app->build(QStringLiteral("sim"), logPath, &error), qPrintable(error));
        Application &app = *program.app;
        app.subsystems().selection().ComboClick(app.window().Addr(1)); // sizes and aux, answered
        app.subsystems().selection().ComboClick(app.window().Addr(5)); // no counter there
        app.window().close();
    }

    const QStringList events = sessionLogEvents(logPath);
    QVERIFY2(events.size() >= 3, qPrintable(events.join(QLatin1Char('\n'))));
    // The order is the point: the port is closed first, then comes one STATS line per counter,
    // address 1 before address 5. The size check above keeps the index from going below 0.
    QCOMPARE(events.at(events.size() - 3), QStringLiteral("CALL CloseComPort 1 - - -> -"));
    // The counts are fixed but the times are measured, so only the form of the times is checked.
    // The two calls are the sizes and the auxiliary values, both answered.
    QVERIFY2(QRegularExpression(QStringLiteral("^STATS 1 1 calls=2 ack=2 refused=0 noanswer=0 "
                                               "median_ms=\\d+\\.\\d p95_ms=\\d+\\.\\d max_ms=\\d+\\.\\d$"))
                 .match(events.at(events.size() - 2))
                 .hasMatch(),
             qPrintable(events.at(events.size() - 2)));
    // With no counter at address 5 the first call goes unanswered and the second is not made,
    // hence one call. Without an answer there is no time to sum up, so the three times are dashes
    // and not zeros.
    QCOMPARE(events.last(),
             QStringLiteral("STATS 1 5 calls=1 ack=0 refused=0 noanswer=1 median_ms=- p95_ms=- max_ms=-"));
}

void TestApplication::statisticsAreEmptyWithoutALink_data()
{
    QTest::addColumn<bool>("built");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("logFile");
    // The three ways to have no link: build() was not called, it failed over the link, or it
    // failed over the log although the link itself was good. In each case statistics() must still
    // be callable.
    QTest::newRow("before a build") << false << QString() << QString();
    QTest::newRow("after a build whose link cannot be made") << true << "bogus" << QString();
    QTest::newRow("after a build whose log cannot be opened") << true << "sim"
                                                              << "/no/such/dir/session.log";
}

void TestApplication::statisticsAreEmptyWithoutALink()
{
    QFETCH(bool, built);
    QFETCH(QString, link);
    QFETCH(QString, logFile);
    Program program;
    QString error;
    if (built)
        QVERIFY(!program.app->build(link, logFile, &error));

    QVERIFY(program.app->statistics().isEmpty());
    QVERIFY(program.app->statistics().lines().isEmpty());
}

void TestApplication::recordedFileFollowsThePollingAndThePanel()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.csv"));
    Program program;
    // Given before build(); the file is then written once polling starts.
    program.app->setRecordFile(file);
    QString error;
    QVERIFY2(program.app->build(QStringLiteral("sim"), QString(), &error), qPrintable(error));
    Application &app = *program.app;
    app.subsystems().selection().ComboClick(app.window().Addr(1));

    app.subsystems().polling().btnPollClick();
    QCOMPARE(app.window().statusText(2), QStringLiteral("Recording run.csv"));
    app.subsystems().polling().btnStopClick();
    // Stop ends the recording and gives panel 2 back to the name of the link. The file is read
    // only after this.
    QCOMPARE(app.window().statusText(2), QStringLiteral("Demo bus"));

    QFile recorded(file);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // The last line ends with a line end too, so the split leaves an empty piece behind it: the
    // header, one row and that piece make three.
    const QList<QByteArray> lines = recorded.readAll().split('\n');
    QVERIFY2(lines.first().startsWith("Time,Port,BusAddress,"), lines.first().constData());
    // The demo counter does not sample on its first tick: one row.
    QCOMPARE(lines.size(), 3);
    // Port 1 and bus address 1, the two columns after the time.
    QVERIFY2(lines.at(1).contains(",1,1,"), lines.at(1).constData());
}

// Counter 6 of the readings bus answers the counts of the second tick with
// one word, and the device check after them with three characters.
void TestApplication::malformedReplyIsShownDecodedLoggedAndSaid()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("session.log"));
    Program program;
    QString error;
    // The bus file is found through MIROVEX_SOURCE_DIR, so the test needs that variable set to the
    // top of the source tree.
    QVERIFY2(program.app->build(QStringLiteral("sim:") + qEnvironmentVariable("MIROVEX_SOURCE_DIR")
                                    + QStringLiteral("/tests/device/data/readings_bus.json"),
                                logPath, &error),
             qPrintable(error));
    Application &app = *program.app;
    app.state().ComPort = 1;
    app.subsystems().selection().ComboClick(app.window().Addr(6));
    app.subsystems().polling().btnPollClick();
    QCoreApplication::processEvents();
    // The first tick is answered properly. Checking that here makes sure the malformed text
    // further down comes from the second tick.
    QCOMPARE(app.window().StatusBar1()->outcome(), QStringLiteral("Counter 6 answered"));

    // The second tick is run directly, without waiting for the polling timer.
    app.subsystems().polling().PollingPC();
    app.subsystems().polling().btnStopClick();
    // Decoded as ever: the missing characters count as 0.
    QCOMPARE(app.window().Chan(1)->text(), QStringLiteral("0"));
    QTRY_COMPARE(app.window().StatusBar1()->outcome(), QStringLiteral("Malformed reply from counter 6"));
    QCOMPARE(app.window().statusText(2), QStringLiteral("Malformed reply from counter 6"));
    // Both replies are logged as received, in the order of the calls: "A0064" is the acknowledging
    // A with a single word of four hex digits, "A12" breaks off within its first word.
    QCOMPARE(sessionLogEvents(logPath).filter(QStringLiteral("MALFORMED")),
             (QStringList{"MALFORMED GetCounts 1 6 \"A0064\"", "MALFORMED GetAuxes 1 6 \"A12\""}));
}

void TestApplication::unwritableJournalOutlastsTheReadThatFoundIt()
{
    QTemporaryDir dir;
    BlockedDataHome dataHome(dir);
    QVERIFY(dataHome.blocked());
    const QString logPath = dir.filePath(QStringLiteral("session.log"));
    Program program;
    QString error;
    QVERIFY2(program.app->build(QString(), logPath, &error), qPrintable(error));
    Application &app = *program.app;
    app.state().ComPort = 1;
    app.subsystems().selection().ComboClick(app.window().Addr(3));
    CalromSequences &sequences = app.subsystems().sequences();
    // One millisecond between the steps keeps the test short; the read is a long chain of timer
    // steps. Set before the click that starts it.
    sequences.setTimerIntervals(1);

    app.window().Button3()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!app.state().CalBusy, 20000);

    // Said once on panel 1 while the read ran (its completion clears panel 1),
    // and kept as the read's outcome on panel 2.
    QCOMPARE(app.window().statusText(1), QString());
    QCOMPARE(app.window().StatusBar1()->outcome(), QStringLiteral("Calibration journal cannot be written"));
    // Exactly one entry per panel: the journal fails again for later parts of the same read, if it
    // is tried, without another message.
    QCOMPARE(sessionLogEvents(logPath).filter(QStringLiteral("Calibration journal")),
             (QStringList{"STATUS 1 \" Calibration journal cannot be written\"",
                          "STATUS 2 \"Calibration journal cannot be written\""}));
    for (int n = 1; n <= 16; ++n)
        QVERIFY(!app.window().Thresh(n)->text().isEmpty()); // the read went on
}

void TestApplication::programHelpAndUsageErrors()
{
    // Runs the built program as a process of its own, because exit codes and the two output
    // streams cannot be seen from an Application made inside the test.
    const QString program = builtFile(QStringLiteral("src/mirovex"));
    QVERIFY2(QFile::exists(program), qPrintable(program));

    const ProgramRun help = runProgram(program, {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith(QStringLiteral("Usage: mirovex [--link LINK] [--log FILE] [--help]")));

    const ProgramRun wrong = runProgram(program, {QStringLiteral("--bogus")});
    // A usage error ends with 2 and writes to the error stream under the program's name; help ends
    // with 0 and writes to the normal output. Scripts can tell the two apart by the code alone.
    QCOMPARE(wrong.exitCode, 2);
    QVERIFY(wrong.err.startsWith(QStringLiteral("mirovex: ")));
}

// Supplies main() with an application object for the widgets. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestApplication)
#include "test_application.moc"
