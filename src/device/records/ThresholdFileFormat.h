#pragma once

#include "FileWriting.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace mirovex {

// The sixteen thresholds of one counter as kept in a threshold file, with
// where and when they were taken.
struct ThresholdSet {
    int address = 0; // bus address 1-255
    QString link;
    int port = 0;
    QDateTime time; // UTC
    std::array<int, 16> values{}; // position 1 is values[0]

    int value(int position) const { return values[position - 1]; }
};

// The file text: a JSON object with address, link, port, time (ISO 8601 UTC)
// and "thresholds", sixteen objects in position order, each with the
// position's size and its value:
//   {"address": 3, "link": "sim", "port": 1, "time": "2026-01-02T10:00:00.000Z",
//    "thresholds": [{"size": 2, "value": 161}, ..., {"size": 100, "value": 47116}]}
QByteArray thresholdFileText(const ThresholdSet &set);

// The strict reader: anything but exactly that shape is refused, with the
// place named in *error ("thresholds[7].value: 70000 is outside 0-65535"):
// text that is not JSON, a duplicate or unknown key, a missing key or
// position, a size that is not the position's, a value that is no whole
// number 0-65535.
std::optional<ThresholdSet> parseThresholdFile(const QByteArray &text, QString *error);

// The whole file or, on failure (with the system's reason), the old one left
// as it was.
bool writeThresholdFile(const QString &path, const ThresholdSet &set, QString *error,
                        const WholeFileWriter &write = writeWholeFile);

// One CalROM write of a table of sixteen thresholds.
struct CellWrite {
    int position; // the threshold position the write belongs to, 1-16
    int cell; // its CalROM address
    int value;
};

// The writes that put a table of sixteen thresholds into the CalROM, in
// order: cell 6 with position 1's value (the default tables hold there the
// 160 the write sequences put into cell 6), then positions 1 to 15 and, with
// `lastPosition`, position 16 (cell 400). The write sequences leave size
// 100 alone; a restore must bring back every value, so it sends it too.
QList<CellWrite> tableWrites(const std::array<int, 16> &values, bool lastPosition);

// Each position where the counter's values and the file's differ, in
// position order, as "SIZE: counter VALUE, file VALUE".
QStringList thresholdDifferences(const std::array<int, 16> &counter, const ThresholdSet &file);

// A threshold file is a few hundred bytes; anything above this is no such file.
inline constexpr qint64 MaxThresholdFileBytes = qint64{1024} * 1024;

// The set of the file at `path`, read only when it is a regular file of at
// most MaxThresholdFileBytes (checked before anything is read, so a FIFO or
// a device is refused at once); nullopt with the fault, without the file's
// name, in *error.
std::optional<ThresholdSet> readThresholdFile(const QString &path, QString *error);

} // namespace mirovex
