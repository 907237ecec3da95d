#pragma once

#include "DialogService.h"

// Passes every box on to the program's dialog service and tells whether one is open right now.
// The main window needs this to tell a return from one of its own message, input or file boxes
// (which must not run the changed-file check) from a return from another window of the program.
class TrackedDialogs final : public DialogService {
public:
    explicit TrackedDialogs(DialogService& inner) : inner_(inner) {}

    bool BoxOpen() const { return depth_ > 0; }

protected:
    MsgAnswer ShowMessage(const MessageBoxRequest& request) override;
    QString ShowInput(const InputBoxRequest& request) override;
    FileDialogResult ShowFileDialog(const FileDialogRequest& request) override;
    FontDialogResult ShowFontDialog(const FontDialogRequest& request) override;
    void ShowPointer(Pointer pointer) override { inner_.SetPointer(pointer); }

private:
    class Open;

    DialogService& inner_;
    int depth_ = 0;
};
