/*
 * Adds, replaces or removes one event of an event file as the words of a command line ask.
 * ParseChangeWords turns the words into a ChangeRequest, and RunChange resolves the date and the
 * file, then gives ChangeEventFile an edit function that makes the new record from the old one.
 * EventFields carries the values from one to the other, an empty optional meaning that the field
 * was not given: an add fills such gaps from the settings, a set from the event itself. Wrong
 * words end as a usage error; a file that is refused or cannot be changed ends as NotDone.
 */
#include "CliChange.h"

#include "AppSettings.h"
#include "CliShared.h"
#include "Clock.h"
#include "CodePage.h"
#include "DateReader.h"
#include "DateText.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "FileReplacement.h"
#include "HiddenTexts.h"
#include "TerminalText.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <random>
#include <unistd.h>

namespace {

// A usage error of the command: what was wrong, then its usage.
ExitStatus UsageError(const CliCommand& command, const QString& problem) {
    // The global function takes a pointer, which may be null when no command is known; in this
    // unit the command is always known, hence the reference. It returns ExitStatus::Usage, so a
    // caller can tell the problem and end in one return.
    return ::UsageError(&command, problem);
}

// Blanks and line breaks alone make no message.
bool IsBlankMessage(QByteArrayView stored) {
    // An empty message counts as blank too, as all_of is true for an empty range.
    return std::all_of(stored.begin(), stored.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// A word as text, each character exactly one of its bytes' in this system's encoding.
std::optional<QString> TextOfWord(const QByteArray& word) {
    QString text = QString::fromLocal8Bit(word);
    // Decoding puts replacement characters where bytes make no sense, without an error; converting
    // back and comparing shows whether anything was lost.
    if (text.toLocal8Bit() != word)
        return std::nullopt;
    return text;
}

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Takes one to three digits and nothing else, so a sign or a blank gives nullopt. The length limit
// keeps value at 999 or less, which neither the int nor the cast to qint16 can overflow. "007" is
// read as 7, while "0007" is refused for its length.
std::optional<qint16> NumberOfWord(const QByteArray& word, int most) {
    if (word.isEmpty() || word.size() > 3)
        return std::nullopt;
    int value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > most)
        return std::nullopt;
    return static_cast<qint16>(value);
}

// The switches and the options with a value; which a command takes.
struct Option {
    const char* name;
    bool value;
    // A pointer to member lets a row name a field without having an EventFields at hand; it is
    // null for the options with a value, which TakeValue tells apart by name.
    std::optional<qint16> EventFields::*field; // a switch: the field it sets
    qint16 set;
};

// Opposite switches share one field and differ in the value they set, which is how
// ParseChangeWords notices that both are given. A new switch needs only its row; a new option with
// a value also needs a branch in TakeValue, where a name without one would be read as --message.
constexpr Option Options[] = {
    {"--date", true, nullptr, 0},
    {"--message", true, nullptr, 0},
    {"--repeat", true, nullptr, 0},
    {"--warn", true, nullptr, 0},
    {"--backdated", false, &EventFields::backDated, 1},
    {"--no-backdated", false, &EventFields::backDated, 0},
    {"--cleanup", false, &EventFields::cleanUp, 1},
    {"--no-cleanup", false, &EventFields::cleanUp, 0},
    {"--enabled", false, &EventFields::enabled, 1},
    {"--disabled", false, &EventFields::enabled, 0},
};

// delete takes no field.
bool TakenBy(EventChange::Kind kind) {
    return kind != EventChange::Kind::Remove;
}

// Reads an option's value into the fields; the problem when it cannot be taken.
std::optional<QString> TakeValue(QByteArrayView name, const QByteArray& word, EventFields& fields) {
    const QString shown = QString::fromLatin1(name) + QLatin1Char(' ') + ShownName(word);
    if (name == "--warn") {
        // A field that already holds a value shows that the option came before. Even the same
        // value twice is refused, unlike a switch, which may be repeated.
        if (fields.warn)
            return QStringLiteral("--warn is given twice.");
        // A refused word leaves the field empty, and that emptiness is what the next test sees.
        fields.warn = NumberOfWord(word, MaxWarn);
        if (!fields.warn)
            return shown + QStringLiteral(": the warning is a number of days from 0 to 49.");
        return std::nullopt;
    }
    if (name == "--repeat") {
        if (fields.activate)
            return QStringLiteral("--repeat is given twice.");
        fields.activate = RepetitionOfWord(word);
        if (!fields.activate)
            return shown + QStringLiteral(": the repetition is yearly, monthly, weekly, daily or "
                                          "once.");
        return std::nullopt;
    }
    // Only --date and --message get this far; both are text, so the word must decode without loss
    // before either is stored.
    const auto text = TextOfWord(word);
    if (!text)
        return shown + QStringLiteral(": not valid text in this system's encoding (UTF-8).");
    if (name == "--date") {
        if (fields.date)
            return QStringLiteral("--date is given twice.");
        // A word that is no date passes here and is refused in RunChange, which has the clock to
        // read it by.
        fields.date = *text;
        return std::nullopt;
    }
    if (fields.message)
        return QStringLiteral("--message is given twice.");
    QString problem;
    // Converting comes before the blank test, so a word made only of \n escapes is found blank: by
    // then it is nothing but CR LF.
    fields.message = StoredMessageOfWord(*text, problem);
    if (!fields.message)
        return QStringLiteral("--message: ") + problem;
    // As the editor's Update, an event needs a text to remind of.
    if (IsBlankMessage(*fields.message))
        return QStringLiteral("--message: the message is empty; an event needs a text.");
    return std::nullopt;
}

// The position of set and delete: a whole number from 1.
std::optional<qint64> PositionOfWord(const QByteArray& word) {
    bool ok = false;
    const qint64 n = word.toLongLong(&ok);
    // toLongLong also accepts a leading plus sign and blanks around the number; the digit test
    // refuses those, while ok catches a number too large for 64 bits.
    const bool digits = !word.isEmpty() && std::all_of(word.begin(), word.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
    if (!ok || !digits || n < 1)
        return std::nullopt;
    return n;
}

// Asks whether a field was given, not what it holds: --disabled stores 0 and still counts as a
// change.
bool NamesAField(const EventFields& f) {
    return f.date || f.message || f.activate || f.warn || f.enabled || f.backDated || f.cleanUp;
}

// The new event of an add: what was given, the rest from the record defaults as a new record
// of the editor gets them, enabled unless told otherwise.
EventRecord NewEvent(const EventFields& f, QByteArrayView date, const RecordDefaultsValues& d) {
    EventRecord r;
    r.Date = date.toByteArray();
    // StoredMessageOfWord has refused anything longer than MessageLength, so the text fits the
    // field whole.
    r.Message = FixedField(f.message.value_or(QByteArray()), MessageLength);
    // A default from the settings is used only within Yearly to Once; any other number falls back
    // to Yearly. A repetition the user gave has passed RepetitionOfWord and is not tested again.
    r.Activate = f.activate.value_or(d.Activate >= Yearly && d.Activate <= Once ? d.Activate
                                                                                : qint16(Yearly));
    // A default out of range moves to the nearer end: -5 becomes 0, and 80 becomes MaxWarn.
    r.Warn = f.warn.value_or(static_cast<qint16>(qBound(0, int(d.Warn), MaxWarn)));
    r.Enabled = f.enabled.value_or(1);
    // Any default other than 0 is stored as 1, so this field and the next hold the same two values
    // that the switches set.
    r.BackDated = f.backDated.value_or(d.BackDated != 0 ? 1 : 0);
    r.CleanUp = f.cleanUp.value_or(d.CleanUp != 0 ? 1 : 0);
    return r;
}

// An event of set: the fields given replace those of the event; the others stay as they are.
EventRecord ChangedEvent(EventRecord r, const EventFields& f,
                         const std::optional<QByteArray>& date) {
    if (date)
        r.Date = *date;
    if (f.message)
        r.Message = FixedField(*f.message, MessageLength);
    // The fallback is the event's own value, taken as it is: an odd number already in the file
    // stays there, where NewEvent would correct a default.
    r.Activate = f.activate.value_or(r.Activate);
    r.Warn = f.warn.value_or(r.Warn);
    r.Enabled = f.enabled.value_or(r.Enabled);
    r.BackDated = f.backDated.value_or(r.BackDated);
    r.CleanUp = f.cleanUp.value_or(r.CleanUp);
    return r;
}

// Opening, writing and flushing must all succeed, since a buffered write may fail only at the
// flush. The file is already changed when this runs, so RunChange turns false into
// OutputNotWritten and not into NotDone.
bool PrintLine(const QString& line, const CliContext& context) {
    StandardOutput out;
    QString error;
    const QByteArray text = ErrorLine(line + QLatin1Char('\n'), ::isatty(STDOUT_FILENO));
    if (OpenStandardOutput(out, context, error) && WriteWhole(out, text) && out.flush())
        return true;
    PrintToolError(OutputFailureText(out, error));
    return false;
}

} // namespace

// Works in three passes: escapes and typed line breaks become LF, each character is tested against
// the code page, then LF becomes CR LF and the bytes are counted. Testing before the conversion
// lets the problem name the character; counting comes last because each line break grows to two
// bytes.
std::optional<QByteArray> StoredMessageOfWord(const QString& text, QString& problem) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Any other backslash stays as typed, also one that ends the word: C:\temp is kept whole,
        // while C:\new turns into "C:", a line break and "ew".
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size() &&
            (text[i + 1] == QLatin1Char('n') || text[i + 1] == QLatin1Char('\\'))) {
            shown += text[i + 1] == QLatin1Char('n') ? QLatin1Char('\n') : QLatin1Char('\\');
            // Steps over the second character of the escape, so that in \\n the two backslashes
            // give one and the n stays a letter.
            ++i;
        } else if (text[i] == QLatin1Char('\r') && i + 1 < text.size() &&
                   text[i + 1] == QLatin1Char('\n')) {
            continue; // CR LF is one line break, as LF alone
        } else {
            shown += text[i];
        }
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // A surrogate pair is taken as one character, so that the problem shows it whole.
        // Windows-1252 has nothing beyond the first 65536 code points, so a pair is refused
        // without asking InAnsi.
        const qsizetype units = shown[i].isHighSurrogate() && i + 1 < shown.size() ? 2 : 1;
        if (units == 2 || !InAnsi(shown[i])) {
            const QString c = shown.mid(i, units);
            // The code point is told in hexadecimal with at least four digits: the Greek alpha,
            // 0x3B1, appears as U+03B1.
            problem = QStringLiteral("the event file's code page (Windows-1252) cannot hold ") +
                      Quoted(c) + QStringLiteral(" (U+") +
                      QString::number(c.toUcs4().value(0), 16).toUpper().rightJustified(4, '0') +
                      QStringLiteral("); leave it out or write it otherwise.");
            return std::nullopt;
        }
    }
    // The first loop cut each typed CR LF to LF; otherwise the pair would become CR CR LF here.
    shown.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QByteArray stored = ToAnsi(shown);
    // The limit is on the stored form: 999 letters and one line break take 1001 bytes and are
    // refused at a limit of 1000.
    if (stored.size() > MessageLength) {
        problem = QStringLiteral("the message takes ") + QString::number(stored.size()) +
                  QStringLiteral(" bytes in the file (a line break two); an event holds at most ") +
                  QString::number(MessageLength) + QStringLiteral(".");
        return std::nullopt;
    }
    return stored;
}

