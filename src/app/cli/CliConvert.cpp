/*
 * Turns one source file into a new event file by way of a scratch working copy. ParseConvert
 * checks that there are two names, and RunConvert tests both, imports the source into the scratch
 * file and saves that file under the destination's name. The destination is written only by the
 * save at the end, so a refused, failed or empty import leaves nothing there. Once the scratch
 * file exists, each path runs down to its deletion, with status carrying the result.
 */
#include "CliConvert.h"

#include "AppSettings.h"
#include "CliShared.h"
#include "Clock.h"
#include "FileReplacement.h"
#include "FileTexts.h"
#include "HiddenTexts.h"
#include "Import.h"
#include "SaveWorkingCopy.h"
#include "Scratch.h"
#include "TerminalDialogs.h"
#include "TerminalText.h"
#include "UserFolders.h"

#include <QFileInfo>
#include <cerrno>

namespace {

// exists() follows a symbolic link and is false when the link's target is gone, so isSymLink() is
// needed to count such a name as taken.
bool NameTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

Parsed<ConvertRequest> ParseConvert(const CliWords& words) {
    const QStringList& args = words.text;
    for (const QString& arg : args)
        if (IsOptionWord(arg.toLocal8Bit()))
            return UsageError(words.command, NoOptionText(arg.toLocal8Bit(), words.command));
    // An empty word counts as missing: convert a "" is told that SRC and DEST are needed, while
    // convert a b c is told that there are too many.
    if (args.size() != 2 || args[0].isEmpty() || args[1].isEmpty())
        return UsageError(words.command, args.size() > 2
                                             ? QStringLiteral("more than SRC and DEST.")
                                             : QStringLiteral("convert needs SRC and DEST."));
    return ConvertRequest{args[0], args[1]};
}

ExitStatus RunConvert(const ConvertRequest& request, CliContext& context) {
    const QString& source = request.source;
    const QString& dest = request.dest;
    const AppSettingsValues settings = ReadSettings();
    if (!RefuseUnreadable(source) || RefusedUnderLock(source, settings, context))
        return ExitStatus::NotDone;
    // Told before any work; the save itself refuses a DEST that appears meanwhile.
    if (NameTaken(dest)) {
        // No system call has failed at this point, so the text is made from EEXIST itself and not
        // from errno.
        PrintError(dest + QStringLiteral(": ") + SystemErrorText(EEXIST) +
                   QStringLiteral("; it has been left as it is."));
        return ExitStatus::NotDone;
    }

    TerminalDialogs dialogs(AppTitle(), context.answers);
    ScratchFiles scratch;
    if (!CreateScratchFile(scratch, ScratchKind::WorkingCopy, TempFolder(context.programFolder),
                           dialogs))
        return ExitStatus::NotDone;

    ExitStatus status = ExitStatus::NotDone;
    const ImportResult imported =
        OpenIntoWorkingCopy(source, DefaultsRecord(settings.RecordDefaults), context.clock.Today(),
                            scratch.WorkingCopy.file, dialogs, [](const QString&) {});
    // A Failed import matches neither branch: nothing is printed here and status keeps its
    // NotDone.
    if (imported.kind != ImportKind::Failed && imported.count == 0) {
        PrintError(source + QStringLiteral(" holds no events; ") + dest +
                   QStringLiteral(" was not written."));
    } else if (imported.kind != ImportKind::Failed) {
        QString error;
        if (SaveWorkingCopy(scratch.WorkingCopy.file, imported.count, dest,
                            FileReplacement::Target::MustBeNew, &error))
            status = ExitStatus::Done;
        else
            PrintError(ReplacementFailureText(error, QStringLiteral(" while saving ") + dest));
    }
    // Has to follow the save, which takes the working copy as its input.
    DeleteScratchFile(scratch.WorkingCopy);
    return status;
}

const CliCommand ConvertCommand = {
    "convert", "convert SRC DEST",
    "convert opens SRC as the editor's Open does: an event file is copied; an\n"
    "        event file of the older versions, a vCard address book (.vcf), an\n"
    "        iCalendar calendar (.ics), an address-book export or any other text\n"
    "        is converted, taking the defaults for new records from the settings\n"
    "        (which are only read, never written). It then writes DEST as\n"
    "        the editor's Save does: a new event file of the header and the events,\n"
    "        complete or not at all. DEST must not exist yet; an existing DEST is\n"
    "        left alone. A SRC that gives no events writes nothing. The conversion\n"
    "        notices and every message go to standard error.\n",
    true, ParseThenRun<ParseConvert, RunConvert>};
