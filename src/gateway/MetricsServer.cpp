/*
 * Answers HTTP requests from the latest snapshot, on a thread that start() creates and stop()
 * ends. The server and its socket are built inside that thread, and a promise carries the outcome
 * of listening back to start(). The store is held by reference and must outlive the server.
 */
#include "MetricsServer.h"

#include "MetricsText.h"
#include "SnapshotStore.h"

#include <QEventLoop>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTcpServer>

#include <future>

namespace mirovex {

MetricsServer::MetricsServer(const SnapshotStore &store) : m_store(store)
{
}

MetricsServer::~MetricsServer()
{
    stop();
}

bool MetricsServer::start(const ListenAddress &where, QString *error)
{
    std::promise<QString> listening;
    std::future<QString> result = listening.get_future();
    const SnapshotStore &store = m_store;
    // The server lives and dies in the thread whose event loop serves it.
    m_thread.reset(QThread::create([&store, where, &listening] {
        QHttpServer server;
        server.route(QStringLiteral("/metrics"), [&store] {
            return QHttpServerResponse(QByteArray(MetricsContentType), renderMetrics(*store.current()));
        });
        server.route(QStringLiteral("/healthz"), [&store] {
            // Copied out, because the snapshot may be released at the end of this line.
            const QString problem = store.current()->linkProblem;
            if (problem.isEmpty())
                return QHttpServerResponse(QByteArray("text/plain"), QByteArray("ok\n"));
            return QHttpServerResponse(QByteArray("text/plain"), (problem + QLatin1Char('\n')).toUtf8(),
                                       QHttpServerResponse::StatusCode::ServiceUnavailable);
        });
        auto *tcp = new QTcpServer(&server);
        if (!tcp->listen(where.host, where.port)) {
            listening.set_value(tcp->errorString());
            return;
        }
        server.bind(tcp);
        listening.set_value(QString());
        QEventLoop loop;
        loop.exec();
    }));
    m_thread->start();
    // Blocks until the thread has set the promise. The promise lives on this stack frame, so
    // start() must not return earlier.
    const QString problem = result.get();
    if (!problem.isEmpty()) {
        m_thread->wait();
        m_thread.reset();
        *error = problem;
        return false;
    }
    return true;
}

void MetricsServer::stop()
{
    if (!m_thread)
        return;
    // Ends the event loop running in the thread. The wait must follow, since the server objects
    // are destroyed there as the thread function returns.
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
}

} // namespace mirovex
