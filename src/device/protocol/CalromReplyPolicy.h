#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace mirovex {

// Whether a status word (auxiliary word 8, or the status word of a threshold
// reply) says the counter is sampling: bit 15 of the word rounded half to even.
bool isSamplingStatus(double word);

// What a threshold transaction brought back.
struct ThresholdReply {
    enum class Status {
        Answered, // the words below are the counter's
        Refused, // the command or its read-back was not acknowledged
        Malformed, // acknowledged, but the text does not fit the reply's layout
    };
    Status status = Status::Answered;
    bool sampling = false; // the counter is sampling: echo and value are no cell's
    int echo = 0; // the CalROM cell the counter answered for
    int value = 0; // that cell's value
};

// The words as DeviceReadings::ThreshReply holds them ([3] status, [2] value,
// [1] echoed cell), each rounded half to even.
ThresholdReply decodeThresholdWords(const std::array<double, 4> &words);
// The same, after judging the reply text the transaction returned.
ThresholdReply decodeThresholdReply(const QString &answer, const std::array<double, 4> &words);

// The wait while a counter keeps sampling: it starts with the first sampling
// reply, any other reply ends it, and it runs out once `limitMs` have passed
// since it started (a limit of 0: at the first sampling reply).
class SamplingWait {
public:
    explicit SamplingWait(std::int64_t limitMs) : m_limitMs(limitMs) {}

    // One reply at `nowMs`; true when the wait has run out.
    bool expired(bool sampling, std::int64_t nowMs);
    void clear() { m_since = -1; }
    std::int64_t limitMs() const { return m_limitMs; }

private:
    std::int64_t m_limitMs;
    std::int64_t m_since = -1; // -1: the last reply was not sampling
};

// What to do with each reply to the read of one CalROM cell: take its value,
// ask again, or give up. Time comes from the caller, so the timer-driven
// sequences and the blocking readers share the same rule.
class CalromReplyPolicy {
public:
    struct Limits {
        int wrongCellRetries; // replies for another cell asked again in a row
        std::int64_t samplingMs; // how long a sampling counter is waited for
    };
    // Reads that wait for the counter: ten minutes of sampling, ten replies
    // for another cell.
    static constexpr Limits Waiting{10, std::int64_t{10} * 60 * 1000};
    // A single read: the first reply is the answer.
    static constexpr Limits Once{0, 0};

    enum class Kind { Value, Again, GaveUp };
    enum class Reason { None, Refused, Malformed, Sampling, WrongCell };
    struct Step {
        Kind kind = Kind::Again;
        Reason reason = Reason::None;
        int value = 0; // Value: the cell's value
        int echo = 0; // WrongCell: the cell the counter answered for
    };

    explicit CalromReplyPolicy(Limits limits = Waiting);

    // Starts the read of `cell` afresh.
    void start(int cell);
    int cell() const { return m_cell; }
    const Limits &limits() const { return m_limits; }

    // After a value or a give-up the counts start afresh for the next read.
    Step next(const ThresholdReply &reply, std::int64_t nowMs);

private:
    Step end(Step step);

    Limits m_limits;
    SamplingWait m_sampling;
    int m_cell = -1;
    int m_wrongCells = 0;
};

} // namespace mirovex
