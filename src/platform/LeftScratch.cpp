/*
 * Clears one folder of scratch files that nobody holds. Each entry passes the name pattern, is
 * opened relative to the folder's descriptor, and must then pass a chain of checks on the open
 * file before its name is removed.
 */
#include "LeftScratch.h"

#include <QFile>
#include <QRegularExpression>

#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsScratchFileName(const QString& name) {
    static const QRegularExpression scratch(QStringLiteral("^~tm[0-9A-F]{1,4}\\.TMP$"));
    return scratch.match(name).hasMatch();
}

int RemoveLeftScratchFiles(const QString& folder,
                           const std::function<bool(const QString& path, FileId id)>& needed,
                           qint64 minAgeMs) {
    const QString dir = folder.endsWith('/') ? folder : folder + '/';
    DIR* listing = ::opendir(QFile::encodeName(dir).constData());
    if (!listing)
        return 0;
    // Owned by listing: closedir closes it, so it needs no close of its own.
    const int dirFd = ::dirfd(listing);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Whole milliseconds: 5 s and 250000000 ns give 5250.
    const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!IsScratchFileName(name))
            continue;
        // O_NOFOLLOW: a link of that name is no file of ours, wherever it points.
        const int fd = ::openat(dirFd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        // The order matters: needed is asked only about a file whose lock is already taken, and an
        // empty needed claims nothing. The age test is strict, so with the default a file exactly
        // 60000 ms old stays.
        const bool left =
            ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            nowMs - (qint64(held.st_mtim.tv_sec) * 1000 + held.st_mtim.tv_nsec / 1000000) >
                minAgeMs &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            (!needed || !needed(dir + name, FileId{quint64(held.st_dev), quint64(held.st_ino)})) &&
            // Still the file that was judged: not replaced under its name meanwhile.
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino;
        // Unlinked before the close, so the lock is still held while the name goes. A failed
        // unlink is not counted.
        if (left && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}
