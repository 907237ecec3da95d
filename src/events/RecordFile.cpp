#include "RecordFile.h"

#include "EventRecord.h"
#include "OsFiles.h"

#include <cerrno>

namespace {

// A write that fails while it empties the file's buffer leaves Qt's text unset ("Unknown
// error"); the system's own reason is still in errno.
QString WriteErrorText(const QFile& file, int reason) {
    return reason != 0 ? SystemErrorText(reason) : file.errorString();
}

} // namespace

bool RecordFile::Open(const QString& path, Mode mode) {
    Close();
    path_ = path;
    file_.setFileName(path);
    QIODevice::OpenMode flags = QIODevice::ReadOnly;
    if (mode == Mode::ReadWrite)
        flags = QIODevice::ReadWrite;
    else if (mode == Mode::Replace)
        flags = QIODevice::ReadWrite | QIODevice::Truncate;
    if (!file_.open(flags)) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

void RecordFile::Close() {
    if (file_.isOpen())
        file_.close();
}

qint64 RecordFile::Count() const {
    return RecordCount(file_.size(), recordLength_);
}

bool RecordFile::SeekTo(qint64 n) {
    if (n < 1) {
        error_ = QStringLiteral("Bad record number");
        return false;
    }
    const qint64 offset = (n - 1) * recordLength_;
    if (file_.pos() != offset && !file_.seek(offset)) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

std::optional<QByteArray> RecordFile::Read(qint64 n) {
    if (!file_.isOpen()) {
        error_ = QStringLiteral("Bad file name or number");
        return std::nullopt;
    }
    if (!SeekTo(n))
        return std::nullopt;
    QByteArray bytes = file_.read(recordLength_);
    if (bytes.size() != recordLength_) {
        error_ = bytes.isEmpty() && file_.error() != QFileDevice::NoError
                     ? file_.errorString()
                     : QStringLiteral("Input past end of file");
        return std::nullopt;
    }
    return bytes;
}

bool RecordFile::Write(qint64 n, QByteArrayView bytes) {
    if (!file_.isOpen()) {
        error_ = QStringLiteral("Bad file name or number");
        return false;
    }
    if (bytes.size() != recordLength_) {
        error_ = QStringLiteral("Bad record length");
        return false;
    }
    if (!SeekTo(n))
        return false;
    errno = 0;
    if (file_.write(bytes.data(), bytes.size()) != bytes.size()) {
        error_ = WriteErrorText(file_, errno);
        return false;
    }
    return true;
}

bool RecordFile::Flush() {
    errno = 0;
    if (!file_.flush()) {
        error_ = WriteErrorText(file_, errno);
        return false;
    }
    return true;
}

bool RecordFile::FlushToDisk() {
    return ::FlushToDisk(file_, &error_);
}
