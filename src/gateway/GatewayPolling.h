#pragma once

#include "GatewayConfig.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

namespace mirovex {

struct LinkChain;
class SnapshotStore;
class Waiter;

// The polling side of the gateway: opens the port, polls the bus cycle after
// cycle, publishes each cycle's snapshot, reopens a link that failed (saying
// why once), and closes the port when asked to end.
class GatewayPolling {
public:
    struct Seams {
        std::function<qint64()> nowMs; // Unix time in ms
        std::function<qint64()> monotonicMs;
        std::function<bool(int milliseconds)> pause; // false when the program is ending
        std::function<bool()> stopRequested;
        std::function<void(const QString &line)> log; // the program's own messages
    };
    GatewayPolling(const GatewayConfig &config, SnapshotStore &store, Seams seams);

    // What the link says about its port (an empty text: the problem is over).
    void linkReport(const QString &message);
    // A failure raised in the backend during a call.
    void backendFailure(const QString &message);
    void malformedReply(int port, int address);

    // Polls until asked to end; the port is closed on return.
    void run(LinkChain &chain, Waiter &waiter);

private:
    void problem(const QString &message);
    void nameUnreachable(const QList<int> &addresses);

    GatewayConfig m_config;
    SnapshotStore &m_store;
    Seams m_seams;
    QString m_problem; // why the link cannot be used now; empty while it can
    QString m_logged; // the last reason logged, so each is said once
    QMap<int, int> m_malformed; // by address
    QSet<int> m_named; // addresses without a unit id already named in the log
};

} // namespace mirovex
