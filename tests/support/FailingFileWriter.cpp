#include "FailingFileWriter.h"

int FailingFileWriter::Write(int fd, const char* data, qint64 length) {
    if (before)
        before();
    if (failAfterBytes >= 0 && written + length > failAfterBytes) {
        // The part that still fits is written, as it would be on a disk that fills up.
        const qint64 fits = failAfterBytes - written;
        if (fits > 0 && FileWriter::Write(fd, data, fits) == 0)
            written += fits;
        return writeError;
    }
    const int failure = FileWriter::Write(fd, data, length);
    if (failure == 0)
        written += length;
    return failure;
}

int FailingFileWriter::Sync(int fd) {
    if (before)
        before();
    return syncError ? syncError : FileWriter::Sync(fd);
}

int FailingFileWriter::Rename(const QByteArray& from, const QByteArray& to, bool replace) {
    if (before)
        before();
    return renameError ? renameError : FileWriter::Rename(from, to, replace);
}

int FailingFileWriter::Exchange(const QByteArray& from, const QByteArray& to) {
    if (exchangeError)
        return exchangeError; // refused at once: the rename follows as the step of its own
    if (before)
        before();
    return renameError ? renameError : FileWriter::Exchange(from, to);
}
