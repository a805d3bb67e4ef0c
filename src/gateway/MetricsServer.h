#pragma once

#include "GatewayConfig.h"

#include <QThread>

#include <memory>

namespace mirovex {

class SnapshotStore;

// GET /metrics (the bus in the text exposition format) and GET /healthz
// (200 while the link is open, else 503 with the reason), served by Qt HTTP
// Server on a thread of its own, so a scrape is answered while a cycle runs.
class MetricsServer {
public:
    explicit MetricsServer(const SnapshotStore &store);
    ~MetricsServer();

    // Listens and starts serving; false with *error when it cannot listen.
    bool start(const ListenAddress &where, QString *error);
    void stop();

private:
    const SnapshotStore &m_store;
    std::unique_ptr<QThread> m_thread;
};

} // namespace mirovex
