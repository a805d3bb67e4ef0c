#include "Interrupt.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>

namespace mirovex {

namespace {
// A signal handler can reach nothing else: this flag is all it may set.
volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int)
{
    g_interrupted = 1;
}
} // namespace

void catchInterrupt()
{
    std::signal(SIGINT, onInterrupt);
}

bool interruptRequested()
{
    return g_interrupted != 0;
}

bool pauseUnlessInterrupted(int milliseconds)
{
    // Short steps, so Ctrl+C is answered within a few milliseconds.
    QElapsedTimer timer;
    timer.start();
    while (!interruptRequested()) {
        const qint64 left = milliseconds - timer.elapsed();
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 10)));
    }
    return false;
}

} // namespace mirovex
