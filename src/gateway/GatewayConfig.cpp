/*
 * Turns the command line and an optional INI file into one GatewayConfig, and renders the same
 * table of settings as help text. gatewayKeys() is the list of known settings; flags and INI lines
 * are checked against it, then both go through apply(), which picks a setter by INI key. Arguments
 * are collected first, the file is applied next and the flags last, so that order decides which
 * value stands. Setters return an empty string on success or a phrase that the caller completes
 * with the flag or key. The rest maps Modbus unit ids to bus addresses and back.
 */
#include "GatewayConfig.h"

#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"
#include "device/records/Conversions.h"
#include "device/records/SettingKeys.h"

#include <QSet>

#include <algorithm>

namespace mirovex {

namespace {

// Bounds in seconds, both allowed; the upper one is 86400000 ms, which still fits the int
// intervalMs.
constexpr double kShortestInterval = 0.1;
constexpr double kLongestInterval = 86400.0;
// Modbus reserves 248-255, so a counter at such an address needs an entry in the unit map to be
// reached.
constexpr int kHighestUnit = 247;

// Not in gatewayKeys(), because it names the file the settings come from; readArgument() accepts
// it as a special case, and isIniKey() refuses it inside a file.
const QString kConfigFlag = QStringLiteral("config");

// The keys the serial link reads are the user settings' own, so a
// configuration file says COM1 ... COM10, Baud and Timeout as Main.conf does.
bool isSerialKey(const QString &key)
{
    if (key == setting::Baud.key() || key == setting::Timeout.key())
        return true;
    // The bounds come from ComPort, inclusive, as in applyPort(), so the device keys accepted
    // follow the port numbers accepted.
    for (int port = setting::ComPort.min; port <= setting::ComPort.max; ++port) {
        if (key == setting::comDeviceKey(port))
            return true;
    }
    return false;
}

// The first port's device key, as the table's entry for all ten.
const char *firstDeviceKey()
{
    // Static, because GatewayKey keeps only the bare pointer; a local array would leave the table
    // pointing at freed memory.
    static const QByteArray key = setting::comDeviceKey(setting::ComPort.min).toLatin1();
    return key.constData();
}

// Both bounds are inclusive, and spaces around the number are dropped, so "1, 3" works as an
// address list. Text that is no number and a number out of range give the same nullopt, and the
// caller words the message.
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
    // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:9471"
    // gives the host "[::1]", then "::1" without brackets, and port 9471. With no colon, as in
    // "9471", result.host keeps its loopback default.
    const qsizetype colon = portText.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        QString host = portText.left(colon);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        // QHostAddress parses numeric addresses and looks up no names, so this one name is
        // translated by hand; other host names end in nullopt.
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

// Only an empty link is refused here; an unknown kind of link passes this step.
QString applyLink(GatewayConfig &c, const QString &v)
{
    if (v.isEmpty())
        return QStringLiteral("must name a link (sim, sim:FILE, serial, library:PATH)");
    c.link = v;
    return {};
}

QString applyPort(GatewayConfig &c, const QString &v)
{
    const auto port = boundedNumber(v, setting::ComPort.min, setting::ComPort.max);
    if (!port)
        return QStringLiteral("must be a port number %1, not \"%2\"").arg(setting::ComPort.rangeText(), v);
    c.port = *port;
    return {};
}

QString applyAddresses(GatewayConfig &c, const QString &v)
{
    // Starts from nothing, because the file may already have filled the list: a later value
    // replaces the earlier one and does not add to it.
    c.addresses.clear();
    c.scan = v == QLatin1String("scan");
    if (c.scan)
        return {};
    // Duplicates are refused, so each address stands once in the list. Sorting comes last and
    // gives the ascending order GatewayConfig promises: "12,1,3" is stored as 1, 3, 12.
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
    std::sort(c.addresses.begin(), c.addresses.end());
    return {};
}

QString applyInterval(GatewayConfig &c, const QString &v)
{
    const std::optional<double> seconds = strictFloat(v, QLatin1Char('.'));
    // The negated range test also refuses NaN, for which both comparisons are false; testing for
    // "below or above" would let it through.
    if (!seconds || !(*seconds >= kShortestInterval && *seconds <= kLongestInterval))
        return QStringLiteral("must be a number of seconds %1-%2, not \"%3\"")
            .arg(kShortestInterval)
            .arg(kLongestInterval)
            .arg(v);
    // Rounded to whole milliseconds: 2.5 becomes 2500, and the shortest, 0.1, becomes 100, so the
    // interval cannot end up as 0.
    c.intervalMs = static_cast<int>(roundHalfEven(*seconds * 1000.0));
    return {};
}

QString applyDelay(GatewayConfig &c, const QString &v)
{
    const auto delay = boundedNumber(v, MinCommDelay, MaxCommDelay);
    if (!delay)
        return QStringLiteral("must be milliseconds %1-%2, not \"%3\"").arg(MinCommDelay).arg(MaxCommDelay).arg(v);
    c.delay = *delay;
    return {};
}

QString applyListenAddress(ListenAddress &target, const QString &v)
{
    const auto address = listenAddress(v);
    if (!address)
        return QStringLiteral("must be HOST:PORT or PORT (port 1-65535), not \"%1\"").arg(v);
    target = *address;
    return {};
}

QString applyUnitMap(GatewayConfig &c, const QString &v)
{
    // Empty text leaves the map cleared, so "--unit-map=" undoes a map from the file. Units are
    // unique, but two units may lead to the same address.
    c.unitMap.clear();
    if (v.isEmpty())
        return {};
    for (const QString &part : v.split(QLatin1Char(','))) {
        const QStringList pair = part.split(QLatin1Char('='));
        // A part without exactly one '=' leaves both values unset, so it ends in the same message
        // as a number out of range. The size test has to come before at(1), which needs a second
        // element.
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
    return {};
}

// Applies one setting; a one-line reason when its value is not valid.
QString apply(GatewayConfig &c, const QString &key, const QString &value)
{
    using Setter = QString (*)(GatewayConfig &, const QString &);
    // The names here must equal the iniKey entries of gatewayKeys(). A key in that table but
    // missing here passes the earlier checks and then changes nothing, since apply() returns no
    // error for it. The lambdas capture nothing, so they convert to plain function pointers.
    static const QList<std::pair<QString, Setter>> setters{
        {QStringLiteral("Link"), applyLink},
        {QStringLiteral("Port"), applyPort},
        {QStringLiteral("Addresses"), applyAddresses},
        {QStringLiteral("Interval"), applyInterval},
        {QStringLiteral("Delay"), applyDelay},
        {QStringLiteral("Metrics"),
         [](GatewayConfig &g, const QString &v) { return applyListenAddress(g.metrics, v); }},
        {QStringLiteral("Modbus"), [](GatewayConfig &g, const QString &v) { return applyListenAddress(g.modbus, v); }},
        {QStringLiteral("UnitMap"), applyUnitMap},
        {QStringLiteral("Log"),
         [](GatewayConfig &g, const QString &v) {
             g.logPath = v;
             return QString();
         }},
    };
    // Flag values arrive as typed, while those of the file are trimmed already.
    const QString v = value.trimmed();
    for (const auto &[name, setter] : setters) {
        if (key == name)
            return setter(c, v);
    }
    // Serial values are kept as text, without a range check at this point.
    if (isSerialKey(key))
        c.serial.insert(key, v);
    return {};
}

// The pointer leads into the static table of gatewayKeys(), so it stays valid after the call. Keys
// that only the file has carry a null flag and are passed over before the comparison.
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
    // The table's COM1 stands for COM1 ... COM10.
    return isSerialKey(name);
}

} // namespace

// The order here is the order in the help text. Ranges and defaults written out as digits, such as
// 0.1-86400 and 10 for Interval, repeat the constants above and the initial values of
// GatewayConfig, so they have to change together. A new flag also needs a setter in apply().
const QList<GatewayKey> &gatewayKeys()
{
    static const QList<GatewayKey> keys{
        {"link", "Link", "LINK",
         QStringLiteral("the link: sim (built-in demo bus), sim:FILE (bus file), serial, library:PATH; default sim")},
        {"port", "Port", "N", QStringLiteral("port number %1 (default 1)").arg(setting::ComPort.rangeText())},
        {"addresses", "Addresses", "LIST|scan",
         QStringLiteral(
             "bus addresses to poll, e.g. 1,3,12, or scan: probe 255 and 1-32 at start, then one more address per "
             "cycle; default scan"),
         QStringLiteral("bus addresses to poll, e.g. 1,3,12, or scan (the default): probe 255 and 1-32 at start, then "
                        "one more address not polled per cycle, so new counters appear without stalling polling")},
        {"interval", "Interval", "SECONDS",
         QStringLiteral("seconds from the start of one cycle to the next, 0.1-86400 (default 10)")},
        {"delay", "Delay", "MS",
         QStringLiteral("milliseconds to wait after each write-type call, %1-%2 (default 0)")
             .arg(MinCommDelay)
             .arg(MaxCommDelay)},
        {"metrics", "Metrics", "HOST:PORT",
         QStringLiteral("HOST:PORT of the Prometheus endpoint (default 127.0.0.1:9471)")},
        {"modbus", "Modbus", "HOST:PORT", QStringLiteral("HOST:PORT of the Modbus TCP server (default 127.0.0.1:1502)"),
         QStringLiteral(
             "HOST:PORT of the Modbus TCP server (default 127.0.0.1:1502); port 502 needs CAP_NET_BIND_SERVICE")},
        {"unit-map", "UnitMap", "U=A,...",
         QStringLiteral("Modbus unit ids for counters at 248-255, e.g. 200=255,201=250"),
         QStringLiteral("Modbus unit ids for counters at 248-255, e.g. 200=255,201=250; a counter there without one is "
                        "named in the log")},
        {"log", "Log", "FILE", QStringLiteral("append a session log line for every library call to FILE")},
        {nullptr, firstDeviceKey(), "DEVICE",
         QStringLiteral("serial device of COM 1 (COM2 ... COM10 likewise), default /dev/ttyS0")},
        {nullptr, setting::Baud.name, "RATE",
         QStringLiteral("baud rate of the serial link, %1 (default %2)")
             .arg(setting::Baud.rangeText())
             .arg(setting::Baud.fallback)},
        {nullptr, setting::Timeout.name, "MS",
         QStringLiteral("reply deadline per attempt, %1; unset: worked out from the baud rate")
             .arg(setting::Timeout.rangeText())},
    };
    return keys;
}

// The map is asked first, so an entry can also redirect a unit of 1-247. With 200=255, unit 200
// gives 255, unit 12 gives 12, and unit 250 gives nullopt.
std::optional<int> addressForUnit(const QMap<int, int> &unitMap, int unit)
{
    if (unitMap.contains(unit))
        return unitMap.value(unit);
    if (unit >= 1 && unit <= kHighestUnit)
        return unit;
    return std::nullopt;
}

// The reverse of addressForUnit(). With 200=255, address 255 gives unit 200, address 12 gives 12,
// and address 200 gives nullopt, because its own number now leads to 255. When several units map
// to one address the lowest wins, as QMap iterates in ascending key order; a mapped unit also
// comes before the address's own number.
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

// Checks only the keys; values are not judged until applyFile() applies them. The first bad line
// ends the parse, and no partial map is returned.
std::optional<QMap<QString, QString>> parseIniText(const QString &text, const QString &fileName, QString *error)
{
    QMap<QString, QString> values;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also removes the carriage return of files with Windows line ends.
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))
            || (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))))
            continue;
        // Splits at the first '=', so the value may hold more of them: "UnitMap = 200=255" gives
        // the key UnitMap and the value "200=255". A line with no '=', or with nothing before it,
        // leaves the key empty and fails below.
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
        if (values.contains(key)) {
            *error = where() + QStringLiteral("%1 is given twice").arg(key);
            return std::nullopt;
        }
        values.insert(key, line.mid(equals + 1).trimmed());
    }
    return values;
}

