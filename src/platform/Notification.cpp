/*
 * Turns the callback of Notifier::Send into a plain return value by running a local event loop
 * until done has run.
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
    // A done that ran inside Send has already called quit, which does nothing before exec; the
    // loop would then never end.
    if (!result)
        loop.exec();
    return result.value_or(SentNotification{});
}
