// The link part of the Options dialog: how the program reaches the counters,
// and the device and baud rate of the serial link, on the real main window
// with settings in a temporary file.
#include "support/TestApp.h"

#include "device/bus/SessionLog.h"
#include "shell/AboutDialog.h"
#include "shell/OptionsDialog.h"
#include "shell/PBEdit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// Marks a key that has no stored value, so that an absent key and one stored as empty text compare
// differently. It works in both directions: saved() returns it for an absent key, and setSaved()
// stores nothing when given it.
const QString kMissing = QStringLiteral("<missing>");

QString saved(TestApp &app, const QString &key)
{
    return app.settings->text(key).value_or(kMissing);
}

// Passing kMissing skips the write and does not remove a value already there. The key is therefore
// absent afterwards only if nothing stored it earlier in the same TestApp.
void setSaved(TestApp &app, const QString &key, const QString &value)
{
    if (value != kMissing)
        app.settings->setText(key, value);
}

// The values the link part may write, in a form a comparison can show.
QStringList linkSettings(TestApp &app)
{
    QStringList out;
    // The order is fixed because okStoresTheSerialLink compares the whole list with literal text.
    // A key added here needs an entry there too. ComPort is not in the list; that test checks the
    // port number through app.state.
    for (const char *key : {"Link", "COM1", "COM2", "COM3", "COM4", "COM5", "Baud", "Delay"})
        out << QStringLiteral("%1=%2").arg(QLatin1String(key), saved(app, QLatin1String(key)));
    return out;
}

// The device expected for a port that has no COMn value stored. Ports count from 1 but ttyS
// devices from 0, so port 4 gives COM4 on Windows and /dev/ttyS3 elsewhere.
QString defaultDeviceText(int port)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

} // namespace

