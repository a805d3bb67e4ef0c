#include "SmallFileRead.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mirovex {

namespace {

QString tooLarge(const SmallFileRule &rule, qint64 size)
{
    return QStringLiteral("%1 bytes, more than the %2 bytes (%3) %4 may have")
        .arg(size)
        .arg(rule.maxBytes)
        .arg(rule.sizeName, rule.kind);
}

QString notRegular(const SmallFileRule &rule)
{
    return QStringLiteral("not a regular file (%1 is a plain JSON file)").arg(rule.kind);
}

QString cannotRead(const QString &why)
{
    return QStringLiteral("cannot be read: %1").arg(why);
}

} // namespace

std::optional<QByteArray> readSmallFile(const QString &path, const SmallFileRule &rule, QString *reason)
{
    const auto refuse = [reason](const QString &message) -> std::optional<QByteArray> {
        if (reason)
            *reason = message;
        return std::nullopt;
    };
#ifdef Q_OS_UNIX
    // Looked at before it is opened: opening a device can have effects of
    // its own, and a FIFO would block the open until a writer comes.
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    if (::stat(native.constData(), &before) != 0)
        return refuse(cannotRead(QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(before.st_mode))
        return refuse(notRegular(rule));
    if (before.st_size > rule.maxBytes)
        return refuse(tooLarge(rule, before.st_size));
    // The name may have been replaced since: non-blocking, and looked at again.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(cannotRead(QString::fromLocal8Bit(std::strerror(errno))));
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return refuse(notRegular(rule));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(cannotRead(file.errorString()));
    }
#else
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(cannotRead(QStringLiteral("No such file or directory")));
    if (!info.isFile())
        return refuse(notRegular(rule));
    if (info.size() > rule.maxBytes)
        return refuse(tooLarge(rule, info.size()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(cannotRead(file.errorString()));
#endif
    // One byte more than allowed tells a file that grew after the check.
    QByteArray bytes = file.read(rule.maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse(cannotRead(file.errorString()));
    if (bytes.size() > rule.maxBytes)
        return refuse(tooLarge(rule, bytes.size()));
    return bytes;
}

} // namespace mirovex