namespace {

// What the arguments say before any value is applied: each flag with its
// value, in order, and the file named by --config.
struct Arguments {
    // The keys point into the static table. A flag given twice stands here twice, and the later
    // value is applied last.
    QList<QPair<const GatewayKey *, QString>> flags;
    QString configPath;
};

// One "--name VALUE" or "--name=VALUE" at arguments[*i], *i moved past it.
// False with result->error, or with result->help or ->version set.
bool readArgument(const QStringList &arguments, qsizetype *i, Arguments *read, GatewayCommandLine *result)
{
    const QString &argument = arguments.at(*i);
    if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
        // Stops at once: later arguments are not looked at, and since values are applied only
        // after the loop, the earlier ones have not changed the configuration.
        result->help = true;
        return false;
    }
    if (argument == QLatin1String("--version")) {
        result->version = true;
        return false;
    }
    if (!argument.startsWith(QLatin1String("--"))) {
        result->error = QStringLiteral("unexpected argument \"%1\"").arg(argument);
        return false;
    }
    QString name = argument.mid(2);
    std::optional<QString> value;
    // Only the first '=' ends the name, so "--unit-map=200=255" gives "unit-map" and "200=255".
    // The value is taken before name is cut, as it is read from the same string.
    if (const qsizetype equals = name.indexOf(QLatin1Char('=')); equals >= 0) {
        value = name.mid(equals + 1);
        name = name.left(equals);
    }
    const GatewayKey *key = keyForFlag(name);
    if (!key && name != kConfigFlag) {
        result->error = QStringLiteral("unknown option \"--%1\"").arg(name);
        return false;
    }
    // Leaves *i on the value, and the caller's loop then steps to the next option: for "--port 3"
    // at 0 and 1, *i becomes 1 here and 2 after the loop's increment. A value given after '=',
    // even an empty one, takes no further argument.
    if (!value) {
        if (*i + 1 >= arguments.size()) {
            result->error = QStringLiteral("--%1 needs a value").arg(name);
            return false;
        }
        value = arguments.at(++*i);
    }
    if (key)
        read->flags.append({key, *value});
    else
        read->configPath = *value;
    return true;
}

