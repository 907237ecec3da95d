/*
 * Describes publish, sync and notify for the command line and hands their runs to a second
 * program. Each run calls RunInDesktopTool with its command's name, which builds the argument
 * list, finds the tool through DesktopToolPath and replaces the current process with it. The words
 * are passed on unparsed, so a wrong option is found by the tool's own parsers and not here.
 */
#include "CliDesktopTool.h"

#include "CliShared.h"
#include "ProcessStart.h"

#include <QDir>

#ifndef TAMSEL_DESKTOP_TOOL
#error "TAMSEL_DESKTOP_TOOL: the desktop tool's path from tamsel-cli's folder"
#endif

namespace {

ExitStatus RunInDesktopTool(const char* name, const CliWords& words, CliContext& context) {
    // What is known of the run comes first, then the command's name, then its own words. With a
    // program folder of /opt/bin, notify a.dat becomes --program-folder /opt/bin notify a.dat, and
    // a closed standard output adds --standard-output-closed just before notify.
    std::vector<QByteArray> args{ProgramFolderWord, QFile::encodeName(context.programFolder)};
    if (context.standardOutputClosed)
        args.emplace_back(StandardOutputClosedWord);
    args.emplace_back(name);
    // The bytes are taken rather than words.text, so the words reach the tool without a round trip
    // through QString.
    args.insert(args.end(), words.bytes.begin(), words.bytes.end());
    const QString tool = DesktopToolPath(context.programFolder);
    // Comes back only on failure, since on success the tool has taken over the process. Everything
    // below is therefore the failure path, and NotDone is returned without a test of error.
    const QString error = ReplaceProcess(tool, args);
    PrintToolError(QString::fromLatin1(name) + QStringLiteral(" is run by ") + tool +
                   QStringLiteral(", which could not be started: ") + error);
    return ExitStatus::NotDone;
}

} // namespace

QString DesktopToolPath(const QString& programFolder) {
    // TAMSEL_DESKTOP_TOOL has to be a string literal, as it is joined to the slash at compile
    // time. cleanPath resolves .. by text alone, without asking the file system: /usr/bin with
    // ../lib/tool gives /usr/lib/tool.
    return QDir::cleanPath(programFolder + QStringLiteral("/" TAMSEL_DESKTOP_TOOL));
}

// The desktop tool's table copies this record's texts but not its run, which would only start the
// tool again.
const CliCommand PublishCommand = {
    "publish",
    "publish [FILE] --url URL [--user NAME] [--password-file PATH] [--remember]\n"
    "                  [--replace] [--timeout SECONDS]",
    "publish puts the events of FILE, as export writes them, into the\n"
    "        calendar collection at URL on a CalDAV server, one resource <UID>.ics an\n"
    "        event, so phones and other calendars can subscribe there. FILE is not\n"
    "        changed. A later run changes only what changed and deletes what it put\n"
    "        there for events no longer in FILE; what other programs put there is\n"
    "        never touched, and a resource changed there since the last publish is\n"
    "        kept and named (exit 1). A collection mirrors one event file:\n"
    "        publishing another file to it is refused (exit 1) unless --replace is\n"
    "        given, which makes it mirror FILE and deletes the other file's events\n"
    "        there. The password comes from the desktop's secret service, or from\n"
    "        --password-file PATH (a file only you may read, mode 0600); with\n"
    "        --remember it is then kept in the secret service. Never give it on the\n"
    "        command line. URL is https://, or http:// to this machine only.\n"
    "        Without --url, the server, user and event file of Options > Publish to\n"
    "        Calendar Server... are taken (without FILE and with no file chosen\n"
    "        there: usage); with --url, FILE defaults to the AutoLoad file. Each\n"
    "        request takes at most SECONDS (default 30) in all. What it put where is\n"
    "        kept in $XDG_STATE_HOME/tamsel/publish. Under password protection, only\n"
    "        the AutoLoad file is published.\n",
    false, [](const CliWords& words, CliContext& context) {
        // This literal has to match the record's name above, because the tool gets it as the
        // command to run.
        return RunInDesktopTool("publish", words, context);
    }};

const CliCommand SyncCommand = {
    "sync",
    "sync [FILE] --url URL [--user NAME] [--password-file PATH] [--remember]\n"
    "                  [--timeout SECONDS] [--force]",
    "sync    makes FILE and the calendar collection at URL hold the same events,\n"
    "        both ways: what was changed, added or deleted on the server since\n"
    "        the last sync (by a phone, another calendar) is changed, added or\n"
    "        deleted in FILE, and what was changed in FILE goes to the server, as\n"
    "        publish sends it. FILE is changed in one step, as add, set and\n"
    "        delete change it, every event keeping its identity; a sync that\n"
    "        finds nothing changed writes nothing. An event changed on both sides\n"
    "        is kept in both versions on both sides, named (exit 1); one deleted\n"
    "        on one side and changed on the other is kept, changed. A collection\n"
    "        that is empty while it held events at the last sync is refused (exit\n"
    "        1, FILE unchanged), and a sync that would delete more than half of\n"
    "        FILE's events asks on a terminal and is refused without one; --force\n"
    "        goes past both. A disabled event leaves the server and stays in\n"
    "        FILE. The password, URL, SECONDS and the defaults are as for\n"
    "        publish; what the last sync saw is kept in\n"
    "        $XDG_STATE_HOME/tamsel/publish.\n",
    false, [](const CliWords& words, CliContext& context) {
        // A usage error in sync's words is reported by the tool, after the process has been
        // replaced.
        return RunInDesktopTool("sync", words, context);
    }};

const CliCommand NotifyCommand = {
    "notify", "notify [FILE]",
    "notify  loads FILE (default: the AutoLoad file) as report does and sends one\n"
    "        desktop notification of every reminder due, on the day it falls on,\n"
    "        and of those missed since the file was last shown, in place of the one\n"
    "        it sent before for that file; the main window's notification of the\n"
    "        file is left alone while the window runs. Exit status 1 also when no\n"
    "        notification service answers; 0 when nothing is due or missed (the\n"
    "        day then counts as shown).\n",
    false, [](const CliWords& words, CliContext& context) {
        // Without a FILE there are no words to add, and notify is the last argument.
        return RunInDesktopTool("notify", words, context);
    }};
