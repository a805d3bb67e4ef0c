#pragma once

namespace mirovex {

// SIGTERM (and Ctrl+C) end the gateway after the call in progress: the
// handler only raises a flag the polling checks before each call.
void catchTermination();
bool terminationRequested();
// Sleeps up to `milliseconds`; false as soon as the end was asked for.
bool pauseUnlessTerminated(int milliseconds);

} // namespace mirovex
