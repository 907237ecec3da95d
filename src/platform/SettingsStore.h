#pragma once

#include <QString>
#include <memory>
#include <optional>

class QSettings;

// The per-user store of text values addressed by section and key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text, or defaultValue when the key is absent; nullopt when the store cannot be
    // read.
    virtual std::optional<QString> Read(const QString& section, const QString& key,
                                        const QString& defaultValue) = 0;
    // false when the value could not be written.
    virtual bool Write(const QString& section, const QString& key, const QString& value) = 0;
    // Puts the values written so far on the disk; false when that failed. A store that writes
    // each value at once has nothing to do.
    virtual bool Sync() { return true; }
};

// The INI file of the settings: section = group, key = key, every value stored as text. Only a
// regular file is read; anything else in its place counts as an empty store that cannot be
// written. A value reads back exactly as written, also a hand-written one with commas.
class IniSettingsStore final : public SettingsStore {
public:
    explicit IniSettingsStore(const QString& path);
    ~IniSettingsStore() override;

    std::optional<QString> Read(const QString& section, const QString& key,
                                const QString& defaultValue) override;
    bool Write(const QString& section, const QString& key, const QString& value) override;
    // Writes pending values to the file; false when that failed.
    bool Sync() override;

private:
    QString path_;
    std::unique_ptr<QSettings> settings_; // null when unusable_
    bool unusable_ = false;               // not a regular file
    bool unreadable_ = false;             // a file we may not read
};
