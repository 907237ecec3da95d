/*
 * Loads an event file through the reminder engine and puts out its reminders as text, as JSON or
 * into a report file. LoadForTool does the loading for whoever passes it a callback: it picks the
 * file, scans it into a scratch list, calls back with a ToolLoad and deletes the list afterwards.
 * RunReport supplies a callback that chooses the output and turns its success or failure into an
 * exit status. On standard output the report, the missed reminders and the final flush follow one
 * another on the same stream.
 */
#include "CliReport.h"

#include "AppSettings.h"
#include "CliShared.h"
#include "Clock.h"
#include "CodePage.h"
#include "DateText.h"
#include "Desktop.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "HiddenTexts.h"
#include "LoadNotice.h"
#include "NumberReader.h"
#include "RecordFile.h"
#include "RecordRuns.h"
#include "ReminderEngine.h"
#include "ReminderView.h"
#include "Report.h"
#include "Scratch.h"
#include "ShownDays.h"
#include "TerminalDialogs.h"
#include "TerminalText.h"
#include "UserFolders.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>

namespace {

// The scan fills the main window; here nothing is shown until the report is printed.
class ReportView final : public ReminderView {
public:
    void SetCaption(const QString&) override {}
    void SetDateLabel(const QString&) override {}
    // The selection is the one thing this view keeps, so that a line set by SelectListLine can be
    // read back; clearing the list drops it, with -1 for none.
    void ClearList() override { selected_ = -1; }
    void AddListLine(const QByteArray&) override {}
    bool ShowsListLines() const override { return false; }
    void SelectListLine(int index) override { selected_ = index; }
    int SelectedListLine() const override { return selected_; }
    void SetMessageText(const QByteArray&) override {}
    void SetBannerText(const QString&) override {}
    void SetBannerOpaque(bool) override {}
    void StopBlink() override {}
    void EnablePrintAndRange() override {}

private:
    int selected_ = -1;
};

// The report to standard output as UTF-8 text, escaped for a terminal; false, with the reason,
// when it could not all be written.
bool PrintReport(const ToolLoad& load, const CliContext& context, StandardOutput& out,
                 QString& error) {
    // Opened here but owned by RunReport, which may add the missed reminders to the same stream
    // and flushes it last.
    if (!OpenStandardOutput(out, context, error))
        return false;
    StandardOutputText text(out, ::isatty(STDOUT_FILENO));
    // The reader from Entries() is a temporary that lives to the end of this statement, which
    // covers the whole WriteReport call; a reference kept longer would dangle.
    return WriteReport(text, *load.Entries(), load.count, load.today, &error);
}

// A missing date becomes a JSON null, not an empty string; 5 March 2024 becomes "2024-03-05".
QJsonValue IsoDate(std::optional<QDate> date) {
    return date ? QJsonValue(date->toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// The report's entries as one JSON array: for each, the day it falls on, the occurrence the list
// keeps, the banner, the list line and the message as the window shows them, and the event's own
// date.
bool PrintReportJson(const ToolLoad& load, const CliContext& context, StandardOutput& out,
                     QString& error) {
    const QDate today = load.today;
    QJsonArray entries;
    // The reader gives the entries in the list's order, which is also the order of load.days, so k
    // must rise by one with each Next().
    const auto reader = load.Entries();
    for (qint64 k = 1; k <= load.count; ++k) {
        // A failed read ends the function before standard output is opened, so no half array is
        // printed.
        const auto bytes = reader->Next();
        if (!bytes) {
            error = reader->ErrorText();
            return false;
        }
        const ListEntry entry = ListEntry::FromBytes(*bytes);
        const auto date = OccurrenceDate(entry.Occurrence, today);
        // Guards the index into days: with 5 entries and 3 days, entries 4 and 5 take the
        // occurrence as their date and have null years.
        const bool known = k <= qint64(load.days.size());
        const auto fallsOn = known ? std::optional<QDate>(load.days[k - 1].day) : date;
        const auto years = known ? YearsOn(entry, load.days[k - 1], today) : std::nullopt;
        // QJsonObject orders its keys by name, so the output starts with banner, not date. The
        // banner's number runs from the occurrence to today: an occurrence on 12 June seen on 10
        // June passes -2 to BannerText.
        entries.append(QJsonObject{
            {QStringLiteral("date"), IsoDate(fallsOn)},
            {QStringLiteral("occurrence"), IsoDate(date)},
            {QStringLiteral("banner"), date ? BannerText(date->daysTo(today)) : QString()},
            {QStringLiteral("listLine"),
             FromAnsi(ListLine(entry.Occurrence, entry.OwnDate, today))},
            {QStringLiteral("message"), FromAnsiWithLineFeeds(TrimSpaces(entry.Message))},
            {QStringLiteral("ownDate"), IsoDate(DateOfDateText(entry.OwnDate, today))},
            {QStringLiteral("years"), years ? QJsonValue(*years) : QJsonValue(QJsonValue::Null)},
        });
    }
    const QString shown = QString::fromUtf8(QJsonDocument(entries).toJson());
    const QByteArray text = ErrorLine(shown, ::isatty(STDOUT_FILENO));
    return OpenStandardOutput(out, context, error) && WriteWhole(out, text);
}

// The reminders missed since the file was last shown, after the report; the state then has
// today as that day, since they have now been shown.
bool PrintMissed(const ToolLoad& load, StandardOutput& out) {
    const ShownDays days;
    QString notice;
    // Looked up by the absolute path that LoadForTool made, so the folder the tool is started in
    // makes no difference.
    ShownState state = days.Of(load.path, &notice);
    if (!notice.isEmpty())
        PrintToolError(notice);
    const QByteArray text =
        MissedReport(FindMissed(load.path, state.lastDay, load.today, load.ranged));
    StandardOutputText shown(out, ::isatty(STDOUT_FILENO));
    // A failed write returns before the new day is recorded, so the next run still starts from the
    // old one.
    if (!WriteWhole(shown, text))
        return false;
    // Just the day changes; the rest of the state goes back as it was read.
    state.lastDay = load.today;
    RecordShown(days, load.path, state);
    return true;
}

} // namespace

// An option given twice, or one that lacks its value, fails its own branch and reaches the shared
// error branch, before TakeFileWord could call it unknown.
Parsed<ReportRequest> ParseReport(const CliWords& words) {
    const std::vector<QByteArray>& args = words.bytes;
    ReportRequest request;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        if (arg == "--range" && i + 1 < args.size() && !request.range) {
            request.range = QString::fromLocal8Bit(args[++i]);
        } else if (arg.startsWith("--range=") && !request.range) {
            // "--range=" is eight characters long, so "--range=7" leaves "7".
            request.range = QString::fromLocal8Bit(arg.mid(8));
        } else if (arg == "--json" && !request.json) {
            request.json = true;
        } else if (arg == "--missed" && !request.missed) {
            request.missed = true;
        } else if (arg == "--print" && i + 1 < args.size() && !request.print) {
            request.print = FileArgument(args[++i]);
            if (!request.print)
                return ExitStatus::NotDone;
        } else if (arg == "--range" || arg.startsWith("--range=") || arg == "--json" ||
                   arg == "--missed" || arg == "--print") {
            const QString option = QString::fromLatin1(arg.startsWith("--range") ? "--range" : arg);
            // With print still unset, --print must have been the last word; had a word followed,
            // the branch above would have taken it or returned.
            if (arg == "--print" && !request.print)
                return UsageError(words.command, option + QStringLiteral(" needs REPORT."));
            // The same holds for --range: with no range yet, the bare word stood last and lacks
            // its DAYS. Every other case that gets here is a repetition.
            return UsageError(words.command, request.range || arg != "--range"
                                                 ? option + QStringLiteral(" is given twice.")
                                                 : option + QStringLiteral(" needs DAYS."));
        } else if (const auto status = TakeFileWord(arg, request.file, words.command)) {
            return *status;
        }
    }
    // The JSON is one array of the list's entries; the missed ones are no entries of it.
    if (request.json && request.missed)
        return UsageError(words.command,
                          QStringLiteral("--missed cannot be combined with --json."));
    // The file is the report alone, as Print to File writes it.
    if (request.print && (request.json || request.missed))
        return UsageError(words.command,
                          QStringLiteral("--print cannot be combined with --json or --missed."));
    // A number not above 0 is the ordinary scan, as in the Range command; text is a mistake.
    if (request.range && !StartsWithNumber(*request.range))
        return UsageError(words.command, QStringLiteral("--range: \"") + *request.range +
                                             QStringLiteral("\" is not a number."));
    return request;
}

// The ToolLoad refers to the scratch list and to the scan's result, both local to this call. The
// callback must therefore read what it needs before it returns and keep no reference, as the list
// is deleted right after it.
ExitStatus LoadForTool(const std::optional<QString>& file, const std::optional<QString>& range,
                       CliContext& context, const std::function<ExitStatus(ToolLoad&)>& then) {
    const AppSettingsValues settings = ReadSettings();
    const auto toRead = FileToRead(file, settings, context);
    if (const ExitStatus* status = std::get_if<ExitStatus>(&toRead))
        return *status;
    const QString& path = std::get<QString>(toRead);

    TerminalDialogs dialogs(AppTitle(), context.answers);

    // One moment for the whole run, so the scan and the report agree on today.
    const FixedClock clock(context.clock.Now());
    SilentBeeper beeper;
    ReportView view;
    ScratchFiles scratch;
    if (!CreateScratchFile(scratch, ScratchKind::ListFile, TempFolder(context.programFolder),
                           dialogs))
        return ExitStatus::NotDone;

    // As the Range command: an answer that is not above 0 gives the ordinary scan.
    const bool ranged = range && LeadingNumber(*range) > 0;
    // "7" is passed on as the range, while "0" gets through ParseReport but passes none. The same
    // flag goes into the ToolLoad, from which PrintMissed hands it to FindMissed.
    ScanSettings scan = ScanSettingsOf(settings, ranged ? TrimSpaces(*range) : QString());
    // The list is read once, by the command, and never shown.
    scan.orderWhenRead = true;
    scan.waitForOtherRuns = WaitForOtherRuns;

    ReminderEngine engine(clock, dialogs, beeper, view, scratch);
    const ScanResult loaded = engine.ScanEventFile(path, scan);
    // Stays NotDone unless the scan loads the file; the callback's status then replaces it.
    ExitStatus status = ExitStatus::NotDone;
    if (loaded.outcome == ScanOutcome::Loaded) {
        ToolLoad load{QFileInfo(path).absoluteFilePath(),
                      clock.Today(),
                      ranged,
                      scratch.ListFile.file,
                      loaded.count,
                      loaded.order,
                      loaded.days};
        status = then(load);
    }
    DeleteScratchFile(scratch.ListFile);
    return status;
}

ExitStatus RunReport(const ReportRequest& request, CliContext& context) {
    return LoadForTool(request.file, request.range, context, [&](ToolLoad& load) {
        StandardOutput out;
        QString error;
        if (request.print) {
            // This branch returns without opening standard output, so --print does not depend on
            // that being open.
            if (WriteReportFile(*request.print, *load.Entries(), load.count, load.today, {}, error))
                return ExitStatus::Done;
            PrintToolError(*request.print + QStringLiteral(": ") + error);
            return ExitStatus::OutputNotWritten;
        }
        const auto print = request.json ? PrintReportJson : PrintReport;
        // The order matters: the missed reminders are printed, and today is recorded for them,
        // after the report has been written without error. The flush counts as part of the output,
        // since buffered text may fail no earlier than there.
        if (print(load, context, out, error) && (!request.missed || PrintMissed(load, out)) &&
            out.flush())
            return ExitStatus::Done;
        // The event file has been rewritten all the same: not the status of a failed load.
        PrintToolError(OutputFailureText(out, error));
        return ExitStatus::OutputNotWritten;
    });
}

// NoOptionText searches the synopsis for options to suggest, so "-r" is answered with "--range".
// An option added to ParseReport has to be named here too, or it will not be suggested.
const CliCommand ReportCommand = {
    "report", "report [--range DAYS] [--json | --missed | --print REPORT] [FILE]",
    "report  loads FILE (default: the AutoLoad file of the settings) as the main\n"
    "        window's Load command does, the rewrite and the clean-up included, and\n"
    "        prints the report that Print to File writes, as UTF-8 text with LF\n"
    "        line ends. --print REPORT writes it instead into the file REPORT with\n"
    "        the bytes of Print to File (Windows-1252, CR LF), replacing the file\n"
    "        only once it is whole. --range DAYS lists the\n"
    "        events due from today up to DAYS days ahead, as the Range command does.\n"
    "        --json prints the report's entries as one JSON array of objects: date\n"
    "        (yyyy-mm-dd, the day the reminder falls on: for a monthly, weekly or\n"
    "        daily event today plus its days ahead), occurrence (the date the list\n"
    "        and the banner go by), banner, listLine, message (UTF-8), ownDate and\n"
    "        years (of a yearly event whose own date has a real year: the age or\n"
    "        the years married on that day; else null).\n"
    "        --missed prints after the report the yearly and one-time events whose\n"
    "        day went by since the file's reminders were last shown (by the window,\n"
    "        notify or report --missed) and that the report does not list, and\n"
    "        keeps today as the day they were shown.\n"
    "        Each clean-up question is answered by a line of standard input: y or\n"
    "        yes is Yes, n or no is No (in any case); another line asks again, and\n"
    "        the end of input is No.\n"
    "        While password protection is on, report, convert, export, list and\n"
    "        find open only the AutoLoad file (a relative one is taken from the\n"
    "        home folder).\n",
    false, ParseThenRun<ParseReport, RunReport>};
