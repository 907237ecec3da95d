/*
 * Works out on which date an event falls, how many days that is from a given day, and whether a
 * scan lists it. RecordOccurrences reads the event's date once, Of places it in a year and DaysTo
 * measures the distance, which ListedOccurrence tests one occurrence at a time. RecordView and
 * RecordOccurrences only refer to the record they are given, so it must outlive them.
 */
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
    return RecordOccurrences(record, today).Of(j);
}

RecordOccurrences::RecordOccurrences(const RecordView& record, QDate today)
    : record_(record), today_(today), written_(ReadWrittenDate(record.date)) {
    if (written_)
        own_ = CalendarDate(written_->year, written_->month, written_->day);
}

int RecordOccurrences::LastJ() const {
    return record_.activate == Once ? 0 : 1;
}

std::optional<Occurrence> RecordOccurrences::Of(int j) const {
    // Codes outside this range stop here, which lets the default case of DaysTo take whatever is
    // left for Daily.
    if (record_.activate < Yearly || record_.activate > Once)
        return std::nullopt;
    const DayParts now = PartsOf(today_);
    if (record_.activate != Once && (now.year + j < 1 || now.year + j > 9999))
        return std::nullopt;
    std::optional<QDate> date;
    int day = 0; // the occurrence's day of the month
    if (written_) {
        // The event's own date must exist even when another year is asked for: one written as 29
        // February 2023 has no occurrence in 2024 either.
        if (!own_)
            return std::nullopt;
        date = record_.activate == Once
                   ? own_
                   : CalendarDate(now.year + j, written_->month, written_->day);
        if (!date)
            return std::nullopt;
        day = written_->day;
    } else {
        if (!DateOfDateText(record_.date, today_))
            return std::nullopt;
        // The first five characters, month and day, stay and the year is replaced, padded to four
        // digits so that the text keeps its length.
        date = record_.activate == Once
                   ? DateOfDateText(record_.date, today_)
                   : DateOfDateText(record_.date.first(5).toByteArray() +
                                        QByteArray::number(now.year + j).rightJustified(4, '0'),
                                    today_);
        if (!date)
            return std::nullopt;
        day = date->day();
    }
    const auto days = DaysTo(*date, day);
    if (!days)
        return std::nullopt;
    return Occurrence{*date, *days};
}

// The day difference by the event's repetition, when it fits 16 bits.
std::optional<qint16> RecordOccurrences::DaysTo(QDate date, int day) const {
    qint64 days = 0;
    switch (record_.activate) {
    case Yearly:
    case Once:
        days = today_.daysTo(date);
        break;
    case Monthly:
        // Only day numbers are compared: an event of the 5th is 2 days away on the 3rd and -25 on
        // the 30th.
        days = day - PartsOf(today_).day;
        break;
    case Weekly:
        // The weekday is that of the date in the year tried. If it is a Friday (6), a Monday (2)
        // gives 4 and a Saturday (7) gives -1.
        days = SundayFirstWeekday(date) - SundayFirstWeekday(today_);
        break;
    default: // Daily
        days = 0;
        break;
    }
    // A one-time event more than 32767 days ahead, about 89 years, is refused here, as the cast
    // would change its value.
    if (days < std::numeric_limits<qint16>::min() || days > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(days);
}

bool IsDueInWarning(const RecordView& record, qint16 days) {
    return (days >= 0 && days <= record.warn) ||
           ((days == -1 || days == -2) && record.backDated != 0);
}

std::optional<Occurrence> ListedOccurrence(const RecordView& record, QDate day) {
    const RecordOccurrences occurrences(record, day);
    // On 20 December 2025 an event of 5 January with 20 warning days is -349 days away as
    // occurrence 0, but 16 as occurrence 1, which is listed.
    for (int j = 0; j <= occurrences.LastJ(); ++j) {
        const auto occurrence = occurrences.Of(j);
        if (occurrence && IsDueInWarning(record, occurrence->days))
            return occurrence;
    }
    return std::nullopt;
}

bool FallsOn(const RecordView& record, QDate day) {
    const auto listed = ListedOccurrence(record, day);
    // The difference is tested, not the date: a monthly event of 14 March has 0 days on 14 June,
    // though its occurrence date is still in March.
    return listed && listed->days == 0;
}
