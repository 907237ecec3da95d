#include "TerminalDialogs.h"

#include "TerminalText.h"

#include <algorithm>
#include <string>

bool TerminalAnswers::NextIsYes() {
    std::string answer;
    long long read = 0;
    int c = EOF;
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
    const std::string word(first, std::max(first, last));
    return read < LongestLine && (word == "y" || word == "Y");
}

MsgAnswer TerminalDialogs::ShowMessage(const MessageBoxRequest& request) {
    // A box of one of the program's windows ("... Editor") is said under the tool's own title:
    // the tool is no window.
    const bool windowsTitle = request.title.startsWith(AppTitle()) && !AppTitle().isEmpty();
    PrintError((windowsTitle ? AppTitle() : request.title) + QStringLiteral(": ") + request.text);
    if (request.buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    std::fputs("[y/N] ", stderr);
    std::fflush(stderr);
    const bool yes = answers_.NextIsYes();
    std::fputc('\n', stderr);
    return yes ? MsgAnswer::Yes : MsgAnswer::No;
}
