/*
 * Checks the readers that turn text into dates, with the current day always passed in, so no
 * result depends on the clock. Tables of text, date order and expected date go through ReadDate,
 * which fixes what it accepts and what it refuses. The byte reader is then compared with ReadDate
 * over thousands of generated texts, so it relies on those tables for its correctness.
 * ReadTypedDate is tested last: it adds relative words to the same forms and says why a
 * well-formed date does not exist.
 */
#include "CodePage.h"
#include "DateReader.h"

#include <gtest/gtest.h>

namespace {

// Supplies the year wherever a text has none: "1/15" reads as 15 January 2026. It is a Saturday,
// so the rows that name "Sat" with 14 March agree with the calendar.
const QDate Today(2026, 3, 14);

// One row of a table. Writing {} for the date makes a default QDate, which is invalid and so
// stands for a refusal.
struct Case {
    const char* text;
    DateOrder order;
    QDate expected; // invalid: the text is refused
};

// Short names keep the rows on one line; the letters give the order of the fields in a numeric
// date.
constexpr DateOrder MDY = DateOrder::MonthDayYear;
constexpr DateOrder DMY = DateOrder::DayMonthYear;
constexpr DateOrder YMD = DateOrder::YearMonthDay;

// A valid expected date is compared with the whole optional, so a refusal fails the row instead of
// being dereferenced. In the other branch the message does dereference date, but it is built only
// when the expectation fails, which is when a value is there. Texts are taken as UTF-8, so escapes
// in the rows must be UTF-8 bytes.
void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const auto date = ReadDate(QString::fromUtf8(c.text), Today, c.order);
        if (c.expected.isValid())
            EXPECT_EQ(date, c.expected) << '"' << c.text << "\" order " << int(c.order);
        else
            EXPECT_FALSE(date.has_value())
                << '"' << c.text << "\" read as " << date->toString().toStdString();
    }
}

} // namespace

// The order is binding and never swapped to rescue a date: "3/4/1997" is 4 March under MDY and 3
// April under DMY, while "15/1/1996" under MDY is refused because there is no month 15. Slash,
// hyphen and full stop all separate, but both separators must be the same.
TEST(ReadDate, NumericDatesInTheLocalesOrder) {
    Check({
        {"1/15/1996", MDY, {1996, 1, 15}},
        {"01-15-1996", MDY, {1996, 1, 15}},
        {"1.15.1996", MDY, {1996, 1, 15}},
        {"15/1/1996", DMY, {1996, 1, 15}},
        {"15.01.1996", DMY, {1996, 1, 15}},
        {"15-1-1996", DMY, {1996, 1, 15}},
        {"1996/1/15", YMD, {1996, 1, 15}},
        {"96.01.15", YMD, {1996, 1, 15}},
        {"3/4/1997", MDY, {1997, 3, 4}},
        {"3/4/1997", DMY, {1997, 4, 3}},
        {"15/1/1996", MDY, {}},
        {"1/15/1996", DMY, {}},
        {"1/15-1996", MDY, {}}, // mixed separators
        {"1 15 1996", MDY, {}},
        {"1/15/", MDY, {}},
        {"/15/1996", MDY, {}},
    });
}

// The rows for 29 and 30 pin the edge between the centuries: 00 to 29 become 2000 to 2029, and 30
// to 99 become 1930 to 1999. Years of one, three or five digits are refused rather than completed,
// and so is the year 0000.
TEST(ReadDate, YearsOfFourTwoOrNoDigits) {
    Check({
        {"1/15/96", MDY, {1996, 1, 15}},
        {"1/15/00", MDY, {2000, 1, 15}},
        {"1/15/29", MDY, {2029, 1, 15}},
        {"1/15/30", MDY, {1930, 1, 15}},
        {"1/15/99", MDY, {1999, 1, 15}},
        {"1/15", MDY, {2026, 1, 15}},
        {"15.1", DMY, {2026, 1, 15}},
        {"2/29", MDY, {}}, // 2026 is no leap year
        {"1/15/996", MDY, {}},
        {"1/15/5", MDY, {}},
        {"1/15/19966", MDY, {}},
        {"1/15/0000", MDY, {}},
    });
}

