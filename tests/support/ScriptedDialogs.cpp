/*
 * Each box shown looks only at the front of one shared queue of answers, takes it if its type
 * fits, and otherwise falls back to a default. Either way the request is appended to the call log,
 * with a flag telling which of the two happened. Answers must therefore be queued in the order in
 * which the boxes will appear. Whatever is still queued at destruction goes to a process-wide
 * reporter, if one is set.
 */
#include "ScriptedDialogs.h"

#include <QFileInfo>
#include <string>

namespace {

void (*unaskedReporter)(const char*) = nullptr;

const char* KindOf(const ScriptedDialogs::Answer& answer) {
    switch (answer.index()) {
    case 0:
        return "a message box's";
    case 1:
        return "an input box's";
    case 2:
        return "a file dialog's";
    default:
        return "a font dialog's";
    }
}

} // namespace

ScriptedDialogs::~ScriptedDialogs() {
    if (script_.empty() || !unaskedReporter)
        return;
    const std::string text = std::to_string(script_.size()) +
                             " scripted answer(s) never asked for (the first is " +
                             KindOf(script_.front()) + ")";
    unaskedReporter(text.c_str());
}

void ScriptedDialogs::SetUnaskedReporter(void (*reporter)(const char*)) {
    unaskedReporter = reporter;
}

// On a mismatch nothing is removed and out keeps the caller's default. With a QString queued
// before MsgAnswer::Ok, a Yes/No message box gets No, and both answers stay queued until an input
// box takes the first.
template <typename T> bool ScriptedDialogs::Take(T& out) {
    if (script_.empty() || !std::holds_alternative<T>(script_.front()))
        return false;
    out = std::get<T>(script_.front());
    script_.pop_front();
    return true;
}

ScriptedDialogs& ScriptedDialogs::ThenChoose(const QString& path) {
    FileDialogResult r;
    r.outcome = DialogOutcome::Chosen;
    r.path = path;
    // Taken from the text of the path alone, so the file need not exist: "/a/b.txt" gives "b.txt".
    r.fileTitle = QFileInfo(path).fileName();
    return Then(r);
}

std::vector<ScriptedDialogs::Call> ScriptedDialogs::Messages() const {
    std::vector<Call> out;
    for (const Call& c : calls_)
        if (c.kind == Call::Message)
            out.push_back(c);
    return out;
}

MsgAnswer ScriptedDialogs::ShowMessage(const MessageBoxRequest& request) {
    Call call{Call::Message, request, {}, {}, {}, true};
    MsgAnswer answer = MsgAnswer::Ok;
    if (!Take(answer)) {
        call.scripted = false;
        answer = request.buttons == MsgButtons::Ok      ? MsgAnswer::Ok
                 : request.buttons == MsgButtons::YesNo ? MsgAnswer::No
                                                        : MsgAnswer::Cancel;
    }
    calls_.push_back(call);
    return answer;
}

QString ScriptedDialogs::ShowInput(const InputBoxRequest& request) {
    Call call{Call::Input, {}, request, {}, {}, true};
    QString answer;
    if (!Take(answer))
        call.scripted = false;
    calls_.push_back(call);
    return answer;
}

FileDialogResult ScriptedDialogs::ShowFileDialog(const FileDialogRequest& request) {
    Call call{Call::FileDialog, {}, {}, request, {}, true};
    FileDialogResult answer;
    if (!Take(answer))
        call.scripted = false;
    calls_.push_back(call);
    return answer;
}

FontDialogResult ScriptedDialogs::ShowFontDialog(const FontDialogRequest& request) {
    Call call{Call::FontDialog, {}, {}, {}, request, true};
    FontDialogResult answer;
    if (!Take(answer))
        call.scripted = false;
    calls_.push_back(call);
    return answer;
}

ServerDialogResult ScriptedDialogs::ShowServerDialog(const ServerDialogRequest& request) {
    // The server request comes after the flag because Call declares it last.
    Call call{Call::ServerDialog, {}, {}, {}, {}, true, request};
    ServerDialogResult answer;
    if (!Take(answer))
        call.scripted = false;
    calls_.push_back(call);
    return answer;
}

void ScriptedDialogs::ShowPointer(Pointer pointer) {
    // Counts each request for the busy pointer, even repeated ones; going back to another pointer
    // doesn't lower it.
    if (pointer == Pointer::Busy)
        ++busyCount_;
    pointer_ = pointer;
}
