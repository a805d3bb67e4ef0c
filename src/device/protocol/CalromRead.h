#pragma once

#include "CalromRecorder.h"
#include "CalromReplyPolicy.h"
#include "device/bus/DeviceLibrary.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace mirovex {

class DeviceOperations;
class Waiter;

// The counter a run of CalROM commands talks to, and the pause after each command.
struct CalromTarget {
    LinkHandleType handle = 0;
    int port = 0;
    int address = 0;
    int delay = 0;
};

// Reads threshold positions straight from the counter, as "Read Cal" does:
// a read command, then the reply; a counter that is sampling is asked again
// until it stops, a reply for another cell is read again, both within the
// limits of CalromReplyPolicy::Waiting and one CalromTickMs apart. Every value read, and the read given up on, goes to
// the recorder. read() blocks until it has the value, for work that must
// have it before it goes on (a file save, a comparison); attempt() is one
// command of it, for work driven by the window's ticks.
class CalromPositionReader {
public:
    // Milliseconds on a steady clock; unset: the reader's own.
    using MonotonicClock = std::function<qint64()>;

    struct Attempt {
        // Again: the counter is sampling or answered for another cell; ask
        // again CalromTickMs later.
        enum class Kind { Value, Again, GaveUp };
        Kind kind = Kind::Again;
        int value = 0;
        QString error; // GaveUp: one line, as read() gives it
    };

    CalromPositionReader(DeviceOperations &ops, Waiter &waiter, CalromRecorder &recorder, const CalromTarget &target,
                         MonotonicClock clock = {});

    // The value of one position (1-16); nullopt with a one-line *error
    // ("the counter at address 3 did not acknowledge the read of size 2",
    // "malformed reply from counter 3 to GetThreshHold").
    std::optional<int> read(int position, QString *error);
    // One read command of `position` and its reply. The position's retries
    // count on from one attempt to the next until it is read or given up;
    // another position starts afresh.
    Attempt attempt(int position);
    // All sixteen in position order; stops at the first position not read.
    std::optional<std::array<int, 16>> readAll(QString *error);

private:
    qint64 nowMs();
    QString transaction(const QString &command);
    void record(int cell, std::optional<int> value, CalromOutcome outcome);

    DeviceOperations &m_ops;
    Waiter &m_waiter;
    CalromRecorder &m_recorder;
    CalromTarget m_target;
    MonotonicClock m_clock;
    CalromReplyPolicy m_policy;
};

} // namespace mirovex
