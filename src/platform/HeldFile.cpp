/*
 * Creates or opens a file, takes an exclusive flock on its descriptor and keeps both for an
 * object's lifetime. Create and TakeOver are the two ways in, and both pass a locked descriptor to
 * the private constructor, whose QFile closes it on destruction and so lets the lock go. Later
 * queries use fstat on that descriptor, so a renamed file does not mislead them. Remove alone goes
 * back to the name, and checks it against the device and inode recorded at construction.
 */
#include "HeldFile.h"

#include "FileIo.h"
#include "FileTexts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<struct stat> StatOf(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return std::nullopt;
    return info;
}

} // namespace

std::optional<FileId> IdOfOpenFile(QFileDevice& file) {
    const auto info = StatOf(file.handle());
    if (!info)
        return std::nullopt;
    return FileId{static_cast<quint64>(info->st_dev), static_cast<quint64>(info->st_ino)};
}

// LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to the open file
// description, so a second open of the same file in this process is refused too.
bool LockForThisRun(QFileDevice& file) {
    const int fd = file.handle();
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

HeldFile::HeldFile(QString path, int fd) : path_(std::move(path)) {
    file_.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    if (const auto id = IdOfOpenFile(file_))
        id_ = *id;
}

HeldFile::~HeldFile() = default;

std::unique_ptr<HeldFile> HeldFile::Create(const QString& path, QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = SystemErrorText(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The text is fetched before close and unlink, either of which may overwrite errno.
        if (error)
            *error = SystemErrorText(errno);
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        return nullptr;
    }
    return std::unique_ptr<HeldFile>(new HeldFile(path, fd));
}

std::unique_ptr<HeldFile> HeldFile::TakeOver(const QString& path) {
    // Not blocking on a FIFO, not following a link.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    const auto info = StatOf(fd);
    // Judged on the descriptor, not the path, so the file checked is the one locked. The lock
    // comes last, so a file of the wrong kind or owner is never locked.
    if (!info || !S_ISREG(info->st_mode) || info->st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    // O_NONBLOCK was needed only for the open; other status flags stay as they are.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::unique_ptr<HeldFile>(new HeldFile(path, fd));
}

qint64 HeldFile::Size() const {
    const auto info = StatOf(file_.handle());
    return info ? static_cast<qint64>(info->st_size) : -1;
}

QDateTime HeldFile::LastModified() const {
    const auto info = StatOf(file_.handle());
    if (!info)
        return {};
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(info->st_mtim.tv_sec));
}

int HeldFile::Permissions() const {
    const auto info = StatOf(file_.handle());
    // The mask drops the file type: a mode of 0100600 gives 0600.
    return info ? static_cast<int>(info->st_mode & 07777) : -1;
}

std::optional<QByteArray> HeldFile::ReadAll(qint64 limit) {
    const qint64 size = Size();
    if (size < 0 || size > limit)
        return std::nullopt;
    QByteArray bytes(size, Qt::Uninitialized);
    // An empty file skips the read and gives an empty array, which differs from nullopt.
    if (size > 0 && !ReadAt(file_, 0, bytes.data(), size))
        return std::nullopt;
    return bytes;
}

bool HeldFile::Rewrite(QByteArrayView content, QString* error) {
    if (!WriteAt(file_, 0, content.data(), content.size(), error))
        return false;
    // Cuts off what is left of a longer old content: 4 bytes written over 10 leave 6 old ones
    // until this call.
    if (::ftruncate(file_.handle(), static_cast<off_t>(content.size())) != 0) {
        if (error)
            *error = SystemErrorText(errno);
        return false;
    }
    return true;
}

void HeldFile::Remove() {
    // Only while the name still leads to this very file.
    const QByteArray name = QFile::encodeName(path_);
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0 && static_cast<quint64>(info.st_dev) == id_.device &&
        static_cast<quint64>(info.st_ino) == id_.inode)
        ::unlink(name.constData());
}
