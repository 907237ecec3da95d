#pragma once

#include "DialogService.h"

#include <deque>
#include <variant>
#include <vector>

// Test double: answers from a script, in order, and records every call.
class ScriptedDialogs final : public DialogService {
public:
    using Answer =
        std::variant<MsgAnswer, QString, FileDialogResult, FontDialogResult, ServerDialogResult>;

    struct Call {
        enum Kind { Message, Input, FileDialog, FontDialog, ServerDialog } kind;
        MessageBoxRequest message;       // Message
        InputBoxRequest input;           // Input
        FileDialogRequest file;          // FileDialog
        FontDialogRequest font;          // FontDialog
        bool scripted = true;            // false: the script had no answer of this kind left
        ServerDialogRequest server = {}; // ServerDialog
    };

    using DialogService::DialogService;
    // An answer left in the script is a box the test expected and the program never showed:
    // it is told to the reporter, which fails the test in the test programs.
    ~ScriptedDialogs() override;
    static void SetUnaskedReporter(void (*reporter)(const char* text));
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Queue answers. Message boxes take MsgAnswer, input boxes a QString, the file and font
    // dialogs their result types. Without a scripted answer a box gets the answer that changes
    // nothing: OK, No or Cancel; an input box is cancelled, and so is a dialog.
    ScriptedDialogs& Then(Answer answer) {
        script_.push_back(std::move(answer));
        return *this;
    }
    ScriptedDialogs& ThenChoose(const QString& path);

    const std::vector<Call>& Calls() const { return calls_; }
    std::vector<Call> Messages() const;
    void ClearCalls() { calls_.clear(); }
    std::size_t Unanswered() const { return script_.size(); }
    Pointer CurrentPointer() const { return pointer_; }
    int BusyCount() const { return busyCount_; }

protected:
    MsgAnswer ShowMessage(const MessageBoxRequest& request) override;
    QString ShowInput(const InputBoxRequest& request) override;
    FileDialogResult ShowFileDialog(const FileDialogRequest& request) override;
    FontDialogResult ShowFontDialog(const FontDialogRequest& request) override;
    ServerDialogResult ShowServerDialog(const ServerDialogRequest& request) override;
    void ShowPointer(Pointer pointer) override;

private:
    template <typename T> bool Take(T& out);

    std::deque<Answer> script_;
    std::vector<Call> calls_;
    Pointer pointer_ = Pointer::Normal;
    int busyCount_ = 0;
};
