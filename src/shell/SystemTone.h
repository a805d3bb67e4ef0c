#pragma once

#include "Tone.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace mirovex {

class Waiter;

// Receives the one-time notice that tones will be silent.
using ToneNotice = std::function<void(const QString &text)>;

// The platform tone with the notice going somewhere other than standard
// error (tests). The output connects to the sound server for each tone, so
// no connection or thread outlives a tone and nothing can hold up the exit.
// When the server cannot be reached the output waits the duration in silence
// from then on and reports that once through notice.
std::unique_ptr<ToneOutput> createSystemToneOutput(Waiter &waiter, ToneNotice notice);

// One tone as signed 16-bit mono samples: a sine of the given frequency with
// a short fade at both ends, so the tone starts and stops without a click.
QByteArray sineSamples(int frequency, int duration, int sampleRate);

} // namespace mirovex