// The keys of the file named by --config; false with result->error.
bool applyFile(const QString &path, const FileReader &readFile, GatewayCommandLine *result)
{
    QString error;
    const std::optional<QString> text = readFile(path, &error);
    if (!text) {
        result->error = QStringLiteral("cannot read %1: %2").arg(path, error);
        return false;
    }
    const auto values = parseIniText(*text, path, &error);
    if (!values) {
        result->error = error;
        return false;
    }
    // The map yields sorted keys, not the order of the file, so with two bad values the one whose
    // key sorts first is reported. Each setter writes fields of its own, so the resulting
    // configuration does not depend on this order.
    for (auto it = values->cbegin(); it != values->cend(); ++it) {
        const QString problem = apply(result->config, it.key(), it.value());
        if (!problem.isEmpty()) {
            result->error = QStringLiteral("%1: %2 %3").arg(path, it.key(), problem);
            return false;
        }
    }
    return true;
}

} // namespace

// The caller has to look at error, help and version before using config, since an early return
// leaves it with defaults or only part of the settings.
GatewayCommandLine parseGatewayCommandLine(const QStringList &arguments, const FileReader &readFile)
{
    GatewayCommandLine result;
    Arguments read;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (!readArgument(arguments, &i, &read, &result))
            return result;
    }
    // The file first, so that a flag wins.
    if (!read.configPath.isEmpty() && !applyFile(read.configPath, readFile, &result))
        return result;
    bool addressesGiven = false;
    for (const auto &[key, value] : read.flags) {
        const QString problem = apply(result.config, QLatin1String(key->iniKey), value);
        if (!problem.isEmpty()) {
            result.error = QStringLiteral("--%1 %2").arg(QLatin1String(key->flag), problem);
            return result;
        }
        addressesGiven = addressesGiven || QLatin1String(key->iniKey) == QLatin1String("Addresses");
    }
    // Decided after both sources, since only then is it known that neither named an address.
    if (!addressesGiven && result.config.addresses.isEmpty())
        result.config.scan = true;
    return result;
}

