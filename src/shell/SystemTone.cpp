#include "SystemTone.h"

#include "device/Waiter.h"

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
#include <pulse/error.h>
#include <pulse/simple.h>
#endif

namespace mirovex {

namespace {

constexpr int kSampleRate = 44100;

void noticeOnStandardError(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

// Shared by every platform: blocks for whatever part of the duration the
// sound itself did not take, so the caller is always held for the full tone
// (a sink that swallows samples faster than real time must not shorten it).
class ToneBase : public ToneOutput {
public:
    ToneBase(Waiter &waiter, ToneNotice notice) : m_waiter(waiter), m_notice(std::move(notice)) {}

    void play(int frequency, int duration) override
    {
        if (duration <= 0)
            return;
        QElapsedTimer clock;
        clock.start();
        if (!m_silent) {
            QString reason;
            if (!sound(frequency, duration, &reason) && !reason.isEmpty()) {
                // From now on every tone is a silent wait; say so once.
                m_silent = true;
                if (m_notice)
                    m_notice(QStringLiteral("mirovex: no sound output (%1); tones are silent").arg(reason));
            }
        }
        const qint64 left = duration - clock.elapsed();
        if (left > 0)
            m_waiter.wait(static_cast<int>(left));
    }

protected:
    // Plays the tone and returns true; returns false with an empty reason
    // when this tone cannot sound (odd frequency) but the output works, or
    // with the reason when the output is unusable.
    virtual bool sound(int frequency, int duration, QString *reason) = 0;

private:
    Waiter &m_waiter;
    ToneNotice m_notice;
    bool m_silent = false;
};

#if defined(Q_OS_WIN)

class BeepToneOutput final : public ToneBase {
public:
    using ToneBase::ToneBase;

protected:
    bool sound(int frequency, int duration, QString *) override
    {
        // Beep refuses frequencies outside 37-32767 Hz; those tones are a silent wait.
        if (frequency < 37 || frequency > 32767)
            return false;
        return Beep(static_cast<DWORD>(frequency), static_cast<DWORD>(duration)) != 0;
    }
};

#elif defined(MIROVEX_HAVE_PULSE)

class PulseToneOutput final : public ToneBase {
public:
    using ToneBase::ToneBase;

protected:
    bool sound(int frequency, int duration, QString *reason) override
    {
        if (frequency <= 0 || frequency >= kSampleRate / 2)
            return false;
        const QByteArray samples = sineSamples(frequency, duration, kSampleRate);

        pa_sample_spec format{};
        format.format = PA_SAMPLE_S16LE;
        format.rate = kSampleRate;
        format.channels = 1;
        // A short target buffer so the tone starts promptly; drain below
        // waits for the end of it either way.
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(40 * 1000, &format));
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);

        int error = 0;
        pa_simple *stream = pa_simple_new(nullptr, "Mirovex", PA_STREAM_PLAYBACK, nullptr, "tone", &format,
                                          nullptr, &attr, &error);
        if (!stream) {
            *reason = QString::fromLocal8Bit(pa_strerror(error));
            return false;
        }
        const bool ok = pa_simple_write(stream, samples.constData(), static_cast<size_t>(samples.size()), &error) >= 0
            && pa_simple_drain(stream, &error) >= 0;
        if (!ok)
            *reason = QString::fromLocal8Bit(pa_strerror(error));
        pa_simple_free(stream);
        return ok;
    }
};

#else

class SilentToneOutput final : public ToneBase {
public:
    using ToneBase::ToneBase;

protected:
    bool sound(int, int, QString *reason) override
    {
        *reason = QStringLiteral("built without PulseAudio");
        return false;
    }
};

#endif

} // namespace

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
        const double envelope = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(count - 1 - i) / fade});
        const auto value = static_cast<qint16>(std::lround(amplitude * envelope * std::sin(step * static_cast<double>(i))));
        const auto bits = static_cast<quint16>(value);
        data[2 * i] = static_cast<unsigned char>(bits & 0xFF);
        data[2 * i + 1] = static_cast<unsigned char>(bits >> 8);
    }
    return out;
}

std::unique_ptr<ToneOutput> createSystemToneOutput(Waiter &waiter, ToneNotice notice)
{
#if defined(Q_OS_WIN)
    return std::make_unique<BeepToneOutput>(waiter, std::move(notice));
#elif defined(MIROVEX_HAVE_PULSE)
    return std::make_unique<PulseToneOutput>(waiter, std::move(notice));
#else
    return std::make_unique<SilentToneOutput>(waiter, std::move(notice));
#endif
}

std::unique_ptr<ToneOutput> createSystemToneOutput(Waiter &waiter)
{
    return createSystemToneOutput(waiter, noticeOnStandardError);
}

} // namespace mirovex