// Reads the words once, from left to right. Words without a leading "--" are told apart by their
// order, the position before the file, and options may stand anywhere among them; what is missing
// can therefore be judged only after the loop.
Parsed<ChangeRequest> ParseChangeWords(const CliCommand& command, EventChange::Kind kind,
                                       const CliWords& words) {
    ChangeRequest request;
    request.command = &command;
    request.kind = kind;
    // An add has no position, so it counts as taken from the start and the first plain word is the
    // file.
    bool positionTaken = kind == EventChange::Kind::Append;
    const std::vector<QByteArray>& args = words.bytes;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, as the name is cut off at "=" below; args[i] keeps the whole word for the
        // messages.
        QByteArray word = args[i];
        if (!word.startsWith("--")) {
            // Before the position is taken, a word such as -3 goes on to PositionOfWord and is
            // told as no position.
            if (positionTaken && IsOptionWord(word))
                return UsageError(command, NoOptionText(word, &command));
            if (!positionTaken) {
                const auto position = PositionOfWord(word);
                if (!position)
                    return UsageError(command, ShownName(word) +
                                                   QStringLiteral(": not an event's position (a "
                                                                  "whole number from 1)."));
                request.position = *position;
                positionTaken = true;
                continue;
            }
            if (request.file)
                return UsageError(command, ShownName(word) +
                                               QStringLiteral(": a second file (FILE is ") +
                                               *request.file + QStringLiteral(")."));
            request.file = FileArgument(word);
            if (!request.file)
                return ExitStatus::NotDone;
            continue;
        }
        std::optional<QByteArray> value;
        // Only the first "=" divides, so --message=a=b has the value a=b. "--warn=" gives an empty
        // value, which is not the same as none: the next word is then not taken for it.
        if (const auto equals = word.indexOf('='); equals > 0) {
            value = word.mid(equals + 1);
            word.truncate(equals);
        }
        // Not a row of Options, as it sets a flag of the request and no field of the event. With a
        // value, or for set and delete, it falls through to the search and is refused as no
        // option.
        if (word == "--create" && kind == EventChange::Kind::Append && !value) {
            request.create = true;
            continue;
        }
        const Option* option = std::find_if(std::begin(Options), std::end(Options),
                                            [&](const Option& o) { return word == o.name; });
        if (option == std::end(Options) || !TakenBy(kind))
            return UsageError(command, ShownName(args[i]) + QStringLiteral(": no option of ") +
                                           QString::fromLatin1(command.name) + QLatin1Char('.'));
        if (!option->value) {
            if (value)
                return UsageError(command,
                                  ShownName(args[i]) + QStringLiteral(": takes no value."));
            // A reference into the request, so the assignment below fills it. After --enabled the
            // field holds 1; a second --enabled passes, while --disabled wants 0 and is refused.
            std::optional<qint16>& field = request.fields.*(option->field);
            if (field && *field != option->set)
                return UsageError(command, QString::fromLatin1(word) +
                                               QStringLiteral(" and its opposite are both given."));
            field = option->set;
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size())
                return UsageError(command,
                                  QString::fromLatin1(word) + QStringLiteral(" needs a value."));
            // The next word is the value whatever it looks like: --message --warn makes "--warn"
            // the text. Advancing i keeps the loop from reading it again as an option.
            value = args[++i];
        }
        if (const auto problem = TakeValue(word, *value, request.fields))
            return UsageError(command, *problem);
    }
    if (!positionTaken)
        return UsageError(command, QStringLiteral("the event's position is missing."));
    // With both absent, --date is the one told.
    if (kind == EventChange::Kind::Append && (!request.fields.date || !request.fields.message))
        return UsageError(command, request.fields.date ? QStringLiteral("--message is missing.")
                                                       : QStringLiteral("--date is missing."));
    if (kind == EventChange::Kind::Replace && !NamesAField(request.fields))
        return UsageError(command, QStringLiteral("nothing to change: name at least one field."));
    return request;
}

