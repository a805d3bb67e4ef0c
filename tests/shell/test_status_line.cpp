// The status line on the real window: what panel 2 shows between and during
// operations, how long an outcome stays, texts too long for their panel, the
// STATUS lines of the session log, and how the link in use, or the port that
// cannot be opened, is named at rest.
#include "support/Recorders.h"
#include "support/TestApp.h"
#include "support/device/Programs.h"
#include "support/device/SessionLogs.h"

#include "app/Application.h"
#include "app/Subsystems.h"
#include "device/bus/SessionLog.h"
#include "device/links/SerialLink.h"
#include "monitor/AddressSelection.h"
#include "shell/StartupController.h"
#include "shell/StatusPanels.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace mirovex;
using namespace mirovex::test;

namespace {

QStringList statusLines(const QString &path, const QString &prefix)
{
    QStringList out;
    for (const QString &event : sessionLogEvents(path)) {
        if (event.startsWith(prefix))
            out << event;
    }
    return out;
}

// Fires the outcome's timer, as ten seconds after the outcome would.
bool expireOutcome(StatusPanels *bar)
{
    QTimer *timer = bar->OutcomeTimer();
    if (!timer->isActive() || timer->interval() != 10000 || !timer->isSingleShot())
        return false;
    return QMetaObject::invokeMethod(timer, "timeout");
}

const QDateTime kOutcomeTime(QDate(2026, 1, 2), QTime(8, 15, 2));

} // namespace

class TestStatusLine : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void panelTwoPrecedence();
    void outcomeGivesWayToTheRestTextAfterItsTime_data();
    void outcomeGivesWayToTheRestTextAfterItsTime();
    void outcomeTimeStartsWhenItIsShown();
    void panelTwoIsLogged();
    void noticeOutlastsTheRunningOperation();
    void portThatCannotBeOpenedIsNamedInPlaceOfTheLink();
    void longTextsAreElidedWithTheirTooltip_data();
    void longTextsAreElidedWithTheirTooltip();
    void linkSummary_data();
    void linkSummary();
};

void TestStatusLine::cleanup()
{
    // The settings of the program built for real, under this test's own XDG_CONFIG_HOME.
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Mirovex")).removeRecursively();
}

void TestStatusLine::panelTwoPrecedence()
{
    TestApp app;
    StatusPanels *bar = app.window->StatusBar1();
    OperationStatus &status = app.window->operationStatus();
    app.window->setStatusText(2, QStringLiteral("Demo bus"));
    QCOMPARE(bar->panelText(2), QStringLiteral("Demo bus"));

    status.showOutcome(QStringLiteral("Counter 3 answered"));
    QCOMPARE(bar->panelText(2), QStringLiteral("Counter 3 answered"));

    // A new operation: its bar replaces the old outcome for good.
    status.showProgress(0, 16);
    QProgressBar *progress = app.window->findChild<QProgressBar *>(QStringLiteral("Progress"));
    QVERIFY(progress);
    QCOMPARE(progress->accessibleDescription(), QStringLiteral("Progress"));
    QVERIFY(progress->isVisibleTo(app.window.get()));
    QCOMPARE(bar->panelText(2), QString());
    QCOMPARE(bar->panel(2)->text(), QString());

    // An outcome reported while the bar is up waits for the bar to go.
    status.showOutcome(QStringLiteral("Read Cal complete"));
    QCOMPARE(bar->panelText(2), QString());
    status.endProgress();
    QVERIFY(!app.window->findChild<QProgressBar *>(QStringLiteral("Progress")));
    QCOMPARE(bar->panelText(2), QStringLiteral("Read Cal complete"));

    // A new rest text does not push an outcome aside.
    app.window->setStatusText(2, QStringLiteral("Serial /dev/ttyUSB0 9600 8N1"));
    QCOMPARE(bar->panelText(2), QStringLiteral("Read Cal complete"));

    // An operation that ends without an outcome leaves the rest text, once
    // it is clear that no outcome follows in the same step.
    status.showProgress(0, 33);
    status.endProgress();
    QTRY_COMPARE(bar->panelText(2), QStringLiteral("Serial /dev/ttyUSB0 9600 8N1"));

    // Panels 0 and 1 are not touched by any of this.
    QCOMPARE(bar->panelText(0), QString());
    QCOMPARE(bar->panelText(1), QString());
}

void TestStatusLine::outcomeGivesWayToTheRestTextAfterItsTime_data()
{
    QTest::addColumn<QString>("recording");
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("rest");
    const QString file = QStringLiteral("readings-2026-01-02-081500-address1.csv");
    const QString trouble = QStringLiteral("COM 1 /dev/ttyUSB0: cannot open (No such file or directory)");
    QTest::newRow("the link in use comes back") << ""
                                                << ""
                                                << "Demo bus";
    QTest::newRow("the recording comes back") << file << "" << QStringLiteral("Recording ") + file;
    QTest::newRow("a port that cannot be opened comes back, recording or not") << file << trouble << trouble;
}

