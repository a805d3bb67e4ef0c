/*
 * Turns a threshold position into a CalROM read command, sends it through DeviceOperations and
 * lets CalromReplyPolicy judge the reply. attempt() does one round; read() repeats it with a pause
 * until there is a value or a give-up, and readAll() walks the sixteen positions. The retry counts
 * live in the one policy member, so switching positions between attempts restarts them. Values and
 * give-ups go to the recorder; replies that only lead to another try do not.
 */
#include "CalromRead.h"

#include "CalromCells.h"
#include "DeviceOperations.h"
#include "ReplyDecoding.h"
#include "device/bus/Waiter.h"

#include <QElapsedTimer>

#include <memory>

namespace mirovex {

CalromPositionReader::CalromPositionReader(DeviceOperations &ops, Waiter &waiter, CalromRecorder &recorder,
                                           const CalromTarget &target, MonotonicClock clock)
    : m_ops(ops), m_waiter(waiter), m_recorder(recorder), m_target(target), m_clock(std::move(clock))
{
    // The lambda shares ownership of the timer, which must outlive this constructor; only
    // differences between its readings matter.
    if (!m_clock) {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        m_clock = [elapsed] { return elapsed->elapsed(); };
    }
}

qint64 CalromPositionReader::nowMs()
{
    return m_clock();
}

QString CalromPositionReader::transaction(const QString &command)
{
    return m_ops.thresholdTransaction(m_target.handle, m_target.port, m_target.address, command, m_target.delay);
}

void CalromPositionReader::record(int cell, std::optional<int> value, CalromOutcome outcome)
{
    m_recorder.record(CalromRecord{m_target.port, m_target.address, cell, std::nullopt, value, outcome});
}

CalromPositionReader::Attempt CalromPositionReader::attempt(int position)
{
    const int cell = threshSize(position) * 4;
    // Another position starts afresh; the same one counts on.
    if (cell != m_policy.cell())
        m_policy.start(cell);
    const int address = m_target.address;
    // Position 16 gives size 100 and cell 400, the largest address, so the command fits its
    // four-digit words and the optional holds a value.
    const QString answer = transaction(*calromCommand(0, cell, CalromRead));
    // The transaction has to come first: it fills ThreshReply, which is decoded here together with
    // the answer.
    const CalromReplyPolicy::Step step =
        m_policy.next(decodeThresholdReply(answer, m_ops.readings().ThreshReply), nowMs());
    switch (step.kind) {
    case CalromReplyPolicy::Kind::Again: return Attempt{};
    case CalromReplyPolicy::Kind::Value:
        record(cell, step.value, CalromOutcome::Read);
        return Attempt{Attempt::Kind::Value, step.value, QString()};
    case CalromReplyPolicy::Kind::GaveUp: break;
    }
    record(cell, std::nullopt, CalromOutcome::Aborted);
    QString reason;
    switch (step.reason) {
    case CalromReplyPolicy::Reason::None: // not given for a give-up
    case CalromReplyPolicy::Reason::Refused:
        reason = QStringLiteral("the counter at address %1 did not acknowledge the read of size %2")
                     .arg(address)
                     .arg(threshSize(position));
        break;
    case CalromReplyPolicy::Reason::Malformed: reason = malformedReplyText(address, DeviceCall::GetThreshHold); break;
    case CalromReplyPolicy::Reason::Sampling:
        // The 600000 ms of the default limits show as 10 minutes.
        reason = QStringLiteral("the counter at address %1 kept sampling for %2 minutes; the read was given up")
                     .arg(address)
                     .arg(m_policy.limits().samplingMs / 60000);
        break;
    case CalromReplyPolicy::Reason::WrongCell:
        reason = QStringLiteral("the counter at address %1 kept answering for CalROM cell %2, not cell %3")
                     .arg(address)
                     .arg(step.echo)
                     .arg(cell);
        break;
    }
    return Attempt{Attempt::Kind::GaveUp, 0, reason};
}

std::optional<int> CalromPositionReader::read(int position, QString *error)
{
    // Unconditional, since an earlier attempt() at the same cell may have left retries counted.
    m_policy.start(threshSize(position) * 4);
    for (;;) {
        const Attempt a = attempt(position);
        switch (a.kind) {
        case Attempt::Kind::Value: return a.value;
        case Attempt::Kind::GaveUp:
            if (error)
                *error = a.error;
            return std::nullopt;
        case Attempt::Kind::Again: m_waiter.wait(CalromTickMs); break;
        }
    }
}

std::optional<std::array<int, 16>> CalromPositionReader::readAll(QString *error)
{
    std::array<int, 16> values{};
    for (int n = 1; n <= 16; ++n) {
        const auto value = read(n, error);
        // The values read so far are dropped, though the recorder already has them; *error is the
        // one read() set.
        if (!value)
            return std::nullopt;
        values[static_cast<std::size_t>(n - 1)] = *value;
    }
    return values;
}

} // namespace mirovex