// Needs request.command set, as ParseChangeWords does. OutputNotWritten can be returned only after
// the change was made, so running an add again on that status would add the event twice.
ExitStatus RunChange(const ChangeRequest& request, CliContext& context) {
    const CliCommand& command = *request.command;
    // Every value is checked before any file is looked at.
    std::optional<QByteArray> date;
    // Without --date, date stays empty and ChangedEvent keeps the event's own.
    if (request.fields.date) {
        const TypedDate day =
            ReadTypedDate(*request.fields.date, context.clock.Today(), SystemDateOrder());
        const QString shown = QStringLiteral("--date ") + Quoted(*request.fields.date);
        if (!day.problem.isEmpty())
            return UsageError(command,
                              shown + QStringLiteral(": ") + day.problem + QLatin1Char('.'));
        if (!day.date)
            return UsageError(command, shown + QStringLiteral(": not a date (Mar 15, 2027-03-15, "
                                                              "3/15/27, today, tomorrow, +3, "
                                                              "friday, next monday)."));
        date = DateText(*day.date);
        if (!date)
            return UsageError(command, shown + QStringLiteral(": ") +
                                           QString::number(day.date->year()) +
                                           QStringLiteral(" is beyond the years an event file "
                                                          "holds."));
    }
    // One reading of the settings serves the choice of file, the lock test and the defaults of an
    // add, so all three go by the same values.
    const AppSettingsValues settings = ReadSettings();
    const auto named = NamedOrAutoLoadFile(request.file, settings, &command);
    if (!named)
        return ExitStatus::Usage;
    const QString& path = *named;
    if (RefusedUnderLock(path, settings, context))
        return ExitStatus::NotDone;
    const bool missing = !QFileInfo::exists(path);
    if (missing && request.kind == EventChange::Kind::Append && !request.create) {
        PrintToolError(path + QStringLiteral(": File not found; add --create to make it a new "
                                             "event file."));
        return ExitStatus::NotDone;
    }
    // --create with a file that exists is an ordinary add, and the file must then pass the checks
    // below like any other.
    const bool create = request.create && missing;
    // The two answer in opposite senses: RefuseUnreadable is true when the run may go on,
    // RefusedKind when it may not.
    if (!create && (!RefuseUnreadable(path) || RefusedKind(path)))
        return ExitStatus::NotDone;

    EventChange change;
    change.kind = request.kind;
    change.position = request.position;
    const EventFields& fields = request.fields;
    if (request.kind == EventChange::Kind::Append) {
        // date holds a value here: parsing refuses an add without --date, and a date that could
        // not be read has returned above.
        const EventRecord added = NewEvent(fields, *date, settings.RecordDefaults);
        // Captured by copy, since added ends with this block while the edit is called later,
        // perhaps several times.
        change.edit = [added](const EventRecord&) { return added; };
    } else {
        // References are enough, as fields and date last until RunChange returns; change must not
        // be kept beyond that. A delete gets this edit too, but with no field given it would
        // return the event as it was.
        change.edit = [&fields, &date](const EventRecord& old) {
            return ChangedEvent(old, fields, date);
        };
    }
    // Another run's change of the file is waited for, so that changes started together are
    // each made in turn; a run that takes longer than that is told.
    ChangeOutcome outcome = ChangeEventFile(path, change, create);
    // Seeding with the process id gives runs started together different pauses, so they do not
    // keep trying at the same moments.
    std::mt19937 jitter(static_cast<unsigned>(::getpid()));
    // Only Busy is tried again; any other result leaves at once. The deadline is tested before
    // each pause, so the wait may run over by one pause and one attempt.
    for (QDeadlineTimer wait(WaitForOtherRuns);
         outcome.result == ChangeOutcome::Result::Busy && !wait.hasExpired();) {
        QThread::msleep(std::uniform_int_distribution<unsigned>(5, 25)(jitter));
        // A file another run made meanwhile is added to only when it is an event file.
        if (create && QFileInfo::exists(path) && RefusedKind(path))
            return ExitStatus::NotDone;
        outcome = ChangeEventFile(path, change, create);
    }
    if (outcome.result == ChangeOutcome::Result::NoSuchEvent) {
        PrintToolError(
            path + QStringLiteral(" has no event ") + QString::number(request.position) +
            QStringLiteral(" (it has ") + QString::number(outcome.events) +
            (outcome.events == 1 ? QStringLiteral(" event); ") : QStringLiteral(" events); ")) +
            QStringLiteral("nothing was changed."));
        return ExitStatus::NotDone;
    }
    // A file still busy at the deadline ends here as well.
    if (outcome.result != ChangeOutcome::Result::Done) {
        PrintToolError(
            ReplacementFailureText(outcome.error, QStringLiteral(" while saving ") + path));
        return ExitStatus::NotDone;
    }
    QString line;
    switch (request.kind) {
    case EventChange::Kind::Append:
        // The number alone, in the form that set and delete take as their position.
        line = QString::number(outcome.position);
        break;
    case EventChange::Kind::Replace:
        line = QStringLiteral("Event ") + QString::number(outcome.position) +
               QStringLiteral(" of ") + path + QStringLiteral(" changed.");
        break;
    case EventChange::Kind::Remove:
        // Only the first line of the deleted message is shown, so the answer stays one line even
        // when the message has several.
        line = QStringLiteral("Event ") + QString::number(outcome.position) +
               QStringLiteral(" of ") + path + QStringLiteral(" deleted (") +
               Quoted(FromAnsiWithLineFeeds(TrimSpaces(outcome.before.Message))
                          .section(QLatin1Char('\n'), 0, 0)) +
               QStringLiteral("); ") +
               (outcome.position == outcome.events
                    ? QStringLiteral("it was the last.")
                    : QStringLiteral("those after it moved up one place."));
        break;
    }
    return PrintLine(line, context) ? ExitStatus::Done : ExitStatus::OutputNotWritten;
}
