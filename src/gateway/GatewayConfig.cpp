/*
 * Turns the command line and an optional INI file into one GatewayConfig, and holds the rules that
 * pair Modbus unit ids with bus addresses. Flags are collected first and applied last: the INI
 * text is parsed into key and value pairs, those go through apply(), and then the flags go through
 * the same function under their INI key names, so both sources obey the same checks. The table
 * from gatewayKeys() drives flag lookup, INI key lookup and the help text. The first fault ends
 * the parse with a one-line error.
 */
#include "GatewayConfig.h"

#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"
#include "device/records/Conversions.h"

#include <QSet>

#include <algorithm>

namespace mirovex {

namespace {

constexpr double kShortestInterval = 0.1;
constexpr double kLongestInterval = 86400.0;
constexpr int kHighestUnit = 247;

const QString kConfigFlag = QStringLiteral("config");

const char *const kSerialKeys[] = {"COM1", "COM2", "COM3", "COM4",  "COM5", "COM6",
                                   "COM7", "COM8", "COM9", "COM10", "Baud", "Timeout"};

bool isSerialKey(const QString &key)
{
    for (const char *serial : kSerialKeys) {
        if (key == QLatin1String(serial))
            return true;
    }
    return false;
}

// Both limits are inclusive and blanks around the number are allowed, so list parts such as " 3"
// in "1, 3" pass. With limits 1 and 10, "0" and "11" both give nullopt.
std::optional<int> boundedNumber(const QString &text, int low, int high)
{
    const std::optional<int> value = strictInt(text.trimmed());
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

// "HOST:PORT", "[V6]:PORT" or "PORT" alone (loopback).
std::optional<ListenAddress> listenAddress(const QString &text)
{
    ListenAddress result;
    QString portText = text.trimmed();
    // The last colon separates host and port, because an IPv6 host has colons of its own:
    // "[::1]:9471" splits into "[::1]" and "9471", and the brackets are then removed. Without a
    // colon the whole text is the port and the host keeps its loopback default.
    const qsizetype colon = portText.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        QString host = portText.left(colon);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        // QHostAddress::setAddress parses numeric addresses and does no name lookup, so this one
        // name is translated by hand; other host names are refused.
        if (host == QLatin1String("localhost"))
            host = QStringLiteral("127.0.0.1");
        if (!result.host.setAddress(host))
            return std::nullopt;
        portText = portText.mid(colon + 1);
    }
    const std::optional<int> port = boundedNumber(portText, 1, 65535);
    if (!port)
        return std::nullopt;
    result.port = static_cast<quint16>(*port);
    return result;
}

// Applies one setting; a one-line reason when its value is not valid.
QString apply(GatewayConfig &c, const QString &key, const QString &value)
{
    // An empty return means the value was accepted. After a failure the setting may be half
    // changed, for instance a cleared or partly filled address list, so the configuration must not
    // be used. A key that matches no branch also returns empty and changes nothing.
    const QString v = value.trimmed();
    if (key == QLatin1String("Link")) {
        if (v.isEmpty())
            return QStringLiteral("must name a link (sim, sim:FILE, serial, library:PATH)");
        c.link = v;
    } else if (key == QLatin1String("Port")) {
        const auto port = boundedNumber(v, 1, 10);
        if (!port)
            return QStringLiteral("must be a port number 1-10, not \"%1\"").arg(v);
        c.port = *port;
    } else if (key == QLatin1String("Addresses")) {
        c.addresses.clear();
        c.scan = v == QLatin1String("scan");
        if (c.scan)
            return {};
        QSet<int> seen;
        for (const QString &part : v.split(QLatin1Char(','))) {
            const auto address = boundedNumber(part, 1, 255);
            if (!address)
                return QStringLiteral("must be \"scan\" or bus addresses 1-255 separated by commas, not \"%1\"").arg(v);
            if (seen.contains(*address))
                return QStringLiteral("names address %1 twice").arg(*address);
            seen.insert(*address);
            c.addresses << *address;
        }
        // The configuration promises ascending addresses whatever order was typed: "12,1,3"
        // becomes 1, 3, 12.
        std::sort(c.addresses.begin(), c.addresses.end());
    } else if (key == QLatin1String("Interval")) {
        const std::optional<double> seconds = strictFloat(v, QLatin1Char('.'));
        // Written as a negated range test so that a NaN, for which every comparison is false, is
        // refused too.
        if (!seconds || !(*seconds >= kShortestInterval && *seconds <= kLongestInterval))
            return QStringLiteral("must be a number of seconds %1-%2, not \"%3\"")
                .arg(kShortestInterval)
                .arg(kLongestInterval)
                .arg(v);
        // The limits keep the product between 100 and 86400000 ms, which fits a 32-bit int.
        c.intervalMs = static_cast<int>(roundHalfEven(*seconds * 1000.0));
    } else if (key == QLatin1String("Delay")) {
        const auto delay = boundedNumber(v, MinCommDelay, MaxCommDelay);
        if (!delay)
            return QStringLiteral("must be milliseconds %1-%2, not \"%3\"").arg(MinCommDelay).arg(MaxCommDelay).arg(v);
        c.delay = *delay;
    } else if (key == QLatin1String("Metrics") || key == QLatin1String("Modbus")) {
        const auto address = listenAddress(v);
        if (!address)
            return QStringLiteral("must be HOST:PORT or PORT (port 1-65535), not \"%1\"").arg(v);
        (key == QLatin1String("Metrics") ? c.metrics : c.modbus) = *address;
    } else if (key == QLatin1String("UnitMap")) {
        // A new value replaces the old map instead of adding to it, so an empty --unit-map= drops
        // the map given in the INI file.
        c.unitMap.clear();
        if (v.isEmpty())
            return {};
        for (const QString &part : v.split(QLatin1Char(','))) {
            const QStringList pair = part.split(QLatin1Char('='));
            // The size is tested before pair.at(1) is touched, since a part without '=' has one
            // element. "200=255=1" has three and is refused. A unit may appear once, but two units
            // may lead to the same address.
            const auto unit = pair.size() == 2 ? boundedNumber(pair.at(0), 1, kHighestUnit) : std::nullopt;
            const auto address = pair.size() == 2 ? boundedNumber(pair.at(1), 1, 255) : std::nullopt;
            if (!unit || !address)
                return QStringLiteral("must be UNIT=ADDRESS pairs (unit 1-247, address 1-255) separated by commas, "
                                      "not \"%1\"")
                    .arg(v);
            if (c.unitMap.contains(*unit))
                return QStringLiteral("maps unit %1 twice").arg(*unit);
            c.unitMap.insert(*unit, *address);
        }
    } else if (key == QLatin1String("Log")) {
        c.logPath = v;
    } else if (isSerialKey(key)) {
        c.serial.insert(key, v);
    }
    return {};
}

// Entries without a flag are skipped, so INI-only settings cannot be reached from the command
// line. The pointer returned stays valid until the program ends, because it points into the static
// table.
const GatewayKey *keyForFlag(const QString &flag)
{
    for (const GatewayKey &key : gatewayKeys()) {
        if (key.flag && flag == QLatin1String(key.flag))
            return &key;
    }
    return nullptr;
}

bool isIniKey(const QString &name)
{
    for (const GatewayKey &key : gatewayKeys()) {
        if (name == QLatin1String(key.iniKey))
            return true;
    }
    return false;
}

} // namespace

// A new setting needs an entry here and a branch in apply(); with the entry alone it would be
// accepted and then have no effect. The iniKey text must match the one apply() compares with,
// including case.
const QList<GatewayKey> &gatewayKeys()
{
    static const QList<GatewayKey> keys{
        {"link", "Link", "sim (built-in demo bus), sim:FILE (bus file), serial, library:PATH; default sim"},
        {"port", "Port", "port number 1-10 (default 1)"},
        {"addresses", "Addresses",
         "bus addresses to poll, e.g. 1,3,12, or scan: probe 255 and 1-32 at start, then one more address per "
         "cycle; default scan"},
        {"interval", "Interval", "seconds from the start of one cycle to the next, 0.1-86400 (default 10)"},
        {"delay", "Delay", "milliseconds to wait after each write-type call, 0-100 (default 0)"},
        {"metrics", "Metrics", "HOST:PORT of the Prometheus endpoint (default 127.0.0.1:9471)"},
        {"modbus", "Modbus", "HOST:PORT of the Modbus TCP server (default 127.0.0.1:1502)"},
        {"unit-map", "UnitMap", "Modbus unit ids for counters at 248-255, e.g. 200=255,201=250"},
        {"log", "Log", "append a session log line for every library call to FILE"},
        {nullptr, "COM1", "serial device of COM 1 (COM2 ... COM10 likewise), default /dev/ttyS0"},
        {nullptr, "Baud", "baud rate of the serial link, 300-921600 (default 9600)"},
        {nullptr, "Timeout", "reply deadline in ms, 1-10000; 0: worked out from the baud rate (default)"},
    };
    return keys;
}

// The map is asked first and so overrides the direct rule. With {200: 255}, unit 200 reaches
// address 255, unit 5 reaches address 5, and unit 250 reaches nothing.
std::optional<int> addressForUnit(const QMap<int, int> &unitMap, int unit)
{
    if (unitMap.contains(unit))
        return unitMap.value(unit);
    if (unit >= 1 && unit <= kHighestUnit)
        return unit;
    return std::nullopt;
}

// The reverse of addressForUnit(). QMap iterates in ascending key order, so when several units map
// to one address the lowest is returned: {10: 3, 20: 3} gives 10 for address 3. With {5: 200},
// address 200 gives 5, while address 5 gives nullopt because unit 5 now leads elsewhere.
std::optional<int> unitForAddress(const QMap<int, int> &unitMap, int address)
{
    for (auto it = unitMap.cbegin(); it != unitMap.cend(); ++it) {
        if (it.value() == address)
            return it.key();
    }
    // A unit id mapped elsewhere no longer reaches the address of its own number.
    if (address >= 1 && address <= kHighestUnit && !unitMap.contains(address))
        return address;
    return std::nullopt;
}

std::optional<QMap<QString, QString>> parseIniText(const QString &text, const QString &fileName, QString *error)
{
    QMap<QString, QString> values;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also removes the carriage return that a file with Windows line ends leaves
        // after the split at '\n'.
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))
            || (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))))
            continue;
        // The first '=' ends the key, so "UnitMap = 200=255,201=250" keeps "200=255,201=250" as
        // its value. A line that starts with '=' has no key and is an error. Comment signs after a
        // value are not cut off and become part of it.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString key = equals > 0 ? line.left(equals).trimmed() : QString();
        const auto where = [&] { return QStringLiteral("%1:%2: ").arg(fileName).arg(i + 1); };
        if (key.isEmpty()) {
            *error = where() + QStringLiteral("not a \"Key = value\" line");
            return std::nullopt;
        }
        if (!isIniKey(key)) {
            *error = where() + QStringLiteral("unknown key \"%1\"").arg(key);
            return std::nullopt;
        }
        // Section headers do not separate keys, so the same key under two sections counts as given
        // twice.
        if (values.contains(key)) {
            *error = where() + QStringLiteral("%1 is given twice").arg(key);
            return std::nullopt;
        }
        values.insert(key, line.mid(equals + 1).trimmed());
    }
    return values;
}

