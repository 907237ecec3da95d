/*
 * Wraps the POSIX and Qt file calls: it picks the folders for scratch files, settings and locks,
 * tells what a path leads to, reads and writes at given offsets, and flushes, renames and removes
 * files. Names go to the system as the bytes QFile::encodeName gives. Failures come back as return
 * values, and where a function takes an error pointer it may be null, because SetError checks it.
 * To make a replaced file last through a power loss, a caller runs FlushToDisk on the new file,
 * then RenameReplacing, then FlushFolderToDisk on its folder, in that order.
 */
#include "OsFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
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

// A relative value counts as unset, since it would lead to a different folder from each working
// directory. The fallback is taken below the home folder; the result gets no slash added at its
// end.
QString XdgHome(const char* variable, const char* fallback) {
    const QString value = EnvTrimmed(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + '/' + QString::fromLatin1(fallback);
}

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

} // namespace

// TEMP goes before TMPDIR, and a value that is only blanks counts as unset. The program's own
// folder is taken only when this process may write there. The two variables are not checked for an
// existing folder, so a wrong one shows up when a file is made in it. Each way out ends in a
// slash, so callers can append a name directly.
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

// Returns the path of an empty file that now exists, with mode 0600; the caller owns it and has to
// remove it. O_EXCL makes the test for a free name and the creation one step, so two copies
// running at once never get the same file.
std::optional<QString> CreateUniqueTempFile(const QString& folder, const QString& prefix,
                                            QString* error) {
    const QString dir = WithSlash(folder);
    // Start somewhere unpredictable and walk the 65535 names from there, like the system does.
    const quint32 start = QRandomGenerator::global()->bounded(1u, 0x10000u);
    int lastErrno = EEXIST;
    for (quint32 i = 0; i < 0xFFFF; ++i) {
        // Keeps the number in 1..65535 and wraps past the end without ever giving 0: from start
        // 65535, i = 0 gives 65534 % 65535 + 1 = 65535, and i = 1 gives 65535 % 65535 + 1 = 1.
        const quint32 unique = (start + i - 1) % 0xFFFF + 1;
        const QString path =
            dir + prefix + QString::number(unique, 16).toUpper() + QStringLiteral(".TMP");
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        lastErrno = errno;
        // Only a taken name is worth another try; a missing folder or a full disk would fail the
        // same way for the other names. EEXIST after the loop therefore means that all of them are
        // taken.
        if (lastErrno != EEXIST)
            break;
    }
    if (lastErrno == EEXIST)
        SetError(error,
                 QStringLiteral("Every scratch file name (") + prefix +
                     QStringLiteral("1.TMP to ") + prefix + QStringLiteral("FFFF.TMP) in ") + dir +
                     QStringLiteral(" is in use. Delete the old ones of runs that have ended."));
    else
        SetError(error, SystemErrorText(lastErrno));
    return std::nullopt;
}

QString UserDataFolder(const QString& appTitle) {
    const QString folder = XdgHome("XDG_DATA_HOME", ".local/share") + '/' + appTitle + '/';
    // Only a folder we make gets our mode; the user's own choice for an existing one stays.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    // The path is returned even when the folder could not be made; the caller finds out when it
    // opens a file there.
    return folder;
}

QString ConfigHome() {
    return XdgHome("XDG_CONFIG_HOME", ".config");
}

// Title "App" gives ~/.config/App/App.ini when XDG_CONFIG_HOME is unset. Nothing is created here,
// so the folder may still be missing.
QString SettingsFilePath(const QString& appTitle) {
    return XdgHome("XDG_CONFIG_HOME", ".config") + '/' + appTitle + '/' + appTitle +
           QStringLiteral(".ini");
}

namespace {

// A folder only this user can use: made with mode 0700 when missing, and taken only when it is
// a real folder (not a link) of this user's with no access for others.
bool PrivateFolder(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    // An existing folder is no failure yet: the checks below decide whether it can be used.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat looks at the name itself, so a link is seen as a link and turned down even when it
    // leads to a good folder. The mask 0077 covers group and others: mode 0750 leaves 0050 and is
    // refused, 0700 leaves 0.
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0077) == 0;
}

} // namespace

