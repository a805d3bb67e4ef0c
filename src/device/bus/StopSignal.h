#pragma once

namespace mirovex {

// A signal that ends a long-running program after the step in progress
// (mirovex-cli poll's tick, mirovex-gateway's call), so what it wrote stays
// whole and the port is closed: once caught, the signal only raises a flag
// the program checks between steps.
void catchStopSignal(int signalNumber);
bool stopSignalled();
// Sleeps up to `milliseconds`; false as soon as a caught signal came.
bool pauseUnlessStopSignalled(int milliseconds);

} // namespace mirovex
