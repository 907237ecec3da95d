#include "SettingsStore.h"

#include "FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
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

// One line of the file as it stands, its line end included, and what it holds.
struct IniLine {
    QByteArray bytes;
    QString section; // the section it stands in
    QString key;     // empty: a section header, a comment, a blank or other line
    QString value;   // the text after the first "=", blanks around it trimmed
};

std::vector<IniLine> ParseIni(const QByteArray& text) {
    std::vector<IniLine> lines;
    QString section;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = text.indexOf('\n', at);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        IniLine line{text.mid(at, next - at), {}, {}, {}};
        at = next;
        const QString content = QString::fromUtf8(line.bytes).trimmed();
        if (content.startsWith('[') && content.endsWith(']')) {
            section = content.mid(1, content.size() - 2).trimmed();
        } else if (!content.startsWith(';') && !content.startsWith('#')) {
            const qsizetype equals = content.indexOf('=');
            if (equals > 0) {
                line.key = content.left(equals).trimmed();
                line.value = content.mid(equals + 1).trimmed();
            }
        }
        line.section = section;
        lines.push_back(std::move(line));
    }
    return lines;
}

// A value in double quotes with backslash escapes, as the settings were once written and as a
// value that would not read back plainly is written now. Anything else is the text as it
// stands.
QString UnquotedValue(const QString& text) {
    if (text.size() < 2 || !text.startsWith('"') || !text.endsWith('"'))
        return text;
    QString out;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        const QChar c = text[i];
        if (c != '\\' || i + 2 >= text.size()) {
            out += c;
            continue;
        }
        const QChar e = text[++i];
        if (e == 'n') {
            out += '\n';
        } else if (e == 'r') {
            out += '\r';
        } else if (e == 't') {
            out += '\t';
        } else if (e == 'x') {
            qsizetype digits = 0;
            while (digits < 4 && i + 1 + digits + 1 < text.size() &&
                   isxdigit(text[i + 1 + digits].unicode()))
                ++digits;
            if (digits == 0) {
                out += e;
                continue;
            }
            out += QChar(static_cast<char16_t>(text.mid(i + 1, digits).toUInt(nullptr, 16)));
            i += digits;
        } else {
            out += e;
        }
    }
    // A text that began with "@" was written with it doubled.
    if (out.startsWith(QLatin1String("@@")))
        out.remove(0, 1);
    return out;
}

bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// The value as the file gets it: as it stands when it reads back so, else quoted.
QByteArray WrittenValue(const QString& value) {
    const bool plain = value.trimmed() == value && !value.startsWith('"') &&
                       std::none_of(value.begin(), value.end(), IsControl);
    if (plain)
        return value.toUtf8();
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        if (c == '\\' || c == '"')
            out += QStringLiteral("\\") + c;
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\t')
            out += QStringLiteral("\\t");
        else if (IsControl(c))
            out += QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(4, '0');
        else
            out += c;
    }
    // Read back, a text beginning with "@@" loses one "@".
    if (value.startsWith(QLatin1String("@@")))
        out.insert(1, '@');
    return (out + '"').toUtf8();
}

// The lines with each value put in: over the last line of its key, else at the end of its
// section's last part, else in a new section at the end. Every other line stays as it was.
QByteArray WithValues(std::vector<IniLine> lines,
                      const std::map<std::pair<QString, QString>, QString>& values) {
    for (const auto& [where, value] : values) {
        const auto& [section, key] = where;
        const QByteArray line = key.toUtf8() + '=' + WrittenValue(value);
        auto last = lines.end();
        auto endOfSection = lines.end();
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            if (it->section != section)
                continue;
            if (it->key == key)
                last = it;
            if (!QString::fromUtf8(it->bytes).trimmed().isEmpty())
                endOfSection = it;
        }
        if (last != lines.end()) {
            const bool crlf = last->bytes.endsWith("\r\n");
            const bool lf = last->bytes.endsWith('\n');
            last->bytes = line + (crlf ? "\r\n" : lf ? "\n" : "");
            continue;
        }
        IniLine added{line + '\n', section, key, value};
        if (endOfSection != lines.end()) {
            if (!endOfSection->bytes.endsWith('\n'))
                endOfSection->bytes += '\n';
            lines.insert(endOfSection + 1, std::move(added));
            continue;
        }
        if (!lines.empty() && !lines.back().bytes.endsWith('\n'))
            lines.back().bytes += '\n';
        if (!lines.empty())
            lines.push_back({"\n", section, {}, {}});
        lines.push_back({'[' + section.toUtf8() + "]\n", section, {}, {}});
        lines.push_back(std::move(added));
    }
    QByteArray text;
    for (const IniLine& l : lines)
        text += l.bytes;
    return text;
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
        break;
    case StoreFile::Regular:
        if (const auto text = ReadText())
            for (const IniLine& line : ParseIni(*text))
                if (!line.key.isEmpty())
                    values_[{line.section, line.key}] = UnquotedValue(line.value);
        break;
    case StoreFile::Missing:
        break;
    }
}

IniSettingsStore::~IniSettingsStore() {
    Sync();
}

std::optional<QByteArray> IniSettingsStore::ReadText() {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
        return std::nullopt;
    }
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        unreadable_ = true;
        return std::nullopt;
    }
    return text;
}

std::optional<QString> IniSettingsStore::Read(const QString& section, const QString& key,
                                              const QString& defaultValue) {
    if (unusable_)
        return defaultValue;
    if (unreadable_)
        return std::nullopt;
    const auto it = values_.find({section, key});
    return it == values_.end() ? defaultValue : it->second;
}

bool IniSettingsStore::Write(const QString& section, const QString& key, const QString& value) {
    // A file we could not read is never written over: its other lines would be lost.
    if (unusable_ || unreadable_)
        return false;
    values_[{section, key}] = value;
    pending_[{section, key}] = value;
    return true;
}

bool IniSettingsStore::Sync() {
    if (unusable_ || unreadable_)
        return false;
    if (pending_.empty())
        return true;
    if (!QDir().mkpath(QFileInfo(path_).path()))
        return false;
    // Read again under the replacement's lock, so lines changed by hand meanwhile are kept too.
    FileReplacement file;
    if (!file.Begin(path_, FileReplacement::Target::MayBeNew))
        return false;
    std::optional<QByteArray> text = QByteArray();
    if (file.TargetExisted() && !(text = ReadText()))
        return false;
    if (!file.Write(WithValues(ParseIni(*text), pending_)) || !file.Commit())
        return false;
    pending_.clear();
    return true;
}
