/*
 * Decodes a threshold reply and decides whether to take its value, ask again or give up.
 * decodeThresholdReply() judges the text and the words, next() weighs the result against the
 * running limits, and end() resets the counts for the following read. The caller supplies a
 * steady, non-negative time, as SamplingWait marks "no wait" with -1.
 */
#include "CalromReplyPolicy.h"

#include "ReplyDecoding.h"
#include "device/protocol/CalromCells.h"

namespace mirovex {

bool isSamplingStatus(double word)
{
    // 32767.5 rounds to 32768 and counts as sampling; 32767 does not.
    return (roundHalfEven(word) & SamplingBit) != 0;
}

ThresholdReply decodeThresholdWords(const std::array<double, 4> &words)
{
    ThresholdReply reply;
    reply.sampling = isSamplingStatus(words[3]);
    reply.value = static_cast<int>(roundHalfEven(words[2]));
    reply.echo = static_cast<int>(roundHalfEven(words[1]));
    return reply;
}

ThresholdReply decodeThresholdReply(const QString &answer, const std::array<double, 4> &words)
{
    ThresholdReply reply = decodeThresholdWords(words);
    if (!isAcknowledged(answer))
        reply.status = ThresholdReply::Status::Refused;
    else if (isMalformedReply(DeviceCall::GetThreshHold, answer))
        reply.status = ThresholdReply::Status::Malformed;
    return reply;
}

bool SamplingWait::expired(bool sampling, std::int64_t nowMs)
{
    if (!sampling) {
        m_since = -1;
        return false;
    }
    if (m_since < 0)
        m_since = nowMs;
    // With a limit of 600000, a wait begun at 5000 runs out at 605000.
    return nowMs - m_since >= m_limitMs;
}

CalromReplyPolicy::CalromReplyPolicy(Limits limits) : m_limits(limits), m_sampling(limits.samplingMs)
{
}

void CalromReplyPolicy::start(int cell)
{
    m_cell = cell;
    m_wrongCells = 0;
    m_sampling.clear();
}

CalromReplyPolicy::Step CalromReplyPolicy::end(Step step)
{
    // The cell is kept, so another read of it needs no start().
    start(m_cell);
    return step;
}

CalromReplyPolicy::Step CalromReplyPolicy::next(const ThresholdReply &reply, std::int64_t nowMs)
{
    switch (reply.status) {
    case ThresholdReply::Status::Refused: return end({Kind::GaveUp, Reason::Refused});
    // Its words would be no value of the cell, nor a sampling flag or an echo to act on.
    case ThresholdReply::Status::Malformed: return end({Kind::GaveUp, Reason::Malformed});
    case ThresholdReply::Status::Answered: break;
    }
    // Called for non-sampling replies too, because those end a running wait.
    if (m_sampling.expired(reply.sampling, nowMs))
        return end({Kind::GaveUp, Reason::Sampling});
    if (reply.sampling)
        return {};
    if (reply.echo != m_cell) {
        // With ten retries the eleventh wrong reply gives up; with none, the first does.
        if (m_wrongCells >= m_limits.wrongCellRetries)
            return end({Kind::GaveUp, Reason::WrongCell, 0, reply.echo});
        ++m_wrongCells;
        return {Kind::Again, Reason::None, 0, reply.echo};
    }
    return end({Kind::Value, Reason::None, reply.value});
}

} // namespace mirovex
