#include "DateText.h"

#include "DateReader.h"
#include "EventRecord.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

QByteArray TwoDigits(int n) { return QByteArray::number(n).rightJustified(2, '0'); }

} // namespace

std::optional<QDate> DateOfDateText(QByteArrayView text, QDate today) {
    // The form the program writes, read without building the display text.
    if (text.size() >= DateLength && IsDigit(text[3]) && IsDigit(text[4]) && IsDigit(text[5]) &&
        IsDigit(text[6]) && IsDigit(text[7]) && IsDigit(text[8]) &&
        TrimSpaces(text.sliced(DateLength)).isEmpty()) {
        const int month = MonthFromAbbreviation(text.first(3));
        if (month == 0)
            return std::nullopt;
        const int day = (text[3] - '0') * 10 + (text[4] - '0');
        const int year = (text[5] - '0') * 1000 + (text[6] - '0') * 100 + (text[7] - '0') * 10 +
                         (text[8] - '0');
        if (!QDate::isValid(year, month, day))
            return std::nullopt;
        return QDate(year, month, day);
    }
    // Otherwise build the display form and read it as a date, as the display conversion does.
    QByteArray built = text.first(qMin<qsizetype>(3, text.size())).toByteArray();
    built += ' ';
    if (text.size() > 3)
        built += text.sliced(3, qMin<qsizetype>(2, text.size() - 3));
    if (TrimSpaces(text).size() > 5 && text.size() > 5) {
        built += ',';
        built += text.sliced(5);
    }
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

QByteArray DateText(QDate date) {
    return MonthAbbreviation(date.month()).toByteArray() + TwoDigits(date.day()) +
           QByteArray::number(date.year()).rightJustified(4, '0');
}

QByteArray FormatDisplayDate(QDate date) {
    return MonthAbbreviation(date.month()).toByteArray() + ' ' + TwoDigits(date.day()) + ", " +
           QByteArray::number(date.year()).rightJustified(4, '0');
}

QByteArray FormatLongDate(QDate date) {
    return WeekdayAbbreviation(date.dayOfWeek()).toByteArray() + ", " + FormatDisplayDate(date);
}
