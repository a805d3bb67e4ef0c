#include "FileWriting.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <optional>

namespace mirovex {

namespace {

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Why a write of `wanted` bytes that returned `written` fell short: the
// device's own reason when it failed outright; a short write sets none, so
// then the system's for the call that stopped it.
QString writeFailure(const QIODevice &device, qint64 written, qint64 wanted, int systemError)
{
    if (written < 0)
        return device.errorString();
    if (systemError != 0)
        return qt_error_string(systemError);
    return QStringLiteral("only %1 of %2 bytes were written").arg(written).arg(wanted);
}

std::optional<char> lastByte(const QString &path)
{
    QFile file(path);
    char last = 0;
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || !file.seek(file.size() - 1) || !file.getChar(&last))
        return std::nullopt;
    return last;
}

} // namespace

bool writeAll(QIODevice &device, const QByteArray &data, QString *error)
{
    qint64 done = 0;
    while (done < data.size()) {
        errno = 0;
        const qint64 written = device.write(data.constData() + done, data.size() - done);
        const int systemError = errno;
        if (written <= 0)
            return fail(error, writeFailure(device, written, data.size() - done, systemError));
        done += written;
    }
    // A buffered device reports a full disk only here.
    errno = 0;
    if (auto *file = qobject_cast<QFileDevice *>(&device); file && !file->flush()) {
        const int systemError = errno;
        if (file->error() != QFileDevice::NoError)
            return fail(error, file->errorString());
        return fail(error, systemError != 0 ? qt_error_string(systemError) : QStringLiteral("the flush failed"));
    }
    return true;
}

bool isStreamTarget(const QString &path)
{
    // /dev/stdout and its kin are links into /proc: a file beside them cannot
    // be renamed onto them, whatever they lead to.
    if (path.startsWith(QLatin1String("/dev/")) || path.startsWith(QLatin1String("/proc/")))
        return true;
    const QFileInfo info(path);
    return info.exists() && !info.isFile() && !info.isDir();
}

bool writeToStream(QFile &file, const QByteArray &data, QString *error)
{
    if (!writeAll(file, data, error))
        return false;
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail(error, file.errorString());
    return true;
}

bool writeToStandardOutput(const QByteArray &data, QString *error)
{
    QFile file;
    if (!file.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return fail(error, file.errorString());
    return writeToStream(file, data, error);
}

bool writeWholeFile(const QString &path, const QByteArray &data, QString *error)
{
    if (isStreamTarget(path)) {
        // Nothing to replace: the bytes go straight in. A plain file reached
        // through /dev/stdout keeps what the shell already wrote to it.
        QFile stream(path);
        QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
        if (QFileInfo(path).isFile())
            mode |= QIODevice::Append;
        if (!stream.open(mode))
            return fail(error, stream.errorString());
        return writeToStream(stream, data, error);
    }
    QSaveFile file(path);
    // Unbuffered, so each write fails where it happens: Qt 6.4's commit()
    // reports success when its own buffered last flush fails, and an empty
    // file would replace the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, file.errorString());
    if (!writeAll(file, data, error)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        return fail(error, file.error() != QFileDevice::NoError ? file.errorString()
                                                                : QStringLiteral("it could not replace the old file"));
    }
    return true;
}

bool openForRecords(QFile &file, const QByteArray &lineEnd, QString *error)
{
    const QFileInfo info(file.fileName());
    // Appending, and looking back at the last byte, mean something only for
    // a plain file; a device cannot seek.
    const bool plain = !info.exists() || info.isFile();
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (plain)
        mode |= QIODevice::Append;
    if (!file.open(mode))
        return fail(error, file.errorString());
    if (!plain || file.size() == 0)
        return true;
    const std::optional<char> last = lastByte(file.fileName());
    if (!last || *last == '\n')
        return true;
    // A line cut between its CR and LF needs only the LF.
    const QByteArray end = *last == '\r' && lineEnd.endsWith("\r\n") ? QByteArray("\n") : lineEnd;
    if (appendRecord(file, end, error))
        return true;
    file.close();
    return false;
}

bool appendRecord(QIODevice &device, const QByteArray &record, QString *error)
{
    errno = 0;
    const qint64 written = device.write(record);
    const int systemError = errno;
    if (written == record.size())
        return true;
    return fail(error, writeFailure(device, written, record.size(), systemError));
}

} // namespace mirovex
