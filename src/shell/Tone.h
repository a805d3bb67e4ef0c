#pragma once

#include <memory>

namespace mirovex {

class SessionLog;
class Waiter;

// The three signals, by their frequency in hertz; every one lasts 100 ms.
enum class Signal : int { Failure = 400, Answered = 800, Success = 1200 };
constexpr int SignalDurationMs = 100;

// Produces one tone and returns when it has ended.
class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    virtual void play(int frequency, int duration) = 0;
};

// The program's one tone operation. Every tone also goes to the session log.
class Tone {
public:
    explicit Tone(ToneOutput &output, SessionLog *log = nullptr);
    void Sound(int frequency, int duration);
    void Sound(Signal signal) { Sound(static_cast<int>(signal), SignalDurationMs); }

private:
    ToneOutput &m_output;
    SessionLog *m_log;
};

// The platform's tone: PulseAudio's simple API on Linux, Beep on Windows;
// with no sound server it waits the duration in silence (said once on stderr)
// and tries the server again at a later tone.
std::unique_ptr<ToneOutput> createSystemToneOutput(Waiter &waiter);

} // namespace mirovex
