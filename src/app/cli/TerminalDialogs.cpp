/*
 * Reads yes/no answers from a stream and shows message boxes as lines on standard error.
 * ShowMessage prints the text and, for a question, asks NextAnswer until the line is a clear yes
 * or no. The end of input is remembered in the TerminalAnswers object, so whoever shares it gets
 * No from then on.
 */
#include "TerminalDialogs.h"

#include "TerminalText.h"

#include <algorithm>
#include <string>

TerminalAnswers::Answer TerminalAnswers::NextAnswer() {
    std::string answer;
    long long read = 0;
    int c = EOF;
    // ended_ is tested before getc, so an ended input is not read again; c then stays EOF from its
    // initial value.
    while (!ended_ && (c = std::getc(in_)) != EOF && c != '\n') {
        if (answer.size() < LongestAnswer)
            answer += static_cast<char>(c);
        if (++read == LongestLine)
            ended_ = true;
    }
    if (c == EOF)
        ended_ = true;
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; };
    const auto first = std::find_if_not(answer.begin(), answer.end(), blank);
    const auto last = std::find_if_not(answer.rbegin(), answer.rend(), blank).base();
    // On a line of blanks only, first is the end and last the beginning; taking the larger keeps
    // the range valid and gives an empty word, which counts as Other.
    std::string word(first, std::max(first, last));
    std::transform(word.begin(), word.end(), word.begin(),
                   [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; });
    // A line this long is No even when it starts with "y" and blanks.
    if (read >= LongestLine)
        return Answer::No;
    if (word == "y" || word == "yes")
        return Answer::Yes;
    if (word == "n" || word == "no")
        return Answer::No;
    // A last line without its line end is an answer too; nothing after it is.
    return ended_ ? Answer::No : Answer::Other;
}

MsgAnswer TerminalDialogs::ShowMessage(const MessageBoxRequest& request) {
    // A box of one of the program's windows ("... Editor") is said under the tool's own title:
    // the tool is no window.
    const bool windowsTitle = request.title.startsWith(AppTitle()) && !AppTitle().isEmpty();
    const QString& text = request.terminalText.isEmpty() ? request.text : request.terminalText;
    PrintError((windowsTitle ? AppTitle() : request.title) + QStringLiteral(": ") + text);
    // A box with only OK returns without reading, so it uses up no line meant for a later
    // question.
    if (request.buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    std::fputs("[y/n] ", stderr);
    std::fflush(stderr);
    TerminalAnswers::Answer answer;
    while ((answer = answers_.NextAnswer()) == TerminalAnswers::Answer::Other) {
        std::fputs("Please answer y or n. [y/n] ", stderr);
        std::fflush(stderr);
    }
    std::fputc('\n', stderr);
    return answer == TerminalAnswers::Answer::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}
