#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace mirovex {

// What a file a user names must be before any of it is read, and how the
// refusals name it.
struct SmallFileRule {
    qint64 maxBytes = 0;
    QString kind; // "a bus file", in the refusals
    QString sizeName; // "16 MiB", the limit as a user reads it
};

// The whole of a regular file of at most rule.maxBytes, looked at before it
// is opened: a device (/dev/zero) or a FIFO named by mistake is refused at
// once instead of filling memory or blocking. Otherwise nullopt with the
// fault in *reason, without the file's name ("not a regular file (...)").
std::optional<QByteArray> readSmallFile(const QString &path, const SmallFileRule &rule, QString *reason);

} // namespace mirovex
