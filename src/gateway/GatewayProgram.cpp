/*
 * Runs the gateway from its command line to its exit code. Setup goes in stages, each returning
 * its own exit code on failure: arguments and configuration, the link backend, the chain around
 * it, then the metrics and Modbus listeners. Polling then runs on the calling thread and publishes
 * snapshots into one shared store, from which both servers answer. Objects that others hold by
 * reference, such as the store and the polling object, are declared first so that they are
 * destroyed last.
 */
#include "GatewayProgram.h"

#include "GatewayConfig.h"
#include "GatewayLink.h"
#include "GatewayPolling.h"
#include "MetricsServer.h"
#include "ModbusServer.h"
#include "SnapshotStore.h"

#include "device/LinkFactory.h"
#include "device/bus/StopSignal.h"
#include "device/bus/Waiter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <csignal>

namespace mirovex {

namespace {

const QString kProgram = QStringLiteral("mirovex-gateway");

// An empty file gives an empty string, while one that cannot be opened gives nullopt and the
// reason in *error, so a caller can tell the two apart.
std::optional<QString> readTextFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = file.errorString();
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

QString where(const ListenAddress &address)
{
    const QString host = address.host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.host.toString())
                             : address.host.toString();
    return QStringLiteral("%1:%2").arg(host).arg(address.port);
}

} // namespace

int runGatewayProgram(const QStringList &arguments, QTextStream &out, QTextStream &err, const QString &version)
{
    const GatewayCommandLine commandLine = parseGatewayCommandLine(arguments, readTextFile);
    // Help and version are answered before the error is looked at, so either wins over a bad
    // argument reported alongside it.
    if (commandLine.help) {
        out << gatewayHelpText();
        out.flush();
        return GatewayEnded;
    }
    if (commandLine.version) {
        out << kProgram << ' ' << version << '\n';
        out.flush();
        return GatewayEnded;
    }
    if (!commandLine.error.isEmpty()) {
        err << kProgram << ": " << commandLine.error << Qt::endl;
        return GatewayBadSetup;
    }
    const GatewayConfig &config = commandLine.config;
    // Qt::endl flushes, so each message is out at once even though the program keeps running.
    const auto log = [&err](const QString &line) { err << kProgram << ": " << line << Qt::endl; };

    SnapshotStore store;
    QElapsedTimer steady;
    steady.start();
    GatewayPolling::Seams seams;
    seams.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    seams.monotonicMs = [&steady] { return steady.elapsed(); };
    seams.pause = pauseUnlessStopSignalled;
    seams.stopRequested = stopSignalled;
    seams.log = log;
    GatewayPolling polling(config, store, seams);

    LinkEnvironment environment;
    environment.report = [&polling](const QString &message) { polling.linkReport(message); };
    // The serial devices come from the configuration, not from a user's settings.
    const QMap<QString, QString> serial = config.serial;
    // A key missing from the configuration gives nullopt rather than an empty string, so it stays
    // distinct from a key set to nothing.
    environment.serialSettings = [serial] {
        return SerialSettings::fromLookup([&serial](const QString &key) -> std::optional<QString> {
            if (serial.contains(key))
                return serial.value(key);
            return std::nullopt;
        });
    };
    environment.refuseBadSerialSettings = true;
    QString error;
    std::unique_ptr<DeviceLibrary> backend = createLinkWith(config.link, environment, &error);
    if (!backend) {
        log(error);
        return GatewayBadSetup;
    }
    LinkChainHooks hooks;
    hooks.failure = [&polling](const QString &message) { polling.backendFailure(message); };
    hooks.malformed = [&polling](int port, int address) { polling.malformedReply(port, address); };
    // The backend's ownership moves into this call; the hooks refer to the polling object, which
    // must outlive the chain.
    std::unique_ptr<LinkChain> chain = buildLinkChain(std::move(backend), config.logPath, hooks, &error);
    if (!chain) {
        log(error);
        return GatewayBadSetup;
    }
    if (chain->log.isOpen())
        chain->log.writeStart(QDateTime::currentDateTime(), kProgram, version, config.link);

    MetricsServer metrics(store);
    if (!metrics.start(config.metrics, &error)) {
        log(QStringLiteral("cannot listen on %1 for metrics: %2").arg(where(config.metrics), error));
        return GatewayCannotListen;
    }
    const QMap<int, int> unitMap = config.unitMap;
    // The pointer from current() lasts until answerRequest returns, so the snapshot being read
    // stays alive even if polling publishes another meanwhile.
    ModbusServer modbus([&store, unitMap](int unit, int function, int start, int count) {
        return answerRequest(*store.current(), unitMap, unit, function, start, count,
                             QDateTime::currentMSecsSinceEpoch());
    });
    if (!modbus.start(config.modbus, &error)) {
        log(QStringLiteral("cannot listen on %1 for Modbus: %2").arg(where(config.modbus), error));
        return GatewayCannotListen;
    }
    log(QStringLiteral("polling COM %1 on link %2; metrics on %3, Modbus on %4")
            .arg(config.port)
            .arg(config.link, where(config.metrics), where(config.modbus)));

    // SIGTERM (and Ctrl+C) end it after the call in progress.
    catchStopSignal(SIGTERM);
    catchStopSignal(SIGINT);
    SystemWaiter waiter;
    // Blocks until a stop is requested; the servers stop only afterwards, so they can answer
    // throughout the last cycle.
    polling.run(*chain, waiter);
    modbus.stop();
    metrics.stop();
    log(QStringLiteral("ended; the port is closed"));
    return GatewayEnded;
}

} // namespace mirovex
