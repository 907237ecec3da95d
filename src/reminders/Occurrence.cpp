#include "Occurrence.h"

#include "DateText.h"
#include "EventRecord.h"

#include <QByteArray>
#include <limits>

namespace {

// Sunday = 1 .. Saturday = 7, the numbering the weekly day difference counts in.
int SundayFirstWeekday(QDate date) {
    return date.dayOfWeek() % 7 + 1;
}

} // namespace

RecordView::RecordView(QByteArrayView bytes)
    : date(bytes.sliced(EventRecordLayout::Date, DateLength)),
      message(bytes.sliced(EventRecordLayout::Message, MessageLength)),
      warn(ReadInt16(bytes, EventRecordLayout::Warn)),
      activate(ReadInt16(bytes, EventRecordLayout::Activate)),
      enabled(ReadInt16(bytes, EventRecordLayout::Enabled)),
      backDated(ReadInt16(bytes, EventRecordLayout::BackDated)),
      cleanUp(ReadInt16(bytes, EventRecordLayout::CleanUp)) {}

std::optional<Occurrence> OccurrenceOf(const RecordView& record, int j, QDate today) {
    if (record.activate < Yearly || record.activate > Once)
        return std::nullopt;
    const DayParts now = PartsOf(today);
    if (record.activate != Once && (now.year + j < 1 || now.year + j > 9999))
        return std::nullopt;
    const auto written = ReadWrittenDate(record.date);
    std::optional<QDate> date;
    int day = 0; // the occurrence's day of the month
    if (written) {
        if (!CalendarDate(written->year, written->month, written->day))
            return std::nullopt;
        const int year = record.activate == Once ? written->year : now.year + j;
        date = CalendarDate(year, written->month, written->day);
        if (!date)
            return std::nullopt;
        day = written->day;
    } else {
        if (!DateOfDateText(record.date, today))
            return std::nullopt;
        date = record.activate == Once
                   ? DateOfDateText(record.date, today)
                   : DateOfDateText(record.date.first(5).toByteArray() +
                                        QByteArray::number(now.year + j).rightJustified(4, '0'),
                                    today);
        if (!date)
            return std::nullopt;
        day = date->day();
    }
    qint64 days = 0;
    switch (record.activate) {
    case Yearly:
    case Once:
        days = today.daysTo(*date);
        break;
    case Monthly:
        days = day - now.day;
        break;
    case Weekly:
        days = SundayFirstWeekday(*date) - SundayFirstWeekday(today);
        break;
    default: // Daily
        days = 0;
        break;
    }
    if (days < std::numeric_limits<qint16>::min() || days > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return Occurrence{*date, static_cast<qint16>(days)};
}

bool IsDueInWarning(const RecordView& record, qint16 days) {
    return (days >= 0 && days <= record.warn) ||
           ((days == -1 || days == -2) && record.backDated != 0);
}

std::optional<Occurrence> ListedOccurrence(const RecordView& record, QDate day) {
    const int lastJ = record.activate == Once ? 0 : 1;
    for (int j = 0; j <= lastJ; ++j) {
        const auto occurrence = OccurrenceOf(record, j, day);
        if (occurrence && IsDueInWarning(record, occurrence->days))
            return occurrence;
    }
    return std::nullopt;
}

bool FallsOn(const RecordView& record, QDate day) {
    const auto listed = ListedOccurrence(record, day);
    return listed && listed->days == 0;
}
