#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;
struct FileDialogRequest;
class RecordFile;
class RecordReader;
struct ListEntry;

// The printed report of the reminder list: a heading, then one block an entry, written as it
// goes so that no list is held in memory. Every line ends with CR LF; texts from the event file
// keep their own bytes. Print to File and the command-line tool both write it through here, so
// their reports are the same to the byte.
class ReportWriter {
public:
    ReportWriter(QIODevice& out, QDate today) : out_(out), today_(today) {}

    // The title, the notice line, the date and a line of hyphens.
    bool WriteHeading();
    // One block: the banner text, the list line and the message as they are shown.
    bool WriteBlock(QByteArrayView banner, QByteArrayView listLine, QByteArrayView message);
    // The block of a list entry, with the texts that showing it puts on the screen.
    bool WriteEntry(const ListEntry& entry);
    // The same from the entry's three fields.
    bool WriteEntry(QByteArrayView occurrence, QByteArrayView ownDate, QByteArrayView message);

    // The system's text for the first failed write.
    const QString& ErrorText() const { return error_; }

private:
    bool Line(QByteArrayView text);
    bool Write(QByteArrayView bytes);

    QIODevice& out_;
    QDate today_;
    QByteArray block_; // the block being put together
    QString error_;
};

// The whole report of list entries 1 to count. false, with the reason in error, when an entry
// cannot be read or the report cannot be written. beforeEntry, when given, runs before entry k
// is read (the window shows each entry as it is written).
bool WriteReport(QIODevice& out, RecordFile& listFile, qint64 count, QDate today, QString* error,
                 const std::function<void(qint64 k)>& beforeEntry = {});
// The same, of the first count entries that entries reads.
bool WriteReport(QIODevice& out, RecordReader& entries, qint64 count, QDate today, QString* error,
                 const std::function<void(qint64 k)>& beforeEntry = {});

// Makes the device a report is written through over the report's file; empty: the file itself.
using ReportDeviceMaker = std::function<std::unique_ptr<QIODevice>(QIODevice& file)>;

// The Save dialog of Print to File.
FileDialogRequest PrintToFileRequest();

// The whole report, as WriteReport writes it, into the file at path. The file takes its name only
// when it is whole: a failure leaves an earlier file of that name as it was and no part of the
// new one, and says why in error.
bool WriteReportFile(const QString& path, RecordFile& listFile, qint64 count, QDate today,
                     const ReportDeviceMaker& device, QString& error,
                     const std::function<void(qint64 k)>& beforeEntry = {});
// The same, of the first count entries that entries reads.
bool WriteReportFile(const QString& path, RecordReader& entries, qint64 count, QDate today,
                     const ReportDeviceMaker& device, QString& error,
                     const std::function<void(qint64 k)>& beforeEntry = {});
