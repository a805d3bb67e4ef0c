/*
 * Writes each tone to the session log, if there is one, before the output plays it and holds the
 * caller.
 */
#include "Tone.h"

#include "device/bus/SessionLog.h"

namespace mirovex {

Tone::Tone(ToneOutput &output, SessionLog *log) : m_output(output), m_log(log)
{
}

void Tone::Sound(int frequency, int duration)
{
    if (m_log)
        m_log->write(QStringLiteral("TONE %1 %2").arg(frequency).arg(duration));
    m_output.play(frequency, duration);
}

} // namespace mirovex
