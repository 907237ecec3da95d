#include "CliAutostart.h"

#include "AppId.h"
#include "Autostart.h"
#include "CliShared.h"
#include "FileTexts.h"
#include "HiddenTexts.h"

#include <QFileInfo>

Parsed<AutostartRequest> ParseAutostart(const CliWords& words) {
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
        const bool on = AutostartEnabled(id);
        std::printf("%s\n", on ? "on" : "off");
        return on ? ExitStatus::Done : ExitStatus::NotDone;
    }
    case AutostartRequest::Off:
        if (RemoveAutostartEntry(id, &error))
            return ExitStatus::Done;
        break;
    case AutostartRequest::On: {
        // The entry starts the program installed beside this tool.
        const QString program = context.programFolder + QStringLiteral("/tamsel");
        if (!QFileInfo(program).isExecutable())
            error = program + QStringLiteral(": ") + FileNotFoundText();
        else if (WriteAutostartEntry(id, AppTitle(), program, &error))
            return ExitStatus::Done;
        break;
    }
    }
    PrintToolError(error);
    return ExitStatus::NotDone;
}

const CliCommand AutostartCommand = {
    "autostart", "autostart on|off|status",
    "autostart\n"
    "        on: starts the program installed beside this tool at every login (it\n"
    "        then loads the AutoLoad file); off: no longer; status: prints on or\n"
    "        off, with exit status 0 or 1.\n",
    true, ParseThenRun<ParseAutostart, RunAutostart>};
