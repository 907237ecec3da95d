#include "FileReplacement.h"

#include "FileIo.h"
#include "FileTexts.h"
#include "SignalCleanup.h"

#include <QFile>
#include <QRandomGenerator>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written in runs of this size, so a large file costs few calls.
constexpr qsizetype BufferSize = 256 * 1024;
// The disk's write of the new file is begun each time this much more has been written, so that
// it runs while the rest is still being worked out and written, and Commit's wait is short.
constexpr qint64 SyncStep = 4 << 20;
// The longest name a folder entry may have on the file systems we meet.
constexpr qsizetype LongestName = NAME_MAX;

// The file a path names in the end: a symbolic link is followed to its target, also a dangling
// one, whose target is then the new file (so the link stays a link and names it afterwards).
QByteArray FollowLinks(const QByteArray& path) {
    QByteArray at = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(at.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        if (char* resolved = ::realpath(at.constData(), nullptr)) {
            QByteArray target(resolved);
            std::free(resolved);
            return target;
        }
        QByteArray next(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.constData(), next.data(), static_cast<size_t>(next.size()));
        if (n <= 0 || n >= next.size())
            return at;
        next.truncate(n);
        if (!next.startsWith('/'))
            next.prepend(at.left(at.lastIndexOf('/') + 1));
        at = next;
    }
    return at; // a loop: opening it says so
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : path.left(slash + 1);
}

// ".1A2B3C4D.TMP": what follows the target's name in the name of its new content's file.
constexpr qsizetype TailLength = 13;

