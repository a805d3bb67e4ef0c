/*
 * Appends timed event lines to a text file; open() must succeed before write() has any effect, and
 * until then events are dropped silently.
 */
#include "SessionLog.h"

namespace mirovex {

bool SessionLog::open(const QString &path)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    // Times restart at zero here, though lines from earlier sessions stay in the appended file.
    m_clock.start();
    return true;
}

void SessionLog::write(const QString &event)
{
    if (!m_file.isOpen())
        return;
    const double seconds = m_clock.nsecsElapsed() / 1e9;
    const QString line = QString::number(seconds, 'f', 3) + QLatin1Char(' ') + event + QLatin1Char('\n');
    m_file.write(line.toUtf8());
    m_file.flush();
}

QString SessionLog::quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    // Escaping line breaks keeps an event on one line, and escaping the backslash keeps a typed \n
    // distinct from a real line break.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace mirovex