// Tries XDG_RUNTIME_DIR, then a folder named after the user's id in the temporary folder, then the
// same name in the cache folder. Copies of the program find each other's lock only if they come to
// the same answer, so a change to this order or to the name splits running copies from new ones.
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
    // Another user may already hold this name in the shared folder; PrivateFolder then says no and
    // the search goes on below the user's own cache folder.
    if (PrivateFolder(shared))
        return WithSlash(shared);
    const QString cache = XdgHome("XDG_CACHE_HOME", ".cache");
    QDir().mkpath(cache);
    const QString own = WithSlash(cache) + user;
    PrivateFolder(own);
    return WithSlash(own);
}

// Works upwards from 0, so that the lower descriptors are normally filled before a higher one is
// looked at. With 0 and 2 closed the result is 1 | 4 = 5.
int OpenClosedStandardDescriptors() {
    int opened = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        // EBADF is how fcntl reports a closed descriptor; with another error the descriptor is
        // left as it is.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        opened |= 1 << fd;
        // The lowest free descriptor is the closed one.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return opened;
}

std::optional<QString> FileNameOfBytes(const QByteArray& bytes) {
    QString name = QFile::decodeName(bytes);
    // Bytes that are not valid in the encoding decode to replacement characters, which encode to
    // other bytes. Comparing the round trip finds them before a wrong file is opened.
    if (QFile::encodeName(name) != bytes)
        return std::nullopt;
    return name;
}

// Follows links, so a link to a regular file is a RegularFile and a dangling link is Missing. Each
// failure of stat counts as Missing, also one for lack of permission on a folder along the way.
PathKind KindOfPath(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return PathKind::Missing;
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

QString NotARegularFileText(const QString& path) {
    return path + QStringLiteral(" is not a regular file.");
}

// nullopt means that the file could be opened for reading just now. The text otherwise starts with
// the path. ENOTDIR, where a file stands in the place of a folder in the path, is told as a file
// not found, like ENOENT.
std::optional<QString> UnreadableFileText(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0)
        return path + QStringLiteral(": ") +
               (path.isEmpty() || errno == ENOENT || errno == ENOTDIR ? FileNotFoundText()
                                                                      : SystemErrorText(errno));
    if (!S_ISREG(st.st_mode))
        return NotARegularFileText(path);
    // Really opens the file, as mode bits alone do not tell whether this process may read it.
    // O_NONBLOCK keeps the open from waiting if a pipe has taken the name since the stat.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return path + QStringLiteral(": ") + SystemErrorText(errno);
    ::close(fd);
    return std::nullopt;
}

// Opens first and checks the open descriptor, so the file that was checked is the one that is
// read, even if the name is given to another file in between. On success file owns the descriptor
// and closes it.
bool OpenRegularFileForReading(QFile& file, const QString& path) {
    if (path.isEmpty())
        return false;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    // Regular files never block; the flag is cleared all the same, for plain reads after it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Compares device and inode, so two spellings of a path, a link and its target, or two hard links
// are the same file. If either one cannot be looked up the answer is false.
bool SameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return !a.isEmpty() && !b.isEmpty() && ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool FileExists(const QString& path) {
    // Only a regular file (or a link to one): reading a device or a pipe as an event file
    // would never end.
    return QFileInfo(path).isFile();
}

// -1 stands for a missing path or a folder, which keeps them apart from an empty file with length
// 0.
qint64 FileLength(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir() ? info.size() : -1;
}

// Exact to the second only: two changes within one second give equal stamps. A missing file gives
// an empty string.
QString FileStamp(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool RemoveFile(const QString& path, QString* error) {
    // unlink takes away the name itself: of a link the link goes and its target stays.
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    SetError(error, SystemErrorText(errno));
    return false;
}

bool RenameReplacing(const QString& from, const QString& to, QString* error) {
    // rename swaps the name in one step, so others see the old file or the new one, never a half.
    // It works only within one file system; across two it fails with EXDEV.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    SetError(error, SystemErrorText(errno));
    return false;
}

// Both steps are needed in this order: flush hands Qt's buffer to the system, and fsync brings to
// the disk only what the system already has.
bool FlushToDisk(QFileDevice& file, QString* error) {
    if (!file.flush()) {
        SetError(error, file.errorString());
        return false;
    }
    if (::fsync(file.handle()) != 0) {
        SetError(error, SystemErrorText(errno));
        return false;
    }
    return true;
}

// Reads exactly length bytes or fails; data may be partly filled after a failure. pread goes past
// QFileDevice's buffer and leaves the file position alone, so bytes written through file but not
// flushed are not seen here.
bool ReadAt(QFileDevice& file, qint64 offset, char* data, qint64 length, QString* error) {
    while (length > 0) {
        const ssize_t n = ::pread(file.handle(), data, static_cast<size_t>(length), offset);
        // A signal that came before any byte was read is no error; the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            SetError(error,
                     n == 0 ? QStringLiteral("Input past end of file") : SystemErrorText(errno));
            return false;
        }
        data += n;
        offset += n;
        length -= n;
    }
    return true;
}

