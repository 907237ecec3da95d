#include "CliNotify.h"

#include "AppId.h"
#include "CliReport.h"
#include "CliShared.h"
#include "DesktopNotifier.h"
#include "HiddenTexts.h"
#include "LoadNotice.h"
#include "ShownDays.h"

Parsed<NotifyRequest> ParseNotify(const CliWords& words) {
    NotifyRequest request;
    for (const QByteArray& word : words.bytes)
        if (const auto status = TakeFileWord(word, request.file))
            return *status;
    return request;
}

ExitStatus RunNotify(const NotifyRequest& request, CliContext& context) {
    return LoadForTool(request.file, std::nullopt, context, [](ToolLoad& load) {
        const ShownDays days;
        ShownState state = days.Of(load.path);
        const std::vector<MissedReminder> missed = FindMissed(load.path, state.lastDay, load.today);
        const std::optional<LoadNotice> notice =
            NoticeOfLoad(*load.Entries(), load.count, load.today, load.days, missed);
        // Nothing due and nothing missed: nothing to tell, and nothing failed.
        if (!notice)
            return ExitStatus::Done;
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
        days.Record(load.path, state);
        return ExitStatus::Done;
    });
}
