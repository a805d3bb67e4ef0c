#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <functional>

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

    // A line that cannot be written (disk full, device gone) is lost, the
    // session goes on, and later lines are still tried. The first failure is
    // told to the failure reporter, once: the reason, e.g. "No space left on
    // device". Without a reporter it goes to standard error.
    void write(const QString &event);
    using FailureReporter = std::function<void(const QString &reason)>;
    void setFailureReporter(FailureReporter reporter) { m_reportFailure = std::move(reporter); }
    // The reason of the first failed write; empty while every line got written.
    QString failure() const { return m_failure; }

    // The first line of every run, so runs appended to one file can be told
    // apart: START, the local time with its offset, the program, its version
    // as --version prints it and the link, e.g.
    //   0.000 START 2026-12-17T07:00:00.123+01:00 mirovex-cli 0.1 (git 77f6fa9) link "sim"
    void writeStart(const QDateTime &now, const QString &program, const QString &version, const QString &link);

    // "text" with \" \\ \r and \n escaped.
    static QString quoted(const QString &text);

private:
    QFile m_file;
    QElapsedTimer m_clock;
    FailureReporter m_reportFailure;
    QString m_failure;
};

} // namespace mirovex
