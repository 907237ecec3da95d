/*
 * Turns the words after autostart into one request and carries it out on up to two login entries.
 * The main entry, under AppId, starts the window program or the tool's notify; a second one, under
 * its own id, runs publish or sync. Each form of on settles both entries, so a later choice
 * replaces an earlier one instead of adding to it. Settings and the program to start are checked
 * before anything is written.
 */
#include "CliAutostart.h"

#include "AppId.h"
#include "Autostart.h"
#include "CliShared.h"
#include "FileTexts.h"
#include "HiddenTexts.h"
#include "SettingsStore.h"
#include "UserFolders.h"

#include <QFileInfo>

namespace {

// Publish and sync share this id, so writing one replaces the other, and off needs to remove just
// one extra entry. With another suffix, entries written earlier would no longer be found by off or
// by a plain on.
QString PublishEntryId() {
    return QString::fromLatin1(AppId) + QStringLiteral(".Publish");
}

} // namespace

Parsed<AutostartRequest> ParseAutostart(const CliWords& words) {
    // The two-word forms are compared as whole lists, so order and count matter: "--publish on"
    // and "on --publish --sync" both end in the usage error.
    if (words.text == QStringList{QStringLiteral("on"), QStringLiteral("--publish")})
        return AutostartRequest::OnPublish;
    if (words.text == QStringList{QStringLiteral("on"), QStringLiteral("--sync")})
        return AutostartRequest::OnSync;
    if (words.text == QStringList{QStringLiteral("on"), QStringLiteral("--notify")})
        return AutostartRequest::OnNotify;
    // With no word or several, mode stays empty, matches none of the names below and falls through
    // to the usage error.
    const QString mode = words.text.size() == 1 ? words.text.front() : QString();
    if (mode == QLatin1String("status"))
        return AutostartRequest::Status;
    if (mode == QLatin1String("off"))
        return AutostartRequest::Off;
    if (mode == QLatin1String("on"))
        return AutostartRequest::On;
    return UsageError(
        words.command,
        words.text.isEmpty()
            ? QStringLiteral("autostart needs on, off or status.")
            : QStringLiteral("not a mode of autostart: ") + words.text.join(u' ') +
                  QStringLiteral(" (on, on --notify, on --publish, on --sync, off, status)."));
}

ExitStatus RunAutostart(const AutostartRequest& request, CliContext& context) {
    const QString id = QString::fromLatin1(AppId);
    QString error;
    switch (request) {
    // Looks at the main entry alone, so on covers the window program and notify alike. The exit
    // status carries the same answer as the printed word, for scripts.
    case AutostartRequest::Status: {
        const bool on = AutostartEnabled(id);
        std::printf("%s\n", on ? "on" : "off");
        return on ? ExitStatus::Done : ExitStatus::NotDone;
    }
    case AutostartRequest::Off:
        // The second removal runs only after the first succeeded, so error keeps the text of the
        // one that failed.
        if (RemoveAutostartEntry(id, &error) && RemoveAutostartEntry(PublishEntryId(), &error))
            return ExitStatus::Done;
        break;
    case AutostartRequest::On:
    case AutostartRequest::OnNotify:
    case AutostartRequest::OnPublish:
    case AutostartRequest::OnSync: {
        const bool sync = request == AutostartRequest::OnSync;
        // A login publish or sync of no server or no file would fail at every login, unseen:
        // refused now, before any entry is written.
        if (request == AutostartRequest::OnPublish || sync) {
            IniSettingsStore store(SettingsFilePath(AppTitle()));
            const PublishSettings publish = ReadPublishSettings(store);
            if (publish.Url.isEmpty() || publish.File.isEmpty()) {
                // A missing server is reported ahead of a missing file; only the file message
                // differs between sync and publish.
                PrintToolError(
                    (publish.Url.isEmpty() ? QStringLiteral("No calendar server is set")
                     : sync                ? QStringLiteral("No event file is chosen to sync")
                                           : QStringLiteral("No event file is chosen to publish")) +
                    QStringLiteral(": choose it in Options > Publish to Calendar Server... in the "
                                   "window first. Nothing was changed."));
                // Returns here rather than breaking, as the message is already printed and error
                // is still empty.
                return ExitStatus::NotDone;
            }
        }
        // The entry starts the program installed beside this tool, or with --notify this
        // tool's notify, which shows no window.
        const QString program = context.programFolder + QStringLiteral("/tamsel");
        const QString tool = context.programFolder + QStringLiteral("/tamsel-cli");
        const bool publish = request == AutostartRequest::OnPublish || sync;
        const bool notify = request == AutostartRequest::OnNotify;
        // Only --notify puts the tool in the main entry. For example, on --sync makes two entries:
        // the main one starts tamsel, the second runs tamsel-cli sync.
        const QString started = notify ? tool : program;
        if (!QFileInfo(started).isExecutable())
            error = started + QStringLiteral(": ") + FileNotFoundText();
        else if (notify ? !WriteAutostartCommand(id, id, AppTitle(),
                                                 QStringLiteral("Show the reminders due today"),
                                                 tool, {QStringLiteral("notify")}, &error)
                        : !WriteAutostartEntry(id, AppTitle(), program, &error))
            break;
        // The publish takes its server, user, file and password from the settings and the
        // secret service when it runs: nothing of them goes into the entry, so a file chosen
        // later in the window is the one published.
        else if (!publish)
            return RemoveAutostartEntry(PublishEntryId(), &error) ? ExitStatus::Done
                                                                  : ExitStatus::NotDone;
        else if (sync ? WriteAutostartCommand(
                            PublishEntryId(), id, AppTitle() + QStringLiteral(" sync"),
                            QStringLiteral("Sync the events with the calendar server both ways"),
                            tool, {QStringLiteral("sync")}, &error)
                      : WriteAutostartCommand(
                            PublishEntryId(), id, AppTitle() + QStringLiteral(" publish"),
                            QStringLiteral("Publish the events to the calendar server"), tool,
                            {QStringLiteral("publish")}, &error))
            return ExitStatus::Done;
        break;
    }
    }
    // Reached only by a break out of the switch; the successful paths have returned by then.
    PrintToolError(error);
    return ExitStatus::NotDone;
}

// The modes are also listed in ParseAutostart and in its usage error, so a new mode has to be
// added in all three places.
const CliCommand AutostartCommand = {
    "autostart", "autostart on [--notify | --publish | --sync]|off|status",
    "autostart\n"
    "        on: starts the program installed beside this tool at every login (it\n"
    "        then loads the AutoLoad file); with --notify, the entry runs notify\n"
    "        instead, with no window; with --publish, a second entry also\n"
    "        runs \"tamsel-cli publish\" at every login (the server, user and event\n"
    "        file of the settings, the password of the secret service; refused,\n"
    "        exit 1, while no server or file is chosen); with --sync, the same\n"
    "        entry runs \"tamsel-cli sync\" instead; off: no longer, either;\n"
    "        status: prints on or off, with exit status 0 or 1.\n",
    true, ParseThenRun<ParseAutostart, RunAutostart>};
