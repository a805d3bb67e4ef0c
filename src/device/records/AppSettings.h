#pragma once

#include "SettingKeys.h"

#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace mirovex {

// The per-user settings: organisation "Mirovex", application "Main", group
// "Settings", all values text. On Windows that is the registry key
// HKEY_CURRENT_USER\Software\Mirovex\Main\Settings.
class AppSettings {
public:
    AppSettings(); // the native per-user store
    explicit AppSettings(std::unique_ptr<QSettings> settings); // for tests: any store

    // The value as text; nullopt when it is missing. A value that is not text
    // reads as `notText` when given, else nullopt.
    std::optional<QString> text(const QString &key) const;
    bool isText(const QString &key) const;
    // The value as stored, whatever its type; invalid when missing.
    QVariant value(const QString &key) const;
    // Whether the key is there at all, even with a value that reads as none.
    bool contains(const QString &key) const;
    void setText(const QString &key, const QString &value);
    // A yes/no setting, stored as "True" or "False"; missing or anything
    // else reads as no.
    bool flag(const QString &key) const;
    void setFlag(const QString &key, bool on);
    // False when the store cannot be written (read-only location).
    bool isWritable() const;
    // Called after a change that the store could not save (a full disk, a
    // read-only file); the settings in use keep the change.
    void setFailureReport(std::function<void()> report) { m_failureReport = std::move(report); }
    QSettings &raw() { return *m_settings; }

private:
    std::unique_ptr<QSettings> m_settings;
    std::function<void()> m_failureReport;
};

} // namespace mirovex
