#pragma once

#include "DeviceCalls.h"

#include <QString>

namespace mirovex {

// The checks of a library reply that need no decoding: whether the counter
// acknowledged, and whether the reply fits the layout of its export. The
// decorators of the bus tell and count by them.

// True when character 1 of a reply is "A".
bool isAcknowledged(const QString &reply);

// Characters a reply may carry after the words of its layout, which the
// decoding ignores (room for a line end or a checksum a library adds);
// beyond these the text is no single reply of that layout.
inline constexpr int ReplyTailAllowance = 16;

// Whether an acknowledged reply of a library export does not fit that
// export's layout, so that decoding it would give numbers the counter never
// sent:
// - GetCounts, GetMults, GetSizes, GetAuxes: characters 2-65 are not
//   sixty-four hexadecimal digits (sixteen words), or more than
//   ReplyTailAllowance characters follow them;
// - GetThreshHold: characters 2-17 are not sixteen hexadecimal digits (four
//   words), or more than ReplyTailAllowance characters follow them.
// Hexadecimal digits are 0-9, A-F and a-f. A reply that is not acknowledged
// is a refusal, never malformed; the write exports are read by character 1
// alone, so their replies are never malformed either.
bool isMalformedReply(DeviceCall call, const QString &reply);

// The one-line reason a command gives for such a reply:
// "malformed reply from counter 3 to GetCounts".
QString malformedReplyText(int address, DeviceCall call);

} // namespace mirovex
