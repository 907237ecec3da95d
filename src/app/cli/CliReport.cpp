#include "CliReport.h"

#include "AppSettings.h"
#include "CliShared.h"
#include "Clock.h"
#include "Desktop.h"
#include "HiddenTexts.h"
#include "NumberReader.h"
#include "RecordFile.h"
#include "ReminderEngine.h"
#include "ReminderView.h"
#include "Report.h"
#include "Scratch.h"
#include "TerminalDialogs.h"
#include "TerminalText.h"
#include "UserFolders.h"

#include <QBuffer>
#include <unistd.h>

namespace {

// The scan fills the main window; here nothing is shown until the report is printed.
class ReportView final : public ReminderView {
public:
    void SetCaption(const QString&) override {}
    void SetDateLabel(const QString&) override {}
    void ClearList() override { selected_ = -1; }
    void AddListLine(const QByteArray&) override {}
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

// The report to standard output, escaped for a terminal; false, with the reason, when it could
// not all be written.
bool PrintReport(RecordFile& listFile, qint64 count, QDate today, const CliContext& context,
                 QFile& out, QString& error) {
    if (!OpenStandardOutput(out, context, error))
        return false;
    if (!::isatty(STDOUT_FILENO))
        return WriteReport(out, listFile, count, today, &error);
    QBuffer report;
    report.open(QIODevice::WriteOnly);
    const bool written = WriteReport(report, listFile, count, today, &error);
    const QByteArray shown = ForTerminal(report.data());
    return written && out.write(shown) == shown.size();
}

} // namespace

Parsed<ReportRequest> ParseReport(const CliWords& words) {
    const std::vector<QByteArray>& args = words.bytes;
    ReportRequest request;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        if (arg == "--range" && i + 1 < args.size() && !request.range) {
            request.range = QString::fromLocal8Bit(args[++i]);
        } else if (arg.startsWith("--range=") && !request.range) {
            request.range = QString::fromLocal8Bit(arg.mid(8));
        } else if (arg.startsWith("--") || request.file) {
            PrintUsage(stderr);
            return ExitStatus::Usage;
        } else {
            request.file = FileArgument(arg);
            if (!request.file)
                return ExitStatus::NotDone;
        }
    }
    // A number not above 0 is the ordinary scan, as in the Range command; text is a mistake.
    if (request.range && !StartsWithNumber(*request.range)) {
        PrintError(QStringLiteral("--range: \"") + *request.range +
                   QStringLiteral("\" is not a number."));
        PrintUsage(stderr);
        return ExitStatus::Usage;
    }
    return request;
}

ExitStatus RunReport(const ReportRequest& request, CliContext& context) {
    const AppSettingsValues settings = ReadSettings();
    const QString path = request.file ? *request.file : AutoLoadFile(settings);
    if (path.isEmpty()) {
        PrintError(QStringLiteral("No event file named and no AutoLoad file set."));
        PrintUsage(stderr);
        return ExitStatus::Usage;
    }
    if (!RefuseUnreadable(path) || RefusedUnderLock(path, settings, context))
        return ExitStatus::NotDone;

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
    const bool ranged = request.range && LeadingNumber(*request.range) > 0;
    const ScanSettings scan =
        ScanSettingsOf(settings, ranged ? TrimSpaces(*request.range) : QString());

    ReminderEngine engine(clock, dialogs, beeper, view, scratch);
    const ScanResult loaded = engine.ScanEventFile(path, scan);
    ExitStatus status = ExitStatus::NotDone;
    if (loaded.outcome == ScanOutcome::Loaded) {
        QFile out;
        QString error;
        if (PrintReport(scratch.ListFile.file, loaded.count, clock.Today(), context, out, error) &&
            out.flush()) {
            status = ExitStatus::Done;
        } else {
            // The event file has been rewritten all the same: not the status of a failed load.
            status = ExitStatus::OutputNotWritten;
            PrintToolError(OutputFailureText(out, error));
        }
    }
    DeleteScratchFile(scratch.ListFile);
    return status;
}

const CliCommand ReportCommand = {
    "report", "report [--range DAYS] [FILE]",
    "report  loads FILE (default: the AutoLoad file of the settings) as the main\n"
    "        window's Load command does, the rewrite and the clean-up included, and\n"
    "        prints the report that Print to File writes. --range DAYS lists the\n"
    "        events due from today up to DAYS days ahead, as the Range command does.\n"
    "        Each clean-up question is answered by one line of standard input:\n"
    "        exactly \"y\" is Yes, anything else or the end of input is No.\n"
    "        While password protection is on, report, convert and export open\n"
    "        only the AutoLoad file (a relative one is taken from the home folder).\n",
    false, ParseThenRun<ParseReport, RunReport>};
