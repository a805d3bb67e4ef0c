/*
 * Saves sixteen threshold values of the selected counter to a new JSON file in the backups folder.
 * A save stamps the values with address, port, link and time, makes the folder, looks for a free
 * name and hands the set to the supplied writer. It does not look at the setting itself, so a
 * caller asks enabled() first.
 */
#include "ThresholdBackup.h"

#include "device/protocol/ReplyDecoding.h"
#include "device/records/AppSettings.h"
#include "shell/SharedState.h"

#include <QDir>
#include <QFileInfo>

namespace mirovex {

ThresholdSet selectedCounterSet(const SharedState &state, const QString &link, const std::array<int, 16> &values,
                                const QDateTime &time)
{
    const SharedState &s = state;
    ThresholdSet set;
    set.address = HextoInt(s.CurrentAddress);
    set.link = link;
    set.port = s.ComPort;
    // Kept in UTC, which makes the "Z" at the end of the backup's name true.
    set.time = time.toUTC();
    set.values = values;
    return set;
}

ThresholdBackup::ThresholdBackup(const ThresholdBackupServices &services, const QString &dataFolder, Clock now,
                                 WholeFileWriter write)
    : m_services(services), m_dataFolder(dataFolder), m_now(std::move(now)), m_write(std::move(write))
{
}

bool ThresholdBackup::enabled() const
{
    return m_services.settings.flag(setting::BackupBeforeWrite.key());
}

QString ThresholdBackup::folder() const
{
    return QDir(m_dataFolder).filePath(QStringLiteral("backups"));
}

// `error` must point to a string: the failure paths write to it unchecked.
bool ThresholdBackup::save(const std::array<int, 16> &values, QString *error)
{
    const ThresholdSet set = selectedCounterSet(m_services.state, m_services.linkInUse, values, m_now());
    const QDir dir(folder());
    if (!QDir().mkpath(dir.path())) {
        *error = QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(dir.path()));
        return false;
    }
    // No colons in the time: the name must be valid on Windows too.
    const QString stem =
        QStringLiteral("calrom-%1-%2").arg(set.address).arg(set.time.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    // The first name has no number; if it is taken, the search tries "-2", then "-3", until one is
    // free.
    QString path = dir.filePath(stem + QStringLiteral(".json"));
    // Two writes within one second keep both backups.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1-%2.json").arg(stem).arg(n));
    QString reason;
    if (!writeThresholdFile(path, set, &reason, m_write)) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    // Changed only on success, so after a failure it still names the previous backup.
    m_lastPath = path;
    return true;
}

} // namespace mirovex
