#include "AppSettings.h"

namespace mirovex {

namespace {
const QString kGroup = QStringLiteral("Settings");
}

AppSettings::AppSettings()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirovex"),
                                             QStringLiteral("Main")))
{
}

AppSettings::AppSettings(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings))
{
}

bool AppSettings::isText(const QString &key) const
{
    const QVariant v = m_settings->value(kGroup + QLatin1Char('/') + key);
    return v.isValid() && v.typeId() == QMetaType::QString;
}

QVariant AppSettings::value(const QString &key) const
{
    return m_settings->value(kGroup + QLatin1Char('/') + key);
}

bool AppSettings::contains(const QString &key) const
{
    return m_settings->contains(kGroup + QLatin1Char('/') + key);
}

std::optional<QString> AppSettings::text(const QString &key) const
{
    const QVariant v = m_settings->value(kGroup + QLatin1Char('/') + key);
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

void AppSettings::setText(const QString &key, const QString &value)
{
    // The file is written whole and synced to the disk: not for a value it
    // already holds (a start writes the saved port back).
    if (text(key) == value)
        return;
    m_settings->setValue(kGroup + QLatin1Char('/') + key, value);
    // Qt keeps the old file when the new one cannot be written whole, and
    // says so only through the status.
    m_settings->sync();
    if (m_settings->status() == QSettings::AccessError && m_failureReport)
        m_failureReport();
}

bool AppSettings::flag(const QString &key) const
{
    return text(key) == QLatin1String("True");
}

void AppSettings::setFlag(const QString &key, bool on)
{
    setText(key, on ? QStringLiteral("True") : QStringLiteral("False"));
}

bool AppSettings::isWritable() const
{
    m_settings->sync();
    return m_settings->isWritable() && m_settings->status() != QSettings::AccessError;
}

} // namespace mirovex
