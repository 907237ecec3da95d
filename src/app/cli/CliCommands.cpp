/*
 * Finds the command that a command line names and runs it, and prints the tool's usage texts and
 * usage errors. RunCommandLine answers --help and --version itself, looks up the first word,
 * prepares the others in the form the command asks for and passes back the status of its run. Two
 * tables feed the help: Commands gives the commands and their order, Statuses the exit statuses of
 * a single command, matched by name. An unknown name goes to NearestCommand for a suggestion and
 * ends in UsageError.
 */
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
#include "TerminalText.h"

#include <algorithm>
#include <vector>

namespace {

// A new command is a unit of its own and one row here.
constexpr const CliCommand* Commands[] = {
    &ReportCommand,   &ConvertCommand,   &SampleCommand,   &ExportCommand,   &ListCommand,
    &FindTextCommand, &AutostartCommand, &AddEventCommand, &SetEventCommand, &DeleteEventCommand,
    &PublishCommand,  &SyncCommand,      &NotifyCommand,
};

} // namespace

// The span refers to an array that lasts for the whole run, so a caller may keep it.
std::span<const CliCommand* const> CliCommands() {
    return Commands;
}

// Compares the whole name and its case: "Report" does not find "report", which is left to
// NearestCommand to suggest.
const CliCommand* FindCommand(const QByteArray& name, std::span<const CliCommand* const> commands) {
    for (const CliCommand* command : commands)
        if (name == command->name)
            return command;
    return nullptr;
}

