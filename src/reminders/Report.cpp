/*
 * Turns list records into a plain-text report and can put it into a file that appears only once it
 * is complete. WriteReportFile opens the file, optionally lays another device over it and hands
 * that to WriteReport, which pulls one record at a time from a reader and passes its fields to a
 * ReportWriter. The writer keeps the output, the day that dates are measured against, one reused
 * buffer and the first error. The heading must go out before the entries, and the first failure
 * ends the run.
 */
#include "Report.h"

#include "DateText.h"
#include "DialogService.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "HiddenTexts.h"
#include "RecordFile.h"
#include "RecordRuns.h"
#include "ReminderEngine.h"

#include <QIODevice>
#include <QSaveFile>
#include <cstring>

namespace {
const QByteArray Hyphens(60, '-');
} // namespace

bool ReportWriter::Line(QByteArrayView text) {
    return Write(text.toByteArray() + "\r\n");
}

// The first failure sticks: once error_ is set, later calls return false without touching the
// device, so ErrorText keeps the original reason.
bool ReportWriter::Write(QByteArrayView bytes) {
    if (!error_.isEmpty())
        return false;
    if (!WriteWhole(out_, bytes)) {
        error_ = out_.errorString();
        // An empty error_ means that nothing has failed, so a device that gives no text still
        // needs one here.
        if (error_.isEmpty())
            error_ = QStringLiteral("Write failed");
        return false;
    }
    return true;
}

bool ReportWriter::WriteHeading() {
    return Line(Texts().AppTitle) && Line(Texts().NoticeLine) && Line({}) &&
           Line("Date: " + FormatLongDate(today_)) && Line({}) && Line(Hyphens);
}

bool ReportWriter::WriteBlock(QByteArrayView banner, QByteArrayView listLine,
                              QByteArrayView message) {
    // Empties the buffer but keeps its memory for the next block.
    block_.resize(0);
    block_ += "\r\n";
    for (QByteArrayView line : {banner, listLine, message, QByteArrayView(Hyphens)}) {
        block_ += line;
        block_ += "\r\n";
    }
    return Write(block_);
}

bool ReportWriter::WriteEntry(const ListEntry& entry) {
    return WriteEntry(entry.Occurrence, entry.OwnDate, entry.Message);
}

// Put together in one buffer used again for every block, byte by byte: one write a block, and a
// report of many entries costs few calls and no texts of their own.
bool ReportWriter::WriteEntry(QByteArrayView occurrence, QByteArrayView ownDate,
                              QByteArrayView message) {
    const auto date = OccurrenceDate(occurrence, today_);
    const QByteArrayView text = WithoutSurroundingSpaces(message);
    // An upper bound, since the pointer writes below do no checking: both rooms, the message, the
    // hyphens and five line ends of two bytes. A 10-byte message needs the two rooms plus 10 + 60
    // + 10.
    block_.resize(BannerRoom + ListLineRoom + text.size() + Hyphens.size() + 5 * 2);
    char* const start = block_.data();
    char* at = start;
    const auto lineEnd = [&at] {
        *at++ = '\r';
        *at++ = '\n';
    };
    lineEnd();
    // Positive for a past occurrence: 1 May seen on 3 May gives 2. Without a date the banner line
    // stays empty, but its line end is still written.
    if (date)
        at = PutBannerText(at, date->daysTo(today_));
    lineEnd();
    // A null result leaves at in place, so the list line is empty and the block keeps its five
    // lines.
    if (char* end = PutListLine(at, date, ownDate, today_))
        at = end;
    lineEnd();
    std::memcpy(at, text.data(), static_cast<std::size_t>(text.size()));
    at += text.size();
    lineEnd();
    std::memcpy(at, Hyphens.constData(), static_cast<std::size_t>(Hyphens.size()));
    at += Hyphens.size();
    lineEnd();
    // Only the part filled is written, not the spare room.
    return Write(QByteArrayView(start, at - start));
}

bool WriteReport(QIODevice& out, RecordFile& listFile, qint64 count, QDate today, QString* error,
                 const std::function<void(qint64 k)>& beforeEntry) {
    RecordRunReader entries(listFile, count);
    return WriteReport(out, entries, count, today, error, beforeEntry);
}

bool WriteReport(QIODevice& out, RecordReader& entries, qint64 count, QDate today, QString* error,
                 const std::function<void(qint64 k)>& beforeEntry) {
    ReportWriter report(out, today);
    bool ok = report.WriteHeading();
    // A count of 0 gives the heading alone. A failed write stops the loop before another entry is
    // read.
    for (qint64 k = 1; ok && k <= count; ++k) {
        if (beforeEntry)
            beforeEntry(k);
        const auto bytes = entries.Next();
        if (!bytes) {
            if (error)
                *error = entries.ErrorText();
            return false;
        }
        // The entry's fields as they lie in the record.
        const QByteArrayView entry(*bytes);
        // These are views into bytes, which must outlive the call, and the record must be long
        // enough to cover all three ranges.
        ok = report.WriteEntry(entry.sliced(ListEntryLayout::Occurrence, DateLength),
                               entry.sliced(ListEntryLayout::OwnDate, DateLength),
                               entry.sliced(ListEntryLayout::Message, MessageLength));
    }
    if (!ok && error)
        *error = report.ErrorText();
    return ok;
}

FileDialogRequest PrintToFileRequest() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.title = QStringLiteral("Print to File");
    request.initialName = QStringLiteral("REPORT.TXT");
    request.filter = QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    request.defaultExtension = QStringLiteral("TXT");
    request.pathMustExist = true;
    request.confirmOverwrite = true;
    request.hideReadOnly = true;
    return request;
}

bool WriteReportFile(const QString& path, RecordFile& listFile, qint64 count, QDate today,
                     const ReportDeviceMaker& device, QString& error,
                     const std::function<void(qint64 k)>& beforeEntry) {
    RecordRunReader entries(listFile, count);
    return WriteReportFile(path, entries, count, today, device, error, beforeEntry);
}

bool WriteReportFile(const QString& path, RecordReader& entries, qint64 count, QDate today,
                     const ReportDeviceMaker& device, QString& error,
                     const std::function<void(qint64 k)>& beforeEntry) {
    // QSaveFile writes to a temporary file and renames it over path in commit, so returning
    // earlier leaves an existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    // Declared after file so that it is destroyed first, as it may still refer to it.
    std::unique_ptr<QIODevice> channel;
    if (device)
        channel = device(file);
    QIODevice& out = channel ? *channel : static_cast<QIODevice&>(file);
    if (!WriteReport(out, entries, count, today, &error, beforeEntry)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
