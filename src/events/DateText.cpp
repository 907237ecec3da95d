/*
 * Converts between calendar dates and the nine-byte date text of a record, and formats dates for
 * display. DateOfDateText tries ReadWrittenDate and CalendarDate first, which need no parser, and
 * only a text of another form is rebuilt as display text and given to ReadDate. DateText is the
 * way back, and the Format functions build the display forms from a date already known.
 */
#include "DateText.h"

#include "DateReader.h"
#include "EventRecord.h"

#include <cstring>
#include <limits>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

QByteArray TwoDigits(int n) {
    return QByteArray::number(n).rightJustified(2, '0');
}

// Does not check for digits; ReadWrittenDate has done so before it calls.
int Digits(QByteArrayView text, qsizetype from, qsizetype count) {
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

} // namespace

std::optional<QDate> CalendarDate(int year, int month, int day) {
    static constexpr int Lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return year > 9999 && QDate::isValid(year, month, day)
                   ? std::optional<QDate>(QDate(year, month, day))
                   : std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > Lengths[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    // The proleptic Gregorian day number, as QDate counts it.
    const int a = (14 - month) / 12;
    const qint64 y = year + 4800 - a;
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // last: 1 January 2000 has a = 1, y = 6799 and m = 10, and comes to day 2451545.
    const qint64 m = month + 12 * a - 3;
    return QDate::fromJulianDay(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 -
                                32045);
}

DayParts PartsOf(QDate date) {
    // One day is kept per thread, so no lock is needed; the starting value is no real date's day
    // number, which makes the first call work the parts out.
    thread_local qint64 day = std::numeric_limits<qint64>::min();
    thread_local DayParts parts;
    if (date.toJulianDay() != day) {
        date.getDate(&parts.year, &parts.month, &parts.day);
        day = date.toJulianDay();
    }
    return parts;
}

std::optional<WrittenDate> ReadWrittenDate(QByteArrayView text) {
    if (text.size() < DateLength)
        return std::nullopt;
    for (qsizetype i = 3; i < DateLength; ++i)
        if (!IsDigit(text[i]))
            return std::nullopt;
    for (qsizetype i = DateLength; i < text.size(); ++i)
        if (text[i] != ' ')
            return std::nullopt;
    return WrittenDate{MonthFromAbbreviation(text.first(3)), Digits(text, 3, 2),
                       Digits(text, 5, 4)};
}

std::optional<QDate> DateOfDateText(QByteArrayView text, QDate today) {
    // The form the program writes, read without building the display text.
    if (const auto written = ReadWrittenDate(text))
        return CalendarDate(written->year, written->month, written->day);
    // Otherwise build the display form and read it as a date, as the display conversion does.
    QByteArray built = text.first(qMin<qsizetype>(3, text.size())).toByteArray();
    built += ' ';
    if (text.size() > 3)
        built += text.sliced(3, qMin<qsizetype>(2, text.size() - 3));
    // Jan0597 becomes "Jan 05,97"; Jan05 padded with spaces gets no year part, so ReadDate has to
    // take the year from today.
    if (TrimSpaces(text).size() > 5 && text.size() > 5) {
        built += ',';
        built += text.sliced(5);
    }
    // A NUL byte means no date, whatever the other characters say.
    for (char c : built)
        if (c == '\0')
            return std::nullopt;
    return ReadDate(QString::fromLatin1(built), today, DateOrder::MonthDayYear);
}

std::optional<QByteArray> DisplayDate(QByteArrayView text, QDate today) {
    const auto date = DateOfDateText(text, today);
    if (!date)
        return std::nullopt;
    return FormatDisplayDate(*date);
}

std::optional<QByteArray> DateText(QDate date) {
    const int year = date.year();
    if (!date.isValid() || year < 1 || year > 9999)
        return std::nullopt;
    // Written straight into its nine bytes: an import writes one for every record.
    QByteArray text(DateLength, Qt::Uninitialized);
    char* out = text.data();
    std::memcpy(out, MonthAbbreviation(date.month()).data(), 3);
    // 5 January 1997 gives 0, 5, 1, 9, 9, 7 behind the month; with its three letters they fill all
    // nine bytes, which start uninitialized.
    const int digits[] = {date.day() / 10, date.day() % 10, year / 1000,
                          year / 100 % 10, year / 10 % 10,  year % 10};
    for (int i = 0; i < 6; ++i)
        out[3 + i] = static_cast<char>('0' + digits[i]);
    return text;
}

QByteArray FormatDisplayDate(QDate date) {
    return MonthAbbreviation(date.month()).toByteArray() + ' ' + TwoDigits(date.day()) + ", " +
           QByteArray::number(date.year()).rightJustified(4, '0');
}

QByteArray FormatLongDate(QDate date) {
    return WeekdayAbbreviation(date.dayOfWeek()).toByteArray() + ", " + FormatDisplayDate(date);
}
