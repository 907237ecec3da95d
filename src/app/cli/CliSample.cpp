/*
 * Writes a new file of example events: ParseSample accepts exactly one file name, and RunSample
 * creates that file, fills it and removes it again if the writing fails.
 */
#include "CliSample.h"

#include "CliShared.h"
#include "Clock.h"
#include "FileIo.h"
#include "SampleFile.h"
#include "TerminalText.h"

#include <QFile>

Parsed<FileRequest> ParseSample(const CliWords& words) {
    const std::vector<QByteArray>& args = words.bytes;
    // Without this check "sample -x" would go on to create a file named -x.
    if (!args.empty() && IsOptionWord(args.front()))
        return UsageError(words.command, NoOptionText(args.front(), words.command));
    // An empty word counts as no file.
    if (args.size() != 1 || args.front().isEmpty())
        return UsageError(words.command, args.size() > 1
                                             ? QStringLiteral("sample takes one FILE.")
                                             : QStringLiteral("sample needs the FILE to write."));
    const auto name = FileArgument(args.front());
    if (!name)
        return ExitStatus::NotDone;
    return FileRequest{*name};
}

ExitStatus RunSample(const FileRequest& request, CliContext& context) {
    const QString& path = request.file;
    QFile file(path);
    // Never over an existing file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // Nothing is removed here, since the path may be a file that was there before.
        PrintError(path + QStringLiteral(": ") + file.errorString());
        return ExitStatus::NotDone;
    }
    const QByteArray bytes = SampleEventFile(context.clock.Today());
    QString error;
    // Past QFile's buffer, so a full disk is told in the system's words.
    if (!WriteAt(file, 0, bytes.constData(), bytes.size(), &error) || !FlushToDisk(file, &error)) {
        // The reason is already in error, so closing and removing do not change it. A partial file
        // left behind would make the next run fail on NewOnly.
        file.close();
        RemoveFile(path);
        PrintError(path + QStringLiteral(": ") + error);
        return ExitStatus::NotDone;
    }
    file.close();
    return ExitStatus::Done;
}

const CliCommand SampleCommand = {
    "sample", "sample FILE",
    "sample  writes a new event file of example events around today's date.\n", false,
    ParseThenRun<ParseSample, RunSample>};
