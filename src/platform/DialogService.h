#pragma once

#include <QString>

class QWidget;

// The program's only way to talk to the user in a modal box. Each window gets one through its
// constructor: the Qt implementation in the program, the scripted double in tests, a terminal
// version in the command-line tool.

enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgIcon { None, Critical, Question, Exclamation };
enum class MsgAnswer { Ok, Yes, No, Cancel };
enum class Pointer { Normal, Busy };

struct MessageBoxRequest {
    QString text; // may hold CR LF line breaks
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    QString title;             // empty: the application title
    int helpTopic = 0;         // 0: no help topic
    QWidget* over = nullptr;   // the window that asks, which the box opens over
    int defaultButton = 1;     // the button Enter presses: 1, 2, 3 for Yes, No, Cancel
    QString terminalText = {}; // where there is no window (a terminal): said in place of text
};

struct InputBoxRequest {
    QString prompt; // may hold a line feed
    QString title;  // empty: the application title
    QString defaultAnswer;
    int helpTopic = 0;
    QWidget* over = nullptr;
};

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    QString initialName;
    QString filter;           // "desc|pattern|desc|pattern"
    QString defaultExtension; // without the dot
    bool fileMustExist = false;
    bool pathMustExist = false;
    bool hideReadOnly = false;
    bool confirmOverwrite = false;
    QWidget* over = nullptr;
};

enum class DialogOutcome { Chosen, Cancelled, Failed };

struct FileDialogResult {
    DialogOutcome outcome = DialogOutcome::Cancelled;
    QString path;      // full path
    QString fileTitle; // the name without its folder
    QString error;     // with Failed
};

struct FontDialogRequest {
    QString name;
    double size = 0;
    int smallest = 7;
    int largest = 20;
    QWidget* over = nullptr;
};

struct FontDialogResult {
    DialogOutcome outcome = DialogOutcome::Cancelled;
    QString name;
    double size = 0;
    QString error;
};

// The calendar server the events are published to: its collection's address, the user,
// when one is typed the password (empty: the one kept stays), and the one event file published
// there.
struct ServerDialogRequest {
    QString url;
    QString user;
    int helpTopic = 0;
    QWidget* over = nullptr;
    QString file;
    FileDialogRequest browse; // the file dialog of the file's Browse button, from the field's name
    bool sync = false;        // both ways rather than publishing only
};
// GCC 12 with ThreadSanitizer takes sync for uninitialised when a variant that holds another
// result is moved (a false positive of its inlining).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
struct ServerDialogResult {
    DialogOutcome outcome = DialogOutcome::Cancelled;
    QString url;
    QString user;
    QString password;
    QString file;
    bool sync = false;
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

class DialogService {
public:
    explicit DialogService(QString appTitle = {}) : appTitle_(std::move(appTitle)) {}
    virtual ~DialogService() = default;

    // A request without a title is shown under the application title.
    MsgAnswer Message(MessageBoxRequest request);
    // Cancel returns an empty text, like an empty answer.
    QString Input(InputBoxRequest request);
    FileDialogResult FileDialog(const FileDialogRequest& request) {
        return ShowFileDialog(request);
    }
    FontDialogResult FontDialog(const FontDialogRequest& request) {
        return ShowFontDialog(request);
    }
    ServerDialogResult ServerDialog(const ServerDialogRequest& request) {
        return ShowServerDialog(request);
    }
    // One application-wide state: set, not stacked.
    void SetPointer(Pointer pointer) { ShowPointer(pointer); }

    void SetAppTitle(const QString& title) { appTitle_ = title; }
    const QString& AppTitle() const { return appTitle_; }

protected:
    virtual MsgAnswer ShowMessage(const MessageBoxRequest& request) = 0;
    virtual QString ShowInput(const InputBoxRequest& request) = 0;
    virtual FileDialogResult ShowFileDialog(const FileDialogRequest& request) = 0;
    virtual FontDialogResult ShowFontDialog(const FontDialogRequest& request) = 0;
    // Where there is no such dialog (a terminal), it is cancelled.
    virtual ServerDialogResult ShowServerDialog(const ServerDialogRequest&) { return {}; }
    virtual void ShowPointer(Pointer pointer) = 0;

private:
    QString appTitle_;
};

// The dialog service as one window uses it: every box that the window asks for opens over that
// window, wherever the program's other windows are and whether they are still open.
class WindowDialogs final : public DialogService {
public:
    // The titles are left to shared, which knows the application title.
    WindowDialogs(DialogService& shared, QWidget* window) : shared_(shared), window_(window) {}

    // Whether one of this window's boxes is open right now: the main window tells a return
    // from its own box (which must not run the changed-file check) from one from another window.
    bool BoxOpen() const { return depth_ > 0; }
    // How many boxes this window has opened so far: whether a step asked the user anything.
    int BoxesOpened() const { return opened_; }

protected:
    MsgAnswer ShowMessage(const MessageBoxRequest& request) override;
    QString ShowInput(const InputBoxRequest& request) override;
    FileDialogResult ShowFileDialog(const FileDialogRequest& request) override;
    FontDialogResult ShowFontDialog(const FontDialogRequest& request) override;
    ServerDialogResult ShowServerDialog(const ServerDialogRequest& request) override;
    void ShowPointer(Pointer pointer) override { shared_.SetPointer(pointer); }

private:
    class Open;
    template <typename Request> Request Over(Request request) const {
        if (!request.over)
            request.over = window_;
        return request;
    }

    DialogService& shared_;
    QWidget* window_;
    int depth_ = 0;
    int opened_ = 0;
};
