#pragma once

#include <QString>
#include <functional>

// One notification as the program sends it. The texts are plain; a server that reads markup in
// the body gets it escaped.
struct DesktopNotification {
    QString summary;
    QString body;
    bool showAction = false; // offers "Show", the default action too, where the server has actions
    bool laterAndDone = false; // offers "Later" and "Done" too, where the server has actions
};

// A notification that a server showed: the bus's own id and the server's name on it with the
// notification's id, so that an id kept from another login or another server is never taken for
// a notification of someone else's. id 0: nothing was shown.
struct SentNotification {
    QString server;
    quint32 id = 0;
};

// The desktop's notification service, as the window and the tool use it.
class Notifier {
public:
    virtual ~Notifier() = default;
    // Sends notification in place of previous where that one came from the same server. done runs
    // once, later, with what was shown: nothing when there is no server, it fails or does not
    // answer in time.
    virtual void Send(const DesktopNotification& notification, const SentNotification& previous,
                      std::function<void(SentNotification)> done) = 0;
    // Takes back a notification that is still the same server's; done, when given, runs once,
    // later, whatever came of it.
    virtual void Withdraw(const SentNotification& shown, std::function<void()> done = {}) = 0;
    // show runs with a notification's id when the user chooses its Show action; empty: none.
    void OnShow(std::function<void(quint32 id)> show) { onShow_ = std::move(show); }
    // chosen runs with a notification's id when the user chooses Later (done false) or Done.
    void OnLaterOrDone(std::function<void(quint32 id, bool done)> chosen) {
        onLaterOrDone_ = std::move(chosen);
    }

protected:
    std::function<void(quint32)> onShow_;
    std::function<void(quint32, bool)> onLaterOrDone_;
};

// Sends and waits until done has run (the tool, which has no event loop of its own).
SentNotification SendAndWait(Notifier& notifier, const DesktopNotification& notification,
                             const SentNotification& previous);
// Withdraws and waits until that is done (a window that is ending).
void WithdrawAndWait(Notifier& notifier, const SentNotification& shown);
