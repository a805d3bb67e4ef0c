/*
 * Runs the polling of one bus from opening the port to closing it, publishing a snapshot before
 * the first cycle and after each one. Link reports and backend failures meet in problem(), which
 * sets m_problem; the loop reads it to decide whether to reopen the port, and the snapshots carry
 * it to their readers. Malformed replies are counted per address on the side.
 */
#include "GatewayPolling.h"

#include "BusPoller.h"
#include "CycleLoop.h"
#include "GatewayLink.h"
#include "SnapshotStore.h"

#include "device/protocol/DeviceOperations.h"

namespace mirovex {

GatewayPolling::GatewayPolling(const GatewayConfig &config, SnapshotStore &store, Seams seams)
    : m_config(config), m_store(store), m_seams(std::move(seams))
{
}

void GatewayPolling::problem(const QString &message)
{
    // m_problem is the current state and m_logged the last text written, so a fault that repeats
    // with the same text is logged once.
    m_problem = message.trimmed();
    if (m_problem.isEmpty()) {
        if (!m_logged.isEmpty())
            m_seams.log(QStringLiteral("the link works again"));
        m_logged.clear();
        return;
    }
    if (m_problem != m_logged)
        m_seams.log(m_problem);
    m_logged = m_problem;
}

void GatewayPolling::linkReport(const QString &message)
{
    problem(message);
}

void GatewayPolling::backendFailure(const QString &message)
{
    problem(QStringLiteral("link failure: %1").arg(message.trimmed()));
}

void GatewayPolling::malformedReply(int, int address)
{
    ++m_malformed[address];
}

void GatewayPolling::nameUnreachable(const QList<int> &addresses)
{
    for (int address : addresses) {
        if (unitForAddress(m_config.unitMap, address) || m_named.contains(address))
            continue;
        // Remembered so that the message appears once per address, although this runs after every
        // cycle.
        m_named.insert(address);
        m_seams.log(QStringLiteral("the counter at address %1 has no Modbus unit id (map one with --unit-map U=%1)")
                        .arg(address));
    }
}

void GatewayPolling::run(LinkChain &chain, Waiter &waiter)
{
    DeviceLibrary &library = chain.top();
    DeviceReadings readings;
    DeviceOperations ops(library, readings, waiter);
    const int port = m_config.port;

    const LinkHandleType handle = library.InitializePC();
    library.InitComPort(handle, port);

    BusPoller::Seams pollerSeams;
    pollerSeams.nowMs = m_seams.nowMs;
    pollerSeams.stopRequested = m_seams.stopRequested;
    pollerSeams.note = m_seams.log;
    BusPoller poller(ops, port, m_config.addresses, m_config.scan, pollerSeams);
    if (m_problem.isEmpty())
        poller.startScan(handle);
    nameUnreachable(poller.addresses());
    BusSnapshot first = poller.snapshot(chain.statistics, m_malformed);
    first.linkProblem = m_problem;
    m_store.publish(first);

    // False when a wanted scan met a link problem; the loop then scans in the first cycle whose
    // reopening succeeds.
    bool scanned = m_problem.isEmpty() || !m_config.scan;
    CycleLoop loop(m_config.intervalMs, {m_seams.monotonicMs, m_seams.pause});
    loop.run([&] {
        if (!m_problem.isEmpty()) {
            // Reopened every interval while it fails; the reason was said
            // once. An opening that reports nothing has worked.
            m_problem.clear();
            // m_logged is kept while reopening, so the same failure again stays quiet.
            library.CloseComPort(handle, port);
            library.InitComPort(handle, port);
            if (m_problem.isEmpty() && !m_logged.isEmpty()) {
                m_seams.log(QStringLiteral("the link works again"));
                m_logged.clear();
            }
        }
        if (!scanned && m_problem.isEmpty()) {
            poller.startScan(handle);
            scanned = true;
        }
        // Taken after any reopening and late scan, so cycleSeconds covers runCycle() alone: 1500
        // ms gives 1.5.
        const qint64 started = m_seams.monotonicMs();
        const bool whole = poller.runCycle(handle);
        BusSnapshot snapshot = poller.snapshot(chain.statistics, m_malformed);
        snapshot.cycleSeconds = (m_seams.monotonicMs() - started) / 1000.0;
        snapshot.linkProblem = m_problem;
        // Published even when the cycle was cut short by a stop request.
        m_store.publish(snapshot);
        nameUnreachable(poller.addresses());
        return whole && !m_seams.stopRequested();
    });
    library.CloseComPort(handle, port);
}

} // namespace mirovex
