/*
 * Holds what the command-line commands have in common: turning words into file names, choosing and
 * checking the event file, and telling errors. FileToRead puts these together: it picks the named
 * or the AutoLoad file, then refuses one that cannot be read or that protection closes off.
 * Functions that refuse a file print the reason themselves, so callers just pass on a status.
 * Their return values differ in sense, which matters when they are joined in a condition.
 */
#include "CliShared.h"

#include "Classify.h"
#include "CliCommand.h"
#include "DialogService.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "FileTexts.h"
#include "HiddenTexts.h"
#include "ProcessStart.h"
#include "Protection.h"
#include "SettingsStore.h"
#include "ShownDays.h"
#include "TerminalDialogs.h"
#include "TerminalText.h"
#include "UserFolders.h"

#include <QRegularExpression>
#include <unistd.h>

std::optional<QString> FileArgument(const QByteArray& word) {
    if (auto name = FileNameOfBytes(word))
        return name;
    PrintError(ShownName(word) +
               QStringLiteral(": the file name is not valid text in this system's encoding "
                              "(UTF-8); rename the file and try again."));
    return std::nullopt;
}

// No value means that the word was taken as the file; a status means that it was refused. Parsers
// call this after trying their own options, so an unknown option lands here.
std::optional<ExitStatus> TakeFileWord(const QByteArray& word, std::optional<QString>& file,
                                       const CliCommand* command) {
    if (IsOptionWord(word))
        return UsageError(command, NoOptionText(word, command));
    if (file)
        return UsageError(command, ShownName(word) + QStringLiteral(": a second file (FILE is ") +
                                       *file + QStringLiteral(")."));
    file = FileArgument(word);
    if (!file)
        return ExitStatus::NotDone;
    return std::nullopt;
}

std::optional<QString> NamedOrAutoLoadFile(const std::optional<QString>& file,
                                           const AppSettingsValues& settings,
                                           const CliCommand* command) {
    // A file named with an empty text is not replaced by the AutoLoad file; it ends in the usage
    // error below.
    const QString path = file ? *file : AutoLoadFile(settings);
    if (!path.isEmpty())
        return path;
    UsageError(command, QStringLiteral("no event file named and no AutoLoad file set."));
    return std::nullopt;
}

// A lone "-" and an empty word are no options and go on as file names.
bool IsOptionWord(QByteArrayView word) {
    return word.size() > 1 && word.front() == '-';
}

QString NoOptionText(const QByteArray& word, const CliCommand* command) {
    const QString name = command ? QString::fromLatin1(command->name) : QStringLiteral("the tool");
    // A single letter is taken for the long options it begins, when the command has any.
    if (command && word.size() == 2 && word[1] != '-') {
        // For report, "-r" becomes "--r" and finds "--range" in the synopsis. An option that
        // stands there twice is suggested once.
        const QString synopsis = QString::fromLatin1(command->synopsis);
        const QString wanted = QStringLiteral("--") + QLatin1Char(word[1]);
        static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
        QStringList matching;
        for (const auto& m : option.globalMatch(synopsis))
            if (m.captured().startsWith(wanted) && !matching.contains(m.captured()))
                matching << m.captured();
        if (!matching.isEmpty()) {
            // The last match is taken off so that three read as "--a, --b or --c" and a single one
            // stands alone.
            const QString last = matching.takeLast();
            return ShownName(word) + QStringLiteral(": no option of ") + name +
                   QStringLiteral("; did you mean ") +
                   (matching.isEmpty()
                        ? last
                        : matching.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last) +
                   QStringLiteral("?");
        }
    }
    return ShownName(word) + QStringLiteral(": no option of ") + name + QLatin1Char('.');
}

std::variant<QString, ExitStatus> FileToRead(const std::optional<QString>& file,
                                             const AppSettingsValues& settings,
                                             CliContext& context) {
    const auto named = NamedOrAutoLoadFile(file, settings, context.command);
    if (!named)
        return ExitStatus::Usage;
    // The two tests have opposite senses: RefuseUnreadable is true when no problem was found,
    // RefusedUnderLock when the file must not be opened.
    if (!RefuseUnreadable(*named) || RefusedUnderLock(*named, settings, context))
        return ExitStatus::NotDone;
    return *named;
}

