#pragma once

#include "DialogService.h"

#include <cstdio>

// The answers of one run, read line by line from its standard input: once the input has ended
// (or a line ran on past any sensible length) every later question is answered No.
class TerminalAnswers {
public:
    explicit TerminalAnswers(std::FILE* in = stdin) : in_(in) {}

    // The next line: true when it is exactly "y" or "Y", blanks around it aside. Only the first
    // LongestAnswer characters are looked at; the rest is read and dropped, so a long line cannot
    // answer the next question too. Past LongestLine without a line end (stdin from /dev/zero)
    // the input counts as ended.
    bool NextIsYes();

    static constexpr std::size_t LongestAnswer = 256;
    static constexpr long long LongestLine = 1 << 20;

private:
    std::FILE* in_;
    bool ended_ = false;
};

// Message boxes on the terminal: every message goes to standard error, and a Yes/No question is
// answered by one line of the answers. Only "y" or "Y" is Yes, so the end of input removes
// nothing. Input, file and font dialogs are cancelled.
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
