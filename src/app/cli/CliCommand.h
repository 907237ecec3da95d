#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <variant>
#include <vector>

class Clock;
class TerminalAnswers;
struct CliCommand;

// The exit status of every command.
enum class ExitStatus {
    Done = 0,             // loaded, written, or (autostart status) on
    NotDone = 1,          // not loaded, not written, or off; the reason told on standard error
    Usage = 2,            // the words do not make a command; the usage told on standard error
    OutputNotWritten = 3, // the work is done (a loaded file rewritten) but its output could not
                          // be written to standard output
};

// What every command may use of the run.
struct CliContext {
    const Clock& clock;
    TerminalAnswers& answers;            // the answers to the questions of the run
    QString programFolder;               // the folder of this tool (and of the program beside it)
    bool standardOutputClosed;           // /dev/null only stands in its place
    const CliCommand* command = nullptr; // the command run, for its usage line
};

// The words after the command's name: as the bytes they are, and for a command that takes them
// as text (exactText), the same words as text, each naming exactly its bytes.
struct CliWords {
    std::vector<QByteArray> bytes;
    QStringList text;
    const CliCommand* command = nullptr; // whose words they are, for its usage line
};

// The request of a command that takes one file.
struct FileRequest {
    QString file;
};

// A command's words read into what it is to do, or the status to end with at once (the reason
// already told).
template <typename Request> using Parsed = std::variant<Request, ExitStatus>;

// One command of the tool. Each lives in a unit of its own: a Parse that reads the words into a
// request, and a Run that carries the request out; the table of CliCommands.cpp lists them.
struct CliCommand {
    const char* name;
    const char* synopsis;    // the usage line after "tamsel-cli "
    const char* description; // its paragraph of --help, the name first
    bool exactText;          // takes its words as text (CliWords::text)
    ExitStatus (*run)(const CliWords& words, CliContext& context);
};

// A command's run: its words parsed, then, unless that ended it, carried out.
template <auto Parse, auto Run>
ExitStatus ParseThenRun(const CliWords& words, CliContext& context) {
    auto parsed = Parse(words);
    if (const ExitStatus* status = std::get_if<ExitStatus>(&parsed))
        return *status;
    return Run(std::get<0>(parsed), context);
}

// The usage of every command, with the exit statuses.
void PrintUsage(std::FILE* out);
// The usage of one command (its --help), with its exit statuses.
void PrintCommandUsage(const CliCommand& command, std::FILE* out);
// A usage error: one line saying what was wrong, the command's usage line and where its help is
// (without a command, the tool's help). Returns ExitStatus::Usage.
ExitStatus UsageError(const CliCommand* command, const QString& problem);