namespace {

// "  NAME  text" lines, the texts in one column.
QString helpBlock(const QList<std::pair<QString, QString>> &items)
{
    // The widest name sets the column: beside "Timeout", 7 characters, "Baud" gets three spaces of
    // padding before the two that separate name and text.
    qsizetype width = 0;
    for (const auto &[name, text] : items)
        width = std::max(width, name.size());
    QString out;
    for (const auto &[name, text] : items)
        out += QStringLiteral("  %1  %2\n").arg(name.leftJustified(width), text);
    return out;
}

// "Usage: mirovex-gateway [GROUP] ...", wrapped under the first group.
QString usageLines(const QStringList &groups)
{
    const QString lead = QStringLiteral("Usage: mirovex-gateway ");
    constexpr qsizetype kWidth = 100;
    QString usage = lead;
    // Where the current line begins within usage, so that size minus lineStart is the length of
    // that line so far.
    qsizetype lineStart = 0;
    for (const QString &synopsis : groups) {
        const QString group = QStringLiteral("[%1]").arg(synopsis);
        // The 1 counts the space before the group. With the groups up to --interval the first line
        // has 92 characters; 92 + 1 + 12 for "[--delay MS]" is 105, above 100, so --delay starts a
        // new line.
        if (usage.size() - lineStart + 1 + group.size() > kWidth) {
            usage += QLatin1Char('\n');
            lineStart = usage.size();
            usage += QString(lead.size(), QLatin1Char(' '));
        } else if (usage.size() - lineStart > lead.size()) {
            // The first group of a line gets no space: the line is then just as long as the lead,
            // 23 characters, whose text or padding already ends in one.
            usage += QLatin1Char(' ');
        }
        usage += group;
    }
    return usage;
}

} // namespace