// Works in three steps: split the arguments, apply the INI file, apply the flags. Callers must
// look at help, version and error before using config, since an early return leaves it at its
// defaults or partly filled. Help and version end the reading at once, so neither the file nor the
// values collected before them are checked.
GatewayCommandLine parseGatewayCommandLine(const QStringList &arguments, const FileReader &readFile)
{
    GatewayCommandLine result;
    QList<QPair<const GatewayKey *, QString>> flags;
    QString configPath;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            result.help = true;
            return result;
        }
        if (argument == QLatin1String("--version")) {
            result.version = true;
            return result;
        }
        if (!argument.startsWith(QLatin1String("--"))) {
            result.error = QStringLiteral("unexpected argument \"%1\"").arg(argument);
            return result;
        }
        QString name = argument.mid(2);
        QString value;
        bool inline_ = false;
        // Split at the first '=', so "--unit-map=200=255" gives the name "unit-map" and the value
        // "200=255".
        if (const qsizetype equals = name.indexOf(QLatin1Char('=')); equals >= 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
            inline_ = true;
        }
        const GatewayKey *key = keyForFlag(name);
        if (!key && name != kConfigFlag) {
            result.error = QStringLiteral("unknown option \"--%1\"").arg(name);
            return result;
        }
        if (!inline_) {
            if (i + 1 >= arguments.size()) {
                result.error = QStringLiteral("--%1 needs a value").arg(name);
                return result;
            }
            // The next argument is taken as the value even when it starts with "--", and the
            // increment keeps the loop from reading it again as an option.
            value = arguments.at(++i);
        }
        // No table entry at this point means the name is "config", as other unknown names were
        // refused above. When --config is repeated the last path is used.
        if (key)
            flags.append({key, value});
        else
            configPath = value;
    }

    // The file first, so that a flag wins.
    if (!configPath.isEmpty()) {
        QString error;
        const std::optional<QString> text = readFile(configPath, &error);
        if (!text) {
            result.error = QStringLiteral("cannot read %1: %2").arg(configPath, error);
            return result;
        }
        const auto values = parseIniText(*text, configPath, &error);
        if (!values) {
            result.error = error;
            return result;
        }
        // The map iterates in key order, not file order, so with several bad values the one
        // reported first is the first by key name.
        for (auto it = values->cbegin(); it != values->cend(); ++it) {
            const QString problem = apply(result.config, it.key(), it.value());
            if (!problem.isEmpty()) {
                result.error = QStringLiteral("%1: %2 %3").arg(configPath, it.key(), problem);
                return result;
            }
        }
    }
    bool addressesGiven = false;
    // Flags are applied in the order typed. Repeating one is not an error: the later value
    // replaces the earlier, though both must be valid.
    for (const auto &[key, value] : flags) {
        const QString problem = apply(result.config, QLatin1String(key->iniKey), value);
        if (!problem.isEmpty()) {
            result.error = QStringLiteral("--%1 %2").arg(QLatin1String(key->flag), problem);
            return result;
        }
        addressesGiven = addressesGiven || QLatin1String(key->iniKey) == QLatin1String("Addresses");
    }
    // Scanning is the fallback when neither source names addresses. An address list from the INI
    // file is not empty here and so keeps scanning off.
    if (!addressesGiven && result.config.addresses.isEmpty())
        result.config.scan = true;
    return result;
}

