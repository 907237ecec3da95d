#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <optional>

// Date text is "Mmmddyyyy" (Jan051997); the short form "Mmmdd" means that day in the current
// year. Reading follows the display conversion: month and day, then the rest as the year.

// The calendar date of a date text; nullopt when it names none.
std::optional<QDate> DateOfDateText(QByteArrayView text, QDate today);

// Month, day and year of a date text in the form the program writes: a month abbreviation, two
// digits of day and four of year, then nothing but spaces. Such a text is read without the
// display conversion, which reads it the same way. The numbers are as written and may name no
// calendar date (month 0: no month of that name). nullopt for a text of any other form.
struct WrittenDate {
    int month = 0, day = 0, year = 0;
};
std::optional<WrittenDate> ReadWrittenDate(QByteArrayView text);

// The date of a year, month and day as QDate(year, month, day) has it (no year 0), worked out
// without going through the calendar: the scan and the report take many. nullopt for no date.
std::optional<QDate> CalendarDate(int year, int month, int day);

// Year, month and day of a date, as QDate::getDate gives them; the last date asked for is kept,
// for callers that ask about the same day (today) for every record.
struct DayParts {
    int year = 0, month = 0, day = 0;
};
DayParts PartsOf(QDate date);

// "Mmm dd, yyyy" (Jan 05, 1997); nullopt when the text names no calendar date.
std::optional<QByteArray> DisplayDate(QByteArrayView text, QDate today);

// The 9-character date text of a date; nullopt for a year outside 1..9999, which has none (its
// year would not fit the field).
std::optional<QByteArray> DateText(QDate date);

// "Mmm dd, yyyy".
QByteArray FormatDisplayDate(QDate date);

// "ddd, mmm dd, yyyy" (Mon, Jan 15, 1996): the main window's date label and the report.
QByteArray FormatLongDate(QDate date);