QString gatewayHelpText()
{
    QStringList groups;
    QString options;
    QList<std::pair<QString, QString>> fileOnly;
    for (const GatewayKey &key : gatewayKeys()) {
        if (!key.flag) {
            fileOnly.append({QLatin1String(key.iniKey), key.help});
            continue;
        }
        groups << gatewayFlagSynopsis(key);
        options +=
            QStringLiteral("  %1\n      %2 (INI key %3)\n").arg(groups.last(), key.help, QLatin1String(key.iniKey));
    }
    // The first entry of gatewayProgramOptions() has to be --config; it is the only one of them
    // put into the usage line.
    const GatewayHelpItem &config = gatewayProgramOptions().constFirst();
    groups << config.synopsis;
    QString programOptions;
    for (const GatewayHelpItem &item : gatewayProgramOptions())
        programOptions += QStringLiteral("  %1\n      %2\n").arg(item.synopsis, item.help);
    QList<std::pair<QString, QString>> codes;
    for (const GatewayExitCode &code : gatewayExitCodes())
        codes.append({QString::number(code.code), code.meaning});
    // One arg() call with all five texts fills the places in a single pass, so a '%' and digit
    // within an inserted text are not taken for a place.
    return QStringLiteral("%1\n"
                          "\n"
                          "Polls every counter on one bus around the clock and serves the readings to\n"
                          "Prometheus (GET /metrics, GET /healthz) and to Modbus TCP clients (read-only,\n"
                          "input and holding registers 0-30, unit id = bus address).\n"
                          "\n"
                          "%2%3"
                          "\n"
                          "Keys of the --config file without a flag:\n"
                          "%4"
                          "\n"
                          "Exit codes:\n"
                          "%5")
        .arg(usageLines(groups), options, programOptions, helpBlock(fileOnly), helpBlock(codes));
}

// Needs a key that has a flag; gatewayHelpText() sorts out the others before it calls this.
QString gatewayFlagSynopsis(const GatewayKey &key)
{
    return QStringLiteral("--%1 %2").arg(QLatin1String(key.flag), QLatin1String(key.value));
}

const QList<GatewayHelpItem> &gatewayProgramOptions()
{
    static const QList<GatewayHelpItem> items{
        {QStringLiteral("--config FILE"),
         QStringLiteral("the same keys in an INI file (Key = value); a flag wins over the file"),
         QStringLiteral("read the settings from FILE, an INI file of \"Key = value\" lines (the keys are listed "
                        "under the configuration file below); a flag wins over the file")},
        {QStringLiteral("-h, --help"), QStringLiteral("show this text"), QStringLiteral("show the options and exit")},
        {QStringLiteral("--version"), QStringLiteral("show the version"),
         QStringLiteral("print the program name and version and exit")},
    };
    return items;
}

const QList<GatewayExitCode> &gatewayExitCodes()
{
    static const QList<GatewayExitCode> codes{
        {GatewayEnded, QStringLiteral("ended as asked: by SIGTERM, or after --help or --version")},
        {GatewayBadSetup, QStringLiteral("bad usage, an invalid value, or a link that cannot be made")},
        {GatewayCannotListen, QStringLiteral("a server cannot listen on its address")},
    };
    return codes;
}

} // namespace mirovex
