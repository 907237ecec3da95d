#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <optional>

// A date as read, before it is checked against the calendar.
struct DateParts {
    int year;
    int month;
    int day;
};

// Order of day, month and year in a numeric date such as 3/4/1997.
enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

// The order the user's locale writes numeric dates in (month first for the C and US locales).
DateOrder SystemDateOrder();

// Reads a date as a person types it: numeric in the given order with "/", "-" or "." between
// and a year of 4, 2 or no digits; ISO yyyy-mm-dd; or with a month name ("Jan 15, 1996",
// "15 Jan 1996", "Jan 15", "Mon, Jan 15, 1996"). Letter case and surrounding blanks are ignored.
// A missing year is the year of today. The date must exist in the calendar.
std::optional<QDate> ReadDate(QStringView text, QDate today, DateOrder order);
// What the tool reads where it asks for a date: the forms of ReadDate, and "today",
// "tomorrow", "yesterday", "+N" and "-N" days from today, a weekday's name or abbreviation (the
// next such day, today excluded) and "next" before one (the same day). Without a date, problem
// says why when the text has a date's form but names no day of the calendar ("there is no
// 30 February 2027"); it is empty when the text is no date at all.
struct TypedDate {
    std::optional<QDate> date;
    QString problem;
};
TypedDate ReadTypedDate(QStringView text, QDate today, DateOrder order);

// The same of a Windows-1252 text: ReadDate(FromAnsi(text), ...). The forms an address book
// writes most ("Mar 1, 1997", "1 Mar 1997", "1997-03-01") are read on the bytes.
std::optional<QDate> ReadDateOfAnsi(QByteArrayView text, QDate today, DateOrder order);

// English abbreviations, the names our date texts are written with.
// month: 1..12; weekday: Qt's numbering, 1 = Monday .. 7 = Sunday.
QByteArrayView MonthAbbreviation(int month);
QByteArrayView WeekdayAbbreviation(int weekday);

// 1..12 for a three-letter month abbreviation in any letter case, 0 otherwise.
int MonthFromAbbreviation(QByteArrayView name);
