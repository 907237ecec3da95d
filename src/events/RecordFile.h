#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

// A file of fixed-length records, read and written one record at a time by record number,
// counted from 1. Each failure leaves the system's text for it in ErrorText().
//
// Every record is read and written at its own offset without a buffer, so what the file holds
// is what was written, also after a failure; a write that fails (a full disk) puts back what
// the file held before, so the file is exactly as it was.
class RecordFile {
public:
    enum class Mode {
        Read,      // an existing file, read only
        ReadWrite, // created when missing, kept otherwise
        Replace,   // created anew, empty
    };

    explicit RecordFile(qint64 recordLength) : recordLength_(recordLength) {}
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool Open(const QString& path, Mode mode);
    // Reads through a descriptor that stays the caller's (not closed here); path names it in
    // messages.
    bool OpenDescriptor(int fd, const QString& path);
    void Close();
    bool IsOpen() const { return file_.isOpen(); }
    const QString& Path() const { return path_; }
    qint64 RecordLength() const { return recordLength_; }

    // Records in the file, a trailing fragment of more than half a record counting as one.
    qint64 Count() const;
    // Record n; nullopt when n is below 1 or the file ends before the record does.
    std::optional<QByteArray> Read(qint64 n);
    // Writes record n; a file shorter than that is extended.
    bool Write(qint64 n, QByteArrayView bytes);
    // Writes records n, n + 1, ... from bytes, a whole number of records.
    bool WriteRun(qint64 n, QByteArrayView bytes);
    // The same, for a run that lands where the file was never written (a hole, or past its
    // end): a failed write is undone with zeros, so nothing is read before it.
    bool WriteRunOnHole(qint64 n, QByteArrayView bytes);
    // The same for bytes at offset, however long, for a file whose records a caller cuts short;
    // onHole as WriteRunOnHole.
    bool WriteBytes(qint64 offset, QByteArrayView bytes, bool onHole);
    // Nothing is held back: kept for callers that ask before they go past the file.
    bool Flush();
    bool FlushToDisk();

    QString ErrorText() const { return error_; }
    QFile& File() { return file_; }

private:
    bool WriteRun(qint64 n, QByteArrayView bytes, bool onHole);
    bool PutBytes(qint64 offset, QByteArrayView bytes, bool onHole);
    bool CheckWritable();
    bool CheckOpen();

    qint64 recordLength_;
    QFile file_;
    QString path_;
    QString error_;
};
