// The terminal's message boxes: a question takes exactly one line of standard input, and an
// input that ends or never ends its line answers every later question No.

#include "TerminalDialogs.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The answers that input gives to count questions in a row.
std::vector<bool> Answers(const std::string& input, int count) {
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    EXPECT_NE(in, nullptr);
    TerminalAnswers answers(in);
    std::vector<bool> out;
    for (int i = 0; i < count; ++i)
        out.push_back(answers.NextIsYes());
    std::fclose(in);
    return out;
}

TEST(TerminalAnswers, EachLineAnswersOneQuestion) {
    const std::string longLine(TerminalAnswers::LongestAnswer + 10, ' ');
    const std::string endless(TerminalAnswers::LongestLine, 'y');
    const struct {
        std::string input;
        std::vector<bool> answers;
    } cases[] = {
        {"y\nn\nY\n", {true, false, true, false}},
        {" \ty \r\n", {true, false}},              // blanks and a CR LF line end aside
        {"yes\n\ny", {false, false, true, false}}, // the last line needs no line end
        {"", {false, false}},
        {"y y\n", {false}},
        // The part of a long line past what is looked at is dropped, not the next answer.
        {longLine + "y\ny\n", {false, true}},
        {"x" + longLine + "\ny\n", {false, true}},
        // A line that never ends counts as the end of input.
        {endless + "\ny\n", {false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Answers(c.input, static_cast<int>(c.answers.size())), c.answers)
            << c.input.substr(0, 40);
}

TEST(TerminalDialogs, OnlyAQuestionTakesALine) {
    std::string input = "y\nn\n";
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    ASSERT_NE(in, nullptr);
    TerminalAnswers answers(in);
    TerminalDialogs dialogs(QStringLiteral("Title"), answers);
    EXPECT_EQ(dialogs.Message({QStringLiteral("told"), MsgButtons::Ok, MsgIcon::None, {}, 0}),
              MsgAnswer::Ok);
    EXPECT_EQ(dialogs.Message({QStringLiteral("asked"), MsgButtons::YesNo, MsgIcon::None, {}, 0}),
              MsgAnswer::Yes);
    EXPECT_EQ(
        dialogs.Message({QStringLiteral("asked"), MsgButtons::YesNoCancel, MsgIcon::None, {}, 0}),
        MsgAnswer::No);
    EXPECT_EQ(dialogs.Message({QStringLiteral("asked"), MsgButtons::YesNo, MsgIcon::None, {}, 0}),
              MsgAnswer::No);
    std::fclose(in);
}

} // namespace