namespace {

// Separate from the statuses, as it ends the help of one command as well as that of the whole
// tool.
constexpr const char* SignalText =
    "Ended by a signal, it removes its scratch files and exits with 128 + the\n"
    "signal's number.\n";

// The statuses of all commands in one text; PrintCommandUsage falls back on it for a command that
// has no row in Statuses.
void PrintExitStatus(std::FILE* out) {
    std::fputs("\n"
               "Exit status: 0 loaded, written or published, 1 not, 2 usage error, 3 loaded\n"
               "(and the file rewritten) but the report or the calendar could not be written\n"
               "to standard output (also when it is closed), or the report not to the\n"
               "--print file. notify exits with 1 also when no notification service\n"
               "answered.\n",
               out);
    std::fputs(SignalText, out);
}

// What each status means for one command alone.
struct CommandStatuses {
    // Must equal CliCommand::name letter for letter, as PrintCommandUsage searches by it.
    const char* name;
    const char* text;
};

// Nothing checks this table against Commands when building: a command without a row, or with its
// name misspelt here, simply gets the general text in its help.
constexpr CommandStatuses Statuses[] = {
    {"report", "Exit status: 0 loaded and the report printed, 1 not loaded, 2 usage error,\n"
               "3 loaded (and the file rewritten) but the report could not be written to\n"
               "standard output (also when it is closed) or to the --print file.\n"},
    {"convert", "Exit status: 0 DEST written, 1 not written, 2 usage error.\n"},
    {"sample", "Exit status: 0 FILE written, 1 not written, 2 usage error.\n"},
    {"export", "Exit status: 0 the calendar written, 1 FILE not read, 2 usage error, 3 the\n"
               "calendar could not be written to standard output (also when it is closed).\n"},
    {"list", "Exit status: 0 listed, 1 FILE not read, 2 usage error, 3 the list could not be\n"
             "written to standard output (also when it is closed).\n"},
    {"find", "Exit status: 0 listed (also when no event holds TEXT), 1 FILE not read,\n"
             "2 usage error, 3 the list could not be written to standard output (also\n"
             "when it is closed).\n"},
    {"autostart", "Exit status: 0 done (status: on), 1 not done (status: off), 2 usage error.\n"},
    {"add", "Exit status: 0 added, 1 FILE not changed, 2 usage error (FILE not touched),\n"
            "3 added but its position could not be written to standard output.\n"},
    {"set", "Exit status: 0 changed, 1 FILE not changed, 2 usage error (FILE not touched),\n"
            "3 changed but its line could not be written to standard output.\n"},
    {"delete", "Exit status: 0 deleted, 1 FILE not changed, 2 usage error (FILE not\n"
               "touched), 3 deleted but its line could not be written to standard output.\n"},
    {"publish", "Exit status: 0 published, 1 not published or a resource changed on the\n"
                "server kept, 2 usage error.\n"},
    {"sync", "Exit status: 0 FILE and the collection hold the same events, 1 not synced,\n"
             "both versions of an event kept, or refused (FILE as it was), 2 usage error.\n"},
    {"notify", "Exit status: 0 sent (or nothing to tell), 1 FILE not loaded or no\n"
               "notification service answered, 2 usage error.\n"},
};

// The words of the commands are short: a word two edits from one is taken for its typing error.
int EditDistance(QByteArrayView a, QByteArrayView b) {
    // The Levenshtein distance, with one row kept in place of the whole table: after round i,
    // row[j] is the number of edits that turn the first i letters of a into the first j of b. It
    // starts with i = 0, where j letters have to be added.
    std::vector<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // The cell above and to the left, which the loop overwrites before the next column needs
        // it; that is why above is saved ahead of each write.
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            // The cheapest of leaving out a letter of a, adding one of b, or going on from the
            // diagonal, which costs nothing when the letters match. "lst" against "list" ends at
            // 1.
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Two letters swapped count as one slip ("lsit" for "list").
int SlipDistance(QByteArrayView a, QByteArrayView b) {
    int best = EditDistance(a, b);
    if (a.size() == b.size())
        for (qsizetype i = 0; i + 1 < a.size(); ++i) {
            // EditDistance counts "fnid" as 2 away from "find"; swapping its second and third
            // letters gives the word itself, so the distance becomes 1. The swapped word must
            // match exactly, so a swap along with another slip gains nothing.
            QByteArray swapped = a.toByteArray();
            std::swap(swapped[i], swapped[i + 1]);
            if (swapped == b)
                best = std::min(best, 1);
        }
    return best;
}

} // namespace

const CliCommand* NearestCommand(const QByteArray& word,
                                 std::span<const CliCommand* const> commands) {
    const CliCommand* nearest = nullptr;
    // One more than the two slips allowed. As the test below is strict, the earlier command in the
    // table wins a tie.
    int best = 3;
    for (const CliCommand* command : commands) {
        // Lowering the word lets "REPORT" lead to "report" at distance 0, although FindCommand
        // does not accept it.
        const int distance = SlipDistance(word.toLower(), command->name);
        // The second test matters for names of one or two letters: any two-letter word is within 2
        // edits of a two-letter name, even with no letter in common. For longer names the limit of
        // 3 is the stricter one.
        if (distance < best && distance < static_cast<int>(qstrlen(command->name))) {
            best = distance;
            nearest = command;
        }
    }
    return nearest;
}

void PrintCommandUsage(const CliCommand& command, std::FILE* out) {
    std::fprintf(out, "Usage: tamsel-cli %s\n\n", command.synopsis);
    std::fputs(command.description, out);
    std::fputc('\n', out);
    const auto own =
        std::find_if(std::begin(Statuses), std::end(Statuses),
                     [&](const CommandStatuses& s) { return qstrcmp(s.name, command.name) == 0; });
    if (own == std::end(Statuses)) {
        PrintExitStatus(out);
        return;
    }
    std::fputs(own->text, out);
    std::fputs(SignalText, out);
}

void PrintUsage(std::FILE* out) {
    // Padded to seven columns, the width of "Usage: ", so that the empty lead of the later lines
    // keeps the commands aligned under the first.
    const char* lead = "Usage: ";
    // Goes by the table of this unit, also when RunCommandLine was given other commands.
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

// Returns the status and does not exit, so that it can be passed up through the parse and the run
// to the caller of RunCommandLine.
ExitStatus UsageError(const CliCommand* command, const QString& problem) {
    PrintError(QStringLiteral("tamsel-cli: ") + problem);
    if (command)
        std::fprintf(stderr, "Usage: tamsel-cli %s\nTry 'tamsel-cli %s --help'.\n",
                     command->synopsis, command->name);
    else
        std::fputs("Try 'tamsel-cli --help'.\n", stderr);
    return ExitStatus::Usage;
}

ExitStatus RunCommandLine(const std::vector<QByteArray>& args, CliContext& context,
                          std::span<const CliCommand* const> commands) {
    const QByteArray name = args.empty() ? QByteArray() : args.front();
    // No words at all are answered like --help, on standard output and with Done, not as a usage
    // error.
    if (args.empty() || name == "--help") {
        PrintUsage(stdout);
        return ExitStatus::Done;
    }
    if (name == "--version") {
        std::printf("%s\n", Texts().AppTitle.constData());
        return ExitStatus::Done;
    }
    const CliCommand* command = FindCommand(name, commands);
    // Skipping the first word is valid because empty args have returned above. command may still
    // be null here; that is told further down.
    CliWords words{{args.begin() + 1, args.end()}, {}, command};
    // Only --help right after the command's name is answered here; further on it is left to the
    // command, which may take it as a value.
    if (command && !words.bytes.empty() && words.bytes.front() == "--help") {
        PrintCommandUsage(*command, stdout);
        return ExitStatus::Done;
    }
    // Words taken as text must each name a file exactly; that is told before a name that is no
    // command.
    if (!command || command->exactText) {
        // For a known command without exactText this is skipped and words.text stays empty, so
        // such a command must read words.bytes.
        std::optional<QStringList> text = ExactWords(words.bytes);
        if (!text)
            return ExitStatus::NotDone;
        words.text = std::move(*text);
    }
    if (!command) {
        const QString shown = ShownName(name);
        if (const CliCommand* nearest = NearestCommand(name, commands))
            return UsageError(nullptr, QStringLiteral("unknown command '") + shown +
                                           QStringLiteral("'; did you mean '") +
                                           QString::fromLatin1(nearest->name) +
                                           QStringLiteral("'?"));
        return UsageError(nullptr,
                          QStringLiteral("unknown command '") + shown + QStringLiteral("'."));
    }
    // Set only once the command is sure to run; the returns above leave the context as it was.
    context.command = command;
    return command->run(words, context);
}
