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

void CalromPositionReader::forgetRetries()
{
    m_position = 0;
    m_echoRetries = 0;
    m_samplingSince = -1;
}

CalromPositionReader::Attempt CalromPositionReader::attempt(int position)
{
    if (position != m_position) {
        forgetRetries();
        m_position = position;
    }
    const int address = m_target.address;
    const int cell = threshSize(position) * 4;
    const QString command = *calromCommand(0, cell, CalromRead);
    const auto giveUp = [&](const QString &reason) {
        record(cell, std::nullopt, CalromOutcome::Aborted);
        forgetRetries();
        return Attempt{Attempt::Kind::GaveUp, 0, reason};
    };
    const QString answer = transaction(command);
    if (!isAcknowledged(answer))
        return giveUp(QStringLiteral("the counter at address %1 did not acknowledge the read of size %2")
                          .arg(address)
                          .arg(threshSize(position)));
    // Its words would be no value of the cell, nor a sampling flag or an echo to act on.
    if (isMalformedReply(QStringLiteral("GetThreshHold"), answer))
        return giveUp(malformedReplyText(address, QStringLiteral("GetThreshHold")));
    const auto &reply = m_ops.readings().ThreshReply;
    if (roundHalfEven(reply[3]) & SamplingBit) {
        const qint64 now = nowMs();
        if (m_samplingSince < 0)
            m_samplingSince = now;
        else if (now - m_samplingSince >= CalromSamplingLimitMs)
            return giveUp(
                QStringLiteral("the counter at address %1 kept sampling for %2 minutes; the read was given up")
                    .arg(address)
                    .arg(CalromSamplingLimitMs / 60000));
        return Attempt{};
    }
    m_samplingSince = -1;
    const int echo = static_cast<int>(roundHalfEven(reply[1]));
    if (echo != cell) {
        if (m_echoRetries >= CalromEchoRetries)
            return giveUp(QStringLiteral("the counter at address %1 kept answering for CalROM cell %2, not cell %3")
                              .arg(address)
                              .arg(echo)
                              .arg(cell));
        ++m_echoRetries;
        return Attempt{};
    }
    const int value = static_cast<int>(roundHalfEven(reply[2]));
    record(cell, value, CalromOutcome::Read);
    forgetRetries();
    return Attempt{Attempt::Kind::Value, value, QString()};
}

std::optional<int> CalromPositionReader::read(int position, QString *error)
{
    forgetRetries();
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
        if (!value)
            return std::nullopt;
        values[static_cast<std::size_t>(n - 1)] = *value;
    }
    return values;
}

} // namespace mirovex
