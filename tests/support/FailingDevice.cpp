/*
 * Forwards writes to a target device until the byte limit is reached, then reports a full disk.
 */
#include "FailingDevice.h"

#include <cerrno>

FailingDevice::FailingDevice(QIODevice& target, qint64 failAfter, std::function<void()> beforeWrite)
    : target_(target), failAfter_(failAfter), beforeWrite_(std::move(beforeWrite)) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 FailingDevice::writeData(const char* data, qint64 size) {
    if (beforeWrite_)
        beforeWrite_();
    // With a limit of 10 and writes of 8 bytes, the second still passes whole and the third fails.
    if (failAfter_ >= 0 && written_ >= failAfter_) {
        setErrorString(qt_error_string(ENOSPC));
        return -1;
    }
    const qint64 n = target_.write(data, size);
    if (n != size) {
        setErrorString(target_.errorString());
        return -1;
    }
    written_ += n;
    return n;
}