// Qt Test finds the private slots by name and runs a test once for each row of the slot with the
// same name plus _data. The values in a row must follow the order and types of its addColumn
// calls. Each test run builds its own TestApp, so no stored value carries over. Settings go in
// before the dialog is constructed, because the tests expect its fields to show them straight
// away.
class TestOptionsLink : public QObject {
    Q_OBJECT
private slots:
    void everyNewControlIsNamed()
    {
        TestApp app;
        frmOptions dialog(app.window.get(), app.subsystems->startup(), *app.services);
        for (const char *name : {"LinkChoice", "LibraryPath", "Device", "Baud"}) {
            // The object name doubles as the accessible description, so one string serves for
            // finding the control and for checking it. It is also the failure message, which tells
            // which control of the loop failed.
            auto *w = dialog.findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(w, name);
            QCOMPARE(w->accessibleDescription(), QLatin1String(name));
            QVERIFY2(!w->accessibleName().isEmpty(), name);
            // Inside the dialog, above the buttons.
            QVERIFY2(dialog.rect().contains(w->geometry()), name);
            // geometry() is relative to the parent widget, so comparing it with the dialog and its
            // button holds for direct children of the dialog. The dialog is not shown here, so the
            // positions are those it has after construction.
            QVERIFY2(w->geometry().bottom() < dialog.Button2()->geometry().top(), name);
        }
        // The tests below rely on this order: 0 is simulated counters, 1 the serial port, 2 a
        // device library.
        QCOMPARE(dialog.LinkChoice()->count(), 3);
        QVERIFY(dialog.Device()->isEditable());
        // The label is found by its exact text, so rewording it in the dialog means changing it
        // here as well.
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *l) { return l->text() == QLatin1String("Takes effect at the next start"); }));
    }

    void showsTheStoredChoice_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("serialFieldsEnabled");
        // Qt Test turns a plain string literal in a row into a QString, so "" fits the QString
        // column and means an empty path field.
        QTest::newRow("no link stored shows simulated counters") << kMissing << 0 << "" << false;
        QTest::newRow("a bus file shows simulated counters") << "sim:/data/bus.json" << 0 << "" << false;
        QTest::newRow("serial shows the serial port") << "serial" << 1 << "" << true;
        QTest::newRow("a library shows its path")
            << "library:/opt/rk/librk7315d.so" << 2 << "/opt/rk/librk7315d.so" << false;
    }
    void showsTheStoredChoice()
    {
        QFETCH(QString, link);
        QFETCH(int, choice);
        QFETCH(QString, path);
        QFETCH(bool, serialFieldsEnabled);
        TestApp app;
        setSaved(app, QStringLiteral("Link"), link);
        // ComPort counts from 1 and the COM1 list from 0, so the stored 3 must select index 2. The
        // device is stored under COM3, the key of that same port.
        setSaved(app, QStringLiteral("ComPort"), QStringLiteral("3"));
        setSaved(app, QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB7"));
        setSaved(app, QStringLiteral("Baud"), QStringLiteral("19200"));

        frmOptions dialog(app.window.get(), app.subsystems->startup(), *app.services);

        QCOMPARE(dialog.LinkChoice()->currentIndex(), choice);
        QCOMPARE(dialog.LibraryPath()->text(), path);
        QCOMPARE(dialog.LibraryPath()->isEnabled(), choice == 2);
        QCOMPARE(dialog.Device()->isEnabled(), serialFieldsEnabled);
        QCOMPARE(dialog.Baud()->isEnabled(), serialFieldsEnabled);
        QCOMPARE(dialog.COM1()->currentIndex(), 2);
        // Device and baud rate are compared for every row, including those where both boxes are
        // disabled: a stored serial setup stays visible while another link is chosen.
        QCOMPARE(dialog.Device()->currentText(), QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(dialog.Baud()->currentText(), QStringLiteral("19200"));

        // The Device box follows the port chosen in the list.
        dialog.COM1()->setCurrentIndex(3);
        // Index 3 is port 4, which has no COM4 value stored, so the box must fall back to the
        // default device.
        QCOMPARE(dialog.Device()->currentText(), defaultDeviceText(4));
        dialog.COM1()->setCurrentIndex(2);
        // Back on port 3 the stored device must return; looking at another port may not replace it
        // with a default.
        QCOMPARE(dialog.Device()->currentText(), QStringLiteral("/dev/ttyUSB7"));
    }

    void unusableBaudShowsTheDefault()
    {
        TestApp app;
        // The text is not a number, so the box must show 9600 instead. OK is not pressed, so this
        // covers only what is displayed.
        setSaved(app, QStringLiteral("Baud"), QStringLiteral("fast"));
        frmOptions dialog(app.window.get(), app.subsystems->startup(), *app.services);
        QCOMPARE(dialog.Baud()->currentText(), QStringLiteral("9600"));
    }

    void okStoresTheSerialLink_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pickListed");
        QTest::addColumn<QString>("storedDevice");
        // The blanks around the typed device must be gone from the stored value, although the row
        // name says "as typed".
        QTest::newRow("a typed device is stored as typed") << " /dev/ttyUSB1 " << false << "/dev/ttyUSB1";
        QTest::newRow("a listed port is stored by its device, not its description")
            << "" << true << "/dev/serial/by-id/usb-FTDI_FT232R-if00";
    }
    void okStoresTheSerialLink()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pickListed);
        QFETCH(QString, storedDevice);
        TestApp app;
        setSaved(app, QStringLiteral("Link"), QStringLiteral("sim:/data/bus.json"));
        frmOptions dialog(app.window.get(), app.subsystems->startup(), *app.services);
        // Drops the calls recorded while the window and the dialog were built, so the InitComPort
        // count below covers only what follows.
        app.fake.clear();

        // The port is chosen before the device because the Device box follows the port list; in
        // the other order the typed device would be replaced. Index 4 is port 5, so the device
        // belongs under COM5.
        dialog.COM1()->setCurrentIndex(4);
        dialog.LinkChoice()->setCurrentIndex(1);
        QVERIFY(dialog.Device()->isEnabled());
        if (pickListed) {
            // The item shows a description and carries the device path as its data. Storing the
            // visible text would put "/dev/ttyUSB0 - FT232R USB UART (FTDI)" into COM5. The test
            // adds the item itself, so it does not depend on the ports of the machine.
            dialog.Device()->addItem(QStringLiteral("/dev/ttyUSB0 - FT232R USB UART (FTDI)"),
                                     QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00"));
            dialog.Device()->setCurrentIndex(dialog.Device()->count() - 1);
        } else {
            // setEditText changes the text but not the current index, so the data of the current
            // item may still belong to another device than the one typed.
            dialog.Device()->setEditText(typed);
        }
        dialog.Baud()->setEditText(QStringLiteral("38400"));
        dialog.Delay1()->setText(QStringLiteral("20"));
        dialog.Button2()->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The four other COM keys must stay absent: OK writes the device of the chosen port only.
        QCOMPARE(linkSettings(app), (QStringList{"Link=serial", "COM1=<missing>", "COM2=<missing>", "COM3=<missing>",
                                                 "COM4=<missing>", "COM5=" + storedDevice, "Baud=38400", "Delay=20"}));
        // The port is opened anew at once, on the chosen port.
        QCOMPARE(app.state.ComPort, 5);
        // Port, device, baud rate and delay all change here, yet the port may be opened only once
        // for the whole OK.
        QCOMPARE(app.fake.callsOf(QStringLiteral("InitComPort")).size(), 1);
        QVERIFY(app.presenter.shown.isEmpty());
    }

    void okStoresTheLink_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Index 0 covers both "sim" and "sim:" with a file. The dialog shows no difference between
        // them, so OK must keep the stored file when simulated counters were already in use.
        QTest::newRow("simulated keeps a stored bus file") << "sim:/data/bus.json" << 0 << ""
                                                           << "sim:/data/bus.json";
        QTest::newRow("simulated after serial is the demo bus") << "serial" << 0 << ""
                                                                << "sim";
        QTest::newRow("simulated after a library is the demo bus") << "library:/opt/rk/lib.so" << 0 << ""
                                                                   << "sim";
        // Blanks around the path are removed before "library:" is put in front.
        QTest::newRow("a library is stored with its absolute path") << "sim" << 2 << " /opt/rk/librk7315d.so "
                                                                    << "library:/opt/rk/librk7315d.so";
    }
    void okStoresTheLink()
    {
        QFETCH(QString, stored);
        QFETCH(int, choice);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        TestApp app;
        setSaved(app, QStringLiteral("Link"), stored);
        frmOptions dialog(app.window.get(), app.subsystems->startup(), *app.services);
        dialog.LinkChoice()->setCurrentIndex(choice);
        if (choice == 2)
            dialog.LibraryPath()->setText(path);
        // Code can set the text even though the box is disabled for these choices. 1200 lies
        // within the accepted 300 to 921600, so a missing Baud afterwards is due to the chosen
        // link and not to a refused value.
        dialog.Baud()->setEditText(QStringLiteral("1200"));
        dialog.Button2()->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(saved(app, QStringLiteral("Link")), expected);
        // Device and baud rate belong to the serial link only.
        QCOMPARE(saved(app, QStringLiteral("Baud")), kMissing);
        QCOMPARE(saved(app, QStringLiteral("COM1")), kMissing);
    }

    void refusedValuesStoreNothing_data()
    {
        // Each row has one bad value. The library rows carry a valid 9600, and the baud rows leave
        // the path empty, which must not matter for a serial link.
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("message");
        QTest::newRow("a relative library path is refused") << 2 << "lib/librk7315d.so"
                                                            << "9600"
                                                            << "ERROR!!!\rThe device library path must be absolute.";
        QTest::newRow("a bare library file name is refused") << 2 << "librk7315d.so"
                                                             << "9600"
                                                             << "ERROR!!!\rThe device library path must be absolute.";
        QTest::newRow("an empty library path is refused") << 2 << "  "
                                                          << "9600"
                                                          << "ERROR!!!\rThe device library path must be absolute.";
        QTest::newRow("a baud rate that is no number is refused") << 1 << ""
                                                                  << "fast"
                                                                  << "ERROR!!!\r'fast' is not a valid integer value";
        // Zero gets the message for text that is no number, while 299 gets the range message, so
        // the two checks are separate and zero fails the first.
        QTest::newRow("a zero baud rate is refused") << 1 << ""
                                                     << "0"
                                                     << "ERROR!!!\r'0' is not a valid integer value";
        // 299 and 921601 lie one step outside the range, which pins both limits.
        QTest::newRow("a baud rate below 300 is refused") << 1 << ""
                                                          << "299"
                                                          << "ERROR!!!\rThe baud rate must be 300 to 921600.";
        QTest::newRow("a baud rate above 921600 is refused") << 1 << ""
                                                             << "921601"
                                                             << "ERROR!!!\rThe baud rate must be 300 to 921600.";
    }
    void refusedValuesStoreNothing()
    {
        QFETCH(int, choice);
        QFETCH(QString, path);
        QFETCH(QString, baud);
        QFETCH(QString, message);
        TestApp app;
        setSaved(app, QStringLiteral("Link"), QStringLiteral("sim"));
        frmOptions dialog(app.window.get(), app.subsystems->startup(), *app.services);
        const QStringList before = linkSettings(app);
        app.fake.clear();

        // All fields are edited, including valid ones such as the delay of 20, to show that OK is
        // all or nothing: one refused value keeps every other change out of the settings.
        dialog.COM1()->setCurrentIndex(1);
        dialog.LinkChoice()->setCurrentIndex(choice);
        dialog.LibraryPath()->setText(path);
        dialog.Device()->setEditText(QStringLiteral("/dev/ttyUSB3"));
        dialog.Baud()->setEditText(baud);
        dialog.Delay1()->setText(QStringLiteral("20"));
        dialog.Button2()->click();

        QCOMPARE(app.presenter.texts(), QStringList{message});
        // A dialog that has not been closed has result 0, the same number as Rejected, so this
        // proves that OK did not accept, not that the dialog closed.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(linkSettings(app), before);
        QVERIFY(app.fake.callsOf(QStringLiteral("InitComPort")).isEmpty());
    }

    // The library path is absolute and would pass alone; only the delay of 500 is refused. If the
    // link were stored before the delay was checked, Link would hold the new library here.
    void invalidDelayIsCheckedFirstAndStoresNoLink()
    {
        TestApp app;
        frmOptions dialog(app.window.get(), app.subsystems->startup(), *app.services);
        const QStringList before = linkSettings(app);
        dialog.LinkChoice()->setCurrentIndex(2);
        dialog.LibraryPath()->setText(QStringLiteral("/opt/rk/librk7315d.so"));
        dialog.Delay1()->setText(QStringLiteral("500"));
        dialog.Button2()->click();

        QCOMPARE(app.presenter.texts(), QStringList{"ERROR!!!\rThis is an invalid value. Please try again!!!"});
        QCOMPARE(linkSettings(app), before);
    }

    void cancelStoresNothing()
    {
        TestApp app;
        setSaved(app, QStringLiteral("Link"), QStringLiteral("sim:/data/bus.json"));
        setSaved(app, QStringLiteral("COM1"), QStringLiteral("/dev/ttyUSB0"));
        setSaved(app, QStringLiteral("Baud"), QStringLiteral("19200"));
        const QStringList before = linkSettings(app);
        bool edited = false;
        // The driver is set up before the button is clicked, because it has to edit and close the
        // dialog while the click is still being handled. The static_cast is unchecked and relies
        // on the name given here belonging to a frmOptions.
        DialogDriver driver(QStringLiteral("frmOptions"), [&](QWidget *widget) {
            auto *dialog = static_cast<frmOptions *>(widget);
            dialog->COM1()->setCurrentIndex(0);
            dialog->LinkChoice()->setCurrentIndex(1);
            dialog->Device()->setEditText(QStringLiteral("/dev/ttyACM0"));
            dialog->Baud()->setEditText(QStringLiteral("115200"));
            edited = true;
            dialog->Button1()->click();
        });

        app.window->btnOptions()->click();

        QVERIFY(driver.ran());
        QVERIFY(!driver.timedOut());
        // Set after the last edit, so a callback that stopped early cannot pass as a cancel that
        // stored nothing.
        QVERIFY(edited);
        QCOMPARE(linkSettings(app), before);
    }

    // "&OK" stores the link only when the technician changed it: a stored
    // link the dialog cannot show, or would now refuse, survives a change of
    // the delay, and nothing stored stays nothing stored.
    void untouchedLinkIsNotWritten_data()
    {
        QTest::addColumn<QString>("stored");
        // An empty otherBaud means the baud box is left alone.
        QTest::addColumn<QString>("otherBaud");
        QTest::newRow("nothing stored") << kMissing << "";
        QTest::newRow("a link the dialog does not know") << "socket:10.0.0.5"
                                                         << "";
        // The same path typed by hand is refused in refusedValuesStoreNothing; left untouched, it
        // must neither raise a message nor block OK.
        QTest::newRow("a relative library path") << "library:lib/librk7315d.so"
                                                 << "";
        QTest::newRow("a bus file") << "sim:/data/bus.json"
                                    << "";
        // A changed baud rate is written while Link stays "serial".
        QTest::newRow("serial with a new baud rate") << "serial"
                                                     << "19200";
    }
    void untouchedLinkIsNotWritten()
    {
        QFETCH(QString, stored);
        QFETCH(QString, otherBaud);
        TestApp app;
        setSaved(app, QStringLiteral("Link"), stored);
        frmOptions dialog(app.window.get(), app.subsystems->startup(), *app.services);
        // Gives OK a real change to store, so the stored 30 proves that OK went through while the
        // link was left alone.
        dialog.Delay1()->setText(QStringLiteral("30"));
        if (!otherBaud.isEmpty())
            dialog.Baud()->setEditText(otherBaud);

        QTest::mouseClick(dialog.Button2(), Qt::LeftButton);

        QVERIFY(app.presenter.shown.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(saved(app, QStringLiteral("Link")), stored);
        QCOMPARE(saved(app, QStringLiteral("Delay")), QStringLiteral("30"));
        if (!otherBaud.isEmpty())
            QCOMPARE(saved(app, QStringLiteral("Baud")), otherBaud);
    }

    void editedLibraryPathIsWritten()
    {
        TestApp app;
        setSaved(app, QStringLiteral("Link"), QStringLiteral("library:/opt/rk/old.so"));
        frmOptions dialog(app.window.get(), app.subsystems->startup(), *app.services);
        // The choice stays at the library and only its path differs, which must already count as a
        // changed link.
        dialog.LibraryPath()->setText(QStringLiteral("/opt/rk/new.so"));

        QTest::mouseClick(dialog.Button2(), Qt::LeftButton);

        QCOMPARE(saved(app, QStringLiteral("Link")), QStringLiteral("library:/opt/rk/new.so"));
    }

    void aboutNamesVersionLinkSettingsAndLog_data()
    {
        QTest::addColumn<bool>("logging");
        QTest::newRow("without a session log") << false;
        QTest::newRow("with a session log") << true;
    }
    void aboutNamesVersionLinkSettingsAndLog()
    {
        QFETCH(bool, logging);
        // The log outlives the window that may write to it.
        QTemporaryDir logDir;
        // Locals are destroyed in reverse order: first app, then the log, and last logDir, which
        // removes the directory holding the log file.
        SessionLog log;
        TestApp app;
        const QString logFile = logDir.filePath(QStringLiteral("session.log"));
        if (logging) {
            QVERIFY(log.open(logFile));
            app.services->log = &log;
        }
        // No Link is stored in this test, so the expected "Link: serial" can only come from the
        // link in use, not from the settings.
        app.services->linkInUse = QStringLiteral("serial");
        // The version is set for the whole process and stays set for tests that run later.
        QCoreApplication::setApplicationVersion(QStringLiteral("7.3 (git abc1234)"));
        frmOptions dialog(app.window.get(), app.subsystems->startup(), *app.services);
        const QStringList before = linkSettings(app);

        dialog.show();
        QStringList facts;
        QStringList where;
        QString statistics;
        // The texts are copied out while the About box is open, since it may no longer exist once
        // the click returns.
        DialogDriver about(QStringLiteral("AboutDialog"), [&](QWidget *shown) {
            auto *box = qobject_cast<AboutDialog *>(shown);
            facts = box->Facts()->text().split(QLatin1Char('\n'));
            for (int row = 0; row < box->Places()->rowCount(); ++row)
                where << box->Places()->item(row, 0)->text() + QStringLiteral(": ")
                             + box->Places()->item(row, 1)->text();
            statistics = box->StatisticsCaption()->text();
            shown->close();
        });

        QTest::mouseClick(dialog.AboutButton(), Qt::LeftButton);

        QVERIFY(about.ran());
        QVERIFY(!about.timedOut());
        const QString settingsFile = app.settings->raw().fileName();
        // Makes sure the test works on its temporary settings and not on those of the user.
        QVERIFY(settingsFile.startsWith(app.settingsDir.path()));
        // qVersion() gives the Qt version loaded at run time, which can differ from the one used
        // for building.
        QCOMPARE(facts,
                 (QStringList{QStringLiteral("Mirovex 7.3 (git abc1234)"),
                              QStringLiteral("Qt %1").arg(QLatin1String(qVersion())), QStringLiteral("Link: serial")}));
        QCOMPARE(where,
                 (QStringList{QStringLiteral("Settings: %1").arg(settingsFile),
                              QStringLiteral("Session log: %1").arg(logging ? logFile : QStringLiteral("none"))}));
        QCOMPARE(statistics, QStringLiteral("Line statistics: no counter called yet"));
        // Only information: the dialog stays open and nothing is stored.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(linkSettings(app), before);
        QVERIFY(dialog.AboutButton()->geometry().bottom() < dialog.Button2()->geometry().top());
        QVERIFY(dialog.rect().contains(dialog.AboutButton()->geometry()));
        QVERIFY(!dialog.AboutButton()->geometry().intersects(dialog.Baud()->geometry()));
    }
};

// Provides main() with the application object that widgets need. The .moc file is included because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestOptionsLink)
#include "test_options_link.moc"
