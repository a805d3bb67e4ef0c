// The status line on the real window: what panel 2 shows between and during
// operations, texts too long for their panel, the STATUS lines of the
// session log, and how the link in use is named at rest.
#include "support/SessionLogs.h"
#include "support/TestApp.h"

#include "app/Application.h"
#include "device/SerialLink.h"
#include "device/SessionLog.h"
#include "shell/StatusPanels.h"

#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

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

} // namespace

class TestStatusLine : public QObject {
    Q_OBJECT

private slots:
    void panelTwoPrecedence();
    void panelTwoIsLogged();
    void noticeOutlastsTheRunningOperation();
    void longTextsAreElidedWithTheirTooltip_data();
    void longTextsAreElidedWithTheirTooltip();
    void linkSummary_data();
    void linkSummary();
};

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

    // An operation that ends without an outcome leaves the rest text.
    status.showProgress(0, 33);
    status.endProgress();
    QCOMPARE(bar->panelText(2), QStringLiteral("Serial /dev/ttyUSB0 9600 8N1"));

    // Panels 0 and 1 are not touched by any of this.
    QCOMPARE(bar->panelText(0), QString());
    QCOMPARE(bar->panelText(1), QString());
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
    status.endProgress();
    status.showOutcome(QStringLiteral("Scan complete: 2 found"));
    status.showOutcome(QStringLiteral("Scan complete: 2 found"));

    QCOMPARE(statusLines(session.path, QStringLiteral("STATUS 2")),
             (QStringList{
                 QStringLiteral("STATUS 2 \"Demo bus\""),
                 QStringLiteral("STATUS 2 \"\""),
                 QStringLiteral("STATUS 2 \"Demo bus\""),
                 QStringLiteral("STATUS 2 \"Scan complete: 2 found\""),
             }));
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