// Four digits in front settle that the year comes first, so the locale's order plays no part.
// Month and day may have one digit, and an impossible date such as 1997-02-29 is refused in each
// order.
TEST(ReadDate, IsoDatesInEveryOrder) {
    for (DateOrder order : {MDY, DMY, YMD}) {
        Check({
            {"1996-01-15", order, {1996, 1, 15}},
            {"2000-2-29", order, {2000, 2, 29}},
            {"1997-02-29", order, {}},
            {"1996-13-01", order, {}},
        });
    }
}

// The month's name shows which number is the day, so the order does not matter: "Jan 15 1996"
// reads under DMY and "15 September 1996" under YMD. Each weekday in an accepted row is the true
// one for its date, so these rows do not settle what happens to a wrong one.
TEST(ReadDate, MonthNamesFullAndAbbreviated) {
    Check({
        {"Jan 15, 1996", MDY, {1996, 1, 15}},
        {"Jan 15 1996", DMY, {1996, 1, 15}},
        {"15 Jan 1996", MDY, {1996, 1, 15}},
        {"January 15, 1996", MDY, {1996, 1, 15}},
        {"15 September 1996", YMD, {1996, 9, 15}},
        {"Sep. 15, 1996", MDY, {1996, 9, 15}},
        {"15 Sep. 1996", MDY, {1996, 9, 15}},
        {"Jan 05, 97", MDY, {1997, 1, 5}},
        {"Jan 15", MDY, {2026, 1, 15}},
        {"Jan 15,", MDY, {2026, 1, 15}},
        {"Dec 31", DMY, {2026, 12, 31}},
        {"Mon, Jan 15, 1996", MDY, {1996, 1, 15}},
        {"Monday, January 15, 1996", MDY, {1996, 1, 15}},
        {"Sat. Mar 14 2026", MDY, {2026, 3, 14}},
        {"Sat, Mar 14", MDY, {2026, 3, 14}},
        {"January. 15, 1996", MDY, {}}, // the full stop follows abbreviations only
        {"Janu 15, 1996", MDY, {}},
        {"Jan", MDY, {}},
        {"15", MDY, {}},
        {"Jan 1996", MDY, {}},
        {"Jan 15, 1996 12", MDY, {}},
        {"Foo 15, 1996", MDY, {}},
        {"Jan 15, 199", MDY, {}},
        {"Mon, 1996", MDY, {}},
    });
}

TEST(ReadDate, IgnoresCaseAndSurroundingBlanks) {
    Check({
        {"JAN 15, 1996", MDY, {1996, 1, 15}},
        {"jAn 15, 1996", MDY, {1996, 1, 15}},
        {"  Jan 15, 1996  ", MDY, {1996, 1, 15}},
        {"\t1/15/1996\n", MDY, {1996, 1, 15}},
        {"  mon, jan 15, 1996", MDY, {1996, 1, 15}},
        {"", MDY, {}},
        {"    ", MDY, {}},
    });
}

// 1900 is divisible by 100 but not by 400 and so has no 29 February, while 2000 has one. The row
// with digits of another script matters because QChar::isDigit accepts such digits; the reader
// must take ASCII ones only.
TEST(ReadDate, RefusesDatesTheCalendarDoesNotHave) {
    Check({
        {"Feb 30, 1996", MDY, {}},
        {"Feb 29, 1997", MDY, {}},
        {"Feb 29, 1996", MDY, {1996, 2, 29}},
        {"Feb 29, 1900", MDY, {}},
        {"2/29/2000", MDY, {2000, 2, 29}},
        {"4/31/1996", MDY, {}},
        {"31.4.1996", DMY, {}},
        {"Jan 0, 1996", MDY, {}},
        {"Jan 32, 1996", MDY, {}},
        {"0/10/1996", MDY, {}},
        {"13/10/1996", MDY, {}},
        {"J\xC3\xA4n 15, 1996", MDY, {}},
        {"\xD9\xA1/\xD9\xA1\xD9\xA5/1996", MDY, {}}, // digits of another script
        {"Jan 15, 1996;", MDY, {}},
    });
}

