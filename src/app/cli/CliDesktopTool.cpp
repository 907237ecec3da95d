#include "CliDesktopTool.h"

#include "CliShared.h"
#include "ProcessStart.h"

#include <QDir>

#ifndef TAMSEL_DESKTOP_TOOL
#error "TAMSEL_DESKTOP_TOOL: the desktop tool's path from tamsel-cli's folder"
#endif

namespace {

ExitStatus RunInDesktopTool(const char* name, const CliWords& words, CliContext& context) {
    std::vector<QByteArray> args{ProgramFolderWord, QFile::encodeName(context.programFolder)};
    if (context.standardOutputClosed)
        args.emplace_back(StandardOutputClosedWord);
    args.emplace_back(name);
    args.insert(args.end(), words.bytes.begin(), words.bytes.end());
    const QString tool = DesktopToolPath(context.programFolder);
    const QString error = ReplaceProcess(tool, args);
    PrintToolError(QString::fromLatin1(name) + QStringLiteral(" is run by ") + tool +
                   QStringLiteral(", which could not be started: ") + error);
    return ExitStatus::NotDone;
}

} // namespace

QString DesktopToolPath(const QString& programFolder) {
    return QDir::cleanPath(programFolder + QStringLiteral("/" TAMSEL_DESKTOP_TOOL));
}

const CliCommand PublishCommand = {
    "publish",
    "publish [FILE] --url URL [--user NAME] [--password-file PATH] [--remember]\n"
    "                  [--replace] [--timeout SECONDS]",
    "publish puts the events of FILE (default: the AutoLoad file), as export\n"
    "        writes them, into the calendar collection at URL on a CalDAV server,\n"
    "        one resource <UID>.ics an event, so phones and other calendars can\n"
    "        subscribe there. FILE is not changed. A later run changes only what\n"
    "        changed and deletes what it put there for events no longer in FILE;\n"
    "        what other programs put there is never touched, and a resource\n"
    "        changed there since the last publish is kept and named (exit 1).\n"
    "        A collection mirrors one event file: publishing another file to it\n"
    "        is refused (exit 1) unless --replace is given, which makes it mirror\n"
    "        FILE and deletes the other file's events there.\n"
    "        The password comes from the desktop's secret service, or from\n"
    "        --password-file PATH (a file only you may read, mode 0600); with\n"
    "        --remember it is then kept in the secret service. Never give it on\n"
    "        the command line. URL is https://, or http:// to this machine only.\n"
    "        Without --url, the server and user of Options > Publish to Calendar\n"
    "        Server... are taken. Each request takes at most SECONDS (default\n"
    "        30) in all. What it put where is kept in\n"
    "        $XDG_STATE_HOME/tamsel/publish. Under password protection, only the\n"
    "        AutoLoad file is published.\n",
    false, [](const CliWords& words, CliContext& context) {
        return RunInDesktopTool("publish", words, context);
    }};

const CliCommand NotifyCommand = {
    "notify", "notify [FILE]",
    "notify  loads FILE (default: the AutoLoad file) as report does and sends one\n"
    "        desktop notification of the reminders due today, else tomorrow, and\n"
    "        of those missed since the file was last shown, in place of the one it\n"
    "        sent before for that file. Exit status 1 also when no notification\n"
    "        service answers; 0 when nothing is due or missed.\n",
    false, [](const CliWords& words, CliContext& context) {
        return RunInDesktopTool("notify", words, context);
    }};
