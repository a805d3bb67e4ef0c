#pragma once

#include "Tone.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace mirovex {

class Waiter;

// Receives the notices about the sound output (silent from now on).
using ToneNotice = std::function<void(const QString &text)>;

// The platform tone with the notices going somewhere other than standard
// error (tests). One connection and one stream to the sound server serve all
// tones. A tone holds the caller for its duration and at most kToneGraceMs
// longer while the server still plays it; a sink further behind plays the
// rest after the call has returned. The caller is never held more than
// kToneCeilingMs past the duration: the difference is left for the wait
// running over. Tones follow one another on the stream, never overlapping;
// a tone that would queue behind more than kToneQueueMs of sound is dropped
// (a silent wait), so a sound stays near the moment it signals.
// When the server cannot be reached the tone is a silent wait, said once, and
// the connection is tried again at a later tone, at most every kToneRetryMs.
std::unique_ptr<ToneOutput> createSystemToneOutput(Waiter &waiter, ToneNotice notice);

// One tone as signed 16-bit mono samples: a sine of the given frequency with
// a short fade at both ends, so the tone starts and stops without a click.
QByteArray sineSamples(int frequency, int duration, int sampleRate);

constexpr int kToneSampleRate = 44100;
constexpr int kToneGraceMs = 30;
constexpr int kToneCeilingMs = 50;
constexpr int kToneQueueMs = 300;
constexpr int kToneRetryMs = 5000;
// Samples are handed to the server in pieces of this length, at most one
// piece ahead of the clock, so a sink that plays slowly can never make a
// write block for long.
constexpr int kTonePieceMs = 100;

// A monotonic millisecond clock.
class ToneClock {
public:
    virtual ~ToneClock() = default;
    virtual qint64 nowMs() = 0;
};

// One connection and playback stream to a sound server, 16-bit mono at
// kToneSampleRate.
class SoundStream {
public:
    virtual ~SoundStream() = default;
    // Connects and opens the stream; false with the reason when that fails.
    virtual bool open(QString *reason) = 0;
    // Queues samples for playing without waiting for them to be heard;
    // false with the reason when the connection is lost.
    virtual bool write(const QByteArray &samples, QString *reason) = 0;
    // How much of what was written is still to be heard, in ms, as the
    // server reports it; 0 when it cannot say.
    virtual qint64 pendingMs() = 0;
    virtual void close() = 0;
};

// Plays tones through a stream, holding the caller on the clock rather than
// on the server: the duration, then the sound the server still reports
// pending if that ends within kToneGraceMs; the rest plays on.
class StreamToneOutput final : public ToneOutput {
public:
    StreamToneOutput(std::unique_ptr<SoundStream> stream, Waiter &waiter, ToneClock &clock, ToneNotice notice);
    ~StreamToneOutput() override;
    void play(int frequency, int duration) override;

private:
    bool ensureOpen(qint64 now);
    void lost(qint64 now, const QString &reason);

    std::unique_ptr<SoundStream> m_stream;
    Waiter &m_waiter;
    ToneClock &m_clock;
    ToneNotice m_notice;
    bool m_open = false;
    bool m_tried = false;
    bool m_saidSilent = false;
    qint64 m_lastAttempt = 0;
};

} // namespace mirovex
