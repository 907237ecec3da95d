#pragma once

#include "DialogService.h"

#include <cstdio>

// The answers of one run, read line by line from its standard input: once the input has ended
// (or a line ran on past any sensible length) every later question is answered No.
class TerminalAnswers {
public:
    explicit TerminalAnswers(std::FILE* in = stdin) : in_(in) {}

    enum class Answer { Yes, No, Other };

    // The next line: Yes for "y" or "yes", No for "n" or "no", in any letter case and blanks
    // around it aside; Other for any other line; No once the input has ended. Only the first
    // LongestAnswer characters are looked at; the rest is read and dropped, so a long line cannot
    // answer the next question too. Past LongestLine without a line end (stdin from /dev/zero)
    // the input counts as ended.
    Answer NextAnswer();

    static constexpr std::size_t LongestAnswer = 256;
    static constexpr long long LongestLine = 1 << 20;

private:
    std::FILE* in_;
    bool ended_ = false;
};

// Message boxes on the terminal: every message goes to standard error (a box's terminal text in
// place of its text, where it has one), and a Yes/No question is answered by the lines of the
// answers: y, yes, n or no in any letter case; any other line asks again, and the end of input
// is No, so it removes nothing. Input, file and font dialogs are cancelled.
class TerminalDialogs final : public DialogService {
public:
    TerminalDialogs(const QString& title, TerminalAnswers& answers)
        : DialogService(title), answers_(answers) {}

protected:
    MsgAnswer ShowMessage(const MessageBoxRequest& request) override;
    QString ShowInput(const InputBoxRequest&) override { return {}; }
    FileDialogResult ShowFileDialog(const FileDialogRequest&) override { return {}; }
    FontDialogResult ShowFontDialog(const FontDialogRequest&) override { return {}; }
    void ShowPointer(Pointer) override {}

private:
    TerminalAnswers& answers_;
};
