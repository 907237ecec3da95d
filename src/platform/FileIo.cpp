/*
 * Wraps system calls and a few Qt ones for examining, reading, writing and replacing files, with
 * failure told by the return value. Functions that take an error pointer fill it through SetError,
 * which accepts null. A file's content is pinned down by hashing it through one descriptor and
 * comparing that descriptor's identity before and after. The positioned reads and writes loop
 * until the full length is done and go straight to the descriptor, past QFile's buffer.
 */
#include "FileIo.h"

#include "FileTexts.h"
#include "Sha256.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

} // namespace

FileIdentity IdentityOfStatus(const struct stat& st) {
    // The change time moves with every write and can be set back by nobody, so an edit of the
    // same size whose modification time was put back still shows.
    return FileIdentity{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino),
                        static_cast<qint64>(st.st_size),
                        static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                        static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
    struct stat st {};
    // A QFileDevice that is not open has the handle -1, which ends here as nullopt.
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return IdentityOfStatus(st);
}

std::optional<FileIdentity> IdentityOfOpenFile(QFileDevice& file) {
    return IdentityOfDescriptor(file.handle());
}

std::optional<FileContent> ContentOfFile(const QString& path) {
    QFile file;
    if (!OpenRegularFileForReading(file, path))
        return std::nullopt;
    const std::optional<FileIdentity> before = IdentityOfOpenFile(file);
    Sha256 sha256;
    QByteArray digest = sha256.OfDevice(file);
    // The identity is taken before the first byte is read and again after the last. A write in
    // between moves the size or the times, and the digest is then dropped, since it may mix old
    // and new bytes.
    if (!before || digest.isEmpty() || IdentityOfOpenFile(file) != before)
        return std::nullopt;
    return FileContent{*before, std::move(digest)};
}

std::optional<QString> CreateUniqueTempFile(const QString& folder, const QString& prefix,
                                            QString* error) {
    const QString dir = folder.endsWith('/') ? folder : folder + '/';
    // Start somewhere unpredictable and walk the 65535 names from there, like the system does.
    const quint32 start = QRandomGenerator::global()->bounded(1u, 0x10000u);
    int lastErrno = EEXIST;
    for (quint32 i = 0; i < 0xFFFF; ++i) {
        // Keeps the number within 1 to 65535 and wraps it at the end. With start 65535, i = 0
        // gives 65534 % 65535 + 1 = 65535 and i = 1 gives 65535 % 65535 + 1 = 1, so the loop meets
        // each name once.
        const quint32 unique = (start + i - 1) % 0xFFFF + 1;
        const QString path =
            dir + prefix + QString::number(unique, 16).toUpper() + QStringLiteral(".TMP");
        // O_EXCL makes the test for an existing name and the creation one step, so two runs cannot
        // both get the same file.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        lastErrno = errno;
        // Only a taken name is worth another try; a missing folder or a full disk would fail the
        // next name too. After the loop, EEXIST therefore means that all the names were taken.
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

PathKind KindOfPath(const QString& path) {
    struct stat st {};
    // Any failure of stat counts as Missing: a dangling link, or a folder that may not be
    // searched, as well as an absent file.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return PathKind::Missing;
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

bool OpenRegularFileForReading(QFile& file, const QString& path) {
    if (path.isEmpty())
        return false;
    // O_NONBLOCK lets the opening of a pipe return without a writer, and O_NOCTTY keeps a terminal
    // from becoming the program's own. The type is then checked on the descriptor, so what was
    // checked is what gets read, even if the path is replaced meanwhile.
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
    // From here on file owns the descriptor and closes it; on the failure path above it is closed
    // by hand.
    return true;
}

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

qint64 FileLength(const QString& path) {
    const QFileInfo info(path);
    // An empty file gives 0, while a folder gives -1 like a missing file.
    return info.exists() && !info.isDir() ? info.size() : -1;
}

QString FileStamp(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool RemoveFile(const QString& path, QString* error) {
    // Removes the name itself, so a symbolic link goes and its target stays. The folder's
    // permissions decide, not the file's, so a read-only file can be removed too.
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    SetError(error, SystemErrorText(errno));
    return false;
}

bool RenameReplacing(const QString& from, const QString& to, QString* error) {
    // Works only within one file system; across two the system refuses, and nothing is copied
    // instead.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    SetError(error, SystemErrorText(errno));
    return false;
}

bool FlushToDisk(QFileDevice& file, QString* error) {
    // The order matters: flush hands Qt's buffer to the system, and fsync covers only what the
    // system already has.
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

bool WriteWhole(QIODevice& device, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 n = device.write(bytes.data(), bytes.size());
        // Zero counts as failure too, or a device that takes nothing would keep the loop running
        // for ever.
        if (n <= 0)
            return false;
        bytes = bytes.sliced(n);
    }
    return true;
}

bool ReadAt(QFileDevice& file, qint64 offset, char* data, qint64 length, QString* error) {
    while (length > 0) {
        const ssize_t n = ::pread(file.handle(), data, static_cast<size_t>(length), offset);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file, for which the system sets no errno, hence the text given
        // here. The bytes read before it stay in the caller's buffer.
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

bool WritePiecesAt(QFileDevice& file, qint64 offset, const char* const* pieces, qint64 count,
                   qint64 length, QString* error) {
    iovec vector[IOV_MAX];
    while (count > 0) {
        // One call takes at most IOV_MAX pieces, so longer lists go in rounds: with a limit of
        // 1024, 2500 pieces go as 1024, 1024 and 452.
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
        // With length 100 and 250 bytes written, whole is 2 and part is 50: the last 50 bytes of
        // pieces[2] go to offset + 250, then done = 3 moves offset on by 300.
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

bool FlushFolderToDisk(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString FinalTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    // A dangling link has no canonical path, so the link's own path is returned.
    return target.isEmpty() ? path : target;
}

bool SetReadOnly(const QString& path, bool readOnly) {
    // Replaces the whole mode, not just the write bits: a 0755 file made read-only and then normal
    // ends as 0644.
    return ::chmod(QFile::encodeName(path).constData(), readOnly ? 0444 : 0644) == 0;
}

bool IsReadOnly(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // Goes by the mode bits of owner, group and others together, not by what this user may do: a
    // file that only its owner can write is not read-only here for anyone.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}
