#include "CliNotify.h"

#include "AppId.h"
#include "CliReport.h"
#include "CliShared.h"
#include "Clock.h"
#include "DesktopNotifier.h"
#include "HiddenTexts.h"
#include "LoadNotice.h"
#include "ShownDays.h"
#include "SingleInstance.h"

Parsed<NotifyRequest> ParseNotify(const CliWords& words) {
    NotifyRequest request;
    for (const QByteArray& word : words.bytes)
        if (const auto status = TakeFileWord(word, request.file, words.command))
            return *status;
    return request;
}

ExitStatus RunNotify(const NotifyRequest& request, CliContext& context) {
    return LoadForTool(request.file, std::nullopt, context, [&context](ToolLoad& load) {
        const ShownDays days;
        QString said;
        ShownState state = days.Of(load.path, &said);
        if (!said.isEmpty())
            PrintToolError(said);
        const std::vector<MissedReminder> missed = FindMissed(load.path, state.lastDay, load.today);
        const std::optional<LoadNotice> notice =
            NoticeOfLoad(*load.Entries(), load.count, load.today, load.days, missed, state.done);
        // The window that holds the file has told it and tells each new day; its notification
        // answers Show while it runs, which a replacement would not (the server answers the one
        // that sent it), so it is left alone.
        if (state.notification.id != 0 && state.notificationOfWindow &&
            SingleInstance::Running(AppTitle()))
            return ExitStatus::Done;
        // The user asked for it later, in the window: not before then.
        if (notice && state.laterUntil.isValid() && context.clock.Now() < state.laterUntil)
            return ExitStatus::Done;
        // Nothing due and nothing missed: nothing to tell, and nothing failed. The day counts as
        // shown all the same, so the next run tells what goes by from now on; yesterday's
        // notification of ours is over.
        if (!notice) {
            if (state.notification.id != 0) {
                DesktopNotifier notifier(AppTitle(), QString::fromLatin1(AppId));
                WithdrawAndWait(notifier, state.notification);
                state.notification = {};
            }
            state.lastDay = load.today;
            RecordShown(days, load.path, state);
            return ExitStatus::Done;
        }
        // No window stays to be shown: the notification offers no Show.
        DesktopNotification notification = notice->notification;
        notification.showAction = false;
        DesktopNotifier notifier(AppTitle(), QString::fromLatin1(AppId));
        const SentNotification sent = SendAndWait(notifier, notification, state.notification);
        if (sent.id == 0) {
            PrintToolError(QStringLiteral("no desktop notification service answered; nothing "
                                          "was shown."));
            return ExitStatus::NotDone;
        }
        state.lastDay = load.today;
        state.notification = sent;
        state.notificationOfWindow = false;
        RecordShown(days, load.path, state);
        return ExitStatus::Done;
    });
}
