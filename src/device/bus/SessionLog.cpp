#include "SessionLog.h"

#include <QFileInfo>
#include <QTextStream>

namespace mirovex {

bool SessionLog::open(const QString &path)
{
    m_file.setFileName(path);
    // Unbuffered: each line goes to the file in one write, so a failure is
    // seen at the line that suffered it, and a failed line is not kept in a
    // buffer to grow with every later one. Appending means something only
    // for a plain file (a device such as /dev/stderr cannot seek).
    const QFileInfo info(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered;
    if (!info.exists() || info.isFile())
        mode |= QIODevice::Append;
    if (!m_file.open(mode))
        return false;
    m_clock.start();
    return true;
}

void SessionLog::write(const QString &event)
{
    if (!m_file.isOpen())
        return;
    const double seconds = m_clock.nsecsElapsed() / 1e9;
    const QString line = QString::number(seconds, 'f', 3) + QLatin1Char(' ') + event + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    if (m_file.write(bytes) == bytes.size() || !m_failure.isEmpty())
        return;
    m_failure = m_file.errorString();
    if (m_failure.isEmpty())
        m_failure = QStringLiteral("the line was cut short");
    // Set before reporting: a reporter that shows the text may log that too.
    if (m_reportFailure)
        m_reportFailure(m_failure);
    else
        QTextStream(stderr) << "session log " << m_file.fileName() << " cannot be written: " << m_failure << Qt::endl;
}

void SessionLog::writeStart(const QDateTime &now, const QString &program, const QString &version, const QString &link)
{
    // The offset written out always, UTC included, so times of runs made
    // in different zones (or either side of a clock change) compare.
    const int offset = now.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    const QString time = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + zone;
    write(QStringLiteral("START %1 %2 %3 link %4").arg(time, program, version, quoted(link)));
}

QString SessionLog::quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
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
