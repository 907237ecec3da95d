/*
 * Builds events and the bytes of event files in memory, so a test decides itself where they are
 * stored. Event fills one record from date text, or from a QDate that it first turns into such
 * text, and FileOf joins records behind a header. OlderFileOfOneEvent puts the same structure
 * together from records of the older layout.
 */
#include "EventFiles.h"

#include "DateText.h"
#include "HiddenTexts.h"

EventRecord Event(const QByteArray& date, qint16 activate, qint16 warn, const QByteArray& message,
                  EventFlags flags) {
    EventRecord r;
    // The text is stored unchecked, so a record can carry a day that no QDate holds, such as
    // Feb302020.
    r.Date = date;
    r.Message = message;
    r.Activate = activate;
    r.Warn = warn;
    r.Enabled = flags.Enabled;
    r.BackDated = flags.BackDated;
    r.CleanUp = flags.CleanUp;
    return r;
}

EventRecord Event(QDate date, qint16 activate, qint16 warn, const QByteArray& message,
                  EventFlags flags) {
    return Event(DateText(date).value(), activate, warn, message, flags);
}

QByteArray FileOf(const std::vector<EventRecord>& events) {
    QByteArray bytes = HeaderRecord().ToBytes();
    for (const EventRecord& e : events)
        bytes += e.ToBytes();
    return bytes;
}

std::vector<EventRecord> AwkwardEvents() {
    // Some messages are awkward too: the first has a line break, commas, a semicolon, a backslash
    // and single 0xE9 bytes, which are not valid UTF-8, and the last is 5 + 120 + 2 + 300 = 427
    // bytes long.
    return {
        Event(QDate(1990, 1, 5), Yearly, 7, "yearly jan 5\r\nwith, commas; and \\ \xe9t\xe9"),
        Event(QDate(1996, 2, 29), Yearly, 3, "yearly feb 29"),
        Event(QDate(2000, 12, 31), Yearly, 0, "yearly dec 31"),
        Event(QDate(2035, 3, 15), Yearly, 1, "yearly dated later"),
        Event(QDate(1999, 1, 31), Monthly, 2, "monthly 31st"),
        Event(QDate(2001, 4, 30), Monthly, 2, "monthly 30th"),
        Event(QDate(2010, 3, 29), Monthly, 2, "monthly 29th"),
        Event(QDate(2024, 2, 29), Monthly, 2, "monthly feb 29"),
        Event(QDate(2020, 6, 1), Monthly, 2, "monthly 1st"),
        Event(QDate(1990, 1, 5), Weekly, 0, "weekly jan 5"),
        Event(QDate(2023, 12, 31), Weekly, 0, "weekly dec 31"),
        Event(QDate(2027, 3, 1), Weekly, 0, "weekly mar 1"),
        Event(QDate(2028, 2, 29), Weekly, 0, "weekly feb 29"),
        // Due on another weekday at j = 0, so the scan never reaches the j = 1 weekday there.
        Event(QDate(2000, 12, 20), Weekly, 0, "weekly dec 20 backdated", {.BackDated = 1}),
        Event(QDate(2000, 12, 20), Weekly, 5, "weekly dec 20 warn 5"),
        Event(QDate(2000, 12, 20), Weekly, 6, "weekly dec 20 warn 6"),
        // Never due, not even at a day difference of 0.
        Event(QDate(1990, 1, 5), Yearly, -1, "yearly warn below 0"),
        Event(QDate(1990, 1, 1), Daily, 0, "daily"),
        Event(QDate(2020, 2, 29), Daily, 0, "daily feb 29"),
        Event(QDate(2028, 2, 29), Once, 2, "once feb 29"),
        Event(QDate(2026, 12, 31), Once, 0, "once with clean-up", {.CleanUp = 1}),
        Event(QDate(1990, 1, 5), Once, 0, "once long ago"),
        Event(QDate(1990, 1, 5), Yearly, 7, "switched off", {.Enabled = 0}),
        Event("Feb302020", Yearly, 7, "no such day"),
        Event(QDate(1990, 1, 5), 9, 7, "unknown repetition"),
        Event(QDate(2000, 7, 4), Yearly, 5,
              QByteArray("long ") + QByteArray(120, 'x') + "\r\n" + QByteArray(300, '\xe9')),
    };
}

QByteArray OlderFileOfOneEvent() {
    // The marker and the signature take the places of date and message, which makes the first
    // record the header; the event of 3 March 1990 follows as the second.
    return LegacyRecord{Texts().BlankMarker, Texts().OlderSignature, 0, 0, 0}.ToBytes(-1) +
           LegacyRecord{"Mar031990", "old one", 5, 1, 0}.ToBytes(-1);
}
