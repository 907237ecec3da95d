// tamsel-cli: the work of the date reminder that needs no window, on the same code as the
// window. "report" loads an event file as the main window's Load command does (the rewrite and
// the clean-up included) and prints the report that Print to File writes; "convert" opens a file
// of any kind as the editor's Open does and saves it as a new event file as the editor's Save
// does; "sample" writes a new event file of example events around today; "export" writes an
// event file's events as an iCalendar calendar; "autostart" starts the program at login or stops
// doing so.

#include "AppId.h"
#include "AppSettings.h"
#include "Autostart.h"
#include "Clock.h"
#include "DateText.h"
#include "Desktop.h"
#include "DialogService.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "ICalendar.h"
#include "Import.h"
#include "NumberReader.h"
#include "OsFiles.h"
#include "Protection.h"
#include "ReminderEngine.h"
#include "ReminderView.h"
#include "Report.h"
#include "SampleFile.h"
#include "SaveWorkingCopy.h"
#include "Scratch.h"
#include "SettingsStore.h"
#include "SignalCleanup.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ExitLoaded = 0;
constexpr int ExitNotLoaded = 1;
constexpr int ExitUsage = 2;
constexpr int ExitReportNotWritten = 3;

// The part of an answer line that is looked at, and the longest line read at all before the
// input is taken as ended (no line end in sight: every later question is answered No).
constexpr std::size_t LongestAnswer = 256;
constexpr qint64 LongestLine = 1 << 20;

void PrintUsage(FILE* out) {
    std::fprintf(out,
                 "Usage: tamsel-cli report [--range DAYS] [FILE]\n"
                 "       tamsel-cli convert SRC DEST\n"
                 "       tamsel-cli sample FILE\n"
                 "       tamsel-cli export FILE\n"
                 "       tamsel-cli autostart on|off|status\n"
                 "       tamsel-cli --help | --version\n"
                 "\n"
                 "report  loads FILE (default: the AutoLoad file of the settings) as the main\n"
                 "        window's Load command does, the rewrite and the clean-up included, and\n"
                 "        prints the report that Print to File writes. --range DAYS lists the\n"
                 "        events due from today up to DAYS days ahead, as the Range command does.\n"
                 "        Each clean-up question is answered by one line of standard input:\n"
                 "        exactly \"y\" is Yes, anything else or the end of input is No.\n"
                 "        While password protection is on, report, convert and export open\n"
                 "        only the AutoLoad file (a relative one is taken from the home folder).\n"
                 "convert opens SRC as the editor's Open does: an event file is copied; an\n"
                 "        event file of the older versions, an address-book export or any other\n"
                 "        text is converted, taking the defaults for new records from the\n"
                 "        settings (which are only read, never written). It then writes DEST as\n"
                 "        the editor's Save does: a new event file of the header and the events,\n"
                 "        complete or not at all. DEST must not exist yet; an existing DEST is\n"
                 "        left alone. A SRC that gives no events writes nothing. The conversion\n"
                 "        notices and every message go to standard error.\n"
                 "sample  writes a new event file of example events around today's date.\n"
                 "export  writes the enabled events of FILE to standard output as an iCalendar\n"
                 "        calendar, for other calendar programs. FILE is not changed. A weekly\n"
                 "        event, and one on 29 February that repeats monthly, weekly or daily, is\n"
                 "        written for this year and the next five only: export again later for\n"
                 "        the years after. A FILE with no event to export writes nothing.\n"
                 "autostart\n"
                 "        on: starts the program installed beside this tool at every login (it\n"
                 "        then loads the AutoLoad file); off: no longer; status: prints on or\n"
                 "        off, with exit status 0 or 1.\n"
                 "\n"
                 "Exit status: 0 loaded or written, 1 not, 2 usage error, 3 loaded (and the\n"
                 "file rewritten) but the report or the calendar could not be written to\n"
                 "standard output (also when it is closed).\n"
                 "Ended by a signal, it removes its scratch files and exits with 128 + the\n"
                 "signal's number.\n");
}

