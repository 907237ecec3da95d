#include "StandardOutput.h"

#include "FileTexts.h"

#include <cerrno>
#include <fcntl.h>

namespace {
// As much as a pipe holds at once: few calls, and a reader sees output soon.
constexpr qsizetype BufferSize = 64 * 1024;
} // namespace

StandardOutput::~StandardOutput() {
    flush();
}

bool StandardOutput::Open() {
    if (::fcntl(descriptor_, F_GETFL) == -1) {
        setErrorString(SystemErrorText(errno));
        return false;
    }
    buffer_.reserve(BufferSize);
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool StandardOutput::flush() {
    if (failed_)
        return false;
    const bool written = WriteOut(buffer_.constData(), buffer_.size());
    buffer_.resize(0);
    return written;
}

qint64 StandardOutput::writeData(const char* data, qint64 length) {
    if (failed_)
        return -1;
    if (buffer_.size() + length > BufferSize && !flush())
        return -1;
    if (length >= BufferSize)
        return WriteOut(data, length) ? length : -1;
    buffer_.append(data, length);
    return length;
}

bool StandardOutput::WriteOut(const char* data, qint64 length) {
    while (length > 0) {
        const ssize_t n = ::write(descriptor_, data, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The first failure is the cause; nothing is tried after it, so no later call
            // puts its own text in its place.
            setErrorString(n == 0 ? SystemErrorText(EIO) : SystemErrorText(errno));
            failed_ = true;
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}
