#pragma once

#include "AppSettings.h"
#include "StandardOutput.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <variant>
#include <vector>

struct CliCommand;
struct CliContext;
enum class ExitStatus;

// What more than one command of the tool does the same way.

// How long a command that changes or rewrites a file waits for other runs that hold it.
constexpr std::chrono::seconds WaitForOtherRuns{10};

// The file a word of the command line names, exactly; a name that the program could only
// approximate is refused (after saying so) rather than taken for another file's.
std::optional<QString> FileArgument(const QByteArray& word);

// A word after a command's options: its one file. Usage when it is another option or a second
// file, NotDone when it names no file exactly (each said, a usage error with command's usage);
// nullopt when taken into file.
std::optional<ExitStatus> TakeFileWord(const QByteArray& word, std::optional<QString>& file,
                                       const CliCommand* command);

// A word that is an option ("--json", "-d"), not a file.
bool IsOptionWord(QByteArrayView word);
// What is wrong with an option word command does not take ("-d: no option of add; did you
// mean --date?").
QString NoOptionText(const QByteArray& word, const CliCommand* command);

// The file a command names, or else the AutoLoad file; nullopt, after the usage error of
// command, when there is neither.
std::optional<QString> NamedOrAutoLoadFile(const std::optional<QString>& file,
                                           const AppSettingsValues& settings,
                                           const CliCommand* command);

// The file a command names, or else the AutoLoad file, once it has passed the checks of every
// command that reads one (it can be read, the password lock lets it be opened); else the status
// to end with, the reason told.
std::variant<QString, ExitStatus> FileToRead(const std::optional<QString>& file,
                                             const AppSettingsValues& settings,
                                             CliContext& context);

// Every word as text, each naming exactly its bytes; nullopt (after saying so) when one cannot.
std::optional<QStringList> ExactWords(const std::vector<QByteArray>& words);

// The settings as the window reads them; only read, never written back from here.
AppSettingsValues ReadSettings();

// As the window's start-up: under the password lock only the AutoLoad file is opened. The files
// themselves are compared, so no other spelling of the AutoLoad file's path is refused and no
// other file passes for it. True, after saying so, when path must not be opened.
bool RefusedUnderLock(const QString& path, const AppSettingsValues& settings, CliContext& context);

// Only a file of this version is read or changed; the others are refused, saying how to
// convert them. True, after saying so, when path is of another kind.
bool RefusedKind(const QString& path);

// The word of a repetition code (yearly, monthly, weekly, daily, once); another code as its
// number.
QString RepetitionWord(qint16 activate);
// The code of a repetition's word; nullopt for any other word.
std::optional<qint16> RepetitionOfWord(QByteArrayView word);

// Every command tells the same words for a file it cannot read, its name first; true when the
// file can be read.
bool RefuseUnreadable(const QString& path);

// Standard output for the report and the calendar; false, with the reason, when it was closed.
bool OpenStandardOutput(StandardOutput& out, const CliContext& context, QString& error);
// Why writing to standard output failed: the device's own text said as such, else the reason given.
QString OutputFailureText(const StandardOutput& out, const QString& error);

// A message of the tool itself, its title first.
void PrintToolError(const QString& text);

class ShownDays;
struct ShownState;
// Keeps state as what was last shown of the event file at path; a state found unusable (moved
// aside) and one that could not be kept are said on standard error. The run goes on either way.
void RecordShown(const ShownDays& days, const QString& path, const ShownState& state);