// Numbers outside the range give an empty name, and a name that is not a month gives 0, so callers
// can test either result without a separate flag.
TEST(MonthNames, EnglishAbbreviations) {
    EXPECT_EQ(MonthAbbreviation(1), QByteArrayView("Jan"));
    EXPECT_EQ(MonthAbbreviation(12), QByteArrayView("Dec"));
    EXPECT_TRUE(MonthAbbreviation(0).isEmpty());
    EXPECT_TRUE(MonthAbbreviation(13).isEmpty());
    EXPECT_EQ(WeekdayAbbreviation(1), QByteArrayView("Mon"));
    EXPECT_EQ(WeekdayAbbreviation(7), QByteArrayView("Sun"));
    EXPECT_TRUE(WeekdayAbbreviation(8).isEmpty());
    // Goes there and back for each month, in the given, upper and lower case, so the two functions
    // cannot drift apart.
    for (int m = 1; m <= 12; ++m) {
        const QByteArray name = MonthAbbreviation(m).toByteArray();
        EXPECT_EQ(MonthFromAbbreviation(name), m);
        EXPECT_EQ(MonthFromAbbreviation(name.toUpper()), m);
        EXPECT_EQ(MonthFromAbbreviation(name.toLower()), m);
    }
    EXPECT_EQ(MonthFromAbbreviation("Janu"), 0);
    EXPECT_EQ(MonthFromAbbreviation("Ja"), 0);
    EXPECT_EQ(MonthFromAbbreviation("Jan."), 0);
    // The length is passed because a plain literal would end at the NUL and test only "J".
    EXPECT_EQ(MonthFromAbbreviation(QByteArray("J\0n", 3)), 0);
    // Three bytes, the length of an abbreviation, but each is above 0x7F and so is no ASCII
    // letter.
    EXPECT_EQ(MonthFromAbbreviation("\xCA\xE1\xEE"), 0);
}

// The bytes' reading gives what reading the same text as characters gives, in every date order:
// the forms read on the bytes, their near misses (which go the general way) and blanks around.
TEST(ReadDateOfAnsi, ReadsAsTheTextWould) {
    // Differs from the day used above; the texts without a year, such as "1 Mar", take 2026 from
    // it.
    const QDate today(2026, 12, 21);
    std::vector<QByteArray> texts;
    const char* const days[] = {"1", "01", "9", "29", "30", "31", "32", "0", "001"};
    const char* const months[] = {"Mar", "mar", "MAR", "Feb", "feb.", "March", "Mrz", "Sun"};
    const char* const years[] = {"1997", "2024", "2023", "0000", "10000", "97", "9999", "0001"};
    // 9 days, 8 months and 8 years in 4 layouts make 2304 texts, valid and invalid mixed. No
    // expected dates are listed, since ReadDate supplies them.
    for (const char* d : days)
        for (const char* m : months)
            for (const char* y : years) {
                // Wrapped as QByteArray so that + joins text; on the bare pointers, adding a
                // character would move the pointer.
                const QByteArray D(d), M(m), Y(y);
                texts.push_back(M + ' ' + D + ", " + Y);
                texts.push_back(D + ' ' + M + ' ' + Y);
                texts.push_back(M + ' ' + D + "," + Y);
                texts.push_back(D + "  " + M + ' ' + Y);
            }
    for (const char* y : years)
        for (const char* m : {"2", "02", "13", "0", "002"})
            for (const char* d : days) {
                texts.push_back(QByteArray(y) + '-' + m + '-' + d);
                texts.push_back(QByteArray(y) + '/' + m + '/' + d);
                texts.push_back(QByteArray(m) + '-' + d + '-' + y);
            }
    // An entry need not count as a blank for either reader: the test asks only that both give the
    // same date or both refuse.
    for (const QByteArray& blank : {QByteArray(" \t"), QByteArray("\xa0"), QByteArray("\x85"),
                                    QByteArray("\r\n"), QByteArray("\x1f")}) {
        texts.push_back(blank + "Mar 1, 1997" + blank);
        texts.push_back(blank + "1997-03-01");
        texts.push_back("1 Mar 1997" + blank);
    }
    // The literal with \xa0 is split because a hex escape takes in all hex digits that follow, and
    // the 1 would become part of it.
    for (const char* other : {"", " ", "Sun Mar 1, 1997", "Mar 1 1997", "Mar. 1, 1997", "1 Mar",
                              "Mar 1", "1997", "Mar 1, 1997x",
                              "Mar\xa0"
                              "1, 1997",
                              "1997-3-1-", "12/31/1999", "31.12.1999", "unknown", "M\xe4r 1, 1997",
                              "1997-03-01 ", "Jan 1, 0001", "Dec 31, 9999"})
        texts.push_back(other);
    for (const DateOrder order :
         {DateOrder::MonthDayYear, DateOrder::DayMonthYear, DateOrder::YearMonthDay})
        for (const QByteArray& text : texts)
            ASSERT_EQ(ReadDateOfAnsi(text, today, order), ReadDate(FromAnsi(text), today, order))
                << text.toStdString() << " in order " << int(order);
}

