#pragma once

#include "device/records/ThresholdFileFormat.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>

namespace mirovex {

class AppSettings;
struct SharedState;

// What the backup uses of the program's services.
struct ThresholdBackupServices {
    SharedState &state;
    AppSettings &settings;
    QString linkInUse; // the link text the program was started with, kept in the file
};

// The thresholds a write is about to overwrite, saved to a threshold file of
// their own before the write starts: backups/calrom-ADDRESS-TIME.json in
// Mirovex's data folder, for the selected counter.
class ThresholdBackup {
public:
    using Clock = std::function<QDateTime()>;

    // `dataFolder`: the folder backups/ is made in; `now`: the time the file
    // is stamped and named with; `write` puts the file in place.
    ThresholdBackup(const ThresholdBackupServices &services, const QString &dataFolder, Clock now,
                    WholeFileWriter write = writeWholeFile);

    // The setting BackupBeforeWrite, looked up at each write.
    bool enabled() const;
    // Writes `values` for the selected counter. False with a one-line *error
    // when the file cannot be written.
    bool save(const std::array<int, 16> &values, QString *error);
    // The file the last save wrote.
    QString lastPath() const { return m_lastPath; }
    QString folder() const;

private:
    ThresholdBackupServices m_services;
    QString m_dataFolder;
    Clock m_now;
    WholeFileWriter m_write;
    QString m_lastPath;
};

// The sixteen values as the selected counter's threshold set at `time`, on `link`.
ThresholdSet selectedCounterSet(const SharedState &state, const QString &link, const std::array<int, 16> &values,
                                const QDateTime &time);

} // namespace mirovex
