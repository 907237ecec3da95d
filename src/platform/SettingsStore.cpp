#include "SettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class StoreFile { Missing, Regular, Unreadable, NotRegular };

// Only a regular file is read: a pipe or a device in its place would block the program for good.
StoreFile KindOfStoreFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT ? StoreFile::Missing : StoreFile::Unreadable;
    if (!S_ISREG(st.st_mode))
        return StoreFile::NotRegular;
    return ::access(name.constData(), R_OK) == 0 ? StoreFile::Regular : StoreFile::Unreadable;
}

// The value of key in section exactly as the file has it after "=", blanks around it trimmed.
// QSettings reads an unquoted value with commas as a list and loses its spacing; the text the
// user wrote is the value.
std::optional<QString> RawIniValue(const QString& path, const QString& section,
                                   const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString wantedSection = '[' + section + ']';
    bool inSection = false;
    std::optional<QString> found;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith('[')) {
            inSection = line == wantedSection;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inSection && equals > 0 && line.left(equals).trimmed() == key)
            found = line.mid(equals + 1).trimmed(); // the last one wins, as in QSettings
    }
    return found;
}

} // namespace

IniSettingsStore::IniSettingsStore(const QString& path) : path_(path) {
    switch (KindOfStoreFile(path)) {
    case StoreFile::NotRegular:
        // Counts as an empty store that cannot be written, so nothing blocks on it.
        unusable_ = true;
        break;
    case StoreFile::Unreadable:
        unreadable_ = true;
        [[fallthrough]];
    default:
        settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
        break;
    }
}

IniSettingsStore::~IniSettingsStore() {
    if (settings_)
        settings_->sync();
}

std::optional<QString> IniSettingsStore::Read(const QString& section, const QString& key,
                                              const QString& defaultValue) {
    if (unusable_)
        return defaultValue;
    if (unreadable_ || settings_->status() == QSettings::AccessError)
        return std::nullopt;
    const QVariant value = settings_->value(section + '/' + key);
    if (!value.isValid())
        return defaultValue;
    if (value.typeId() == QMetaType::QStringList) {
        if (const std::optional<QString> raw = RawIniValue(path_, section, key))
            return raw;
        return value.toStringList().join(','); // only a value written and not yet synced
    }
    return value.toString();
}

bool IniSettingsStore::Write(const QString& section, const QString& key, const QString& value) {
    if (unusable_)
        return false;
    settings_->setValue(section + '/' + key, value);
    return settings_->status() == QSettings::NoError;
}

bool IniSettingsStore::Sync() {
    if (unusable_)
        return false;
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}
