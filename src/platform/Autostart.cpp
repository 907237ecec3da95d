/*
 * Writes, removes and checks a desktop entry in the user's autostart folder. AutostartEntryPath
 * derives the file's place from the id alone, so the three operations meet at the same file and
 * keep no state between calls. WriteAutostartEntry is a fixed case of WriteAutostartCommand, which
 * puts the program and its arguments through ExecArgument before they reach the Exec line.
 */
#include "Autostart.h"

#include "FileIo.h"
#include "FileTexts.h"
#include "UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

QString AutostartEntryPath(const QString& appId) {
    return ConfigHome() + QStringLiteral("/autostart/") + appId + QStringLiteral(".desktop");
}

QString ExecArgument(const QString& given) {
    // "%" starts a field code in an Exec line, quoted or not; a literal one is written "%%".
    QString path = given;
    // "%" is not among the reserved characters below, so it alone does not cause quoting: /opt/50%
    // becomes /opt/50%%.
    path.replace(QLatin1Char('%'), QStringLiteral("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool plain = true;
    for (const QChar c : path)
        plain = plain && !reserved.contains(c);
    if (plain)
        return path;
    // Quoted, with ", `, $ and \ escaped inside the quotes; every \ is then doubled once more
    // because the key's value is itself an escaped string.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        // Two backslashes go before the character, since reading the key's value takes one of them
        // away: a$b is written "a\\$b". A backslash in the path becomes four for the same reason.
        if (c == '"' || c == '`' || c == '$')
            quoted += QStringLiteral("\\\\") + c;
        else if (c == '\\')
            quoted += QStringLiteral("\\\\\\\\");
        else
            quoted += c;
    }
    return quoted + '"';
}

bool WriteAutostartEntry(const QString& appId, const QString& name, const QString& program,
                         QString* error) {
    return WriteAutostartCommand(appId, appId, name, QStringLiteral("Show the reminders due today"),
                                 program, {}, error);
}

bool WriteAutostartCommand(const QString& entryId, const QString& icon, const QString& name,
                           const QString& comment, const QString& program,
                           const QStringList& arguments, QString* error) {
    const QString path = AutostartEntryPath(entryId);
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // mkpath tells only that it failed, not why, so the text for EACCES stands for whatever the
    // cause was.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QFileInfo(path).absolutePath() + QStringLiteral(": ") +
                    SystemErrorText(EACCES));
    // The text goes to a temporary file that replaces the entry at commit(); a return before that
    // leaves an existing entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(path + QStringLiteral(": ") + file.errorString());
    QString exec = ExecArgument(program);
    for (const QString& argument : arguments)
        exec += ' ' + ExecArgument(argument);
    // The four-argument arg() fills all places in one pass, so a "%1" inside a name or a path is
    // not taken for a place marker.
    const QByteArray entry = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=%1\n"
                                            "Comment=%2\n"
                                            "Exec=%3\n"
                                            "Icon=%4\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(name, comment, exec, icon)
                                 .toUtf8();
    if (file.write(entry) != entry.size() || !file.commit())
        return fail(path + QStringLiteral(": ") + file.errorString());
    return true;
}

bool RemoveAutostartEntry(const QString& appId, QString* error) {
    const QString path = AutostartEntryPath(appId);
    // exists() follows links and is false for one whose target is gone; the second test catches
    // that link, so it is removed too.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    return RemoveFile(path, error);
}

bool AutostartEnabled(const QString& appId) {
    QFile file;
    // What the desktop would not start is no entry; a pipe in its place must not hang the check.
    if (!OpenRegularFileForReading(file, AutostartEntryPath(appId)))
        return false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Only the value "true" switches the entry off; "Hidden=false" reads on, and an entry
        // without the key counts as enabled.
        if (line.startsWith("Hidden=") && line.mid(7).trimmed() == "true")
            return false;
    }
    return true;
}
