#pragma once

#include "device/protocol/CalromCells.h"
#include "device/protocol/CalromReplyPolicy.h"
#include "device/protocol/DeviceOperations.h"
#include "device/records/CalromJournal.h"
#include "shell/SharedState.h"

#include <QString>

namespace mirovex {

// Runs one CalROM command as a threshold transaction with the selected
// counter (CurrentAddress, ComPort, CommDelay). Returns the reply text; "C"
// when the counter did not take the command; *step tells a refused command
// from one whose read-back was lost.
QString sendCalromCommand(DeviceOperations &ops, const SharedState &state, const QString &command,
                          ThresholdStep *step = nullptr);

// The words of the last threshold reply.
ThresholdReply lastThresholdReply(const SharedState &state);

// A CalROM value handled for the selected counter (ComPort, CurrentAddress),
// as the journal takes it.
CalromRecord calromRecord(const SharedState &state, int cell, std::optional<int> before, std::optional<int> value,
                          CalromOutcome outcome);
// Entry `position` of row `slot`; nothing when there is no row or the entry
// is empty (0).
std::optional<int> knownSlotValue(const SlotTable &table, int slot, int position);

} // namespace mirovex
