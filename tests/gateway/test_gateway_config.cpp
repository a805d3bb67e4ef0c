// mirovex-gateway's configuration: flags, the same keys in an INI file,
// flags winning, and a one-line reason for every value that cannot be used.
#include "device/links/SerialLink.h"
#include "gateway/GatewayConfig.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace mirovex;

namespace {

// Reads only the file named "gateway.conf", with the text given.
FileReader fileWith(const QString &text)
{
    // Captures a copy of the text: the reader outlives this call, and the argument may be a
    // temporary.
    return [text](const QString &path, QString *error) -> std::optional<QString> {
        // Any other name fails with a reason, as a missing file would. An empty text under the
        // right name is a file read with success.
        if (path != QLatin1String("gateway.conf")) {
            *error = QStringLiteral("No such file or directory");
            return std::nullopt;
        }
        return text;
    };
}

// Flattens a configuration into one line so that a single comparison covers these fields and a
// failure shows them side by side. Of the serial keys it shows COM1 alone, and an address list is
// hidden while `scan` is set.
QString describe(const GatewayConfig &c)
{
    QStringList units;
    for (auto it = c.unitMap.cbegin(); it != c.unitMap.cend(); ++it)
        units << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    QStringList addresses;
    for (int a : c.addresses)
        addresses << QString::number(a);
    // Each single arg() fills the lowest marker left, so their order has to follow the numbers.
    // The last three go in together: a "%" followed by digits inside one of them is then not taken
    // for a marker.
    return QStringLiteral("link=%1 port=%2 addresses=%3 interval=%4 delay=%5 metrics=%6:%7 modbus=%8:%9 units=%10 "
                          "log=%11 com1=%12")
        .arg(c.link)
        .arg(c.port)
        .arg(c.scan ? QStringLiteral("scan") : addresses.join(QLatin1Char(',')))
        .arg(c.intervalMs)
        .arg(c.delay)
        .arg(c.metrics.host.toString())
        .arg(c.metrics.port)
        .arg(c.modbus.host.toString())
        .arg(c.modbus.port)
        .arg(units.join(QLatin1Char(',')), c.logPath, c.serial.value(QStringLiteral("COM1")));
}

} // namespace

// The parser gets its arguments as a list and its file through a function, so the rows need
// neither a process nor a disk. One slot of rows must parse without an error, another must be
// refused with exactly the text given. The later slots go through gatewayKeys(), so that a key
// added there is missed neither by these tests nor by the packaged file.
class TestGatewayConfig : public QObject {
    Q_OBJECT

private slots:
    void accepted_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");

