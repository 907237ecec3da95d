#include "Report.h"

#include "DateText.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "RecordFile.h"
#include "ReminderEngine.h"

#include <QIODevice>

namespace {
const QByteArray Hyphens(60, '-');
} // namespace

bool ReportWriter::Line(QByteArrayView text) {
    return Write(text.toByteArray() + "\r\n");
}

bool ReportWriter::Write(QByteArrayView bytes) {
    if (!error_.isEmpty())
        return false;
    if (out_.write(bytes.data(), bytes.size()) != bytes.size()) {
        error_ = out_.errorString();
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
    // One write a block: a report of many entries costs few calls.
    QByteArray block;
    block.reserve(banner.size() + listLine.size() + message.size() + Hyphens.size() + 10);
    block += "\r\n";
    for (QByteArrayView line : {banner, listLine, message, QByteArrayView(Hyphens)}) {
        block += line;
        block += "\r\n";
    }
    return Write(block);
}

bool ReportWriter::WriteEntry(const ListEntry& entry) {
    return WriteBlock(BannerTextOf(entry, today_).toLatin1(), ListLine(entry, today_),
                      TrimSpaces(entry.Message));
}

QString BannerTextOf(const ListEntry& entry, QDate today) {
    const auto occurrence = OccurrenceDate(entry.Occurrence, today);
    return occurrence ? BannerText(occurrence->daysTo(today)) : QString();
}

namespace {

QByteArrayView TrimmedView(QByteArrayView text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

bool WriteReport(QIODevice& out, RecordFile& listFile, qint64 count, QDate today, QString* error) {
    ReportWriter report(out, today);
    bool ok = report.WriteHeading();
    for (qint64 k = 1; ok && k <= count; ++k) {
        const auto bytes = listFile.Read(k);
        if (!bytes) {
            if (error)
                *error = listFile.ErrorText();
            return false;
        }
        // The entry's fields as they lie in the record, as WriteEntry would take them.
        const QByteArrayView entry(*bytes);
        const QByteArrayView occurrence = entry.first(DateLength);
        const auto date = OccurrenceDate(occurrence, today);
        ok = report.WriteBlock(date ? BannerText(date->daysTo(today)).toLatin1() : QByteArray(),
                               ListLine(occurrence, entry.sliced(DateLength, DateLength), today),
                               TrimmedView(entry.sliced(2 * DateLength, MessageLength)));
    }
    if (!ok && error)
        *error = report.ErrorText();
    return ok;
}
