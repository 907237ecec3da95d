/*
 * Pins the number rules behind the options: how a typed time-out becomes an optional 16-bit value,
 * how coordinates and font sizes are rounded and limited, and which texts and defaults the prompts
 * carry. Each test calls the functions directly and compares the values or request structs they
 * return. The tests share no state, so their order does not matter.
 */
#include "Options.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(SettingsOptions, TimeOutAnswers) {
    // The order is round, check the range, then raise negatives to 0. Halves go to the even
    // number: 2.5 gives 2, 3.5 gives 4. So 32766.5 becomes 32766 and fits, 32767.5 becomes 32768
    // and is refused, and -32768.5 still fits and ends as 0, while -32769 is refused rather than
    // raised.
    const struct {
        const char* answer;
        std::optional<qint16> timeOut; // nullopt: "Invalid value for TimeOut"
    } cases[] = {
        {"1.5", 2},        {"2.5", 2},        {"-5", 0},       {"12 seconds", 12}, {"40000", {}},
        {"abc", 0},        {"", 0},           {"30", 30},      {"32767", 32767},   {"32768", {}},
        {"-32768", 0},     {"-32769", {}},    {"32767.5", {}}, {"32766.5", 32766}, {"-32768.5", 0},
        {"&H7FFF", 32767}, {"&HFFFF", 0},     {"1e3", 1000},   {"1 0 0", 100},     {"1e9999", {}},
        {"0.5", 0},        {"seconds 12", 0}, {"\t 3.5\n", 4}, {"-1e9999", {}},    {"1e-9999", 0},
        {"0e9999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeOutFromAnswer(QString::fromLatin1(c.answer)), c.timeOut)
            << "'" << c.answer << "'";
}

TEST(SettingsOptions, TimeOutInputBoxAndMessages) {
    const InputBoxRequest input = TimeOutRequest(-7);
    EXPECT_EQ(input.prompt,
              QStringLiteral("Enter TimeOut in seconds.  Cancel for no Exit TimeOut."));
    EXPECT_EQ(input.title, QStringLiteral("Exit TimeOut"));
    // The current value is offered as it stands, although an answer below zero would come back as
    // 0.
    EXPECT_EQ(input.defaultAnswer, QStringLiteral("-7"));
    EXPECT_EQ(input.helpTopic, 16);

    const MessageBoxRequest invalid = InvalidTimeOutMessage();
    EXPECT_EQ(invalid.text, QStringLiteral("Invalid value for TimeOut"));
    EXPECT_EQ(invalid.icon, MsgIcon::Critical);
    EXPECT_EQ(invalid.buttons, MsgButtons::Ok);
    EXPECT_TRUE(invalid.title.isEmpty()); // the application title

    const MessageBoxRequest remove = RemoveAutoLoadQuestion();
    EXPECT_EQ(remove.text, QStringLiteral("Remove current AutoLoad file?"));
    EXPECT_EQ(remove.icon, MsgIcon::Question);
    EXPECT_EQ(remove.buttons, MsgButtons::YesNo);
    EXPECT_TRUE(remove.title.isEmpty());
}

TEST(SettingsOptions, ExitPopUpComplementsAllSixteenBits) {
    EXPECT_EQ(ComplementFlag(0), -1);
    EXPECT_EQ(ComplementFlag(-1), 0);
    // The result is -x - 1, so 1 turns into -2, which is still non-zero. Only 0 and -1 swap as a
    // true/false pair.
    EXPECT_EQ(ComplementFlag(1), -2);
    EXPECT_EQ(ComplementFlag(32767), -32768);
    EXPECT_EQ(ComplementFlag(ComplementFlag(12345)), 12345);
}

TEST(SettingsOptions, WindowCoordinatesAreRoundedIntoTheirRange) {
    EXPECT_EQ(TwipsPosition(100.5), 100);
    EXPECT_EQ(TwipsPosition(101.5), 102);
    EXPECT_EQ(TwipsPosition(-14.6), -15);
    EXPECT_EQ(TwipsPosition(32767.4), 32767);
    // Positions stop at the 16-bit limits while sizes have the 32-bit range, so 40000 is cut here
    // but kept by TwipsSize.
    EXPECT_EQ(TwipsPosition(40000), 32767);
    EXPECT_EQ(TwipsPosition(-40000), -32768);
    EXPECT_EQ(TwipsPosition(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(TwipsSize(7080.5), 7080);
    EXPECT_EQ(TwipsSize(40000), 40000);
    EXPECT_EQ(TwipsSize(3e9), std::numeric_limits<qint32>::max());
    EXPECT_EQ(TwipsSize(-3e9), std::numeric_limits<qint32>::min());
    EXPECT_EQ(TwipsSize(INFINITY), std::numeric_limits<qint32>::max());
}

TEST(SettingsOptions, ChosenFontSizeIsRoundedIntoTheSetting) {
    // Halves again go to the even number, but a size outside the range is moved to the nearest
    // limit instead of being refused.
    const std::pair<double, qint16> cases[]{{12, 12}, {10.5, 10},       {11.5, 12},  {13.49, 13},
                                            {-2, 0},  {32767.4, 32767}, {1e6, 32767}};
    for (const auto& [size, setting] : cases)
        EXPECT_EQ(FontSizeSetting(size), setting) << size;
    const FontDialogRequest request = MessageFontRequest(QStringLiteral("Serif"), 9.5);
    EXPECT_EQ(request.name, QStringLiteral("Serif"));
    // The request keeps the fraction; 9.5 is exact in binary, so a plain comparison holds.
    EXPECT_EQ(request.size, 9.5);
    EXPECT_EQ(request.smallest, 7);
    EXPECT_EQ(request.largest, 20);
}

} // namespace
