/*
 * Completes box requests before they are shown: the base class fills in a missing title, and
 * WindowDialogs fills in the window and counts its boxes. WindowDialogs forwards to the public
 * methods of shared, so a title still empty is filled in there.
 */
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

// Counts one box for as long as it is open.
class WindowDialogs::Open {
public:
    // Only depth falls again on destruction: after two nested boxes close, depth is 0 and opened
    // is 2.
    explicit Open(int& depth, int& opened) : depth_(depth) {
        ++depth_;
        ++opened;
    }
    ~Open() { --depth_; }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;

private:
    int& depth_;
};

MsgAnswer WindowDialogs::ShowMessage(const MessageBoxRequest& request) {
    // Must be a named local: a temporary would end with this statement, before the box opens.
    const Open open(depth_, opened_);
    return shared_.Message(Over(request));
}

QString WindowDialogs::ShowInput(const InputBoxRequest& request) {
    const Open open(depth_, opened_);
    return shared_.Input(Over(request));
}

FileDialogResult WindowDialogs::ShowFileDialog(const FileDialogRequest& request) {
    const Open open(depth_, opened_);
    return shared_.FileDialog(Over(request));
}

FontDialogResult WindowDialogs::ShowFontDialog(const FontDialogRequest& request) {
    const Open open(depth_, opened_);
    return shared_.FontDialog(Over(request));
}

ServerDialogResult WindowDialogs::ShowServerDialog(const ServerDialogRequest& request) {
    const Open open(depth_, opened_);
    return shared_.ServerDialog(Over(request));
}