void TestStatusLine::outcomeGivesWayToTheRestTextAfterItsTime()
{
    QFETCH(QString, recording);
    QFETCH(QString, trouble);
    QFETCH(QString, rest);
    TestApp app;
    StatusPanels *bar = app.window->StatusBar1();
    bar->setClock([] { return kOutcomeTime; });
    app.window->setStatusText(2, QStringLiteral("Demo bus"));
    if (!recording.isEmpty())
        bar->showRecording(recording);
    bar->setPortTrouble(trouble);
    QCOMPARE(bar->panelText(2), rest);

    bar->showOutcome(QStringLiteral("Counter 1 answered"));
    QCOMPARE(bar->panelText(2), QStringLiteral("Counter 1 answered"));
    QCOMPARE(bar->panel(2)->toolTip(), QStringLiteral("Counter 1 answered"));

    QVERIFY(expireOutcome(bar));
    QCOMPARE(bar->panelText(2), rest);
    QCOMPARE(bar->outcome(), QString());
    // The tooltip still tells what happened last, and when.
    QCOMPARE(bar->panel(2)->toolTip(), rest + QStringLiteral("\nLast: Counter 1 answered at 08:15:02"));
    QVERIFY(!bar->OutcomeTimer()->isActive());
}

void TestStatusLine::outcomeTimeStartsWhenItIsShown()
{
    TestApp app;
    StatusPanels *bar = app.window->StatusBar1();
    app.window->setStatusText(2, QStringLiteral("Demo bus"));
    bar->showOutcome(QStringLiteral("Counter 3 answered"));

    bar->showProgress(0, 16); // the next operation ends the old outcome's time
    QVERIFY(!bar->OutcomeTimer()->isActive());
    bar->showOutcome(QStringLiteral("Read Cal complete")); // waits for the bar...
    QVERIFY(!bar->OutcomeTimer()->isActive());
    bar->endProgress(); // ...and has its whole time from there
    QCOMPARE(bar->panelText(2), QStringLiteral("Read Cal complete"));
    QVERIFY(expireOutcome(bar));
    QCOMPARE(bar->panelText(2), QStringLiteral("Demo bus"));
}

void TestStatusLine::noticeOutlastsTheRunningOperation()
{
    TestApp app;
    StatusPanels *bar = app.window->StatusBar1();
    const QString notice = QStringLiteral("Calibration journal cannot be written");

    bar->showNotice(notice); // nothing runs: shown at once
    QCOMPARE(bar->panelText(2), notice);

    bar->showProgress(0, 16);
    bar->showOutcome(QStringLiteral("Counter 3 answered"));
    bar->showNotice(notice); // comes while a Read Cal runs...
    bar->showProgress(8, 16);
    bar->endProgress();
    bar->showOutcome(QStringLiteral("Read Cal complete")); // ...and is kept as its outcome
    QCOMPARE(bar->panelText(2), notice);
    QCOMPARE(bar->outcome(), notice);

    bar->showProgress(0, 16); // the next operation has its own outcome again
    bar->endProgress();
    bar->showOutcome(QStringLiteral("Write v3.0 complete"));
    QCOMPARE(bar->panelText(2), QStringLiteral("Write v3.0 complete"));
}

void TestStatusLine::panelTwoIsLogged()
{
    ScratchLog session;
    QVERIFY(session.log.isOpen());
    TestApp app;
    app.services->log = &session.log;
    OperationStatus &status = app.window->operationStatus();

    app.window->setStatusText(2, QStringLiteral("Demo bus"));
    status.showProgress(0, 33);
    status.showProgress(1, 33); // the bar moves; the shown text does not change
    status.endProgress(); // the outcome follows in the same step: no rest text between
    status.showOutcome(QStringLiteral("Scan complete: 2 found"));
    status.showOutcome(QStringLiteral("Scan complete: 2 found"));
    QCoreApplication::processEvents();
    QVERIFY(expireOutcome(app.window->StatusBar1()));

    QCOMPARE(statusLines(session.path, QStringLiteral("STATUS 2")),
             (QStringList{
                 QStringLiteral("STATUS 2 \"Demo bus\""),
                 QStringLiteral("STATUS 2 \"\""),
                 QStringLiteral("STATUS 2 \"Scan complete: 2 found\""),
                 QStringLiteral("STATUS 2 \"Demo bus\""),
             }));
}

