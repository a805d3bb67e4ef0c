#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace mirovex {

// The wire as a pseudo-terminal does not model it: one lane at a baud rate,
// 8N1 (ten bits a byte), carrying the master's requests and the counters'
// replies one after the other. A reply starts once the request's own bytes
// have taken their time on the line (and any lateness has passed), and each
// of its bytes is due one byte time after the one before. Pure arithmetic
// over times given in microseconds; the port that sends asks it what is due.
class PacedLine {
public:
    explicit PacedLine(int baud);

    // Microseconds one byte takes on the line.
    double byteMicroseconds() const { return m_byteUs; }

    // The master's bytes, come in at `nowUs`: the line carries them first.
    void heard(qint64 nowUs, qsizetype bytes);
    // A reply to what was heard, to go out after it and after the replies
    // queued before, and `lateMs` after the request at the earliest.
    void queue(QByteArray bytes, int lateMs = 0);

    // The bytes whose last bit has reached the far end by `nowUs`, in line
    // order; they are taken off the queue.
    QByteArray take(qint64 nowUs);
    // When the next byte is due; nullopt while nothing is queued.
    std::optional<qint64> nextDueUs() const;

private:
    struct Pending {
        QByteArray bytes;
        qint64 startUs; // when its first bit goes on the line
        qsizetype sent = 0;
    };
    qint64 dueUs(const Pending &p, qsizetype index) const;

    double m_byteUs;
    qint64 m_heardEndUs = 0; // when the last request heard has left the line
    qint64 m_lineFreeUs = 0; // when everything queued has left the line
    QList<Pending> m_pending;
};

} // namespace mirovex
