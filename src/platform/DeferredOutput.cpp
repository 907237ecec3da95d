/*
 * Collects output in memory up to a bound and moves it to a nameless scratch file when more
 * arrives, until WriteTo copies everything to a device. The file holds the older bytes and the
 * buffer the newer ones, so Append spills the buffer before it writes past it, and WriteTo sends
 * the file first. Closing the descriptor in the destructor frees the file, as no name refers to
 * it.
 */
#include "DeferredOutput.h"

#include "FileIo.h"
#include "FileTexts.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What is read back from the scratch file at once.
constexpr qint64 ReadBackRun = 1 << 20;

// A file of folder that no name reaches: O_TMPFILE where the file system has it, else a new
// name removed at once.
int UnnamedFile(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only these two errors say that O_TMPFILE is not supported; others, such as a missing folder,
    // go back to the caller with errno intact.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return fd;
    QByteArray pattern = path + (path.endsWith('/') ? "" : "/") + "~tmXXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(pattern.constData());
    return named;
}

bool WriteAll(int fd, const char* data, qint64 length) {
    while (length > 0) {
        // A write may take only part of the data, so the rest is offered again. Writing nothing
        // sets no errno, hence the ENOSPC, from which the callers make their message.
        const ssize_t n = ::write(fd, data, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

} // namespace

DeferredOutput::DeferredOutput(QString folder, qsizetype bound)
    : folder_(std::move(folder)), bound_(bound) {
    buffer_.reserve(bound_);
}

DeferredOutput::~DeferredOutput() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool DeferredOutput::Append(QByteArrayView bytes) {
    if (Failed())
        return false;
    // Bytes longer than the bound always spill here, even with an empty buffer, so the direct
    // write below finds the file open and the earlier bytes already in it.
    if (buffer_.size() + bytes.size() > bound_ && !Spill())
        return false;
    if (bytes.size() <= bound_) {
        buffer_.append(bytes);
        return true;
    }
    // More than the bound at once goes to the file as it is.
    if (WriteAll(fd_, bytes.data(), bytes.size())) {
        spilled_ += bytes.size();
        return true;
    }
    error_ = folder_ + QStringLiteral(": ") + SystemErrorText(errno);
    return false;
}

bool DeferredOutput::Spill() {
    if (fd_ < 0)
        fd_ = UnnamedFile(folder_);
    if (fd_ < 0 || !WriteAll(fd_, buffer_.constData(), buffer_.size())) {
        error_ = folder_ + QStringLiteral(": ") + SystemErrorText(errno);
        buffer_ = QByteArray();
        return false;
    }
    spilled_ += buffer_.size();
    buffer_.resize(0);
    return true;
}

bool DeferredOutput::WriteTo(QIODevice& device) {
    if (Failed())
        return false;
    QByteArray run;
    for (qint64 at = 0; at < spilled_;) {
        run.resize(qMin<qint64>(ReadBackRun, spilled_ - at));
        // Reading at an explicit offset leaves the descriptor's own position at the end, where
        // later spills go on writing. A short read is fine: only n bytes are passed on and at
        // advances by n.
        const ssize_t n = ::pread(fd_, run.data(), static_cast<size_t>(run.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = folder_ + QStringLiteral(": ") +
                     (n == 0 ? QStringLiteral("Input past end of file") : SystemErrorText(errno));
            return false;
        }
        if (!WriteWhole(device, QByteArrayView(run).first(n)))
            return false;
        at += n;
    }
    return WriteWhole(device, buffer_);
}
