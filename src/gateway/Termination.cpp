/*
 * Turns SIGTERM and SIGINT into a flag, and sleeps in short slices so that a pause ends soon after
 * the flag is set.
 */
#include "Termination.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>

namespace mirovex {

namespace {
volatile std::sig_atomic_t g_terminated = 0;

void onSignal(int)
{
    g_terminated = 1;
}
} // namespace

void catchTermination()
{
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
}

bool terminationRequested()
{
    return g_terminated != 0;
}

bool pauseUnlessTerminated(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!terminationRequested()) {
        const qint64 left = milliseconds - timer.elapsed();
        if (left <= 0)
            return true;
        // A 25 ms pause sleeps about 10, 10 and 5 ms, testing the flag between.
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 10)));
    }
    return false;
}

} // namespace mirovex
