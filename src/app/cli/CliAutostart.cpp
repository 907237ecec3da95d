#include "CliAutostart.h"

#include "AppId.h"
#include "Autostart.h"
#include "CliShared.h"
#include "FileTexts.h"
#include "HiddenTexts.h"

#include <QFileInfo>

Parsed<AutostartRequest> ParseAutostart(const CliWords& words) {
    using Mode = AutostartRequest::Mode;
    const QStringList& args = words.text;
    const QString mode = args.size() == 1 ? args.front() : QString();
    if (mode == QLatin1String("status"))
        return AutostartRequest{Mode::Status};
    if (mode == QLatin1String("off"))
        return AutostartRequest{Mode::Off};
    if (mode == QLatin1String("on"))
        return AutostartRequest{Mode::On};
    if (args == QStringList{QStringLiteral("on"), QStringLiteral("--notify")})
        return AutostartRequest{Mode::On, true};
    PrintUsage(stderr);
    return ExitStatus::Usage;
}

ExitStatus RunAutostart(const AutostartRequest& request, CliContext& context) {
    const QString id = QString::fromLatin1(AppId);
    QString error;
    switch (request.mode) {
    case AutostartRequest::Mode::Status: {
        const bool on = AutostartEnabled(id);
        std::printf("%s\n", on ? "on" : "off");
        return on ? ExitStatus::Done : ExitStatus::NotDone;
    }
    case AutostartRequest::Mode::Off:
        if (RemoveAutostartEntry(id, &error))
            return ExitStatus::Done;
        break;
    case AutostartRequest::Mode::On: {
        // The entry starts the program installed beside this tool, or this tool's notify.
        const QString program =
            context.programFolder +
            (request.notify ? QStringLiteral("/tamsel-cli") : QStringLiteral("/tamsel"));
        const QStringList arguments =
            request.notify ? QStringList{QStringLiteral("notify")} : QStringList();
        if (!QFileInfo(program).isExecutable())
            error = program + QStringLiteral(": ") + FileNotFoundText();
        else if (WriteAutostartEntry(id, AppTitle(), program, &error, arguments))
            return ExitStatus::Done;
        break;
    }
    }
    PrintToolError(error);
    return ExitStatus::NotDone;
}

const CliCommand AutostartCommand = {
    "autostart", "autostart on [--notify]|off|status",
    "autostart\n"
    "        on: starts the program installed beside this tool at every login (it\n"
    "        then loads the AutoLoad file); on --notify: runs notify at every login\n"
    "        instead, with no window; off: no longer; status: prints on or off,\n"
    "        with exit status 0 or 1.\n",
    true, ParseThenRun<ParseAutostart, RunAutostart>};
