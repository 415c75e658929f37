#include "core/config/workstation_settings.h"

#include "core/config/secret_box.h"
#include "core/platform/program_folder.h"

#include <QSettings>

namespace ravik {

WorkstationSettings::WorkstationSettings(const QString& folder)
    : folder_(folder.isEmpty() ? programFolder() : folder)
    , path_(resolveCaseInsensitive(folder_, QStringLiteral("ravik.conf")))
{
}

QVariant WorkstationSettings::value(const QString& key, const QVariant& fallback) const
{
    QSettings s(path_, QSettings::IniFormat);
    return s.value(key, fallback);
}

void WorkstationSettings::setValue(const QString& key, const QVariant& value)
{
    QSettings s(path_, QSettings::IniFormat);
    s.setValue(key, value);
    s.sync();
}

QString WorkstationSettings::secretValue(const QString& key, const QString& fallback) const
{
    const QString stored = value(key).toString();
    if (stored.isEmpty())
        return fallback;
    return unprotectSecret(stored, folder_);
}

void WorkstationSettings::setSecretValue(const QString& key, const QString& plain)
{
    setValue(key, protectSecret(plain, folder_));
}

} // namespace ravik
