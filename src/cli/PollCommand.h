#pragma once

#include "CliSession.h"
#include "CommandTable.h"

namespace mirovex {

struct PollOptions {
    int intervalMs = 2000; // from the start of one tick to the next, as the window polls
    int count = 0; // ticks to run; 0: until Ctrl+C
    bool csv = false; // CSV (RFC 4180) instead of an aligned table
    bool json = false; // one JSON object per row instead of a table
};

// poll ADDR with its options --interval, --count and --csv.
CliCommandEntry pollCommand();

// Reads the sizes once (the headings of the header), then polls the counter
// at `address` as the window does: per tick the status read, and when the
// counter is not sampling the counts read and the device check's auxiliary
// read. One row per tick that read counts. Returns the exit code: 0, or 1
// when the counter never answered a status read (or the size read).
int runPoll(CliSession &session, int address, const PollOptions &options);

} // namespace mirovex
