// The settings table decides what a settings file on a technician's disk
// means: the key names must be the ones written there, and each range and
// default must hold at its edges. Each row is a settings file as text.
#include "device/LinkFactory.h"
#include "device/links/SerialLink.h"
#include "device/records/AppSettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace mirovex;

namespace {

// The group "Settings" of a file holding `lines`, read through AppSettings.
std::unique_ptr<AppSettings> storeWith(const QTemporaryDir &dir, const QString &lines)
{
    // The name is fixed, so a second call with the same directory overwrites the first file;
    // Truncate drops whatever it held.
    const QString path = dir.filePath(QStringLiteral("Main.conf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    // A row may hold several keys joined by '\n'; the newline added here ends the last of them. An
    // empty `lines` leaves the group header with no key under it, which is the "nothing stored"
    // case.
    file.write(QByteArray("[Settings]\n") + lines.toUtf8() + '\n');
    // Closed before QSettings opens the same path: bytes still in QFile's buffer would not be on
    // the disk to be read.
    file.close();
    return std::make_unique<AppSettings>(std::make_unique<QSettings>(path, QSettings::IniFormat));
}

// The serial settings a file holding `lines` gives; nullopt when the file
// cannot be made.
std::optional<SerialSettings> serialSettingsWith(const QString &lines)
{
    // Declared before `store`, so it is destroyed after it: the settings object is gone before its
    // directory is removed.
    QTemporaryDir dir;
    const std::unique_ptr<AppSettings> store = dir.isValid() ? storeWith(dir, lines) : nullptr;
    if (!store)
        return std::nullopt;
    // The lookup borrows `store`, a local, so the settings returned must hold values and not the
    // lookup itself, which is dead once this function returns.
    return SerialSettings::fromLookup([&store](const QString &key) { return store->text(key); });
}

} // namespace

// Qt Test runs each slot once per row of the `_data` slot that bears its name with that suffix.
// Each row builds its own file in its own temporary directory, so no row sees the keys of another.
class TestSettingKeys : public QObject {
    Q_OBJECT
private slots:
    void serialSettingsFromAFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("timeoutMs");
        // The full text of the complaints; empty means that no stored value was turned down.
        QTest::addColumn<QString>("problems");

        // A timeoutMs of 0 means that no deadline was set and one is worked out from the baud
        // rate. The rows for a refused Timeout expect the same 0.
        QTest::newRow("nothing stored: 9600 baud, the deadline worked out") << "" << 9600 << 0 << "";
        QTest::newRow("Baud 300 is the lowest used") << "Baud=300" << 300 << 0 << "";
        QTest::newRow("Baud 921600 is the highest used") << "Baud=921600" << 921600 << 0 << "";
        // One below the lowest rate used. A refused value does not fail the load: the default
        // takes its place and the text names the value that was stored.
        QTest::newRow("Baud 299 gives 9600 and is named")
            << "Baud=299" << 9600 << 0 << "Baud setting 299 out of range (300-921600): 9600 used";
        QTest::newRow("Baud 921601 gives 9600 and is named")
            << "Baud=921601" << 9600 << 0 << "Baud setting 921601 out of range (300-921600): 9600 used";
        QTest::newRow("Timeout 1 ms is the shortest used") << "Timeout=1" << 9600 << 1 << "";
        QTest::newRow("Timeout 10000 ms is the longest used") << "Timeout=10000" << 9600 << 10000 << "";
        QTest::newRow("Timeout 10001 gives the worked-out deadline and is named")
            << "Timeout=10001" << 9600 << 0
            << "Timeout setting 10001 out of range (1-10000 ms): the deadline worked out from the baud rate used";
        // The file gives Timeout first but the text names Baud first, so the order of the
        // complaints does not follow the file. A stored 0 is also refused, although 0 is what the
        // field holds when nothing is stored.
        QTest::newRow("both out of range: both named, Baud first")
            << "Timeout=0\nBaud=1" << 9600 << 0
            << "Baud setting 1 out of range (300-921600): 9600 used; "
               "Timeout setting 0 out of range (1-10000 ms): the deadline worked out from the baud rate used";
    }
    void serialSettingsFromAFile()
    {
        QFETCH(QString, file);
        QFETCH(int, baud);
        QFETCH(int, timeoutMs);
        QFETCH(QString, problems);
        const std::optional<SerialSettings> serial = serialSettingsWith(file);
        // A failed QVERIFY returns from the slot, so the dereferences below are not reached when
        // the file could not be made.
        QVERIFY(serial);
        QCOMPARE(serial->baud, baud);
        QCOMPARE(serial->timeoutMs, timeoutMs);
        QCOMPARE(serial->problemsText(true), problems);
    }

    // COM1 ... COM10: one key per port, each its own.
    void devicesOfThePortsFromAFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("device");

        QTest::newRow("COM1 names the device of port 1") << "COM1=/dev/ttyUSB0" << 1 << "/dev/ttyUSB0";
        QTest::newRow("COM10 names the device of port 10") << "COM10=/dev/ttyUSB9" << 10 << "/dev/ttyUSB9";
        // "COM1" is the beginning of "COM10", so a lookup by prefix would hand port 10 the device
        // of port 1. Port 10 has no key here and must fall back to its default.
        QTest::newRow("COM1 is not taken for port 10")
            << "COM1=/dev/ttyUSB0" << 10 << SerialSettings::defaultDevice(10);
    }
    void devicesOfThePortsFromAFile()
    {
        QFETCH(QString, file);
        QFETCH(int, port);
        QFETCH(QString, device);
        const std::optional<SerialSettings> serial = serialSettingsWith(file);
        QVERIFY(serial);
        // The list holds an entry for each of the ten ports even when the file names one device.
        QCOMPARE(serial->devices.size(), 10);
        QCOMPARE(serial->deviceFor(port), device);
    }

    void linkFromAFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("link"); // empty: the caller's default

        QTest::newRow("no Link: the caller's default") << ""
                                                       << "";
        QTest::newRow("Link=serial is the serial link") << "Link=serial"
                                                        << "serial";
        // The inner quotes keep the outer spaces: QSettings strips them from an unquoted INI
        // value. The trimming checked here is therefore done after the file has been read.
        QTest::newRow("Link=library:PATH, trimmed") << "Link=\" library:/opt/counter.dll \""
                                                    << "library:/opt/counter.dll";
    }
    void linkFromAFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, link);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::unique_ptr<AppSettings> store = storeWith(dir, file);
        QVERIFY(store);
        QString error;
        const std::optional<QString> got = linkFromSetting(*store, &error);
        // The optional is tested and not the string: an empty string is a good answer, meaning the
        // caller's default, while nullopt means that `error` holds the reason.
        QVERIFY2(got, qPrintable(error));
        QCOMPARE(*got, link);
    }
};

// Runs the class under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSettingKeys)
#include "test_setting_keys.moc"
