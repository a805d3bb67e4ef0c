#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QString>

namespace mirovex {

// Appends one line per event to a file, flushed at once, so a technician can
// send a record of a service session and tests can read what happened:
//   0.512 CALL GetSizes 1 3 - -> "A0000...0022"
// Times are seconds since the log was opened, with three decimals.
class SessionLog {
public:
    SessionLog() = default;
    // Returns false (with the reason in errorString()) when the file cannot be opened.
    bool open(const QString &path);
    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.isOpen() ? m_file.fileName() : QString(); }
    QString errorString() const { return m_file.errorString(); }

    void write(const QString &event);

    // "text" with \" \\ \r and \n escaped.
    static QString quoted(const QString &text);

private:
    QFile m_file;
    QElapsedTimer m_clock;
};

} // namespace mirovex
