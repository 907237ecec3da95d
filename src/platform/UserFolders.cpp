#include "UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString WithSlash(QString folder) {
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

QString EnvTrimmed(const char* name) {
    return qEnvironmentVariable(name).trimmed();
}

QString XdgHome(const char* variable, const char* fallback) {
    const QString value = EnvTrimmed(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + '/' + QString::fromLatin1(fallback);
}

bool PrivateFolder(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0077) == 0;
}

} // namespace

QString TempFolder(const QString& programFolder) {
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const QString value = EnvTrimmed(name);
        if (!value.isEmpty())
            return WithSlash(value);
    }
    if (!programFolder.isEmpty() &&
        ::access(QFile::encodeName(programFolder).constData(), W_OK) == 0)
        return WithSlash(programFolder);
    return QStringLiteral("/tmp/");
}

QString UserDataFolderPath(const QString& appTitle) {
    return XdgHome("XDG_DATA_HOME", ".local/share") + '/' + appTitle + '/';
}

QString UserDataFolder(const QString& appTitle) {
    const QString folder = UserDataFolderPath(appTitle);
    // Only a folder we make gets our mode; the user's own choice for an existing one stays.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

QString ConfigHome() {
    return XdgHome("XDG_CONFIG_HOME", ".config");
}

QString StateHome() {
    return XdgHome("XDG_STATE_HOME", ".local/state");
}

QString StateFolder() {
    return StateHome() + QStringLiteral("/tamsel/");
}

QString SettingsFilePath(const QString& appTitle) {
    return XdgHome("XDG_CONFIG_HOME", ".config") + '/' + appTitle + '/' + appTitle +
           QStringLiteral(".ini");
}

QString RuntimeFolder() {
    // A folder that is not there is no runtime folder: copies started with such a value and
    // without one must meet at the same lock.
    const QString value = EnvTrimmed("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!value.isEmpty() && QDir::isAbsolutePath(value) &&
        ::stat(QFile::encodeName(value).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return WithSlash(value);
    // The temporary folder is shared by every user: each gets a folder of their own there.
    const QString user = QStringLiteral("tamsel-") + QString::number(::geteuid());
    const QString shared = WithSlash(QDir::tempPath()) + user;
    if (PrivateFolder(shared))
        return WithSlash(shared);
    const QString cache = XdgHome("XDG_CACHE_HOME", ".cache");
    QDir().mkpath(cache);
    const QString own = WithSlash(cache) + user;
    PrivateFolder(own);
    return WithSlash(own);
}
