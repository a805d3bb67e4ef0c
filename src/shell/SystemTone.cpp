#include "SystemTone.h"

#include "device/bus/Waiter.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#if defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(MIROVEX_HAVE_PULSE)
#include <QLibrary>

#include <pulse/error.h>
#include <pulse/simple.h>
#endif

namespace mirovex {

namespace {

void noticeOnStandardError(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

class SteadyToneClock final : public ToneClock {
public:
    SteadyToneClock() { m_timer.start(); }
    qint64 nowMs() override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

#if defined(Q_OS_WIN)

// Beep plays the tone itself and returns after it; the wait covers a tone
// Beep refuses (outside 37-32767 Hz) or cuts short.
class BeepToneOutput final : public ToneOutput {
public:
    explicit BeepToneOutput(Waiter &waiter) : m_waiter(waiter) {}
    void play(int frequency, int duration) override
    {
        if (duration <= 0)
            return;
        const qint64 start = m_clock.nowMs();
        if (frequency >= 37 && frequency <= 32767)
            Beep(static_cast<DWORD>(frequency), static_cast<DWORD>(duration));
        const qint64 left = duration - (m_clock.nowMs() - start);
        if (left > 0)
            m_waiter.wait(static_cast<int>(left));
    }

private:
    Waiter &m_waiter;
    SteadyToneClock m_clock;
};

#elif defined(MIROVEX_HAVE_PULSE)

// The sound server's client library is loaded when the first tone opens
// the stream, not at the program's start: it brings a dozen codec libraries
// with it, which a start that plays nothing need not wait for.
class PulseSoundStream final : public SoundStream {
public:
    ~PulseSoundStream() override { close(); }

    bool open(QString *reason) override
    {
        close();
        if (!load(reason))
            return false;
        pa_sample_spec format{};
        format.format = PA_SAMPLE_S16LE;
        format.rate = kToneSampleRate;
        format.channels = 1;
        // Room for the queue a tone may wait behind and two pieces more, so a
        // write never waits for the sink; a small start threshold, so a piece
        // starts playing as soon as it arrives instead of waiting for the
        // buffer to fill.
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = bytesFor(kToneQueueMs + 2 * kTonePieceMs + 50);
        attr.prebuf = bytesFor(10);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        int error = 0;
        m_stream =
            m_api.simpleNew(nullptr, "Mirovex", PA_STREAM_PLAYBACK, nullptr, "tone", &format, nullptr, &attr, &error);
        if (!m_stream)
            *reason = QString::fromLocal8Bit(m_api.strerror(error));
        return m_stream != nullptr;
    }

    bool write(const QByteArray &samples, QString *reason) override
    {
        int error = 0;
        if (m_stream
            && m_api.simpleWrite(m_stream, samples.constData(), static_cast<size_t>(samples.size()), &error) >= 0)
            return true;
        *reason = m_api.strerror ? QString::fromLocal8Bit(m_api.strerror(error)) : QStringLiteral("not connected");
        return false;
    }

    qint64 pendingMs() override
    {
        int error = 0;
        const pa_usec_t latency = m_stream ? m_api.simpleGetLatency(m_stream, &error) : static_cast<pa_usec_t>(-1);
        return latency == static_cast<pa_usec_t>(-1) ? 0 : static_cast<qint64>(latency / 1000);
    }

    void close() override
    {
        if (m_stream)
            m_api.simpleFree(m_stream);
        m_stream = nullptr;
    }

private:
    struct Api {
        decltype(&pa_simple_new) simpleNew = nullptr;
        decltype(&pa_simple_write) simpleWrite = nullptr;
        decltype(&pa_simple_get_latency) simpleGetLatency = nullptr;
        decltype(&pa_simple_free) simpleFree = nullptr;
        decltype(&pa_strerror) strerror = nullptr; // from libpulse, which the simple API brings along
    };

    // 16-bit mono: two bytes a sample.
    static uint32_t bytesFor(int ms) { return static_cast<uint32_t>(qint64(ms) * kToneSampleRate / 1000 * 2); }

    bool load(QString *reason)
    {
        if (m_api.simpleNew)
            return true;
        m_library.setFileNameAndVersion(QStringLiteral("pulse-simple"), 0);
        if (!m_library.load()) {
            *reason = m_library.errorString();
            return false;
        }
        Api api;
        api.simpleNew = reinterpret_cast<decltype(api.simpleNew)>(m_library.resolve("pa_simple_new"));
        api.simpleWrite = reinterpret_cast<decltype(api.simpleWrite)>(m_library.resolve("pa_simple_write"));
        api.simpleGetLatency =
            reinterpret_cast<decltype(api.simpleGetLatency)>(m_library.resolve("pa_simple_get_latency"));
        api.simpleFree = reinterpret_cast<decltype(api.simpleFree)>(m_library.resolve("pa_simple_free"));
        api.strerror = reinterpret_cast<decltype(api.strerror)>(m_library.resolve("pa_strerror"));
        if (!api.simpleNew || !api.simpleWrite || !api.simpleGetLatency || !api.simpleFree || !api.strerror) {
            *reason = QStringLiteral("%1 lacks the functions of the simple API").arg(m_library.fileName());
            return false;
        }
        m_api = api;
        return true;
    }

    QLibrary m_library;
    Api m_api;
    pa_simple *m_stream = nullptr;
};

#else

class NoSoundStream final : public SoundStream {
public:
    bool open(QString *reason) override
    {
        *reason = QStringLiteral("built without PulseAudio");
        return false;
    }
    bool write(const QByteArray &, QString *) override { return false; }
    qint64 pendingMs() override { return 0; }
    void close() override {}
};

#endif

#if !defined(Q_OS_WIN)
// The stream output with its own steady clock.
class SystemStreamToneOutput final : public ToneOutput {
public:
    SystemStreamToneOutput(std::unique_ptr<SoundStream> stream, Waiter &waiter, ToneNotice notice)
        : m_output(std::move(stream), waiter, m_clock, std::move(notice))
    {
    }
    void play(int frequency, int duration) override { m_output.play(frequency, duration); }

private:
    SteadyToneClock m_clock; // before m_output, which holds a reference to it
    StreamToneOutput m_output;
};
#endif

} // namespace

StreamToneOutput::StreamToneOutput(std::unique_ptr<SoundStream> stream, Waiter &waiter, ToneClock &clock,
                                   ToneNotice notice)
    : m_stream(std::move(stream)), m_waiter(waiter), m_clock(clock), m_notice(std::move(notice))
{
}

StreamToneOutput::~StreamToneOutput()
{
    if (m_open)
        m_stream->close();
}

void StreamToneOutput::play(int frequency, int duration)
{
    if (duration <= 0)
        return;
    const qint64 start = m_clock.nowMs();
    QByteArray samples;
    // The tail of the tone before may still be playing; this one queues
    // behind it, unless it would start too late to belong to its moment.
    if (frequency > 0 && frequency < kToneSampleRate / 2 && ensureOpen(start) && m_stream->pendingMs() <= kToneQueueMs)
        samples = sineSamples(frequency, duration, kToneSampleRate);

    const qint64 pieceBytes = static_cast<qint64>(kToneSampleRate) * kTonePieceMs / 1000 * 2;
    qint64 written = 0;
    bool sounding = false;
    for (;;) {
        // Hand over every piece that is due: the one for now and the next.
        while (m_open && written < samples.size()
               && written / pieceBytes * kTonePieceMs <= m_clock.nowMs() - start + kTonePieceMs) {
            QString reason;
            if (!m_stream->write(samples.mid(written, pieceBytes), &reason)) {
                lost(m_clock.nowMs(), reason);
                break;
            }
            written += pieceBytes;
            sounding = true;
        }
        const qint64 elapsed = m_clock.nowMs() - start;
        if (elapsed >= duration)
            break;
        const bool more = m_open && written < samples.size();
        const qint64 until =
            more ? std::min<qint64>(duration, written / pieceBytes * kTonePieceMs - kTonePieceMs) : duration;
        m_waiter.wait(static_cast<int>(until - elapsed));
        if (!more)
            break; // the waiter holds at least as long as asked
    }
    if (!sounding || !m_open)
        return;

    // A sink a little behind is still playing the end: wait for it when
    // that fits in the grace. A sink further behind plays the tail after the
    // call has returned; nothing is dropped, as the tail is what is heard.
    const qint64 deadline = duration + kToneGraceMs;
    for (;;) {
        const qint64 elapsed = m_clock.nowMs() - start;
        const qint64 pending = m_stream->pendingMs();
        if (pending <= 0 || pending > deadline - elapsed)
            break;
        m_waiter.wait(static_cast<int>(pending));
    }
}

bool StreamToneOutput::ensureOpen(qint64 now)
{
    if (m_open)
        return true;
    if (m_tried && now - m_lastAttempt < kToneRetryMs)
        return false;
    m_tried = true;
    m_lastAttempt = now;
    QString reason;
    if (!m_stream->open(&reason)) {
        lost(now, reason);
        return false;
    }
    m_open = true;
    if (m_saidSilent) {
        m_saidSilent = false;
        if (m_notice)
            m_notice(QStringLiteral("mirovex: sound output reached again"));
    }
    return true;
}

void StreamToneOutput::lost(qint64 now, const QString &reason)
{
    if (m_open)
        m_stream->close();
    m_open = false;
    m_tried = true;
    m_lastAttempt = now;
    if (m_saidSilent)
        return;
    m_saidSilent = true;
    if (m_notice)
        m_notice(QStringLiteral("mirovex: no sound output (%1); tones are silent until it can be reached").arg(reason));
}

QByteArray sineSamples(int frequency, int duration, int sampleRate)
{
    const qint64 count = static_cast<qint64>(duration) * sampleRate / 1000;
    if (count <= 0)
        return {};
    // 3 ms fades, or a third of a very short tone.
    const qint64 fade = std::max<qint64>(1, std::min<qint64>(sampleRate * 3 / 1000, count / 3));
    const double amplitude = 0.4 * 32767.0;
    const double step = 2.0 * std::numbers::pi * frequency / sampleRate;
    QByteArray out;
    out.resize(count * 2);
    auto *data = reinterpret_cast<unsigned char *>(out.data());
    for (qint64 i = 0; i < count; ++i) {
        const double envelope =
            std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(count - 1 - i) / fade});
        const auto value =
            static_cast<qint16>(std::lround(amplitude * envelope * std::sin(step * static_cast<double>(i))));
        const auto bits = static_cast<quint16>(value);
        data[2 * i] = static_cast<unsigned char>(bits & 0xFF);
        data[2 * i + 1] = static_cast<unsigned char>(bits >> 8);
    }
    return out;
}

std::unique_ptr<ToneOutput> createSystemToneOutput(Waiter &waiter, ToneNotice notice)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(notice);
    return std::make_unique<BeepToneOutput>(waiter);
#elif defined(MIROVEX_HAVE_PULSE)
    return std::make_unique<SystemStreamToneOutput>(std::make_unique<PulseSoundStream>(), waiter, std::move(notice));
#else
    return std::make_unique<SystemStreamToneOutput>(std::make_unique<NoSoundStream>(), waiter, std::move(notice));
#endif
}

std::unique_ptr<ToneOutput> createSystemToneOutput(Waiter &waiter)
{
    return createSystemToneOutput(waiter, noticeOnStandardError);
}

} // namespace mirovex
