/*
 * Wraps each of the four box calls in a scoped guard that raises a shared depth before the inner
 * service is asked and lowers it on return, so nested boxes count correctly.
 */
#include "TrackedDialogs.h"

// Counts one box for as long as it is open.
class TrackedDialogs::Open {
public:
    explicit Open(int& depth) : depth_(depth) { ++depth_; }
    ~Open() { --depth_; }
    // A copy would lower the depth a second time for one box.
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;

private:
    int& depth_;
};

MsgAnswer TrackedDialogs::ShowMessage(const MessageBoxRequest& request) {
    const Open open(depth_);
    return inner_.Message(request);
}

QString TrackedDialogs::ShowInput(const InputBoxRequest& request) {
    const Open open(depth_);
    return inner_.Input(request);
}

FileDialogResult TrackedDialogs::ShowFileDialog(const FileDialogRequest& request) {
    const Open open(depth_);
    return inner_.FileDialog(request);
}

FontDialogResult TrackedDialogs::ShowFontDialog(const FontDialogRequest& request) {
    const Open open(depth_);
    return inner_.FontDialog(request);
}
