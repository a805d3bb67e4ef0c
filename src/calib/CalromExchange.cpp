/*
 * Links the CalROM code to the shared state: commands and journal records take port and address
 * from the current selection, and replies are decoded from the words last stored there.
 */
#include "CalromExchange.h"

#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"
#include "shell/SharedState.h"

namespace mirovex {

QString sendCalromCommand(DeviceOperations &ops, const SharedState &state, const QString &command, ThresholdStep *step)
{
    const SharedState &s = state;
    return ops.thresholdTransaction(s.LinkHandle, s.ComPort, HextoInt(s.CurrentAddress), command, s.CommDelay, step);
}

ThresholdReply lastThresholdReply(const SharedState &state)
{
    return decodeThresholdWords(state.ThreshReply);
}

CalromRecord calromRecord(const SharedState &state, int cell, std::optional<int> before, std::optional<int> value,
                          CalromOutcome outcome)
{
    const SharedState &s = state;
    return CalromRecord{s.ComPort, HextoInt(s.CurrentAddress), cell, before, value, outcome};
}

std::optional<int> knownSlotValue(const SlotTable &table, int slot, int position)
{
    // The bounds are tested before the table is indexed. Since 0 marks an empty entry, a cell that
    // was really read as 0 also comes back as unknown.
    if (slot < 1 || slot > 14 || position < 1 || position > 16 || table[slot][position] == 0)
        return std::nullopt;
    return table[slot][position];
}

} // namespace mirovex
