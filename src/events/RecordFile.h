#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

// A file of fixed-length records, read and written one record at a time by record number,
// counted from 1. Each failure leaves the system's text for it in ErrorText().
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
    // Writes buffered records to the file; FlushToDisk also puts them on the disk.
    bool Flush();
    bool FlushToDisk();

    QString ErrorText() const { return error_; }
    QFile& File() { return file_; }

private:
    bool SeekTo(qint64 n);

    qint64 recordLength_;
    QFile file_;
    QString path_;
    QString error_;
};
