#pragma once

#include "RecordFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Records one after another, as a file or a list holds them.
class RecordReader {
public:
    virtual ~RecordReader() = default;
    // The next record, valid until the next call; nullopt when it cannot be read (ErrorText
    // says why) or all have been read.
    virtual std::optional<QByteArrayView> Next() = 0;
    virtual const QString& ErrorText() const = 0;
};

// Reads records first to first + count - 1 (counted from 0), each length bytes, of file into
// records in one call; how many of them could be read: all, or, read one by one after a failed
// call, those before the first that could not be read (its reason then in error).
qint64 ReadRecordRun(QFileDevice& file, qint64 length, qint64 first, qint64 count,
                     QByteArray& records, QString* error);

// Reads records 1 to n of a record file in order, in runs of about 1 MiB past the file's
// buffer: a list of many entries costs few calls and no buffer of its own for each record.
class RecordRunReader final : public RecordReader {
public:
    RecordRunReader(RecordFile& file, qint64 n);

    std::optional<QByteArrayView> Next() override;
    const QString& ErrorText() const override { return error_; }

private:
    RecordFile& file_;
    const qint64 n_;
    const qint64 length_;
    qint64 next_ = 0;  // 0-based number of the next record
    qint64 first_ = 0; // 0-based number of the first record in run_
    qint64 held_ = 0;  // records in run_
    QByteArray run_;
    QString error_;
};

// Writes records first, first + 1, ... of a record file in order, in runs of about 1 MiB: an
// import of many records costs few calls. A failure leaves its text in the file's ErrorText().
class RecordRunWriter {
public:
    RecordRunWriter(RecordFile& file, qint64 first) : file_(file), next_(first) {}

    // Takes one record (of the file's record length); false when a run could not be written.
    bool Append(QByteArrayView record);
    // Writes what is held; false when it could not be written.
    bool Finish();

private:
    RecordFile& file_;
    qint64 next_; // the record number the held run starts at
    QByteArray run_;
};
