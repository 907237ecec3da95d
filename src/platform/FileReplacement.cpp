#include "FileReplacement.h"

#include "OsFiles.h"
#include "SignalCleanup.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written in runs of this size, so a large file costs few calls.
constexpr qsizetype BufferSize = 256 * 1024;
// The longest name a folder entry may have on the file systems we meet.
constexpr qsizetype LongestName = NAME_MAX;

qint64 ModifiedNs(const struct stat& st) {
    return static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The change time moves with every write and can be set back by nobody, so an edit of the same
// size whose modification time was put back still shows.
qint64 ChangedNs(const struct stat& st) {
    return static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// The file a path names in the end: a symbolic link is followed to its target.
QByteArray FollowLinks(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return path; // a dangling link: the link itself is replaced
    QByteArray target(resolved);
    std::free(resolved);
    return target;
}

// "name.1A2B3C4D.TMP" beside the target, the name cut so that the whole fits in a folder entry.
QByteArray TemporaryName(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    QByteArray name = target.mid(slash + 1);
    const QByteArray tail = '.' +
                            QByteArray::number(QRandomGenerator::global()->generate(), 16)
                                .rightJustified(8, '0')
                                .toUpper() +
                            ".TMP";
    name.truncate(LongestName - tail.size());
    return folder + name + tail;
}

QString Decoded(const QByteArray& path) {
    return QFile::decodeName(path);
}

} // namespace

int FileWriter::Write(int fd, const char* data, qint64 length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? EIO : errno;
        data += n;
        length -= n;
    }
    return 0;
}

int FileWriter::Sync(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int FileWriter::Rename(const QByteArray& from, const QByteArray& to, bool replace) {
    if (replace)
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link is made only where no name stands.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

FileWriter& FileWriter::System() {
    static FileWriter system;
    return system;
}

bool FileReplacement::Begin(const QString& path, Target target, QString* error) {
    Abandon();
    const QByteArray given = QFile::encodeName(path);
    if (given.isEmpty())
        return Fail(ENOENT, error);
    target_ = FollowLinks(given);

    // O_NONBLOCK: opening a pipe must not wait for a writer.
    lockFd_ = ::open(target_.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (lockFd_ < 0 && errno == EACCES)
        lockFd_ = ::open(target_.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (lockFd_ >= 0) {
        existed_ = true;
        if (target == Target::MustBeNew)
            return Fail(EEXIST, error);
        if (::fstat(lockFd_, &st) != 0)
            return Fail(errno, error);
        if (!S_ISREG(st.st_mode))
            return Fail(NotARegularFileText(Decoded(target_)), error);
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                return Fail(Decoded(target_) +
                                QStringLiteral(" is being changed by another run of the program."
                                               " Try again when it has finished."),
                            error);
            return Fail(errno, error);
        }
        device_ = st.st_dev;
        inode_ = st.st_ino;
        size_ = st.st_size;
        modifiedNs_ = ModifiedNs(st);
        changedNs_ = ChangedNs(st);
    } else {
        const int openError = errno;
        if (openError != ENOENT || target == Target::MustExist)
            return Fail(openError, error);
        existed_ = false;
    }

    const mode_t mode = existed_ ? (st.st_mode & 07777) : 0666;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp_ = TemporaryName(target_);
        tempFd_ = ::open(temp_.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                         existed_ ? (mode & 0600) : mode);
        if (tempFd_ >= 0 || errno != EEXIST)
            break;
    }
    if (tempFd_ < 0) {
        const int createError = errno;
        temp_.clear();
        return Fail(createError, error);
    }
    RemoveOnTermination(Decoded(temp_));
    if (existed_) {
        // Owner first: a change of owner may clear the set-id bits that the mode then restores.
        if (::fchown(tempFd_, st.st_uid, st.st_gid) != 0)
            (void)::fchown(tempFd_, static_cast<uid_t>(-1), st.st_gid); // the group at least
        if (::fchmod(tempFd_, mode) != 0)
            return Fail(errno, error);
    }
    buffer_.reserve(BufferSize);
    return true;
}

bool FileReplacement::Write(QByteArrayView bytes, QString* error) {
    if (tempFd_ < 0)
        return Fail(EBADF, error);
    buffer_.append(bytes);
    return buffer_.size() < BufferSize || WriteBuffer(error);
}

bool FileReplacement::WriteBuffer(QString* error) {
    if (const int failure = writer_.Write(tempFd_, buffer_.constData(), buffer_.size()))
        return Fail(failure, error);
    buffer_.resize(0);
    return true;
}

bool FileReplacement::Commit(QString* error) {
    if (tempFd_ < 0)
        return Fail(EBADF, error);
    if (!WriteBuffer(error))
        return false;
    if (const int failure = writer_.Sync(tempFd_))
        return Fail(failure, error);
    const int fd = tempFd_;
    tempFd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return Fail(errno, error);

    // Someone else's change since Begin is never overwritten.
    struct stat st {};
    const bool present = ::lstat(target_.constData(), &st) == 0;
    const bool same = existed_ ? present && st.st_dev == device_ && st.st_ino == inode_ &&
                                     st.st_size == size_ && ModifiedNs(st) == modifiedNs_ &&
                                     ChangedNs(st) == changedNs_
                               : !present;
    if (!same)
        return Fail(Decoded(target_) +
                        QStringLiteral(" was changed by another program while it was open here;"
                                       " it has been left as it is."),
                    error);

    if (const int failure = writer_.Rename(temp_, target_, existed_))
        return Fail(failure, error);
    KeepOnTermination(Decoded(temp_));
    temp_.clear();
    // The rename has happened either way; this only makes it survive a power cut.
    const qsizetype slash = target_.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : target_.left(slash + 1);
    if (const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderFd >= 0) {
        (void)::fsync(folderFd);
        ::close(folderFd);
    }
    Release();
    return true;
}

void FileReplacement::Abandon() {
    if (tempFd_ >= 0)
        ::close(tempFd_);
    tempFd_ = -1;
    if (!temp_.isEmpty()) {
        ::unlink(temp_.constData());
        KeepOnTermination(Decoded(temp_));
    }
    temp_.clear();
    Release();
}

void FileReplacement::Release() {
    if (lockFd_ >= 0)
        ::close(lockFd_); // releases the lock
    lockFd_ = -1;
    buffer_.clear();
}

QString FileReplacement::TargetPath() const {
    return Decoded(target_);
}

QString FileReplacement::TemporaryPath() const {
    return Decoded(temp_);
}

bool FileReplacement::Fail(int errorNumber, QString* error) {
    return Fail(SystemErrorText(errorNumber), error);
}

bool FileReplacement::Fail(const QString& text, QString* error) {
    if (error)
        *error = text;
    Abandon();
    return false;
}
