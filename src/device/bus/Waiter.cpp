#include "Waiter.h"

#include <QElapsedTimer>
#include <QThread>

namespace mirovex {

void SystemWaiter::wait(int milliseconds)
{
    // A monotonic clock, so a wrapping tick count cannot end the wait early.
    QElapsedTimer timer;
    timer.start();
    do {
        QThread::msleep(1);
    } while (timer.elapsed() < milliseconds);
}

} // namespace mirovex