void TestStatusLine::portThatCannotBeOpenedIsNamedInPlaceOfTheLink()
{
    // The program put together for real on the serial link, COM 1 on a
    // device that is not there yet: an unplugged adapter.
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("adapter"));
    {
        QSettings native(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirovex"),
                         QStringLiteral("Main"));
        native.setValue(QStringLiteral("Settings/Link"), QStringLiteral("serial"));
        native.setValue(QStringLiteral("Settings/COM1"), device);
        native.setValue(QStringLiteral("Settings/Checked"), QStringLiteral("True"));
        native.setValue(QStringLiteral("Settings/ComPort"), QStringLiteral("1"));
        native.setValue(QStringLiteral("Settings/Delay"), QStringLiteral("0"));
    }
    Application app(std::make_unique<ScriptedPresenter>(), std::make_unique<RecordingToneOutput>());
    QString error;
    QVERIFY2(app.build(QString(), QString(), &error), qPrintable(error));
    frmMain &w = app.window();
    const auto selectCounter1 = [&app, &w] { app.subsystems().selection().ComboClick(w.Addr(1)); };

    app.subsystems().startup().SelectCom();

    const QString trouble = QStringLiteral("COM 1 %1: cannot open (No such file or directory)").arg(device);
    QCOMPARE(w.statusText(1), QStringLiteral(" Cannot open COM 1 (%1): No such file or directory").arg(device));
    QCOMPARE(w.statusText(2), trouble);
    QCOMPARE(app.state().PortTrouble, trouble);

    // The device check says why nothing answers: no counter is missing.
    selectCounter1();
    QVERIFY(!app.state().DeviceReady);
    QCOMPARE(w.StatusBar1()->outcome(), trouble);
    QVERIFY(expireOutcome(w.StatusBar1()));
    QCOMPARE(w.statusText(2), trouble);

    // The adapter is plugged in: the port opens at the next call, and the
    // link is named again.
    Simulator sim;
    QVERIFY2(sim.start({}), qPrintable(sim.errors()));
    QVERIFY(QFile::link(sim.pty(), device));
    selectCounter1();
    QVERIFY(app.state().DeviceReady);
    QCOMPARE(w.statusText(2), QStringLiteral("Counter 1 answered"));
    QCOMPARE(app.state().PortTrouble, QString());
    QVERIFY(expireOutcome(w.StatusBar1()));
    QCOMPARE(w.statusText(2), QStringLiteral("Serial %1 9600 8N1").arg(device));
}

void TestStatusLine::longTextsAreElidedWithTheirTooltip_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("elided");
    const QString portProblem = QStringLiteral(
        " Cannot open COM 2 (/dev/ttyS1): No such file or directory; check the device of COM 2 in Options");
    QTest::newRow("action line, short: shown as it is") << 0 << " Polling" << false;
    QTest::newRow("error line, too long: elided") << 1 << portProblem << true;
    QTest::newRow("panel 2, too long: elided")
        << 2 << "Serial /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 9600 8N1" << true;
    QTest::newRow("panel 2, short: shown as it is") << 2 << "Demo bus" << false;
}

void TestStatusLine::longTextsAreElidedWithTheirTooltip()
{
    QFETCH(int, panel);
    QFETCH(QString, text);
    QFETCH(bool, elided);

    TestApp app;
    app.window->setStatusText(panel, text);

    StatusPanel *shown = app.window->StatusBar1()->panel(panel);
    QCOMPARE(app.window->statusText(panel), text);
    QCOMPARE(shown->toolTip(), text);
    QVERIFY2(shown->fontMetrics().horizontalAdvance(shown->text()) <= shown->contentsRect().width(),
             qPrintable(shown->text()));
    if (elided) {
        QVERIFY(shown->text().endsWith(QChar(0x2026)));
        // What is shown is the start of the text, as much of it as fits.
        QVERIFY(text.startsWith(shown->text().chopped(1)));
        QVERIFY(shown->text().size() > 10);
    } else {
        QCOMPARE(shown->text(), text);
    }
}

void TestStatusLine::linkSummary_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("comPort");
    QTest::addColumn<QString>("summary");

    const QStringList usb{QString(), QStringLiteral("/dev/ttyUSB0")};
    QTest::newRow("the demo bus") << "sim" << QStringList{} << 9600 << 1 << "Demo bus";
    QTest::newRow("a bus file without its folders")
        << "sim:/home/tech/buses/two-counters.json" << QStringList{} << 9600 << 1 << "Bus file two-counters.json";
    QTest::newRow("a library without its folders")
        << "library:/opt/counter/lib/rk7315d.so" << QStringList{} << 9600 << 1 << "Library rk7315d.so";
    QTest::newRow("a bare library file") << "library:rk7315d.dll" << QStringList{} << 9600 << 1
                                         << "Library rk7315d.dll";
    QTest::newRow("serial: the device of the chosen port and the baud rate")
        << "serial" << usb << 19200 << 2 << "Serial /dev/ttyUSB0 19200 8N1";
    QTest::newRow("serial: a port without a device of its own takes the default")
        << "serial" << usb << 9600 << 1 << QStringLiteral("Serial %1 9600 8N1").arg(SerialSettings::defaultDevice(1));
    QTest::newRow("serial before a port is chosen") << "serial" << usb << 9600 << 0 << "Serial 9600 8N1";
}

void TestStatusLine::linkSummary()
{
    QFETCH(QString, link);
    QFETCH(QStringList, devices);
    QFETCH(int, baud);
    QFETCH(int, comPort);
    QFETCH(QString, summary);

    SerialSettings serial;
    serial.devices = devices;
    serial.baud = baud;
    QCOMPARE(mirovex::linkSummary(link, serial, comPort), summary);
}

QTEST_MAIN(TestStatusLine)
#include "test_status_line.moc"
