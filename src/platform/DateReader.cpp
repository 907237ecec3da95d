/*
 * Turns dates as people and files write them into calendar dates, and supplies the English
 * abbreviations of months and weekdays. ReadDate and ReadTypedDate lower the text's case and hand
 * it to ReadDateParts, which recognizes a form without asking the calendar; Valid does that
 * afterwards, so ReadTypedDate can tell an impossible date from text that is no date.
 * ReadDateOfAnsi tries QuickDate on the raw bytes first and decodes them for ReadDate only when
 * the form is another.
 */
#include "DateReader.h"

#include "CodePage.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <array>

namespace {

constexpr std::array<const char*, 12> MonthNames = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<const char*, 7> WeekdayNames = {"monday", "tuesday",  "wednesday", "thursday",
                                                     "friday", "saturday", "sunday"};
constexpr std::array<const char*, 12> MonthAbbrev = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> WeekdayAbbrev = {"Mon", "Tue", "Wed", "Thu",
                                                      "Fri", "Sat", "Sun"};

// A full name, or its first three letters with an optional full stop. Compared in place: an
// address-book import reads a date for every record.
int MatchName(QStringView word, const auto& names) {
    // The word must already be in lower case, as the names are. The result counts from 1, which
    // leaves 0 for no match.
    QStringView w = word;
    const bool stop = w.endsWith(u'.');
    if (stop)
        w.chop(1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QLatin1String name(names[i]);
        // A full stop marks an abbreviation, so "jan", "jan." and "january" match but "january."
        // does not.
        if ((!stop && w == name) || w == name.left(3))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// Two digits fall into 1930 to 2029: "29" gives 2029 and "30" gives 1930. No digits mean the year
// of today, and other lengths are taken as written.
int ExpandYear(const QString& digits, QDate today) {
    if (digits.isEmpty())
        return today.year();
    const int y = digits.toInt();
    if (digits.size() == 2)
        return y < 30 ? 2000 + y : 1900 + y;
    return y;
}

DateParts Parts(int y, int m, int d) {
    return {y, m, d};
}

std::optional<QDate> Valid(int y, int m, int d) {
    if (!QDate::isValid(y, m, d))
        return std::nullopt;
    return QDate(y, m, d);
}

} // namespace

DateOrder SystemDateOrder() {
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        return DateOrder::MonthDayYear;
    // Lower case makes the month's 'M' findable as 'm'; only the positions of the first d, m and y
    // count. For "dd/mm/yyyy" they are 0, 3 and 6, which gives day first.
    const QString format = locale.dateFormat(QLocale::ShortFormat).toLower();
    const auto d = format.indexOf('d');
    const auto m = format.indexOf('m');
    const auto y = format.indexOf('y');
    if (d < 0 || m < 0 || y < 0)
        return DateOrder::MonthDayYear;
    if (y < m && m < d)
        return DateOrder::YearMonthDay;
    if (d < m)
        return DateOrder::DayMonthYear;
    return DateOrder::MonthDayYear;
}

namespace {

// The year, month and day a text names, read as ReadDate reads it but not yet checked against
// the calendar.
std::optional<DateParts> ReadDateParts(const QString& s, QDate today, DateOrder order) {
    if (s.isEmpty())
        return std::nullopt;

    // Only the month-name forms begin with a letter.
    const bool numericForm = s[0].isDigit();
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    // A default-constructed match reports no match, so text that begins with a letter skips both
    // patterns without running them.
    if (const auto m = numericForm ? iso.match(s) : QRegularExpressionMatch(); m.hasMatch())
        return Parts(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());

    // The \2 demands the same separator again: "3/4/97" matches and "3/4-97" does not. The year
    // may be left out, which leaves capture 4 empty.
    static const QRegularExpression numeric(
        QStringLiteral("^(\\d{1,4})([/.\\-])(\\d{1,2})(?:\\2(\\d{2}|\\d{4}))?$"));
    if (const auto m = numericForm ? numeric.match(s) : QRegularExpressionMatch(); m.hasMatch()) {
        const QString a = m.captured(1), b = m.captured(3), c = m.captured(4);
        if (order == DateOrder::YearMonthDay) {
            // Year first needs all three parts.
            if (c.isEmpty() || (a.size() != 2 && a.size() != 4))
                return std::nullopt;
            return Parts(ExpandYear(a, today), b.toInt(), c.toInt());
        }
        // A first part of three or four digits can be neither day nor month, so "1997/3/4" is
        // refused unless the order is year first.
        if (a.size() > 2)
            return std::nullopt;
        // "3/4/97" becomes 4 March 1997 with the month first and 3 April 1997 with the day first.
        const int year = ExpandYear(c, today);
        return order == DateOrder::MonthDayYear ? Parts(year, a.toInt(), b.toInt())
                                                : Parts(year, b.toInt(), a.toInt());
    }

    // Month-name forms: words (each with an optional full stop), numbers and full stops,
    // separated by blanks and commas; nothing else may occur.
    const auto isLetter = [](QChar ch) { return ch >= u'a' && ch <= u'z'; };
    const auto isDigit = [](QChar ch) { return ch >= u'0' && ch <= u'9'; };
    QStringList tokens;
    // Each pass begins at i and leaves j behind the token, at least one character on, so the loop
    // ends. "jan. 15, 1996" gives "jan.", "15" and "1996". A full stop belongs to the word before
    // it; after a number it becomes a token of its own, which matches no month, so "15. jan" is
    // refused.
    for (qsizetype i = 0, j = 0; i < s.size(); i = j) {
        j = i + 1;
        if (isLetter(s[i])) {
            while (j < s.size() && isLetter(s[j]))
                ++j;
            if (j < s.size() && s[j] == u'.')
                ++j;
        } else if (isDigit(s[i])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
        } else if (s[i] == u',' || s[i] == u' ') {
            continue;
        } else if (s[i] != u'.') {
            return std::nullopt;
        }
        tokens << s.mid(i, j - i);
    }
    if (tokens.isEmpty())
        return std::nullopt;
    // The weekday is dropped without being compared with the date. At least three tokens are
    // needed, so that a month and a day remain, as in "mon, jan 15".
    if (tokens.size() >= 3 && MatchName(tokens.front(), WeekdayNames) != 0)
        tokens.removeFirst();

    auto isNumber = [](const QString& t) { return !t.isEmpty() && t[0].isDigit(); };
    auto yearOf = [&](const QString& t) -> std::optional<int> {
        if (t.size() != 2 && t.size() != 4)
            return std::nullopt;
        return ExpandYear(t, today);
    };
    if (tokens.size() == 2 || tokens.size() == 3) {
        // Month stays 0 when the first two tokens are both numbers or both words, and the check
        // below then refuses the text along with unknown month names.
        int month = 0;
        QString day, year;
        if (!isNumber(tokens[0]) && isNumber(tokens[1])) {
            month = MatchName(tokens[0], MonthNames);
            day = tokens[1];
            if (tokens.size() == 3)
                year = tokens[2];
        } else if (isNumber(tokens[0]) && !isNumber(tokens[1])) {
            day = tokens[0];
            month = MatchName(tokens[1], MonthNames);
            if (tokens.size() == 3)
                year = tokens[2];
        }
        if (month == 0 || day.size() > 2)
            return std::nullopt;
        int y = today.year();
        if (!year.isEmpty()) {
            if (!isNumber(year))
                return std::nullopt;
            const auto parsed = yearOf(year);
            if (!parsed)
                return std::nullopt;
            y = *parsed;
        }
        return Parts(y, month, day.toInt());
    }
    return std::nullopt;
}

} // namespace

std::optional<QDate> ReadDate(QStringView text, QDate today, DateOrder order) {
    const auto parts = ReadDateParts(text.toString().trimmed().toLower(), today, order);
    if (!parts)
        return std::nullopt;
    return Valid(parts->year, parts->month, parts->day);
}

TypedDate ReadTypedDate(QStringView text, QDate today, DateOrder order) {
    // The text is simplified so that several blanks after "next" count as one; the comparison and
    // the cut at five characters below rely on that.
    const QString s = text.toString().trimmed().toLower().simplified();
    static const QRegularExpression days(QStringLiteral("^([+-])(\\d{1,5})$"));
    if (s == u"today")
        return {today, {}};
    if (s == u"tomorrow")
        return {today.addDays(1), {}};
    if (s == u"yesterday")
        return {today.addDays(-1), {}};
    // The sign is required, so a bare number is not taken for a count of days. The five-digit
    // limit keeps the count at 99999 or less.
    if (const auto m = days.match(s); m.hasMatch()) {
        const qint64 n = m.captured(2).toLongLong();
        return {today.addDays(m.captured(1) == u"-" ? -n : n), {}};
    }
    const QStringView weekday = s.startsWith(u"next ") ? QStringView(s).sliced(5) : QStringView(s);
    // The 6 keeps the left side of the remainder from going negative, and the 1 added last
    // excludes today. On a Wednesday (3), Monday (1) gives (1 - 3 + 6) % 7 + 1 = 5 days, and
    // Wednesday itself gives 6 % 7 + 1 = 7.
    if (const int wanted = MatchName(weekday, WeekdayNames); wanted != 0) {
        // The next such day, today excluded: a week ahead when today is that day.
        const int ahead = (wanted - today.dayOfWeek() + 6) % 7 + 1;
        return {today.addDays(ahead), {}};
    }
    const auto parts = ReadDateParts(s, today, order);
    // Neither a date nor a problem: the text has no form of a date at all.
    if (!parts)
        return {};
    if (const auto date = Valid(parts->year, parts->month, parts->day))
        return {date, {}};
    // This must come before the month's name is looked up below, as it keeps the index into
    // MonthNames within 0 to 11.
    if (parts->month < 1 || parts->month > 12)
        return {std::nullopt, QStringLiteral("there is no month ") + QString::number(parts->month)};
    if (parts->year < 1)
        return {std::nullopt, QStringLiteral("there is no year ") + QString::number(parts->year)};
    QString month = QLatin1String(MonthNames[parts->month - 1]);
    month[0] = month[0].toUpper();
    return {std::nullopt, QStringLiteral("there is no ") + QString::number(parts->day) +
                              QLatin1Char(' ') + month + QLatin1Char(' ') +
                              QString::number(parts->year)};
}

// A month out of range gives an empty view. The view otherwise refers to a string literal, so it
// stays valid for the whole run.
QByteArrayView MonthAbbreviation(int month) {
    if (month < 1 || month > 12)
        return {};
    return QByteArrayView(MonthAbbrev[month - 1]);
}

QByteArrayView WeekdayAbbreviation(int weekday) {
    if (weekday < 1 || weekday > 7)
        return {};
    return QByteArrayView(WeekdayAbbrev[weekday - 1]);
}

int MonthFromAbbreviation(QByteArrayView name) {
    // The key below reads exactly three characters, so other lengths have to leave here.
    if (name.size() != 3)
        return 0;
    // The three letters in lower case as one number, compared with each month's: every date
    // text of a large file is read through here.
    const auto lower = [](char c) {
        return static_cast<quint32>(static_cast<unsigned char>(
            c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c));
    };
    // Each letter has its own eight bits, so two keys are equal only when all three letters are.
    // The cast to unsigned char in lower keeps a byte above 0x7f from spreading into its
    // neighbours' bits.
    const auto key = [&](const char* text) {
        return lower(text[0]) | lower(text[1]) << 8 | lower(text[2]) << 16;
    };
    const quint32 wanted = key(name.data());
    for (int m = 0; m < 12; ++m)
        if (key(MonthAbbrev[m]) == wanted)
            return m + 1;
    return 0;
}

namespace {

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The blanks that trimming the text takes away, as bytes: tab to CR, space and no-break space.
bool IsBlankByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == ' ' || (b >= 0x09 && b <= 0x0d) || b == 0xa0;
}

// Digits from at, at least min and at most max of them; their number, or -1.
int DigitsAt(QByteArrayView text, qsizetype& at, int min, int max) {
    // Moves at past the digits it read, also when it then returns -1, so a caller has to give up
    // on failure or keep the old position.
    int n = 0, count = 0;
    while (at < text.size() && count < max && IsAsciiDigit(text[at])) {
        n = n * 10 + (text[at] - '0');
        ++at;
        ++count;
    }
    // A further digit after the longest run allowed is a failure, not the start of the next part:
    // with max 4, "19970" gives -1 rather than 1997.
    return count >= min && (at == text.size() || !IsAsciiDigit(text[at])) ? n : -1;
}

// A month's three-letter abbreviation in any case at at; its number, or 0.
int MonthAt(QByteArrayView text, qsizetype& at) {
    // A fourth letter means a longer word, so "March" is refused here and left to ReadDate, which
    // knows full names. Unlike DigitsAt, this moves at only on success.
    if (at + 3 > text.size() || (at + 3 < text.size() && IsAsciiLetter(text[at + 3])))
        return 0;
    char word[3];
    for (int i = 0; i < 3; ++i) {
        const char c = text[at + i];
        if (!IsAsciiLetter(c))
            return 0;
        // Setting bit 0x20 turns an ASCII capital into its small letter and leaves a small one
        // unchanged.
        word[i] = static_cast<char>(c | 0x20);
    }
    for (std::size_t m = 0; m < MonthAbbrev.size(); ++m) {
        const char* name = MonthAbbrev[m];
        if (word[0] == (name[0] | 0x20) && word[1] == name[1] && word[2] == name[2]) {
            at += 3;
            return static_cast<int>(m) + 1;
        }
    }
    return 0;
}

// The outer optional always holds a value here: the form was recognized. The inner one is empty
// when the calendar has no such day, as for 30 February.
std::optional<std::optional<QDate>> Named(int year, int month, int day) {
    return std::optional<std::optional<QDate>>(std::in_place, Valid(year, month, day));
}

// "yyyy-m-d", "Mmm d, yyyy" and "d Mmm yyyy" exactly (blanks around them aside): the date they
// name, or nothing when the text has another form. These read the same in every date order.
std::optional<std::optional<QDate>> QuickDate(QByteArrayView text) {
    // Blanks are cut from both ends first, so that ends() can demand that nothing follows the
    // date.
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsBlankByte(text[begin]))
        ++begin;
    while (end > begin && IsBlankByte(text[end - 1]))
        --end;
    const QByteArrayView s = text.sliced(begin, end - begin);
    qsizetype at = 0;
    const auto ends = [&s, &at] { return at == s.size(); };
    const auto take = [&s, &at](char c) {
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    if (s.isEmpty())
        return std::nullopt;
    if (IsAsciiDigit(s[0])) {
        const int first = DigitsAt(s, at, 1, 4);
        if (first < 0)
            return std::nullopt;
        // Only a run of four digits is a year here. "97-3-1" leaves at on 2, fails the blank asked
        // for below and goes to ReadDate, where the date order decides.
        if (at == 4 && take('-')) { // yyyy-m-d
            const int month = DigitsAt(s, at, 1, 2);
            if (month < 0 || !take('-'))
                return std::nullopt;
            const int day = DigitsAt(s, at, 1, 2);
            if (day < 0 || !ends())
                return std::nullopt;
            return Named(first, month, day);
        }
        if (at > 2 || !take(' ')) // d Mmm yyyy
            return std::nullopt;
        const int month = MonthAt(s, at);
        if (month == 0 || !take(' '))
            return std::nullopt;
        const qsizetype yearAt = at;
        const int year = DigitsAt(s, at, 4, 4);
        if (year < 0 || at != yearAt + 4 || !ends())
            return std::nullopt;
        return Named(year, month, first);
    }
    // For "Mar 1, 1997" at goes from 0 to 3 after the month, 4 after the blank, 5 after the day, 7
    // after the comma and blank, and 11 at the end. Two blanks in a row or a missing comma leave
    // the text to ReadDate.
    const int month = MonthAt(s, at); // Mmm d, yyyy
    if (month == 0 || !take(' '))
        return std::nullopt;
    const int day = DigitsAt(s, at, 1, 2);
    if (day < 0 || !take(',') || !take(' '))
        return std::nullopt;
    const int year = DigitsAt(s, at, 4, 4);
    if (year < 0 || !ends())
        return std::nullopt;
    return Named(year, month, day);
}

} // namespace

std::optional<QDate> ReadDateOfAnsi(QByteArrayView text, QDate today, DateOrder order) {
    // This tests the outer optional only: "Feb 30, 2027" is recognized and returns no date at
    // once, without a second reading by ReadDate.
    if (const auto quick = QuickDate(text))
        return *quick;
    return ReadDate(FromAnsi(text), today, order);
}
