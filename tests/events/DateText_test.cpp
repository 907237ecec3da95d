/*
 * Checks the conversions between QDate and the nine-byte date text of a record, such as
 * "Jan051997", and the two forms meant for display. Tables run accepted and rejected texts through
 * DisplayDate and ReadWrittenDate, while a loop writes each day of about five years with DateText
 * and reads it back. Where a text lacks its year, the current day passed in supplies it, so the
 * tests hand over fixed dates. DisplayDate also checks that the day exists; ReadWrittenDate only
 * splits the written form into numbers.
 */
#include "DateText.h"
#include "HiddenTexts.h"

#include <gtest/gtest.h>

namespace {
// Fixed, so the year given to a text such as "Jan05" does not move with the clock.
const QDate Today(2026, 3, 14);
} // namespace

TEST(DisplayDate, ConvertsDateTextsAndRejectsWhatNamesNoDate) {
    struct Case {
        QByteArray text;
        const char* expected; // nullptr: the conversion fails
    };
    // Trailing spaces count as padding, but NUL bytes do not, so "Jan05" followed by four NULs
    // fails. February tries the calendar: 1996 is a leap year, while 1900 is none, being divisible
    // by 100 but not by 400.
    const Case cases[] = {
        {"Jan051997", "Jan 05, 1997"},
        {"jan051997", "Jan 05, 1997"},
        {"Dec311999", "Dec 31, 1999"},
        {"Jan05", "Jan 05, 2026"},     // no year: the current one
        {"Jan05    ", "Jan 05, 2026"}, // the short form in a 9-character field
        {"Feb291996", "Feb 29, 1996"},
        {"Jan051997   ", "Jan 05, 1997"},
        {"Feb301997", nullptr},
        {"Feb291997", nullptr},
        {"Feb291900", nullptr},
        {"Jan001997", nullptr},
        {"Jan321997", nullptr},
        {"Xyz051997", nullptr},
        {"Jan0x1997", nullptr},
        {"Feb30", nullptr},
        {"         ", nullptr},
        {"", nullptr},
        {"J", nullptr},
        {QByteArray("Jan") + QByteArray(1, '\0') + "51997", nullptr},
        {QByteArray("Jan05\0\0\0\0", 9), nullptr},
        {"\xC4\xE4\xD8\xFF\x80\x81\x8D\x8F\x90", nullptr},
        {Texts().BlankMarker + "   ", nullptr},
        {Texts().BlankMarker, nullptr},
    };
    for (const Case& c : cases) {
        const auto shown = DisplayDate(c.text, Today);
        if (c.expected) {
            ASSERT_TRUE(shown.has_value()) << c.text.toStdString();
            EXPECT_EQ(*shown, QByteArray(c.expected)) << c.text.toStdString();
        } else {
            // The message dereferences shown only when the check fails, which is just when it
            // holds a value.
            EXPECT_FALSE(shown.has_value())
                << c.text.toStdString() << " -> " << shown->toStdString();
        }
    }
}

TEST(DisplayDate, TheCurrentYearComesFromToday) {
    EXPECT_EQ(DisplayDate("Feb29", QDate(2024, 6, 1)), QByteArray("Feb 29, 2024"));
    EXPECT_FALSE(DisplayDate("Feb29", QDate(2026, 6, 1)).has_value());
}

TEST(DateText, EveryDayOfLeapAndCommonYearsRoundTrips) {
    // The range takes in the leap years 1996 and 2000, the second by the rule of 400.
    for (QDate d(1995, 12, 25); d <= QDate(2001, 1, 5); d = d.addDays(1)) {
        const QByteArray text = DateText(d).value();
        ASSERT_EQ(text.size(), 9) << text.toStdString();
        ASSERT_EQ(DateOfDateText(text, Today), d) << text.toStdString();
        ASSERT_EQ(DisplayDate(text, Today), FormatDisplayDate(d)) << text.toStdString();
    }
}

TEST(DateText, WritesTheFixedForms) {
    EXPECT_EQ(DateText(QDate(1997, 1, 5)), QByteArray("Jan051997"));
    EXPECT_EQ(DateText(QDate(2030, 12, 31)), QByteArray("Dec312030"));
    EXPECT_EQ(DateText(QDate(999, 7, 4)), QByteArray("Jul040999"));
    // No year beyond four digits fits the field: such a date has no text at all.
    for (const QDate& none : {QDate(10000, 1, 9), QDate(-1, 7, 4), QDate()})
        EXPECT_EQ(DateText(none), std::nullopt) << none.toString().toStdString();
    EXPECT_EQ(FormatDisplayDate(QDate(1997, 1, 5)), QByteArray("Jan 05, 1997"));
    EXPECT_EQ(FormatLongDate(QDate(1996, 1, 15)), QByteArray("Mon, Jan 15, 1996"));
    EXPECT_EQ(FormatLongDate(QDate(2026, 3, 14)), QByteArray("Sat, Mar 14, 2026"));
}

TEST(DateText, OnlyTheWrittenFormIsReadAsNumbers) {
    struct Case {
        QByteArray text;
        std::optional<WrittenDate> expected;
    };
    const Case cases[] = {
        {"Jan051997", WrittenDate{1, 5, 1997}},
        {"dec311999  ", WrittenDate{12, 31, 1999}},
        // As written, whether or not they name a day: the caller checks the calendar.
        {"Feb301997", WrittenDate{2, 30, 1997}},
        {"Xyz051997", WrittenDate{0, 5, 1997}},
        {"Jan05", std::nullopt},
        {"Jan05    ", std::nullopt},
        {"Jan 51997", std::nullopt},
        {"Jan051997x", std::nullopt},
        {QByteArray("Jan051997\0", 10), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto read = ReadWrittenDate(c.text);
        // A mismatch ends the test here, so c.expected surely holds a value when its fields are
        // compared below.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(read->month, c.expected->month);
            EXPECT_EQ(read->day, c.expected->day);
            EXPECT_EQ(read->year, c.expected->year);
        }
    }
}
