#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <utility>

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

// The INI file of the settings: [section] lines and key=value lines, every value stored as
// text. A value reads back exactly as the file has it after the first "=", blanks around it
// trimmed; one in double quotes is read with its backslash escapes. A save writes only the keys
// written, each over its old line, and leaves every other line byte for byte, in one
// replacement of the whole file. Only a regular file is read; anything else in its place counts
// as an empty store that cannot be written. A file that cannot be read is never written.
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
    using Key = std::pair<QString, QString>; // section, key
    std::optional<QByteArray> ReadText();

    QString path_;
    std::map<Key, QString> values_;
    std::map<Key, QString> pending_; // written, not yet in the file
    bool unusable_ = false;          // not a regular file
    bool unreadable_ = false;        // a file we may not read
};
