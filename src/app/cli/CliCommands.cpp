#include "CliCommands.h"

#include "CliAdd.h"
#include "CliAutostart.h"
#include "CliConvert.h"
#include "CliDelete.h"
#include "CliDesktopTool.h"
#include "CliExport.h"
#include "CliFind.h"
#include "CliList.h"
#include "CliReport.h"
#include "CliSample.h"
#include "CliSet.h"
#include "CliShared.h"
#include "HiddenTexts.h"

namespace {

// A new command is a unit of its own and one row here.
constexpr const CliCommand* Commands[] = {
    &ReportCommand,   &ConvertCommand,   &SampleCommand,   &ExportCommand,   &ListCommand,
    &FindTextCommand, &AutostartCommand, &AddEventCommand, &SetEventCommand, &DeleteEventCommand,
    &PublishCommand,  &SyncCommand,      &NotifyCommand,
};

} // namespace

std::span<const CliCommand* const> CliCommands() {
    return Commands;
}

const CliCommand* FindCommand(const QByteArray& name, std::span<const CliCommand* const> commands) {
    for (const CliCommand* command : commands)
        if (name == command->name)
            return command;
    return nullptr;
}

namespace {

void PrintExitStatus(std::FILE* out) {
    std::fputs("\n"
               "Exit status: 0 loaded, written or published, 1 not, 2 usage error, 3 loaded\n"
               "(and the file rewritten) but the report or the calendar could not be written\n"
               "to standard output (also when it is closed). notify exits with 1 also when\n"
               "no notification service answered.\n"
               "Ended by a signal, it removes its scratch files and exits with 128 + the\n"
               "signal's number.\n",
               out);
}

} // namespace

void PrintCommandUsage(const CliCommand& command, std::FILE* out) {
    std::fprintf(out, "Usage: tamsel-cli %s\n\n", command.synopsis);
    std::fputs(command.description, out);
    PrintExitStatus(out);
}

void PrintUsage(std::FILE* out) {
    const char* lead = "Usage: ";
    for (const CliCommand* command : Commands) {
        std::fprintf(out, "%-7stamsel-cli %s\n", lead, command->synopsis);
        lead = "";
    }
    std::fputs("       tamsel-cli --help | --version\n\n", out);
    for (const CliCommand* command : Commands)
        std::fputs(command->description, out);
    std::fputs("\nCOMMAND --help prints the usage of that command alone.\n", out);
    PrintExitStatus(out);
}

ExitStatus RunCommandLine(const std::vector<QByteArray>& args, CliContext& context,
                          std::span<const CliCommand* const> commands) {
    const QByteArray name = args.empty() ? QByteArray() : args.front();
    if (args.empty() || name == "--help") {
        PrintUsage(stdout);
        return ExitStatus::Done;
    }
    if (name == "--version") {
        std::printf("%s\n", Texts().AppTitle.constData());
        return ExitStatus::Done;
    }
    const CliCommand* command = FindCommand(name, commands);
    CliWords words{{args.begin() + 1, args.end()}, {}};
    if (command && !words.bytes.empty() && words.bytes.front() == "--help") {
        PrintCommandUsage(*command, stdout);
        return ExitStatus::Done;
    }
    // Words taken as text must each name a file exactly; that is told before a name that is no
    // command.
    if (!command || command->exactText) {
        std::optional<QStringList> text = ExactWords(words.bytes);
        if (!text)
            return ExitStatus::NotDone;
        words.text = std::move(*text);
    }
    if (!command) {
        PrintUsage(stderr);
        return ExitStatus::Usage;
    }
    return command->run(words, context);
}