// The counterpart of ReadAt: goes on after short writes until all is written. After a failure a
// first part may already be in the file.
bool WriteAt(QFileDevice& file, qint64 offset, const char* data, qint64 length, QString* error) {
    while (length > 0) {
        const ssize_t n = ::pwrite(file.handle(), data, static_cast<size_t>(length), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing finds no room.
            SetError(error, SystemErrorText(n == 0 ? ENOSPC : errno));
            return false;
        }
        data += n;
        offset += n;
        length -= n;
    }
    return true;
}

// Writes count pieces of length bytes each, one after the other from offset on, with few system
// calls. length must be above 0, since a write of nothing is taken for a full disk and it divides
// the count below.
bool WritePiecesAt(QFileDevice& file, qint64 offset, const char* const* pieces, qint64 count,
                   qint64 length, QString* error) {
    iovec vector[IOV_MAX];
    while (count > 0) {
        // The system takes at most IOV_MAX pieces in one call; more go in further rounds.
        const int n = static_cast<int>(qMin<qint64>(count, IOV_MAX));
        for (int k = 0; k < n; ++k)
            vector[k] = {const_cast<char*>(pieces[k]), static_cast<size_t>(length)};
        const ssize_t wrote = ::pwritev(file.handle(), vector, n, offset);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            SetError(error, SystemErrorText(wrote == 0 ? ENOSPC : errno));
            return false;
        }
        // A short write ends inside some piece: the rest of it goes alone, then on as before.
        const qint64 whole = wrote / length;
        // With length 100 and 250 bytes written, whole is 2 and part is 50: WriteAt puts the last
        // 50 bytes of pieces[2] at offset + 250, done becomes 3 and the next round starts at
        // offset + 300.
        const qint64 part = wrote % length;
        if (part != 0 && !WriteAt(file, offset + wrote, pieces[whole] + part, length - part, error))
            return false;
        const qint64 done = whole + (part != 0 ? 1 : 0);
        pieces += done;
        count -= done;
        offset += done * length;
    }
    return true;
}

// The entry for a new or renamed file belongs to its folder, so fsync on the file alone does not
// make the name last.
bool FlushFolderToDisk(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Lets a caller replace the file behind a link: a rename onto the link's own name would put a
// plain file in place of the link. A dangling link has no canonical path and comes back unchanged.
QString FinalTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

bool SetReadOnly(const QString& path, bool readOnly) {
    return ::chmod(QFile::encodeName(path).constData(), readOnly ? 0444 : 0644) == 0;
}

bool IsReadOnly(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // Goes by the mode bits, not by what this process may do: one write bit for anyone, as in
    // 0464, makes it writable. A file that cannot be looked up is not read-only.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

QString SystemErrorText(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QString FileNotFoundText() {
    return QStringLiteral("File not found");
}

// Takes backslash and colon as separators too, so "C:\a\b.txt" gives "b.txt" and "C:b.txt" does as
// well. A path that ends in a separator gives an empty name.
QString FileNamePart(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == '/' || c == '\\' || c == ':')
            return path.mid(i + 1);
    }
    return path;
}
