#include "DialogService.h"

MsgAnswer DialogService::Message(MessageBoxRequest request) {
    if (request.title.isEmpty())
        request.title = appTitle_;
    return ShowMessage(request);
}

QString DialogService::Input(InputBoxRequest request) {
    if (request.title.isEmpty())
        request.title = appTitle_;
    return ShowInput(request);
}

MsgAnswer WindowDialogs::ShowMessage(const MessageBoxRequest& request) {
    return shared_.Message(Over(request));
}

QString WindowDialogs::ShowInput(const InputBoxRequest& request) {
    return shared_.Input(Over(request));
}

FileDialogResult WindowDialogs::ShowFileDialog(const FileDialogRequest& request) {
    return shared_.FileDialog(Over(request));
}

FontDialogResult WindowDialogs::ShowFontDialog(const FontDialogRequest& request) {
    return shared_.FontDialog(Over(request));
}