// A control character as `cat -v` shows it: ^[ for ESC, ^? for DEL, M-^[ for 0x9B.
void AppendShownControl(QByteArray& out, unsigned code) {
    if (code >= 0x80) {
        out += "M-";
        code -= 0x80;
    }
    out += '^';
    out += code == 0x7F ? '?' : static_cast<char>(code ^ 0x40);
}

// A CR too: alone it sends the terminal back to the line's start, over what was shown.
bool IsControl(unsigned code) {
    return (code < 0x20 && code != '\t' && code != '\n') || (code >= 0x7F && code <= 0x9F);
}

// What a terminal is sent: an event's message must not be able to steer it. A file or a pipe
// gets the bytes as they are. The CR of a CR LF line end stays.
QByteArray ForTerminal(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const unsigned code = static_cast<unsigned char>(c);
        if (IsControl(code) && !(c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            AppendShownControl(out, code);
        else
            out += c;
    }
    return out;
}

void PrintError(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QByteArray bytes;
    if (::isatty(STDERR_FILENO)) {
        for (QChar c : std::as_const(shown)) {
            if (IsControl(c.unicode()))
                AppendShownControl(bytes, c.unicode());
            else
                bytes += QString(c).toLocal8Bit();
        }
    } else {
        bytes = shown.toLocal8Bit();
    }
    std::fprintf(stderr, "%s\n", bytes.constData());
}

// A name of a file as given on the command line, shown with the bytes that are not text
// written as \xHH.
QString ShownName(const QByteArray& bytes) {
    QString shown;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F)
            shown += QLatin1Char(static_cast<char>(c));
        else
            shown += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, '0');
    }
    return shown;
}

// The file a word of the command line names, exactly; a name that the program could only
// approximate is refused rather than taken for another file's.
std::optional<QString> FileArgument(const QByteArray& word) {
    if (auto name = FileNameOfBytes(word))
        return name;
    PrintError(ShownName(word) +
               QStringLiteral(": the file name is not valid text in this system's encoding "
                              "(UTF-8); rename the file and try again."));
    return std::nullopt;
}

// Message boxes on the terminal: every message goes to standard error, and a Yes/No question is
// answered by one line of standard input. Only "y" or "Y" is Yes, so the end of input removes
// nothing.
class TerminalDialogs final : public DialogService {
public:
    using DialogService::DialogService;

protected:
    MsgAnswer ShowMessage(const MessageBoxRequest& request) override {
        PrintError(request.title + QStringLiteral(": ") + request.text);
        if (request.buttons == MsgButtons::Ok)
            return MsgAnswer::Ok;
        std::fputs("[y/N] ", stderr);
        std::fflush(stderr);
        const bool yes = ReadAnswerLine();
        std::fputc('\n', stderr);
        return yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    QString ShowInput(const InputBoxRequest&) override { return {}; }
    FileDialogResult ShowFileDialog(const FileDialogRequest&) override { return {}; }
    FontDialogResult ShowFontDialog(const FontDialogRequest&) override { return {}; }
    void ShowPointer(Pointer) override {}

private:
    // One line is one answer: the part past LongestAnswer is read and dropped, so a long line
    // cannot answer the next question too. Yes is exactly "y" or "Y", blanks around it aside.
    // Past LongestLine without a line end (stdin from /dev/zero) the input counts as ended.
    static bool ReadAnswerLine() {
        static bool ended = false;
        std::string answer;
        qint64 read = 0;
        int c = EOF;
        while (!ended && (c = std::getchar()) != EOF && c != '\n') {
            if (answer.size() < LongestAnswer)
                answer += static_cast<char>(c);
            if (++read == LongestLine)
                ended = true;
        }
        if (c == EOF)
            ended = true;
        const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; };
        const auto first = std::find_if_not(answer.begin(), answer.end(), blank);
        const auto last = std::find_if_not(answer.rbegin(), answer.rend(), blank).base();
        const std::string word(first, std::max(first, last));
        return read < LongestLine && (word == "y" || word == "Y");
    }
};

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

