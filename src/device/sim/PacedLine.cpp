/*
 * Keeps the timetable of one shared line from two marks: when the last request ends and when the
 * line falls free. heard() moves both, queue() starts a reply at the later of the free mark and
 * the request's end plus its lateness, and take() releases the bytes already due. A request must
 * be heard before its replies are queued, with all times from one clock.
 */
#include "PacedLine.h"

#include <algorithm>
#include <cmath>

namespace mirovex {

PacedLine::PacedLine(int baud) : m_byteUs(10e6 / std::max(baud, 1))
{
}

void PacedLine::heard(qint64 nowUs, qsizetype bytes)
{
    const qint64 start = std::max(nowUs, m_lineFreeUs);
    m_heardEndUs = start + static_cast<qint64>(std::llround(static_cast<double>(bytes) * m_byteUs));
    m_lineFreeUs = m_heardEndUs;
}

void PacedLine::queue(QByteArray bytes, int lateMs)
{
    if (bytes.isEmpty())
        return;
    const qint64 start = std::max(m_lineFreeUs, m_heardEndUs + qint64(lateMs) * 1000);
    Pending p{std::move(bytes), start};
    m_lineFreeUs = dueUs(p, p.bytes.size() - 1);
    m_pending.append(std::move(p));
}

qint64 PacedLine::dueUs(const Pending &p, qsizetype index) const
{
    // Counting from the start keeps rounding from adding up: at 9600 baud, bytes 0, 1 and 2 are
    // due 1042, 2083 and 3125 µs after it.
    return p.startUs + static_cast<qint64>(std::llround(static_cast<double>(index + 1) * m_byteUs));
}

QByteArray PacedLine::take(qint64 nowUs)
{
    QByteArray out;
    while (!m_pending.isEmpty()) {
        Pending &p = m_pending.first();
        qsizetype end = p.sent;
        while (end < p.bytes.size() && dueUs(p, end) <= nowUs)
            ++end;
        out.append(p.bytes.constData() + p.sent, end - p.sent);
        p.sent = end;
        if (p.sent < p.bytes.size())
            break;
        m_pending.removeFirst();
    }
    return out;
}

std::optional<qint64> PacedLine::nextDueUs() const
{
    if (m_pending.isEmpty())
        return std::nullopt;
    const Pending &p = m_pending.first();
    return dueUs(p, p.sent);
}

} // namespace mirovex
