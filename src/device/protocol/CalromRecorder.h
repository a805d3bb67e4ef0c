#pragma once

#include <optional>

namespace mirovex {

// What became of one CalROM value.
enum class CalromOutcome {
    Read, // the counter answered with the cell's value
    Written, // the counter acknowledged a write
    Refused, // a single command was not acknowledged
    Aborted, // the command on which a sequence gave up
    Unconfirmed, // a write acknowledged, but its read-back was lost or refused
};

// One CalROM value as the code that handled it knows it.
struct CalromRecord {
    int port = 0;
    int address = 0; // bus address of the counter
    int cell = 0; // CalROM address (size × 4)
    std::optional<int> before; // the value the cell held before, when known
    std::optional<int> value; // the value read or written; none for a read that got nothing
    CalromOutcome outcome = CalromOutcome::Read;
};

// Where the CalROM work reports every value it learns or writes. Reporting
// never fails and never stops the work.
class CalromRecorder {
public:
    virtual ~CalromRecorder() = default;
    virtual void record(const CalromRecord &record) = 0;
};

} // namespace mirovex
