#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace mirovex {

// The bus-file reader behind BusModel::fromFile and BusModel::fromJson.
// A bus file is read only when it is a regular file of at most this size, so
// a device (/dev/zero) or a FIFO named by mistake is refused before any byte
// is read instead of filling memory or blocking.
inline constexpr qint64 MaxBusFileBytes = qint64{16} * 1024 * 1024;

// The whole file, or nullopt with *error "FILE: fault".
std::optional<QByteArray> readBusFileBytes(const QString &path, QString *error);

// The place ("counters[0].aux.1") of the first key that an object of the
// JSON text repeats, or nullopt when every object's keys are distinct.
// Expects text that already parsed as JSON.
std::optional<QString> firstRepeatedKey(const QByteArray &json);

} // namespace mirovex
