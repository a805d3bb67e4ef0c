#include "StopSignal.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>

namespace mirovex {

namespace {
// A signal handler can reach nothing else: this flag is all it may set.
volatile std::sig_atomic_t g_stopSignalled = 0;

void onStopSignal(int)
{
    g_stopSignalled = 1;
}
} // namespace

void catchStopSignal(int signalNumber)
{
    std::signal(signalNumber, onStopSignal);
}

bool stopSignalled()
{
    return g_stopSignalled != 0;
}

bool pauseUnlessStopSignalled(int milliseconds)
{
    // Short steps, so the signal is answered within a few milliseconds.
    QElapsedTimer timer;
    timer.start();
    while (!stopSignalled()) {
        const qint64 left = milliseconds - timer.elapsed();
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 10)));
    }
    return false;
}

} // namespace mirovex
