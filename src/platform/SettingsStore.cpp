#include "SettingsStore.h"

#include <QSettings>

IniSettingsStore::IniSettingsStore(const QString& path)
    : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

IniSettingsStore::~IniSettingsStore() {
    settings_->sync();
}

std::optional<QString> IniSettingsStore::Read(const QString& section, const QString& key,
                                              const QString& defaultValue) {
    if (settings_->status() == QSettings::AccessError)
        return std::nullopt;
    const QVariant value = settings_->value(section + '/' + key);
    if (!value.isValid())
        return defaultValue;
    if (value.typeId() == QMetaType::QStringList) // an unquoted value with commas
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

bool IniSettingsStore::Write(const QString& section, const QString& key, const QString& value) {
    settings_->setValue(section + '/' + key, value);
    return settings_->status() == QSettings::NoError;
}

bool IniSettingsStore::Sync() {
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}
