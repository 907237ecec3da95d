/*
 * Reads and writes fixed-length records straight at their byte offsets in an unbuffered file, and
 * undoes a write that fails. The record calls check the open state, the record number and the
 * length first; the writes then meet in PutBytes, which saves the old bytes, writes, and puts them
 * back on failure. A call that fails leaves its reason in error_, which opening again does not
 * clear, so the text counts only right after a failure.
 */
#include "RecordFile.h"

#include "EventRecord.h"
#include "FileIo.h"
#include "FileTexts.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool RecordFile::Open(const QString& path, Mode mode) {
    Close();
    path_ = path;
    file_.setFileName(path);
    QIODevice::OpenMode flags = QIODevice::ReadOnly;
    if (mode == Mode::ReadWrite)
        flags = QIODevice::ReadWrite;
    else if (mode == Mode::Replace)
        flags = QIODevice::ReadWrite | QIODevice::Truncate;
    if (!file_.open(flags | QIODevice::Unbuffered)) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

// The QFile gets an empty name and works on fd alone, while path_ keeps the name for messages.
// DontCloseHandle leaves fd open when Close runs, and the read-only mode makes CheckWritable
// refuse later writes.
bool RecordFile::OpenDescriptor(int fd, const QString& path) {
    Close();
    path_ = path;
    file_.setFileName(QString());
    if (!file_.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                    QFileDevice::DontCloseHandle)) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

void RecordFile::Close() {
    if (file_.isOpen())
        file_.close();
}

// A counted trailing fragment still cannot be read: with records of 1019 bytes, a file of 1700
// counts 2, yet Read(2) fails.
qint64 RecordFile::Count() const {
    return RecordCount(file_.size(), recordLength_);
}

bool RecordFile::CheckOpen() {
    if (!file_.isOpen()) {
        error_ = QStringLiteral("Bad file name or number");
        return false;
    }
    return true;
}

std::optional<QByteArray> RecordFile::Read(qint64 n) {
    if (!CheckOpen())
        return std::nullopt;
    if (n < 1) {
        error_ = QStringLiteral("Bad record number");
        return std::nullopt;
    }
    QByteArray bytes(recordLength_, Qt::Uninitialized);
    if (!ReadAt(file_, (n - 1) * recordLength_, bytes.data(), recordLength_, &error_))
        return std::nullopt;
    return bytes;
}

bool RecordFile::Write(qint64 n, QByteArrayView bytes) {
    if (bytes.size() != recordLength_) {
        error_ = QStringLiteral("Bad record length");
        return false;
    }
    return WriteRun(n, bytes);
}

bool RecordFile::WriteRun(qint64 n, QByteArrayView bytes) {
    return WriteRun(n, bytes, false);
}

bool RecordFile::WriteRunOnHole(qint64 n, QByteArrayView bytes) {
    return WriteRun(n, bytes, true);
}

bool RecordFile::CheckWritable() {
    if (!CheckOpen())
        return false;
    if (!file_.isWritable()) {
        error_ = SystemErrorText(EBADF);
        return false;
    }
    return true;
}

bool RecordFile::WriteRun(qint64 n, QByteArrayView bytes, bool onHole) {
    if (!CheckWritable())
        return false;
    if (n < 1) {
        error_ = QStringLiteral("Bad record number");
        return false;
    }
    if (bytes.isEmpty() || bytes.size() % recordLength_ != 0) {
        error_ = QStringLiteral("Bad record length");
        return false;
    }
    return PutBytes((n - 1) * recordLength_, bytes, onHole);
}

bool RecordFile::WriteBytes(qint64 offset, QByteArrayView bytes, bool onHole) {
    return CheckWritable() && PutBytes(offset, bytes, onHole);
}

bool RecordFile::PutBytes(qint64 offset, QByteArrayView bytes, bool onHole) {
    // The size before the write bounds overlap and is the length to cut back to. With 2038 bytes
    // in the file, writing 2038 at offset 1019 gives an overlap of 1019: a failure restores those
    // and cuts the file to 2038 again.
    const qint64 length = file_.size();
    // The bytes a failed write may have overwritten in part, to be put back.
    const qint64 overlap = qBound<qint64>(0, length - offset, bytes.size());
    QByteArray before;
    // The old bytes must be read before the write destroys them; if that fails, nothing is
    // written.
    if (overlap > 0 && !onHole) {
        before.resize(overlap);
        if (!ReadAt(file_, offset, before.data(), overlap, &error_))
            return false;
    }
    if (WriteAt(file_, offset, bytes.data(), bytes.size(), &error_))
        return true;
    // Putting back needs no more room than the file had; a file system that still fails here
    // has left the text of the first failure. A hole is made again, which needs no room at all.
    if (overlap > 0 && onHole &&
        ::fallocate(file_.handle(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, overlap) !=
            0) {
        // Where no hole can be punched, zeros are written instead; after a successful punch before
        // stays empty and the next step is skipped.
        before.fill('\0', overlap);
    }
    if (!before.isEmpty())
        WriteAt(file_, offset, before.constData(), overlap);
    if (offset + bytes.size() > length)
        (void)::ftruncate(file_.handle(), length);
    return false;
}

bool RecordFile::Flush() {
    return CheckOpen();
}

bool RecordFile::FlushToDisk() {
    // The leading :: picks the free function, as the plain name would find this member.
    return ::FlushToDisk(file_, &error_);
}
