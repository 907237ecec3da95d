#include "CliList.h"

#include "AppSettings.h"
#include "CliShared.h"
#include "Clock.h"
#include "CodePage.h"
#include "DateText.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "HiddenTexts.h"
#include "RecordFile.h"
#include "TerminalText.h"
#include "TextCuts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>

namespace {

// One event as the editor shows it.
struct ListedEvent {
    qint64 position;
    QString date;   // as the date box shows it
    QDate calendar; // invalid when the date text names no date
    EventRecord record;
    QString message; // lines broken by LF, without surrounding blanks
};

QJsonObject JsonOf(const ListedEvent& e) {
    return QJsonObject{
        {QStringLiteral("position"), e.position},
        {QStringLiteral("date"), e.calendar.isValid() ? QJsonValue(e.calendar.toString(Qt::ISODate))
                                                      : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("dateText"), e.date},
        {QStringLiteral("repetition"), RepetitionWord(e.record.Activate)},
        {QStringLiteral("warning"), e.record.Warn},
        {QStringLiteral("enabled"), e.record.Enabled != 0},
        {QStringLiteral("backdated"), e.record.BackDated != 0},
        {QStringLiteral("cleanup"), e.record.CleanUp != 0},
        {QStringLiteral("message"), e.message},
    };
}

// position, date, repetition, warning days, switches and message, a tab between each; the
// further lines of a full message each begin with a tab.
QString LineOf(const ListedEvent& e, bool full) {
    QStringList switches{e.record.Enabled != 0 ? QStringLiteral("enabled")
                                               : QStringLiteral("disabled")};
    if (e.record.BackDated != 0)
        switches << QStringLiteral("backdated");
    if (e.record.CleanUp != 0)
        switches << QStringLiteral("cleanup");
    QString message = e.message;
    if (full)
        message.replace(QLatin1Char('\n'), QStringLiteral("\n\t"));
    else
        message = message.section(QLatin1Char('\n'), 0, 0);
    return QString::number(e.position) + QLatin1Char('\t') + e.date + QLatin1Char('\t') +
           RepetitionWord(e.record.Activate) + QLatin1Char('\t') + QString::number(e.record.Warn) +
           QLatin1Char('\t') + switches.join(QLatin1Char(',')) + QLatin1Char('\t') + message +
           QLatin1Char('\n');
}

} // namespace

bool MessageHolds(const QString& message, const QString& text) {
    const QString searched = TrimSpaces(message);
    return !searched.isEmpty() && searched.contains(TrimSpaces(text), Qt::CaseInsensitive);
}

Parsed<ListRequest> ParseListWords(const std::vector<QByteArray>& args, std::size_t first,
                                   const CliCommand* command) {
    ListRequest request;
    for (std::size_t i = first; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        if (arg == "--json" && !request.json) {
            request.json = true;
        } else if (arg == "--full" && !request.full) {
            request.full = true;
        } else if (const auto status = TakeFileWord(arg, request.file, command)) {
            return *status;
        }
    }
    return request;
}

Parsed<ListRequest> ParseList(const CliWords& words) {
    return ParseListWords(words.bytes, 0, words.command);
}

ExitStatus RunList(const ListRequest& request, CliContext& context) {
    const AppSettingsValues settings = ReadSettings();
    const auto file = FileToRead(request.file, settings, context);
    if (const ExitStatus* status = std::get_if<ExitStatus>(&file))
        return *status;
    const QString& path = std::get<QString>(file);
    if (RefusedKind(path))
        return ExitStatus::NotDone;
    RecordFile events(EventRecordSize);
    if (!events.Open(path, RecordFile::Mode::Read)) {
        PrintToolError(path + QStringLiteral(": ") + events.ErrorText());
        return ExitStatus::NotDone;
    }

    // Everything is read before anything is printed, so a file that fails half way prints
    // nothing.
    const QDate today = context.clock.Today();
    std::vector<ListedEvent> listed;
    const qint64 n = events.Count();
    for (qint64 r = 2; r <= n; ++r) {
        const auto bytes = events.Read(r);
        if (!bytes) {
            PrintToolError(path + QStringLiteral(": ") + events.ErrorText());
            return ExitStatus::NotDone;
        }
        ListedEvent e{r - 1, {}, {}, EventRecord::FromBytes(*bytes), {}};
        e.message = FromAnsiWithLineFeeds(TrimSpaces(e.record.Message));
        if (request.findText && !MessageHolds(e.message, *request.findText))
            continue;
        const auto display = DisplayDate(e.record.Date, today);
        e.date = display ? FromAnsi(*display) : FromAnsi(TrimSpaces(e.record.Date));
        e.calendar = DateOfDateText(e.record.Date, today).value_or(QDate());
        listed.push_back(std::move(e));
    }

    QString shown;
    if (request.json) {
        QJsonArray array;
        for (const ListedEvent& e : listed)
            array.append(JsonOf(e));
        shown = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
    } else {
        for (const ListedEvent& e : listed)
            shown += LineOf(e, request.full);
    }
    // Escaped character by character, as the messages on standard error: the bytes of a
    // character's UTF-8 form are no control characters of their own.
    const QByteArray text = ErrorLine(shown, ::isatty(STDOUT_FILENO));
    StandardOutput out;
    QString error;
    if (OpenStandardOutput(out, context, error) && WriteWhole(out, text) && out.flush())
        return ExitStatus::Done;
    PrintToolError(OutputFailureText(out, error));
    return ExitStatus::OutputNotWritten;
}

const CliCommand ListCommand = {
    "list", "list [--json] [--full] [FILE]",
    "list    prints every event of FILE (default: the AutoLoad file), one a line:\n"
    "        its position as the editor counts it, date, repetition, warning days,\n"
    "        switches (enabled or disabled, backdated, cleanup) and the first line\n"
    "        of its message, a tab between each. --full prints the whole message,\n"
    "        each further line after a tab. --json prints one JSON array of\n"
    "        objects with every field (date as yyyy-mm-dd, message as UTF-8).\n"
    "        FILE is only read, never changed.\n",
    false, ParseThenRun<ParseList, RunList>};