QString gatewayHelpText()
{
    QString options;
    for (const GatewayKey &key : gatewayKeys()) {
        // INI-only settings have no flag to show, so they are left out of the option list.
        if (!key.flag)
            continue;
        options += QStringLiteral("  --%1 VALUE\n      %2 (INI key %3)\n")
                       .arg(QLatin1String(key.flag), QLatin1String(key.help), QLatin1String(key.iniKey));
    }
    return QStringLiteral(
               "Usage: mirovex-gateway [--link LINK] [--port N] [--addresses LIST|scan] [--interval SECONDS]\n"
               "                       [--delay MS] [--metrics HOST:PORT] [--modbus HOST:PORT]\n"
               "                       [--unit-map U=A,...] [--log FILE] [--config FILE]\n"
               "\n"
               "Polls every counter on one bus around the clock and serves the readings to\n"
               "Prometheus (GET /metrics, GET /healthz) and to Modbus TCP clients (read-only,\n"
               "input and holding registers 0-30, unit id = bus address).\n"
               "\n"
               "%1"
               "  --config FILE\n"
               "      the same keys in an INI file (Key = value); a flag wins over the file\n"
               "  -h, --help   show this text\n"
               "  --version    show the version\n"
               "\n"
               "Exit codes:\n"
               "  0  ended by SIGTERM\n"
               "  2  bad usage, an invalid value, or a link that cannot be made\n"
               "  3  a server cannot listen on its address\n")
        .arg(options);
}

} // namespace mirovex
