#pragma once

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mirovex {

// Where a server listens.
struct ListenAddress {
    QHostAddress host = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;
};

// What mirovex-gateway runs with, from its flags and its INI file.
struct GatewayConfig {
    QString link = QStringLiteral("sim");
    int port = 1; // COM 1-10
    QList<int> addresses; // polled from the start, ascending
    bool scan = false; // --addresses scan: probe at start and one more address per cycle
    int intervalMs = 10000; // from the start of one cycle to the next, at least
    int delay = 0; // ms after each write-type call
    ListenAddress metrics{QHostAddress(QHostAddress::LocalHost), 9471};
    ListenAddress modbus{QHostAddress(QHostAddress::LocalHost), 1502};
    QMap<int, int> unitMap; // Modbus unit id -> bus address, for counters at 248-255
    QString logPath; // the session log; empty: none
    // The serial settings the INI file gives (COM1-COM10, Baud, Timeout);
    // a key not given is not here.
    QMap<QString, QString> serial;
};

// One entry of the one table of settings: the flag (without "--") and the
// INI key that carry it. --help and the manual page are written from it.
struct GatewayKey {
    const char *flag; // nullptr: only in the INI file
    const char *iniKey;
    const char *value; // what its value is called: "LINK", "HOST:PORT", "LIST|scan" (a word typed as it stands)
    QString help; // for --help, the manual page and the commented configuration file
    QString manual = {}; // what the manual page says in place of help, where it says more; empty: help
};
const QList<GatewayKey> &gatewayKeys();
// "--link LINK".
QString gatewayFlagSynopsis(const GatewayKey &key);

// An option that is no setting: --config FILE, --help, --version.
struct GatewayHelpItem {
    QString synopsis;
    QString help;
    QString manual = {}; // what the manual page says in place of help; empty: help
};
const QList<GatewayHelpItem> &gatewayProgramOptions();

// How mirovex-gateway ends, and what --help and the manual say of it.
enum GatewayExit {
    GatewayEnded = 0, // as asked: by SIGTERM, or after --help or --version
    GatewayBadSetup = 2, // a bad command line, configuration or link
    GatewayCannotListen = 3, // a server cannot listen
};
struct GatewayExitCode {
    GatewayExit code;
    QString meaning;
};
const QList<GatewayExitCode> &gatewayExitCodes();

// The bus address a Modbus unit id reaches: the mapped address, else the
// unit id itself for 1-247; nullopt for 0 and unmapped 248-255.
std::optional<int> addressForUnit(const QMap<int, int> &unitMap, int unit);
// The unit id a bus address is served at; nullopt when none reaches it.
std::optional<int> unitForAddress(const QMap<int, int> &unitMap, int address);

// "Key = value" lines; '#' or ';' starts a comment line, [sections] are
// ignored. nullopt with *error "FILE:LINE: fault" for a line that is none of these or
// a key given twice.
std::optional<QMap<QString, QString>> parseIniText(const QString &text, const QString &fileName, QString *error);

// The result of reading the command line: the configuration, or a one-line
// error, or the request for help or the version.
struct GatewayCommandLine {
    GatewayConfig config;
    QString error;
    bool help = false;
    bool version = false;
};

// Reads the arguments (without the program name). The INI file named by
// --config is read through readFile (path -> text, nullopt with *error when
// it cannot be read); a flag wins over the same key in the file.
using FileReader = std::function<std::optional<QString>(const QString &path, QString *error)>;
GatewayCommandLine parseGatewayCommandLine(const QStringList &arguments, const FileReader &readFile);

QString gatewayHelpText();

} // namespace mirovex
