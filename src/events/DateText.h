#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <optional>

// Date text is "Mmmddyyyy" (Jan051997); the short form "Mmmdd" means that day in the current
// year. Reading follows the display conversion: month and day, then the rest as the year.

// The calendar date of a date text; nullopt when it names none.
std::optional<QDate> DateOfDateText(QByteArrayView text, QDate today);

// "Mmm dd, yyyy" (Jan 05, 1997); nullopt when the text names no calendar date.
std::optional<QByteArray> DisplayDate(QByteArrayView text, QDate today);

// The 9-character date text of a date.
QByteArray DateText(QDate date);

// "Mmm dd, yyyy".
QByteArray FormatDisplayDate(QDate date);

// "ddd, mmm dd, yyyy" (Mon, Jan 15, 1996): the main window's date label and the report.
QByteArray FormatLongDate(QDate date);