        // The file text plays no part without --config.
        QTest::newRow("defaults: demo bus, scan, 10 s, loopback 9471 and 1502")
            << QStringList{} << QString()
            << "link=sim port=1 addresses=scan interval=10000 delay=0 metrics=127.0.0.1:9471 "
               "modbus=127.0.0.1:1502 units= log= com1=";
        // The addresses come back in ascending order (12,1,3 gives 1,3,12), 2.5 seconds become
        // 2500 ms, and a bare port, 502, keeps the default host.
        QTest::newRow("every flag")
            << QStringList{"--link",          "sim:bus.json", "--port",   "3",       "--addresses",
                           "12,1,3",          "--interval",   "2.5",      "--delay", "20",
                           "--metrics",       "0.0.0.0:9100", "--modbus", "502",     "--unit-map",
                           "200=255,201=250", "--log",        "g.log"}
            << QString()
            << "link=sim:bus.json port=3 addresses=1,3,12 interval=2500 delay=20 metrics=0.0.0.0:9100 "
               "modbus=127.0.0.1:502 units=200=255,201=250 log=g.log com1=";
        // An IPv6 host stands in brackets, as its own colons could not be told from the one before
        // the port. The address is stored without them.
        QTest::newRow("--flag=value") << QStringList{"--addresses=7", "--modbus=[::1]:1502"} << QString()
                                      << "link=sim port=1 addresses=7 interval=10000 delay=0 "
                                         "metrics=127.0.0.1:9471 modbus=::1:1502 units= log= com1=";
        // Spaces around "=" and within the address list are dropped. Baud goes into the serial map
        // next to COM1 but does not show in the described line.
        QTest::newRow("the INI file's keys, comments and a section")
            << QStringList{"--config", "gateway.conf"}
            << "# a comment\n; another\n[gateway]\nLink = serial\nPort=2\nAddresses = 1, 3 ,12\nInterval = 1\n"
               "Metrics = 127.0.0.1:19471\nUnitMap = 200=255\nCOM1 = /dev/ttyUSB0\nBaud = 19200\n"
            << "link=serial port=2 addresses=1,3,12 interval=1000 delay=0 metrics=127.0.0.1:19471 "
               "modbus=127.0.0.1:1502 units=200=255 log= com1=/dev/ttyUSB0";
        // One flag stands before --config and one after it, so winning cannot depend on the order
        // of reading. Delay has no flag here and keeps the file's 7.
        QTest::newRow("a flag wins over the file, before or after --config")
            << QStringList{"--port", "4", "--config", "gateway.conf", "--addresses", "scan"}
            << "Port = 2\nAddresses = 5\nDelay = 7\n"
            << "link=sim port=4 addresses=scan interval=10000 delay=7 metrics=127.0.0.1:9471 "
               "modbus=127.0.0.1:1502 units= log= com1=";
    }

    void accepted()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        const GatewayCommandLine parsed = parseGatewayCommandLine(arguments, fileWith(file));
        // Checked first, so that a row that fails to parse reports the reason and not just a
        // differing configuration.
        QCOMPARE(parsed.error, QString());
        QCOMPARE(describe(parsed.config), expected);
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");

        // One above the highest port. The message quotes the value as it was typed.
        QTest::newRow("port 11") << QStringList{"--port", "11"} << QString()
                                 << "--port must be a port number 1-10, not \"11\"";
        // The whole list is quoted, although 1 would be good: one bad entry refuses the value.
        QTest::newRow("address 256") << QStringList{"--addresses", "1,256"} << QString()
                                     << "--addresses must be \"scan\" or bus addresses 1-255 separated by commas, "
                                        "not \"1,256\"";
        // Each address is within range, so this has a message of its own that names the repeated
        // one.
        QTest::newRow("an address twice")
            << QStringList{"--addresses", "3,3"} << QString() << "--addresses names address 3 twice";
        QTest::newRow("interval 0") << QStringList{"--interval", "0"} << QString()
                                    << "--interval must be a number of seconds 0.1-86400, not \"0\"";
        QTest::newRow("delay -1") << QStringList{"--delay", "-1"} << QString()
                                  << "--delay must be milliseconds 0-100, not \"-1\"";
        QTest::newRow("delay 101") << QStringList{"--delay", "101"} << QString()
                                   << "--delay must be milliseconds 0-100, not \"101\"";
        // The host must be a literal address; a name is refused and not looked up.
        QTest::newRow("a host that is no address") << QStringList{"--metrics", "example:80"} << QString()
                                                   << "--metrics must be HOST:PORT or PORT (port 1-65535), not "
                                                      "\"example:80\"";
        QTest::newRow("port 0") << QStringList{"--modbus", "127.0.0.1:0"} << QString()
                                << "--modbus must be HOST:PORT or PORT (port 1-65535), not \"127.0.0.1:0\"";
        QTest::newRow("unit 248 is no unit id") << QStringList{"--unit-map", "248=255"} << QString()
                                                << "--unit-map must be UNIT=ADDRESS pairs (unit 1-247, address "
                                                   "1-255) separated by commas, not \"248=255\"";
        // A unit can stand for one address only; two entries for it are refused rather than
        // letting the last one win.
        QTest::newRow("a unit mapped twice")
            << QStringList{"--unit-map", "200=255,200=250"} << QString() << "--unit-map maps unit 200 twice";
        QTest::newRow("an unknown flag") << QStringList{"--bus", "x"} << QString() << "unknown option \"--bus\"";
        QTest::newRow("a flag without its value") << QStringList{"--port"} << QString() << "--port needs a value";
        QTest::newRow("a stray word") << QStringList{"scan"} << QString() << "unexpected argument \"scan\"";
        // The reason after the colon is the one the reader gave, passed on unchanged.
        QTest::newRow("a missing file") << QStringList{"--config", "other.conf"} << QString()
                                        << "cannot read other.conf: No such file or directory";
        // The same rule as for the flag, but the message begins with the file and the key in place
        // of "--port".
        QTest::newRow("a bad value in the file names file and key")
            << QStringList{"--config", "gateway.conf"} << "Port = 0\n"
            << "gateway.conf: Port must be a port number 1-10, not \"0\"";
        QTest::newRow("an unknown key in the file") << QStringList{"--config", "gateway.conf"} << "\nPorts = 1\n"
                                                    << "gateway.conf:2: unknown key \"Ports\"";
        // The second line is the one named. A repeat within the file is an error, unlike a flag
        // that repeats a key of the file.
        QTest::newRow("a key twice in the file") << QStringList{"--config", "gateway.conf"} << "Port = 1\nPort = 2\n"
                                                 << "gateway.conf:2: Port is given twice";
        QTest::newRow("a line without =") << QStringList{"--config", "gateway.conf"} << "Port\n"
                                          << "gateway.conf:1: not a \"Key = value\" line";
    }

    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(QString, error);
        // The configuration is not looked at: once there is an error, nothing is promised about
        // it.
        QCOMPARE(parseGatewayCommandLine(arguments, fileWith(file)).error, error);
    }

    void unitIds_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("address"); // 0: none
        QTest::newRow("unit 0 reaches nobody") << 0 << 0;
        // The highest unit id that stands for the address of the same number without an entry in
        // the map.
        QTest::newRow("1-247 are the bus addresses") << 247 << 247;
        QTest::newRow("248-255 only through the map") << 250 << 0;
        // The map comes before the plain rule: unit 200 gives 255, not address 200.
        QTest::newRow("a mapped unit reaches its address") << 200 << 255;
    }

    void unitIds()
    {
        QFETCH(int, unit);
        QFETCH(int, address);
        const QMap<int, int> map{{200, 255}};
        // No address becomes 0, which the column uses for "none"; 0 is not a bus address, so the
        // two cannot be confused.
        QCOMPARE(addressForUnit(map, unit).value_or(0), address);
        // The way back must give the same unit: 255 leads to 200 through the map, 247 to itself.
        // Rows without an address have nothing to turn back.
        if (address != 0)
            QCOMPARE(unitForAddress(map, address).value_or(0), unit);
    }

    // The table's COM1 stands for the device of every port.
    void everyPortsDeviceIsTakenFromTheFile()
    {
        QString text;
        // One arg() fills both places of %1, so port 10 gives "COM10 = /dev/ttyUSB10".
        for (int port = 1; port <= 10; ++port)
            text += QStringLiteral("COM%1 = /dev/ttyUSB%1\n").arg(port);
        const GatewayCommandLine parsed =
            parseGatewayCommandLine({QStringLiteral("--config"), QStringLiteral("gateway.conf")}, fileWith(text));
        QCOMPARE(parsed.error, QString());
        QCOMPARE(parsed.config.serial.value(QStringLiteral("COM10")), QStringLiteral("/dev/ttyUSB10"));
        const GatewayCommandLine past = parseGatewayCommandLine(
            {QStringLiteral("--config"), QStringLiteral("gateway.conf")}, fileWith(QStringLiteral("COM11 = x\n")));
        // Port 11 is outside the range, so its key is unknown and is refused rather than passed
        // over.
        QCOMPARE(past.error, QStringLiteral("gateway.conf:1: unknown key \"COM11\""));
    }

    void everyKeyOfTheTableIsTakenFromTheFile()
    {
        // One line per key with a valid value: the file must accept them all.
        const QMap<QString, QString> values{{"Link", "sim"},        {"Port", "2"},      {"Addresses", "1"},
                                            {"Interval", "5"},      {"Delay", "1"},     {"Metrics", "9100"},
                                            {"Modbus", "1503"},     {"UnitMap", "1=2"}, {"Log", "x.log"},
                                            {"COM1", "/dev/ttyS1"}, {"Baud", "9600"},   {"Timeout", "500"}};
        QString text;
        for (const GatewayKey &key : gatewayKeys()) {
            // A key added to the table without a value here fails at this line by name, so the map
            // above has to grow with the table.
            QVERIFY2(values.contains(QLatin1String(key.iniKey)), key.iniKey);
            text += QStringLiteral("%1 = %2\n").arg(QLatin1String(key.iniKey), values.value(QLatin1String(key.iniKey)));
        }
        const GatewayCommandLine parsed =
            parseGatewayCommandLine({QStringLiteral("--config"), QStringLiteral("gateway.conf")}, fileWith(text));
        QCOMPARE(parsed.error, QString());
        // 2 and not the default 1, which shows that the value came from the file.
        QCOMPARE(parsed.config.port, 2);
        // Serial values are kept as the text in the file; turning them into numbers is left to
        // SerialSettings.
        QCOMPARE(parsed.config.serial.value(QStringLiteral("Baud")), QStringLiteral("9600"));
    }

    void thePackagedFileNamesEveryKeyCommentedOut()
    {
        // The source directory comes from the environment. When the variable is unset the path
        // starts at "/dist", the file does not open and the failure prints that path.
        QFile file(qEnvironmentVariable("MIROVEX_SOURCE_DIR") + QStringLiteral("/dist/gateway.conf"));
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.fileName()));
        const QString text = QString::fromUtf8(file.readAll());
        // As shipped it sets nothing: the defaults hold.
        const GatewayCommandLine shipped =
            parseGatewayCommandLine({QStringLiteral("--config"), QStringLiteral("gateway.conf")}, fileWith(text));
        QCOMPARE(shipped.error, QString());
        GatewayConfig defaults;
        // Set by hand to match what the parser gives when no addresses are named.
        defaults.scan = true;
        // Compares the fields describe() shows, so a line shipped uncommented with another value
        // than the default fails here.
        QCOMPARE(describe(shipped.config), describe(defaults));
        // Every key is there behind a "#", and its example value is valid.
        QString uncommented;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            // The key must follow the "#" directly and have " =" behind it. "#Port = 1" is an
            // example and loses its "#", while prose written as "# text" does not match and is
            // left out.
            static const QRegularExpression key(QStringLiteral("^#([A-Za-z0-9]+) ="));
            if (key.match(line).hasMatch())
                uncommented += line.mid(1) + QLatin1Char('\n');
        }
        // The table decides what must be there, so a key added to it needs an example line in the
        // packaged file.
        for (const GatewayKey &key : gatewayKeys())
            QVERIFY2(uncommented.contains(QLatin1String(key.iniKey) + QLatin1String(" =")), key.iniKey);
        // All the examples are parsed together as one file, so a bad value, an unknown key or two
        // examples for one key would each be refused.
        const GatewayCommandLine all = parseGatewayCommandLine(
            {QStringLiteral("--config"), QStringLiteral("gateway.conf")}, fileWith(uncommented));
        QCOMPARE(all.error, QString());
        // The serial link takes the serial examples as they are.
        const QMap<QString, QString> serial = all.config.serial;
        const SerialSettings settings =
            SerialSettings::fromLookup([&serial](const QString &k) -> std::optional<QString> {
                // Asked for first, as value() gives an empty string for a missing key, which could
                // not be told from one stored empty. nullopt lets SerialSettings use its default.
                if (serial.contains(k))
                    return serial.value(k);
                return std::nullopt;
            });
        // The gateway's parser keeps the serial values as text, so their ranges are tested here:
        // no complaint means that each example is used as written.
        QCOMPARE(settings.problemsText(false), QString());
    }
};

QTEST_GUILESS_MAIN(TestGatewayConfig)
#include "test_gateway_config.moc"
