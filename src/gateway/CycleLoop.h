#pragma once

#include <QtGlobal>

#include <functional>

namespace mirovex {

// Starts a cycle every interval, or as soon as the previous one ends when it
// took longer, until asked to end. Time and waiting come through seams, so
// a test can fire the cycles without waiting.
class CycleLoop {
public:
    struct Seams {
        std::function<qint64()> monotonicMs;
        // Waits up to the milliseconds given; false when the program is ending.
        std::function<bool(int milliseconds)> pause;
    };
    CycleLoop(int intervalMs, Seams seams) : m_intervalMs(intervalMs), m_seams(std::move(seams)) {}

    // Runs `cycle` (which returns false to end) until it or a pause ends.
    void run(const std::function<bool()> &cycle)
    {
        for (;;) {
            const qint64 started = m_seams.monotonicMs();
            if (!cycle())
                return;
            const qint64 left = m_intervalMs - (m_seams.monotonicMs() - started);
            if (!m_seams.pause(static_cast<int>(qMax<qint64>(0, left))))
                return;
        }
    }

private:
    int m_intervalMs;
    Seams m_seams;
};

} // namespace mirovex