// Set at the start when standard output was closed: /dev/null only stands in its place.
bool standardOutputClosed = false;

// Standard output for the report and the calendar; false, with the reason, when it was closed.
bool OpenStandardOutput(QFile& out, QString& error) {
    if (standardOutputClosed) {
        error = QStringLiteral("standard output is closed; nothing was written.");
        return false;
    }
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        error = out.errorString();
        return false;
    }
    return true;
}

// The settings as the window reads them; only read, never written back from here.
AppSettingsValues ReadSettings() {
    AppSettingsValues settings;
    IniSettingsStore store(SettingsFilePath(AppTitle()));
    LoadSettings(store, settings);
    return settings;
}

// As the window's start-up: under the password lock only the AutoLoad file is opened. The files
// themselves are compared, so no other spelling of the AutoLoad file's path is refused and no
// other file passes for it. True, after saying so, when path must not be opened.
bool RefusedUnderLock(const QString& path, const AppSettingsValues& settings) {
    TerminalDialogs dialogs(AppTitle());
    StoredPassword password;
    ProtectionFile(ProtectionFilePath(), dialogs).ReadProtectionFile(password);
    if (!password.IsSet() || SameFile(path, AutoLoadFile(settings)))
        return false;
    PrintError(AppTitle() + QStringLiteral(": ") + path +
               QStringLiteral(" cannot be opened while protection is on; only the AutoLoad "
                              "file can."));
    return true;
}

// Every command tells the same words for a file it cannot read, its name first; true when the
// file can be read.
bool RefuseUnreadable(const QString& path) {
    const auto problem = UnreadableFileText(path);
    if (problem)
        PrintError(AppTitle() + QStringLiteral(": ") + *problem);
    return !problem;
}

// Every word as text, each naming exactly its bytes; nullopt (after saying so) when one cannot.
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

int RunReport(const std::vector<QByteArray>& args) {
    QString file;
    QString range;
    bool haveFile = false, haveRange = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        if (arg == "--range" && i + 1 < args.size() && !haveRange) {
            range = QString::fromLocal8Bit(args[++i]);
            haveRange = true;
        } else if (arg.startsWith("--range=") && !haveRange) {
            range = QString::fromLocal8Bit(arg.mid(8));
            haveRange = true;
        } else if (arg.startsWith("--") || haveFile) {
            PrintUsage(stderr);
            return ExitUsage;
        } else {
            const auto name = FileArgument(arg);
            if (!name)
                return ExitNotLoaded;
            file = *name;
            haveFile = true;
        }
    }
    // A number not above 0 is the ordinary scan, as in the Range command; text is a mistake.
    if (haveRange && !StartsWithNumber(range)) {
        PrintError(QStringLiteral("--range: \"") + range + QStringLiteral("\" is not a number."));
        PrintUsage(stderr);
        return ExitUsage;
    }

    const AppSettingsValues settings = ReadSettings();
    const QString path = haveFile ? file : AutoLoadFile(settings);
    if (path.isEmpty()) {
        PrintError(QStringLiteral("No event file named and no AutoLoad file set."));
        PrintUsage(stderr);
        return ExitUsage;
    }
    if (!RefuseUnreadable(path) || RefusedUnderLock(path, settings))
        return ExitNotLoaded;

    TerminalDialogs dialogs(AppTitle());

    // One moment for the whole run, so the scan and the report agree on today.
    const FixedClock clock(QDateTime::currentDateTime());
    SilentBeeper beeper;
    ReportView view;
    ScratchFiles scratch;
    if (!CreateScratchFile(scratch, ScratchKind::ListFile,
                           TempFolder(QCoreApplication::applicationDirPath()), dialogs))
        return ExitNotLoaded;

    ScanSettings scan;
    scan.confirmCleanUp = settings.CleanUp != 0;
    scan.sound = settings.Sound != 0;
    // As the Range command: an answer that is not above 0 gives the ordinary scan.
    if (haveRange && LeadingNumber(range) > 0)
        scan.rangeDays = TrimSpaces(range);

    ReminderEngine engine(clock, dialogs, beeper, view, scratch);
    const ScanResult loaded = engine.ScanEventFile(path, ScanMode::Load, scan);
    int status = ExitNotLoaded;
    if (loaded.outcome == ScanOutcome::Loaded) {
        QFile out;
        QString error;
        bool written = OpenStandardOutput(out, error);
        if (written && ::isatty(STDOUT_FILENO)) {
            QBuffer report;
            report.open(QIODevice::WriteOnly);
            written =
                WriteReport(report, scratch.ListFile.file, loaded.count, clock.Today(), &error);
            const QByteArray shown = ForTerminal(report.data());
            written = written && out.write(shown) == shown.size();
        } else if (written) {
            written = WriteReport(out, scratch.ListFile.file, loaded.count, clock.Today(), &error);
        }
        if (written && out.flush()) {
            status = ExitLoaded;
        } else {
            // The event file has been rewritten all the same: not the status of a failed load.
            status = ExitReportNotWritten;
            PrintError(AppTitle() + QStringLiteral(": ") +
                       (error.isEmpty() ? out.errorString() : error));
        }
    }
    DeleteScratchFile(scratch.ListFile);
    return status;
}

