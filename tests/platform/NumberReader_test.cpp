/*
 * Checks the reading of a number from the start of free text, its rounding, and the test for
 * whether a number is there at all. LeadingNumber answers 0 for text without a number, so
 * StartsWithNumber is needed to tell "0" from "abc". Some rounding checks feed on LeadingNumber,
 * as the time-out answers do.
 */
#include "NumberReader.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>

TEST(LeadingNumber, ReadsTheLongestLeadingNumber) {
    struct Case {
        const char* text;
        double expected;
    };
    // Blanks are skipped even between digits, so " \t-\n4 2" gives -42. An unfinished exponent is
    // dropped ("1e+" is 1), and d works like e. After &H come hex digits, after &O or a bare &
    // octal ones: "&17" is 8 + 7 = 15. &HFFFF wraps as a signed 16-bit value, 65535 - 65536 = -1,
    // but &H10000 stays 65536.
    const Case cases[] = {
        {"30", 30},
        {"12 seconds", 12},
        {"1.5", 1.5},
        {"2.5", 2.5},
        {"-5", -5},
        {"+7", 7},
        {"40000", 40000},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1E+2x", 100},
        {"2.5e-1", 0.25},
        {"1d2", 100},
        {"1e", 1},
        {"1e+", 1},
        {"3.2.1", 3.2},
        {"1,5", 1},
        {"1 2 3", 123},
        {" \t-\n4 2", -42},
        {"\r\n7", 7},
        {"abc", 0},
        {"seconds 12", 0},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {".", 0},
        {"+.e5", 0},
        {"--5", 0},
        {"&H10", 16},
        {"&hff", 255},
        {"&HFFFF", -1},
        {"&H7FFF", 32767},
        {"&H10000", 65536},
        {"&O17", 15},
        {"&o7", 7},
        {"&17", 15},
        {"&O9", 0},
        {"&H", 0},
        {"&Hxyz", 0},
        {"&H1G", 1},
        {"& H 1 0", 16},
        {"&", 0},
        {"&x", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromUtf8(c.text)), c.expected)
            << '"' << c.text << '"';
}

TEST(LeadingNumber, OnlyAsciiDigitsMakeANumber) {
    EXPECT_EQ(LeadingNumber(u"1\u0662"), 1) << "an Arabic-Indic digit ends the number";
    EXPECT_EQ(LeadingNumber(u"\uFF11\uFF12"), 0) << "full-width digits are no number";
    EXPECT_EQ(LeadingNumber(u"4\uFF12"), 4);
}

TEST(LeadingNumber, ANumberBeyondADoubleIsInfiniteNotZero) {
    // Overflow and underflow must be told apart: 1e400 is infinite, 1e-400 is 0. Zero digits give
    // 0 whatever the exponent.
    EXPECT_EQ(LeadingNumber(u"1e400"), HUGE_VAL);
    EXPECT_EQ(LeadingNumber(u"-1e400"), -HUGE_VAL);
    EXPECT_EQ(LeadingNumber(QString(400, '9')), HUGE_VAL);
    EXPECT_EQ(LeadingNumber(u"1e-400"), 0);
    EXPECT_EQ(LeadingNumber(u"0e400"), 0);
}

TEST(RoundHalfEven, RoundsHalvesToTheEvenNeighbour) {
    struct Case {
        double value, expected;
    };
    // Only exact halves go to the even side: 2.5 gives 2, yet 3.5 gives 4. 32767.5 becomes 32768,
    // so nothing is clamped to 16 bits. The sign of a zero result is not tested, as -0.0 equals 0.
    const Case cases[] = {{1.5, 2},       {2.5, 2},   {3.5, 4},        {-1.5, -2}, {-2.5, -2},
                          {0.5, 0},       {-0.5, -0}, {1.49, 1},       {1.51, 2},  {-5, -5},
                          {40000, 40000}, {12, 12},   {32767.5, 32768}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
    // The time-out answers: the number read, then rounded.
    EXPECT_EQ(RoundHalfEven(LeadingNumber(u"1.5")), 2);
    EXPECT_EQ(RoundHalfEven(LeadingNumber(u"2.5")), 2);
    EXPECT_EQ(RoundHalfEven(LeadingNumber(u"12 seconds")), 12);
    EXPECT_TRUE(std::isinf(RoundHalfEven(LeadingNumber(u"1e999"))));
}

TEST(StartsWithNumber, TellsANumberFromText) {
    for (const char* number :
         {"0", "-5", " 4 00 ", "12abc", ".5", "-.5", "+7", "&H1F", "&o7", "&7"})
        EXPECT_TRUE(StartsWithNumber(QString::fromLatin1(number))) << number;
    // A sign, point or prefix needs a digit valid for its base, so "&9" fails as octal.
    for (const char* text : {"", "  ", "abc", "-", "+.", ".", "&", "&H", "&HG", "&O8", "&9", "e5"})
        EXPECT_FALSE(StartsWithNumber(QString::fromLatin1(text))) << text;
}
