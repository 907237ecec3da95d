#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>
#include <vector>

class QIODevice;
struct RecordView;

// The events of an event file as an iCalendar calendar (RFC 5545), for the calendars of other
// programs. Each enabled event becomes all-day VEVENTs whose days are exactly those on which a
// scan on that day finds the event's day.

// A repetition that no one recurrence rule can say (the weekly weekday moves from year to year,
// 29 February is missing in most) is written one calendar year at a time, each year its own
// VEVENT with a rule that ends with the year, from today's year to this many years later.
inline constexpr int YearsAhead = 5;

// A run of an event's days as one VEVENT holds them: the first day, then a recurrence rule
// ("FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=5"), or the further days one by one where no rule fits.
// year is 0 for a run without end, else the calendar year the run covers.
struct CalendarDays {
    QDate start;
    QByteArray rule;
    std::vector<QDate> more;
    int year = 0;
};

// The runs of one event; none when it falls on no day (a date that names none, an unknown
// repetition).
std::vector<CalendarDays> CalendarDaysOf(const RecordView& record, QDate today);

// A TEXT value: backslash, semicolon and comma escaped, each line break as "\n", other control
// characters left out; UTF-8.
QByteArray EscapedText(QStringView text);
// The same of a Windows-1252 text, escaped on its bytes: EscapedText(FromAnsi(text)).
QByteArray EscapedAnsi(QByteArrayView text);

// A content line folded at 75 octets, never inside a UTF-8 character, each part ended by CR LF.
QByteArray FoldedLine(QByteArrayView line);

// Writes the events of the event file at path to out. The file is only read. false, with the
// reason in error, when it is missing, not of our format or cannot be read, when none of its
// events falls on a day (nothing is written then), or out cannot be written (the calendar may
// then be incomplete).
bool WriteICalendar(const QString& path, QIODevice& out, const QDateTime& now, QString* error);

// The calendar's PRODID value, by which its events are known as ours elsewhere too.
QByteArray CalendarProdId();

// One event of the calendar: the stem of its UIDs ("<32 hex digits>", "-<n>" added for the n-th
// identical event) and its VEVENTs, folded lines ended by CR LF. Each VEVENT's UID is the stem,
// for an event written a year at a time the stem and "-<year>", then "@" and the program's id.
struct CalendarEvent {
    QByteArray uid;
    QByteArray vevents;
    // The event's record as the file holds it, to name the event to the user: its date text
    // ("Mar152027") and its message (Windows-1252, spaces trimmed).
    QByteArray date;
    QByteArray message;
};

// The events WriteICalendar writes, handed to take one by one in the same order, with no
// calendar around them; a file without any is no failure here. false, with the reason in error,
// as WriteICalendar; when take returns false the walk stops there and error is left as it was.
bool ForEachCalendarEvent(const QString& path, const QDateTime& now,
                          const std::function<bool(const CalendarEvent&)>& take, QString* error);
