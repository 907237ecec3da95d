/*
 * Turns the start of the program at login on or off and reports it, by writing, removing or
 * looking up autostart entries. ParseAutostart reduces the words to one request and RunAutostart
 * carries it out. Two entries are involved: one for the program and a second, with an id derived
 * from the first, for the publish command.
 */
#include "CliAutostart.h"

#include "AppId.h"
#include "Autostart.h"
#include "CliShared.h"
#include "FileTexts.h"
#include "HiddenTexts.h"

#include <QFileInfo>

namespace {

QString PublishEntryId() {
    return QString::fromLatin1(AppId) + QStringLiteral(".Publish");
}

} // namespace

Parsed<AutostartRequest> ParseAutostart(const CliWords& words) {
    // The two words must stand in this order; with any count but one, the mode below is empty and
    // ends as a usage error.
    if (words.text == QStringList{QStringLiteral("on"), QStringLiteral("--publish")})
        return AutostartRequest::OnPublish;
    const QString mode = words.text.size() == 1 ? words.text.front() : QString();
    if (mode == QLatin1String("status"))
        return AutostartRequest::Status;
    if (mode == QLatin1String("off"))
        return AutostartRequest::Off;
    if (mode == QLatin1String("on"))
        return AutostartRequest::On;
    PrintUsage(stderr);
    return ExitStatus::Usage;
}

ExitStatus RunAutostart(const AutostartRequest& request, CliContext& context) {
    const QString id = QString::fromLatin1(AppId);
    QString error;
    switch (request) {
    case AutostartRequest::Status: {
        // Only the program's own entry is looked up; the publish entry does not change the answer.
        // The exit status repeats it, so a script need not read the output.
        const bool on = AutostartEnabled(id);
        std::printf("%s\n", on ? "on" : "off");
        return on ? ExitStatus::Done : ExitStatus::NotDone;
    }
    case AutostartRequest::Off:
        if (RemoveAutostartEntry(id, &error) && RemoveAutostartEntry(PublishEntryId(), &error))
            return ExitStatus::Done;
        break;
    case AutostartRequest::On:
    case AutostartRequest::OnPublish: {
        // The entry starts the program installed beside this tool.
        const QString program = context.programFolder + QStringLiteral("/tamsel");
        const QString tool = context.programFolder + QStringLiteral("/tamsel-cli");
        // Both forms of on write the program's entry first. A plain on then removes the publish
        // entry, so on after on --publish leaves just the program's start.
        const bool publish = request == AutostartRequest::OnPublish;
        if (!QFileInfo(program).isExecutable())
            error = program + QStringLiteral(": ") + FileNotFoundText();
        else if (!WriteAutostartEntry(id, AppTitle(), program, &error))
            break;
        // The publish takes its server, user and password from the settings and the secret
        // service: nothing of them goes into the entry.
        else if (!publish)
            return RemoveAutostartEntry(PublishEntryId(), &error) ? ExitStatus::Done
                                                                  : ExitStatus::NotDone;
        else if (WriteAutostartCommand(PublishEntryId(), id,
                                       AppTitle() + QStringLiteral(" publish"),
                                       QStringLiteral("Publish the events to the calendar server"),
                                       tool, {QStringLiteral("publish")}, &error))
            return ExitStatus::Done;
        break;
    }
    }
    // Reached by break, with the reason either set above or left to the failing call through its
    // error pointer.
    PrintToolError(error);
    return ExitStatus::NotDone;
}

const CliCommand AutostartCommand = {
    "autostart", "autostart on [--publish]|off|status",
    "autostart\n"
    "        on: starts the program installed beside this tool at every login (it\n"
    "        then loads the AutoLoad file); with --publish, a second entry also\n"
    "        runs \"tamsel-cli publish\" at every login (the server and user of the\n"
    "        settings, the password of the secret service); off: no longer, either;\n"
    "        status: prints on or off, with exit status 0 or 1.\n",
    true, ParseThenRun<ParseAutostart, RunAutostart>};