// The target's name as it begins the names of its new files: cut so that the whole fits in a
// folder entry, and never inside a character of several bytes (UTF-8).
QByteArray NamePart(const QByteArray& target) {
    QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    if (name.size() > LongestName - TailLength) {
        qsizetype cut = LongestName - TailLength;
        while (cut > 0 && (static_cast<uchar>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    return name;
}

QByteArray RandomTail(const char* suffix) {
    return '.' +
           QByteArray::number(QRandomGenerator::global()->generate(), 16)
               .rightJustified(8, '0')
               .toUpper() +
           suffix;
}

// "name.1A2B3C4D.TMP" (or another ending) beside the target.
QByteArray TemporaryName(const QByteArray& target, const char* suffix = ".TMP") {
    return target.left(target.lastIndexOf('/') + 1) + NamePart(target) + RandomTail(suffix);
}

bool IsTemporaryNameOf(const QByteArray& entry, const QByteArray& name) {
    if (entry.size() != name.size() + TailLength || !entry.startsWith(name) ||
        !entry.endsWith(".TMP") || entry[name.size()] != '.')
        return false;
    for (qsizetype i = name.size() + 1; i < name.size() + 9; ++i)
        if (!std::isxdigit(static_cast<uchar>(entry[i])) ||
            std::islower(static_cast<uchar>(entry[i])))
            return false;
    return true;
}

// The new files of earlier runs for this target that were killed before they could remove
// them: a run holds its own locked from creation to rename, so one that can be locked is stale.
void RemoveStaleTemporaries(const QByteArray& target) {
    const QByteArray name = NamePart(target);
    DIR* folder = ::opendir(FolderOf(target).constData());
    if (!folder)
        return;
    const int folderFd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray entryName(entry->d_name);
        if (!IsTemporaryNameOf(entryName, name))
            continue;
        const int fd = ::openat(folderFd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

bool InGroup(gid_t group) {
    if (group == ::getegid())
        return true;
    gid_t groups[NGROUPS_MAX];
    const int n = ::getgroups(NGROUPS_MAX, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == group)
            return true;
    return false;
}

// Whether this user may write the file by its permission bits.
bool UserMayWrite(const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    const uid_t user = ::geteuid();
    if (user == 0)
        return true;
    if (user == st.st_uid)
        return (st.st_mode & S_IWUSR) != 0;
    if (InGroup(st.st_gid))
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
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
            return n == 0 ? ENOSPC : errno; // a write that takes nothing finds no room
        data += n;
        length -= n;
    }
    return 0;
}

int FileWriter::Copy(int fd, int inFd, qint64 offset, qint64 length) {
    QByteArray run(qMin<qint64>(length, 1 << 20), Qt::Uninitialized);
    while (length > 0) {
        const ssize_t n = ::pread(inFd, run.data(),
                                  static_cast<size_t>(qMin<qint64>(length, run.size())), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? ENODATA : errno;
        if (const int failure = Write(fd, run.constData(), n))
            return failure;
        offset += n;
        length -= n;
    }
    return 0;
}

int FileWriter::Sync(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

void FileWriter::StartSync(int fd, qint64 offset, qint64 length) {
    // Only a head start: whatever fails here, Sync finds again and reports.
    ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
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

int FileWriter::Exchange(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return 0;
    return errno == ENOSYS ? EINVAL : errno;
}

namespace {

// The system's writer copies from file to file inside the kernel, with no pass through a buffer
// of ours; where the file systems cannot, it copies as any writer does.
class SystemFileWriter final : public FileWriter {
public:
    int Copy(int fd, int inFd, qint64 offset, qint64 length) override {
        while (length > 0) {
            loff_t from = offset;
            const ssize_t n = ::copy_file_range(
                inFd, &from, fd, nullptr, static_cast<size_t>(qMin<qint64>(length, 1 << 30)), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                          errno == EOPNOTSUPP || errno == EBADF))
                return FileWriter::Copy(fd, inFd, offset, length);
            if (n <= 0)
                return n == 0 ? ENODATA : errno;
            offset += n;
            length -= n;
        }
        return 0;
    }
};

} // namespace

FileWriter& FileWriter::System() {
    static SystemFileWriter system;
    return system;
}

bool FileReplacement::Begin(const QString& path, Target target, QString* error) {
    Abandon();
    contended_ = false;
    committed_.reset();
    const QByteArray given = QFile::encodeName(path);
    if (given.isEmpty())
        return Fail(ENOENT, error);
    const bool follow = links_ == Links::Follow;
    target_ = follow ? FollowLinks(given) : given;
    link_ = false;

    // O_NONBLOCK: opening a pipe must not wait for a writer.
    const int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
    lockFd_ = ::open(target_.constData(), O_RDONLY | flags);
    readable_ = lockFd_ >= 0;
    if (lockFd_ < 0 && errno == EACCES)
        lockFd_ = ::open(target_.constData(), O_WRONLY | flags);
    struct stat st {};
    if (lockFd_ < 0 && !follow && errno == ELOOP && ::lstat(target_.constData(), &st) == 0 &&
        S_ISLNK(st.st_mode)) {
        // Nothing to lock: the link's own identity is what Commit checks and exchanges away.
        if (target == Target::MustBeNew)
            return Fail(EEXIST, error);
        existed_ = link_ = true;
        writable_ = true;
        begun_ = IdentityOfStatus(st);
    } else if (lockFd_ >= 0) {
        existed_ = true;
        if (target == Target::MustBeNew)
            return Fail(EEXIST, error);
        if (::fstat(lockFd_, &st) != 0)
            return Fail(errno, error);
        if (!S_ISREG(st.st_mode))
            return Fail(NotARegularFileText(Decoded(target_)), error);
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
            contended_ = errno == EWOULDBLOCK;
            if (contended_)
                return Fail(Decoded(target_) +
                                QStringLiteral(" is being changed by another run of the program;"
                                               " try again when it has finished."),
                            error);
            return Fail(errno, error);
        }
        begun_ = IdentityOfStatus(st);
        writable_ = UserMayWrite(st);
    } else {
        const int openError = errno;
        if (openError != ENOENT || target == Target::MustExist)
            return Fail(openError, error);
        existed_ = false;
        writable_ = true;
    }

    RemoveStaleTemporaries(target_);
    const bool inherit = existed_ && !link_; // a link's bits are no file's
    const mode_t mode = inherit ? (st.st_mode & 07777) : 0666;
    const mode_t createMode = inherit ? (mode & 0600) : mode;
    // Linked in by its descriptor's name under /proc at the end; without /proc it could not be.
    if (::access("/proc/self/fd", X_OK) == 0)
        tempFd_ =
            ::open(FolderOf(target_).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
    unnamed_ = tempFd_ >= 0;
    if (!unnamed_ && !CreateNamed(createMode, error))
        return false;
    if (inherit) {
        // Owner first: a change of owner may clear the set-id bits that the mode then restores.
        if (::fchown(tempFd_, st.st_uid, st.st_gid) != 0)
            (void)::fchown(tempFd_, static_cast<uid_t>(-1), st.st_gid); // the group at least
        if (::fchmod(tempFd_, mode) != 0)
            return Fail(errno, error);
    }
    buffer_.reserve(BufferSize);
    written_ = syncing_ = 0;
    return true;
}

// A named new file, locked at once; one that a stale-file removal took meanwhile (it is then no
// longer linked, or still locked by the removal) is given up for another name.
bool FileReplacement::CreateNamed(mode_t mode, QString* error) {
    int createError = EEXIST;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = TemporaryName(target_);
        const int fd =
            ::open(name.constData(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0) {
            createError = errno;
            if (createError != EEXIST)
                break;
            continue;
        }
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            tempFd_ = fd;
            temp_ = name;
            RemoveOnTermination(Decoded(temp_));
            return true;
        }
        ::close(fd);
    }
    return Fail(createError, error);
}

bool FileReplacement::Write(QByteArrayView bytes, QString* error) {
    if (tempFd_ < 0)
        return Fail(EBADF, error);
    // A run at least as long as the buffer goes out as it is, after what the buffer holds.
    if (bytes.size() >= BufferSize) {
        if (!buffer_.isEmpty() && !WriteBuffer(error))
            return false;
        if (const int failure = writer_.Write(tempFd_, bytes.data(), bytes.size()))
            return Fail(failure, error);
        Written(bytes.size());
        return true;
    }
    buffer_.append(bytes);
    return buffer_.size() < BufferSize || WriteBuffer(error);
}

bool FileReplacement::CopyFrom(int inFd, qint64 offset, qint64 length, QString* error) {
    if (tempFd_ < 0)
        return Fail(EBADF, error);
    if (!buffer_.isEmpty() && !WriteBuffer(error))
        return false;
    // In steps, so the disk's write of each begins while the next is copied.
    for (qint64 done = 0; done < length;) {
        const qint64 step = qMin(length - done, SyncStep);
        if (const int failure = writer_.Copy(tempFd_, inFd, offset + done, step))
            return Fail(failure, error);
        Written(step);
        done += step;
    }
    return true;
}

bool FileReplacement::WriteBuffer(QString* error) {
    if (const int failure = writer_.Write(tempFd_, buffer_.constData(), buffer_.size()))
        return Fail(failure, error);
    Written(buffer_.size());
    buffer_.resize(0);
    return true;
}

void FileReplacement::Written(qint64 length) {
    written_ += length;
    if (written_ - syncing_ < SyncStep)
        return;
    writer_.StartSync(tempFd_, syncing_, written_ - syncing_);
    syncing_ = written_;
}

// Gives the unnamed new file its name beside the target, just before the rename.
bool FileReplacement::LinkUnnamed(QString* error) {
    if (::flock(tempFd_, LOCK_EX | LOCK_NB) != 0)
        return Fail(errno, error);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(tempFd_);
    int linkError = EEXIST;
    for (int attempt = 0; attempt < 16 && linkError == EEXIST; ++attempt) {
        const QByteArray name = TemporaryName(target_);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) ==
            0) {
            temp_ = name;
            unnamed_ = false;
            RemoveOnTermination(Decoded(temp_));
            return true;
        }
        linkError = errno;
    }
    return Fail(linkError, error);
}

bool FileReplacement::Commit(QString* error) {
    if (tempFd_ < 0)
        return Fail(EBADF, error);
    if (!WriteBuffer(error))
        return false;
    if (const int failure = writer_.Sync(tempFd_))
        return Fail(failure, error);
    if (unnamed_ && !LinkUnnamed(error))
        return false;

    // Someone else's change since Begin is never overwritten.
    struct stat st {};
    const bool present = ::lstat(target_.constData(), &st) == 0;
    const bool same = existed_ ? present && IdentityOfStatus(st) == begun_ : !present;
    contended_ = !same;
    if (!same)
        return Fail(Decoded(target_) +
                        QStringLiteral(" was changed by another program while it was open here;"
                                       " it has been left as it is."),
                    error);

    // An exchange leaves whatever stood at the target at that moment under the new file's name,
    // so a change made after the check above is still found there and kept.
    const QString named = Decoded(temp_);
    int failure = existed_ ? writer_.Exchange(temp_, target_) : EINVAL;
    const bool exchanged = failure == 0;
    if (failure == EINVAL || failure == EOPNOTSUPP)
        failure = writer_.Rename(temp_, target_, existed_);
    if (failure)
        return Fail(failure, error);
    committed_ = IdentityOfDescriptor(tempFd_);
    // The new file stays locked up to here, so no stale-file removal can take it first.
    ::close(tempFd_);
    tempFd_ = -1;
    // The rename has happened either way; this only makes it survive a power cut.
    FlushFolderToDisk(Decoded(FolderOf(target_)));
    bool changed = false;
    if (exchanged)
        changed = ChangedAfterExchange(error);
    else if (existed_)
        changed = ChangedAfterRename(error);
    KeepOnTermination(named);
    temp_.clear();
    Release();
    if (changed)
        committed_.reset();
    return !changed;
}

// After the exchange the new file's name holds what stood at the target: the locked old file
// as it was read, which is removed, or anything else, which is kept under a name of its own.
bool FileReplacement::ChangedAfterExchange(QString* error) {
    struct stat st {};
    const bool present = ::lstat(temp_.constData(), &st) == 0;
    // The change time is left out: the exchange itself moved it.
    const FileIdentity there = present ? IdentityOfStatus(st) : FileIdentity{};
    if (present && there.device == begun_.device && there.inode == begun_.inode &&
        there.size == begun_.size && there.modifiedNs == begun_.modifiedNs) {
        ::unlink(temp_.constData());
        return false;
    }
    if (!present)
        return false; // nothing is there to keep
    QString kept;
    int failure = EEXIST;
    for (int attempt = 0; attempt < 16 && failure == EEXIST; ++attempt) {
        const QByteArray name = TemporaryName(target_, ".KEPT");
        failure = FileWriter::System().Rename(temp_, name, false);
        if (failure == 0)
            kept = Decoded(name);
    }
    if (failure == 0)
        temp_.clear();
    else
        kept = Decoded(temp_); // still there under the new file's name
    if (error)
        *error = KeptText(kept, 0);
    return true;
}

QString FileReplacement::KeptText(const QString& kept, int failure) const {
    QString text = Decoded(target_) + QStringLiteral(" was changed by another program while it"
                                                     " was being replaced here; ");
    if (kept.isEmpty())
        return text + QStringLiteral("what that program wrote is lost (") +
               SystemErrorText(failure) + QStringLiteral(").");
    return text + QStringLiteral("what that program wrote is kept in ") + kept +
           QStringLiteral(" and the file holds the content written here.");
}

// A write that reached the old file between the check above and the rename is in the old file
// alone now, which only the lock's descriptor still reaches: its content is copied to a file
// beside the target, for the user to take what they need from it.
bool FileReplacement::ChangedAfterRename(QString* error) {
    struct stat st {};
    if (::fstat(lockFd_, &st) != 0)
        return false;
    if (const FileIdentity now = IdentityOfStatus(st);
        now.size == begun_.size && now.modifiedNs == begun_.modifiedNs)
        return false;
    QString kept;
    int failure = readable_ ? 0 : EACCES;
    for (int attempt = 0; failure == 0 && attempt < 16; ++attempt) {
        const QByteArray name = TemporaryName(target_, ".KEPT");
        const int fd = ::open(name.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                              st.st_mode & 0600);
        if (fd < 0) {
            failure = errno == EEXIST ? 0 : errno;
            continue;
        }
        QByteArray run(BufferSize, Qt::Uninitialized);
        for (off_t at = 0; failure == 0;) {
            const ssize_t n = ::pread(lockFd_, run.data(), static_cast<size_t>(run.size()), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failure = n < 0 ? errno : 0;
                break;
            }
            failure = FileWriter::System().Write(fd, run.constData(), n);
            at += n;
        }
        if (failure == 0)
            failure = FileWriter::System().Sync(fd);
        ::close(fd);
        if (failure != 0)
            ::unlink(name.constData());
        else
            kept = Decoded(name);
        break;
    }
    if (error)
        *error = KeptText(kept, failure ? failure : EEXIST);
    return true;
}

void FileReplacement::Abandon() {
    if (tempFd_ >= 0)
        ::close(tempFd_);
    tempFd_ = -1;
    unnamed_ = false;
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
    readable_ = false;
    buffer_.clear();
}

QString FileReplacement::TargetPath() const {
    return Decoded(target_);
}

QString FileReplacement::TemporaryPath() const {
    return Decoded(temp_);
}

std::optional<FileIdentity> FileReplacement::TargetIdentity() const {
    if (!existed_ || lockFd_ < 0)
        return std::nullopt;
    return begun_;
}

bool FileReplacement::MakeReadOnly(QString* error) {
    struct stat st {};
    if (tempFd_ < 0)
        return Fail(EBADF, error);
    if (::fstat(tempFd_, &st) != 0 || ::fchmod(tempFd_, st.st_mode & 07555) != 0)
        return Fail(errno, error);
    return true;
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

bool NamesTheFile(const QString& error) {
    return error.endsWith('.'); // the system's texts have no full stop
}

QString ReplacementFailureText(const QString& error, const QString& whileDoing) {
    return NamesTheFile(error) ? error : error + whileDoing;
}
