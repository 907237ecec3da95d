// The terminal's message boxes: a question takes exactly one line of standard input, and an
// input that ends or never ends its line answers every later question No.

#include "TerminalDialogs.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Answer = TerminalAnswers::Answer;
constexpr Answer Yes = Answer::Yes, No = Answer::No, Other = Answer::Other;

// The answers that input gives to count questions in a row.
std::vector<Answer> Answers(const std::string& input, int count) {
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    EXPECT_NE(in, nullptr);
    TerminalAnswers answers(in);
    std::vector<Answer> out;
    for (int i = 0; i < count; ++i)
        out.push_back(answers.NextAnswer());
    std::fclose(in);
    return out;
}

TEST(TerminalAnswers, EachLineAnswersOneQuestion) {
    const std::string longLine(TerminalAnswers::LongestAnswer + 10, ' ');
    const std::string endless(TerminalAnswers::LongestLine, 'y');
    const struct {
        std::string input;
        std::vector<Answer> answers;
    } cases[] = {
        {"y\nn\nY\n", {Yes, No, Yes, No}},
        {"yes\nYES\nYeS\nno\nNO\nN\n", {Yes, Yes, Yes, No, No, No}},
        {" \tyes \r\n", {Yes, No}}, // blanks and a CR LF line end aside
        // Anything else is no answer, and the question is asked again; the end of input is No.
        {"ja\n\ny y\nyess\ny", {Other, Other, Other, Other, Yes, No}},
        {"maybe", {No}}, // a last line that is no answer: nothing follows to ask again
        {"", {No, No}},
        // The part of a long line past what is looked at is dropped, not the next answer.
        {longLine + "y\ny\n", {Other, Yes}},
        {"x" + longLine + "\nyes\n", {Other, Yes}},
        // A line that never ends counts as the end of input.
        {endless + "\ny\n", {No, No}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Answers(c.input, static_cast<int>(c.answers.size())), c.answers)
            << c.input.substr(0, 40);
}

TEST(TerminalDialogs, OnlyAQuestionTakesALine) {
    std::string input = "y\nwhat?\nn\n";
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