// The days are chosen so that a step crosses a month, a year or a leap day: "+2" from 28 February
// 2028 passes the 29th and gives 1 March, and "+365" from 1 March 2027 lands on 29 February 2028.
TEST(ReadTypedDate, RelativeWordsFromTheDayOfTheRun) {
    const QDate friday(2027, 1, 1); // a Friday, the first of a year
    // A Monday, so "tuesday" from here must find the leap day.
    const QDate leapEnd(2028, 2, 28);
    const QDate yearEnd(2027, 12, 31); // a Friday too
    const struct {
        const char* text;
        QDate today;
        QDate expected;
    } cases[] = {
        {"today", friday, friday},
        {" Today ", friday, friday},
        {"yesterday", friday, {2026, 12, 31}},
        {"tomorrow", yearEnd, {2028, 1, 1}},
        {"tomorrow", leapEnd, {2028, 2, 29}},
        {"+1", leapEnd, {2028, 2, 29}},
        {"+2", leapEnd, {2028, 3, 1}},
        {"-1", friday, {2026, 12, 31}},
        {"+0", friday, friday},
        {"+365", {2027, 3, 1}, {2028, 2, 29}},
        // A weekday is the next such day, never today; "next" names the same day.
        {"friday", friday, {2027, 1, 8}},
        {"next friday", friday, {2027, 1, 8}},
        {"saturday", friday, {2027, 1, 2}},
        {"thursday", friday, {2027, 1, 7}},
        {"Mon", yearEnd, {2028, 1, 3}},
        {"next  TUE.", yearEnd, {2028, 1, 4}},
        {"tuesday", leapEnd, {2028, 2, 29}},
        // The date reader's own forms still read as it reads them.
        {"Feb 29", leapEnd, {2028, 2, 29}},
        {"3/15/27", friday, {2027, 3, 15}},
    };
    for (const auto& c : cases) {
        const TypedDate typed = ReadTypedDate(QString::fromLatin1(c.text), c.today, MDY);
        EXPECT_EQ(typed.date, c.expected) << c.text << " on " << c.today.toString().toStdString();
        EXPECT_TRUE(typed.problem.isEmpty()) << c.text;
    }
}

// Without a date there are two outcomes: a problem text when the form was right but the calendar
// has no such day, and an empty one when the text has no date's form. The message names the day
// before the month whatever the order, and a missing year is filled in first, so "Feb 30" speaks
// of 2026.
TEST(ReadTypedDate, SaysWhyADateOfTheRightFormIsNone) {
    const struct {
        const char* text;
        DateOrder order;
        const char* problem; // empty: no date's form at all
    } cases[] = {
        {"Feb 30", MDY, "there is no 30 February 2026"},
        {"29 feb 2027", DMY, "there is no 29 February 2027"},
        {"2027-04-31", YMD, "there is no 31 April 2027"},
        {"2/29/27", MDY, "there is no 29 February 2027"},
        {"13/1/2027", MDY, "there is no month 13"},
        {"Jan 0", MDY, "there is no 0 January 2026"},
        {"next", MDY, ""},
        {"next week", MDY, ""},
        {"+", MDY, ""},
        {"+3 days", MDY, ""},
        {"fridays", MDY, ""},
        {"", MDY, ""},
    };
    for (const auto& c : cases) {
        const TypedDate typed = ReadTypedDate(QString::fromLatin1(c.text), Today, c.order);
        EXPECT_FALSE(typed.date.has_value()) << c.text;
        EXPECT_EQ(typed.problem.toStdString(), c.problem) << c.text;
    }
}
