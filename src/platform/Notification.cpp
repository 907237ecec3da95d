/*
 * Turns the notifier's callback calls into blocking ones by running a local event loop until the
 * callback has come.
 */
#include "Notification.h"

#include <QEventLoop>
#include <optional>

SentNotification SendAndWait(Notifier& notifier, const DesktopNotification& notification,
                             const SentNotification& previous) {
    QEventLoop loop;
    std::optional<SentNotification> result;
    notifier.Send(notification, previous, [&](SentNotification sent) {
        result = sent;
        loop.quit();
    });
    // quit() has no effect before exec(), so a callback that has already run must skip the loop.
    if (!result)
        loop.exec();
    return result.value_or(SentNotification{});
}

void WithdrawAndWait(Notifier& notifier, const SentNotification& shown) {
    QEventLoop loop;
    bool done = false;
    notifier.Withdraw(shown, [&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
}
