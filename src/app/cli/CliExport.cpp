/*
 * Streams one event file to standard output as a calendar. ParseExport accepts exactly one name,
 * and RunExport checks that file before it opens the output, then separates a failure of the
 * output from a failure of the source in its exit status.
 */
#include "CliExport.h"

#include "CliShared.h"
#include "Clock.h"
#include "ICalendar.h"

Parsed<FileRequest> ParseExport(const CliWords& words) {
    const QStringList& args = words.text;
    // Only the first word is tested as an option: export a --x falls through to the count below
    // and is told that export takes one FILE.
    if (!args.empty() && IsOptionWord(args.front().toLocal8Bit()))
        return UsageError(words.command, NoOptionText(words.bytes.front(), words.command));
    if (args.size() != 1)
        return UsageError(words.command, args.empty()
                                             ? QStringLiteral("export needs the FILE to read.")
                                             : QStringLiteral("export takes one FILE."));
    return FileRequest{args.front()};
}

ExitStatus RunExport(const FileRequest& request, CliContext& context) {
    if (!RefuseUnreadable(request.file) || RefusedUnderLock(request.file, ReadSettings(), context))
        return ExitStatus::NotDone;
    StandardOutput out;
    QString error;
    if (!OpenStandardOutput(out, context, error)) {
        PrintToolError(error);
        return ExitStatus::OutputNotWritten;
    }
    // The flush is part of success, since buffered output may fail only when it is finally
    // written.
    if (WriteICalendar(request.file, out, context.clock.Now(), &error) && out.flush())
        return ExitStatus::Done;
    // A file that could be read but not written out has the report's status.
    const bool notWritten = out.Failed();
    PrintToolError(OutputFailureText(out, error));
    return notWritten ? ExitStatus::OutputNotWritten : ExitStatus::NotDone;
}

const CliCommand ExportCommand = {
    "export", "export FILE",
    "export  writes the enabled events of FILE to standard output as an iCalendar\n"
    "        calendar, for other calendar programs. FILE is not changed. A weekly\n"
    "        event, and one on 29 February that repeats monthly, weekly or daily, is\n"
    "        written for this year and the next five only: export again later for\n"
    "        the years after. A FILE with no event to export writes nothing.\n",
    true, ParseThenRun<ParseExport, RunExport>};