bool NameTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

int RunConvert(const QStringList& args) {
    if (args.size() != 2 || args[0].startsWith(QLatin1String("--")) ||
        args[1].startsWith(QLatin1String("--")) || args[0].isEmpty() || args[1].isEmpty()) {
        PrintUsage(stderr);
        return ExitUsage;
    }
    const QString& source = args[0];
    const QString& dest = args[1];
    const AppSettingsValues settings = ReadSettings();
    if (!RefuseUnreadable(source) || RefusedUnderLock(source, settings))
        return ExitNotLoaded;
    // Told before any work; the save itself refuses a DEST that appears meanwhile.
    if (NameTaken(dest)) {
        PrintError(dest + QStringLiteral(": ") + SystemErrorText(EEXIST) +
                   QStringLiteral("; it has been left as it is."));
        return ExitNotLoaded;
    }

    TerminalDialogs dialogs(AppTitle());
    ScratchFiles scratch;
    if (!CreateScratchFile(scratch, ScratchKind::WorkingCopy,
                           TempFolder(QCoreApplication::applicationDirPath()), dialogs))
        return ExitNotLoaded;

    int status = ExitNotLoaded;
    const ImportResult imported =
        OpenIntoWorkingCopy(source, DefaultsRecord(settings.RecordDefaults), QDate::currentDate(),
                            scratch.WorkingCopy.file, dialogs, [](const QString&) {});
    if (imported.kind != ImportKind::Failed && imported.count == 0) {
        PrintError(source + QStringLiteral(" holds no events; ") + dest +
                   QStringLiteral(" was not written."));
    } else if (imported.kind != ImportKind::Failed) {
        QString error;
        if (SaveWorkingCopy(scratch.WorkingCopy.file, imported.count, dest,
                            FileReplacement::Target::MustBeNew, &error))
            status = ExitLoaded;
        else
            PrintError(ReplacementFailureText(error, QStringLiteral(" while saving ") + dest));
    }
    DeleteScratchFile(scratch.WorkingCopy);
    return status;
}

