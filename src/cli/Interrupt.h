#pragma once

namespace mirovex {

// Ctrl+C for a command that runs until it is stopped (poll): once caught,
// Ctrl+C no longer ends the program at once but asks the command to end
// after the tick it is in, so what it wrote stays whole.
void catchInterrupt();
bool interruptRequested();
// Sleeps up to `milliseconds`; false as soon as Ctrl+C has been pressed.
bool pauseUnlessInterrupted(int milliseconds);

} // namespace mirovex