// All or nothing: the first word that is no valid file name gives up the whole list, after
// FileArgument has told why.
std::optional<QStringList> ExactWords(const std::vector<QByteArray>& words) {
    QStringList out;
    for (const QByteArray& word : words) {
        const auto text = FileArgument(word);
        if (!text)
            return std::nullopt;
        out << *text;
    }
    return out;
}

AppSettingsValues ReadSettings() {
    AppSettingsValues settings;
    IniSettingsStore store(SettingsFilePath(AppTitle()));
    LoadSettings(store, settings);
    return settings;
}

bool RefusedUnderLock(const QString& path, const AppSettingsValues& settings, CliContext& context) {
    TerminalDialogs dialogs(AppTitle(), context.answers);
    StoredPassword password;
    ProtectionFile(ProtectionFilePath(), dialogs).ReadProtectionFile(password);
    // With no password set nothing is refused here; with one set, just the AutoLoad file passes.
    if (!password.IsSet() || SameFile(path, AutoLoadFile(settings)))
        return false;
    PrintToolError(path + QStringLiteral(" cannot be opened while protection is on; only the "
                                         "AutoLoad file can."));
    return true;
}

// RepetitionOfWord compares against these words, so changing one changes what is accepted as well
// as what is shown. A code outside the five comes out as its number.
QString RepetitionWord(qint16 activate) {
    switch (activate) {
    case Yearly:
        return QStringLiteral("yearly");
    case Monthly:
        return QStringLiteral("monthly");
    case Weekly:
        return QStringLiteral("weekly");
    case Daily:
        return QStringLiteral("daily");
    case Once:
        return QStringLiteral("once");
    default:
        return QString::number(activate);
    }
}

// True means refused. Current is the one kind let through; four other kinds are answered with the
// convert command for their path, and the rest with a plain message.
bool RefusedKind(const QString& path) {
    const FileKind kind = ClassifyEventFile(path);
    if (kind == FileKind::Current)
        return false;
    const QString convert = QStringLiteral("; convert it first: tamsel-cli convert ") + path +
                            QStringLiteral(" NEW-FILE");
    if (kind == FileKind::Older)
        PrintToolError(path + QStringLiteral(" is an event file of an older version") + convert);
    else if (kind == FileKind::AddressBook)
        PrintToolError(path + QStringLiteral(" is an address-book export") + convert);
    else if (kind == FileKind::VCard)
        PrintToolError(path + QStringLiteral(" is a vCard address book") + convert);
    else if (kind == FileKind::ICalendar)
        PrintToolError(path + QStringLiteral(" is an iCalendar calendar") + convert);
    else
        PrintToolError(path + QStringLiteral(" is not of ") + AppTitle() +
                       QStringLiteral(" format."));
    return true;
}

std::optional<qint16> RepetitionOfWord(QByteArrayView word) {
    // The match is exact, so "Yearly" finds nothing, and a number that RepetitionWord gives for
    // another code does not turn back into that code.
    for (const qint16 code : {Yearly, Monthly, Weekly, Daily, Once})
        if (word == RepetitionWord(code).toLatin1())
            return code;
    return std::nullopt;
}

bool RefuseUnreadable(const QString& path) {
    const auto problem = UnreadableFileText(path);
    if (problem)
        PrintToolError(*problem);
    return !problem;
}

bool OpenStandardOutput(StandardOutput& out, const CliContext& context, QString& error) {
    // Unlike the file checks, this fills error and prints nothing; RunReport tells it through
    // OutputFailureText.
    if (context.standardOutputClosed) {
        error = QStringLiteral("standard output is closed; nothing was written.");
        return false;
    }
    if (!out.Open()) {
        error = out.errorString();
        return false;
    }
    return true;
}

QString OutputFailureText(const StandardOutput& out, const QString& error) {
    // A failure of the stream itself comes first. Otherwise error has the reason, such as a list
    // entry that could not be read, and the stream's own text is the last resort.
    if (out.Failed())
        return out.errorString() + QStringLiteral(" while writing to standard output");
    return error.isEmpty() ? out.errorString() : error;
}

void PrintToolError(const QString& text) {
    PrintError(AppTitle() + QStringLiteral(": ") + text);
}

void RecordShown(const ShownDays& days, const QString& path, const ShownState& state) {
    QString notice;
    QString failure;
    // A state that could not be recorded is told but not returned, so PrintMissed still succeeds.
    const bool kept = days.Record(path, state, &notice, &failure);
    if (!notice.isEmpty())
        PrintToolError(notice);
    if (!kept)
        PrintToolError(failure);
}