int RunSample(const std::vector<QByteArray>& args) {
    if (args.size() != 1 || args.front().startsWith("--") || args.front().isEmpty()) {
        PrintUsage(stderr);
        return ExitUsage;
    }
    const auto name = FileArgument(args.front());
    if (!name)
        return ExitNotLoaded;
    const QString& path = *name;
    QFile file(path);
    // Never over an existing file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        PrintError(path + QStringLiteral(": ") + file.errorString());
        return ExitNotLoaded;
    }
    const QByteArray bytes = SampleEventFile(QDate::currentDate());
    QString error;
    // Past QFile's buffer, so a full disk is told in the system's words.
    if (!WriteAt(file, 0, bytes.constData(), bytes.size(), &error) || !FlushToDisk(file, &error)) {
        file.close();
        RemoveFile(path);
        PrintError(path + QStringLiteral(": ") + error);
        return ExitNotLoaded;
    }
    file.close();
    return ExitLoaded;
}

int RunExport(const QStringList& args) {
    if (args.size() != 1 || args.front().startsWith(QLatin1String("--"))) {
        PrintUsage(stderr);
        return ExitUsage;
    }
    if (!RefuseUnreadable(args.front()) || RefusedUnderLock(args.front(), ReadSettings()))
        return ExitNotLoaded;
    QFile out;
    QString error;
    if (!OpenStandardOutput(out, error)) {
        PrintError(AppTitle() + QStringLiteral(": ") + error);
        return ExitReportNotWritten;
    }
    if (WriteICalendar(args.front(), out, QDateTime::currentDateTime(), &error) && out.flush())
        return ExitLoaded;
    // A file that could be read but not written out has the report's status.
    const bool notWritten = out.error() != QFileDevice::NoError;
    PrintError(AppTitle() + QStringLiteral(": ") + (error.isEmpty() ? out.errorString() : error));
    return notWritten ? ExitReportNotWritten : ExitNotLoaded;
}

// The entry starts the program installed beside this tool.
int RunAutostart(const QStringList& args) {
    const QString mode = args.size() == 1 ? args.front() : QString();
    const QString id = QString::fromLatin1(AppId);
    QString error;
    if (mode == QLatin1String("status")) {
        const bool on = AutostartEnabled(id);
        std::printf("%s\n", on ? "on" : "off");
        return on ? ExitLoaded : ExitNotLoaded;
    }
    if (mode == QLatin1String("off")) {
        if (RemoveAutostartEntry(id, &error))
            return ExitLoaded;
    } else if (mode == QLatin1String("on")) {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/tamsel");
        if (!QFileInfo(program).isExecutable())
            error = program + QStringLiteral(": ") + FileNotFoundText();
        else if (WriteAutostartEntry(id, AppTitle(), program, &error))
            return ExitLoaded;
    } else {
        PrintUsage(stderr);
        return ExitUsage;
    }
    PrintError(AppTitle() + QStringLiteral(": ") + error);
    return ExitNotLoaded;
}

} // namespace

int main(int argc, char** argv) {
    // Before anything is opened: no file of ours may become standard input, output or error.
    standardOutputClosed = (OpenClosedStandardDescriptors() & (1 << STDOUT_FILENO)) != 0;
    InstallTerminationCleanup();
    QCoreApplication app(argc, argv);
    // The words as the bytes they are: a file name need not be valid text.
    const std::vector<QByteArray> args(argv + std::min(argc, 1), argv + argc);
    const QByteArray command = args.empty() ? QByteArray() : args.front();
    const std::vector<QByteArray> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
    if (args.empty() || command == "--help") {
        PrintUsage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("%s\n", Texts().AppTitle.constData());
        return 0;
    }
    if (command == "report")
        return RunReport(rest);
    if (command == "sample")
        return RunSample(rest);
    // The other commands take their words as text; a file name among them must be exact.
    const std::optional<QStringList> words = ExactWords(rest);
    if (!words)
        return ExitNotLoaded;
    if (command == "convert")
        return RunConvert(*words);
    if (command == "export")
        return RunExport(*words);
    if (command == "autostart")
        return RunAutostart(*words);
    PrintUsage(stderr);
    return ExitUsage;
}
