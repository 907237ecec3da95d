#pragma once

#include "FileReplacement.h"

#include <cerrno>
#include <functional>

// A writer that fails where a test asks: after a number of bytes (as a full disk does), at the
// flush to the disk, or at the rename. Everything else goes to the system.
class FailingFileWriter : public FileWriter {
public:
    qint64 failAfterBytes = -1; // -1: writes never fail
    int writeError = ENOSPC;
    int syncError = 0;     // 0: the flush succeeds
    int renameError = 0;   // 0: the rename succeeds
    int exchangeError = 0; // EINVAL: a file system that cannot swap two names
    qint64 written = 0;    // bytes written so far
    // Runs before each write, the flush and the rename: a test looks at the files or changes
    // them at that moment, as another program could.
    std::function<void()> before;

    int Write(int fd, const char* data, qint64 length) override;
    int Sync(int fd) override;
    int Rename(const QByteArray& from, const QByteArray& to, bool replace) override;
    // Fails as the rename does: it is the rename of a file that replaces another.
    int Exchange(const QByteArray& from, const QByteArray& to) override;
};
