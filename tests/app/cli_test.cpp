// The command-line tool end to end: the built tamsel-cli run as a process, its standard input,
// output, error and exit status.

#include "Classify.h"
#include "CliDesktopTool.h"
#include "CliProcess.h"
#include "Clock.h"
#include "CodePage.h"
#include "Desktop.h"
#include "DialogService.h"
#include "Doubles.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "FileTexts.h"
#include "HiddenTexts.h"
#include "ReminderEngine.h"
#include "ReminderView.h"
#include "Report.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "SilentView.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The build names the tool it has built for this test.
QString CliPath() {
    return QStringLiteral(TAMSEL_CLI_PATH);
}

// An empty input makes the tool read an end of input at its first question, which it takes as No.
CliRun RunCli(const QStringList& args, const QByteArray& input = {}) {
    return RunProgram(CliPath(), args, input);
}

// The tool run by the shell with script (which runs "$@", the tool and args), for what a
// QProcess cannot set up: closed descriptors, other input, names that are not valid text.
CliRun RunShell(const QString& script, const QStringList& args) {
    // With sh -c, the first word after the script becomes $0. The tool is therefore $1 and its
    // arguments start at $2, which the scripts in the tests below rely on.
    return RunProgram(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"), script, QStringLiteral("sh"), CliPath()} +
                          args);
}

class CliTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        // Stops each test at once, with the path in the message, when the tool has not been built.
        // Otherwise every check would fail with a less telling error.
        ASSERT_TRUE(QFileInfo(CliPath()).isExecutable()) << CliPath().toStdString();
    }

    // What the window's Print to File writes after loading a copy of bytes with these answers.
    QByteArray ExpectedReport(const QByteArray& bytes, std::vector<MsgAnswer> answers,
                              const QString& range = {}) {
        const QString path = WriteFile(QStringLiteral("expected.tms"), bytes);
        FixedClock clock(today);
        ScriptedDialogs dialogs(AppTitle());
        for (MsgAnswer a : answers)
            dialogs.Then(a);
        CountingBeeper beeper;
        SilentView view;
        ScratchFiles scratch;
        EXPECT_TRUE(CreateScratchFile(scratch, ScratchKind::ListFile, TempFolderPath(), dialogs));
        ReminderEngine engine(clock, dialogs, beeper, view, scratch);
        ScanSettings settings;
        settings.rangeDays = range;
        const ScanResult r = engine.ScanEventFile(path, settings);
        EXPECT_EQ(r.outcome, ScanOutcome::Loaded);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(WriteReport(out, scratch.ListFile.file, r.count, today, nullptr));
        DeleteScratchFile(scratch.ListFile);
        expectedFile = ReadFile(path);
        // As standard output gets it: UTF-8 with LF.
        return FromAnsiWithLineFeeds(out.data()).toUtf8();
    }

    // The tool reads the real date: a run that crossed midnight is run again.
    CliRun RunToday(const QStringList& args, const QByteArray& input, const QByteArray& file) {
        for (int attempt = 0;; ++attempt) {
            today = QDate::currentDate();
            // Written anew for each attempt, since the first run may already have removed records
            // from the file.
            WriteFile(QStringLiteral("events.tms"), file);
            CliRun run = RunCli(args, input);
            if (QDate::currentDate() == today || attempt == 1)
                return run;
        }
    }

    QString Events() const { return PathOf(QStringLiteral("events.tms")); }

    QDate today = QDate::currentDate();
    QByteArray expectedFile;
};

TEST_F(CliTest, PrintsTheWindowsReportAfterTheSameLoad) {
    today = QDate::currentDate();
    const std::vector<EventRecord> events = {
        Event(today, Once, 0, "Dentist\r\nat 3 pm", {.CleanUp = 1}),
        Event(today.addDays(3).addYears(-30), Yearly, 7, "Caf\xE9 with Anna"),
        Event(today.addDays(-1).addYears(-5), Yearly, 0, "late card", {.BackDated = 1}),
        Event(today, Weekly, 0, "switched off", {.Enabled = 0}),
        Event(today.addDays(30), Once, 3, "not yet"),
    };
    const QByteArray bytes = FileOf(events);
    const CliRun run = RunToday({QStringLiteral("report"), Events()}, "y\n", bytes);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, ExpectedReport(bytes, {MsgAnswer::Yes}));
    EXPECT_EQ(ReadFile(Events()), expectedFile);
    EXPECT_EQ(ReadFile(Events()), FileOf({events[1], events[2], events[3], events[4]}));
    EXPECT_TRUE(run.out.contains("Caf\xc3\xa9 with Anna\n"));
    EXPECT_TRUE(run.err.contains("Delete Record 1 from " + QFile::encodeName(Events()) + " ?"));
    // The list file of the run is gone.
    EXPECT_TRUE(QDir(TempFolderPath()).entryList(QDir::Files).isEmpty());
}

// A report file that cannot be written is the status of a report not written: the load is done.
TEST_F(CliTest, APrintFileThatCannotBeWrittenGivesStatus3) {
    const QByteArray bytes = FileOf({Event(today, Once, 0, "Dentist")});
    const QString report = PathOf(QStringLiteral("no folder/report.txt"));
    const CliRun run = RunToday(
        {QStringLiteral("report"), QStringLiteral("--print"), report, Events()}, {}, bytes);
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains(QFile::encodeName(report))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(report));
}

TEST_F(CliTest, CleanUpQuestionsAreAnsweredFromStandardInput) {
    today = QDate::currentDate();
    const std::vector<EventRecord> events = {Event(today, Once, 0, "first", {.CleanUp = 1}),
                                             Event(today, Once, 0, "second", {.CleanUp = 1}),
                                             Event(today, Once, 0, "third", {.CleanUp = 1})};
    struct Case {
        const char* name;
        QByteArray settings;
        QByteArray input;
        std::vector<EventRecord> kept;
        int questions;
    } cases[] = {
        // Another answer asks the same question again.
        {"each answer line answers one question", {}, "y\nnope\n Y \r\n", {events[2]}, 3},
        {"end of input is No", {}, "", events, 3},
        {"yes and no in any case", {}, "yes\nNO\nYeS\n", {events[1]}, 3},
        // The part of a line past what is looked at must not answer the next question.
        {"a long line is one answer",
         {},
         "n" + QByteArray(255, 'o') + "y, sure not\nn\ny\n",
         {events[0], events[2]},
         3},
        {"without confirmation", "[Setup]\nCleanUp=0\n", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsFile(c.settings);
        const CliRun run = RunToday({QStringLiteral("report"), Events()}, c.input, FileOf(events));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(ReadFile(Events()), FileOf(c.kept));
        EXPECT_EQ(run.err.count("Confirm Clean Up"), c.questions);
        EXPECT_EQ(run.out.count("Today!!"), 3); // removed or not, each is still listed
    }
}

TEST_F(CliTest, TheCleanUpQuestionShowsTheWholeMessageAndAsksAgain) {
    today = QDate::currentDate();
    // Past the window's 50 characters, the cut in the middle of a word.
    const QByteArray message = "Collect the winter tyres from the garage on Hauptstrasse\r\n"
                               "and pay the bill";
    const CliRun run = RunToday({QStringLiteral("report"), Events()}, "maybe\nyes\n",
                                FileOf({Event(today, Once, 0, message, {.CleanUp = 1})}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(Events()), FileOf({}));
    EXPECT_TRUE(run.err.contains("Collect the winter tyres from the garage on Hauptstrasse\n"
                                 "and pay the bill\n[y/n] Please answer y or n. [y/n] \n"))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("F1"));
}

TEST_F(CliTest, RangeAsTheRangeCommandReadsIt) {
    today = QDate::currentDate();
    const QByteArray bytes = FileOf({Event(today.addDays(100).addYears(-20), Yearly, 7, "far"),
                                     Event(today.addDays(2), Once, 7, "near")});
    const CliRun ordinary = RunToday({QStringLiteral("report"), Events()}, {}, bytes);
    EXPECT_EQ(ordinary.status, 0);
    EXPECT_EQ(ordinary.out, ExpectedReport(bytes, {}));
    EXPECT_FALSE(ordinary.out.contains("far"));

    const CliRun ranged = RunToday(
        {QStringLiteral("report"), QStringLiteral("--range"), QStringLiteral(" 4 00 "), Events()},
        {}, bytes);
    EXPECT_EQ(ranged.status, 0);
    EXPECT_EQ(ranged.out, ExpectedReport(bytes, {}, QStringLiteral("400")));
    EXPECT_TRUE(ranged.out.contains("100 days more!\n"));

    for (const char* notAbove0 : {"0", "-5", "-0.5"}) {
        SCOPED_TRACE(notAbove0);
        const CliRun run =
            RunToday({QStringLiteral("report"),
                      QStringLiteral("--range=") + QLatin1String(notAbove0), Events()},
                     {}, bytes);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, ordinary.out);
    }
}

// The tool reads its list once and puts it in order as it reads: over several stretches of the
// list, with many entries on each day, the report and the JSON come in the window's order.
TEST_F(CliTest, ALongListComesInTheWindowsOrder) {
    today = QDate::currentDate();
    std::vector<EventRecord> events;
    for (int i = 0; i < 9000; ++i) {
        // 7919 and 400 have no common factor, so every 400 steps of i meet each day once. The 9000
        // events thus put 22 or 23 on each day, in an order far from that of the dates.
        const QDate day = today.addDays((i * 7919) % 400);
        // Messages of many lengths: the tool's list keeps only as much of each as the longest.
        const QByteArray message = "Event " + QByteArray::number(i) +
                                   (i % 7 == 0 ? "  " + QByteArray(i % 500, 'x') : QByteArray());
        // Every third event is yearly and starts 1 to 40 years back. It must be placed by the day
        // on which it falls now, not by its stored date.
        events.push_back(i % 3 == 0 ? Event(day.addYears(-1 - i % 40), Yearly, 0, message)
                                    : Event(day, Once, 0, message));
    }
    const QByteArray bytes = FileOf(events);
    const QStringList range{QStringLiteral("report"), QStringLiteral("--range=400")};
    const CliRun report = RunToday(range + QStringList{Events()}, {}, bytes);
    EXPECT_EQ(report.status, 0) << report.err.toStdString();
    const QByteArray expected = ExpectedReport(bytes, {}, QStringLiteral("400"));
    EXPECT_EQ(report.out.count("Event "), 9000);
    // Compared as a truth value, so a difference prints this note and not two very long reports.
    EXPECT_TRUE(report.out == expected) << "the report differs from the window's";

    const CliRun json =
        RunToday(range + QStringList{QStringLiteral("--json"), Events()}, {}, bytes);
    EXPECT_EQ(json.status, 0) << json.err.toStdString();
    QStringList reported;
    // In the printed report each message stands on a line of its own, which begins with "Event ".
    // Trimming removes the CR left over from the split at LF.
    for (const QByteArray& line : expected.split('\n'))
        if (line.startsWith("Event "))
            reported.append(QString::fromLatin1(line.trimmed()));
    QStringList listed;
    for (const QJsonValue& entry : QJsonDocument::fromJson(json.out).array())
        listed.append(entry[QStringLiteral("message")].toString());
    // Comparing the two lists in sequence checks the order of the JSON entries as well as their
    // number.
    EXPECT_EQ(listed, reported);
}

TEST_F(CliTest, LoadsTheAutoLoadFileWhenNoneIsNamed) {
    today = QDate::currentDate();
    const QByteArray bytes = FileOf({Event(today, Daily, 0, "every day")});
    WriteSettingsFile("[Options]\nAutoLoad=" + QFile::encodeName(Events()) + "\n");
    const CliRun run = RunToday({QStringLiteral("report")}, {}, bytes);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("every day\n"));

    // A named file wins over the AutoLoad file.
    const QString other = WriteFile(QStringLiteral("other.tms"), FileOf({}));
    const CliRun named = RunCli({QStringLiteral("report"), other});
    EXPECT_EQ(named.status, 0);
    EXPECT_FALSE(named.out.contains("every day"));
}

TEST_F(CliTest, UnderProtectionOnlyTheAutoLoadFileIsLoaded) {
    today = QDate::currentDate();
    const QByteArray bytes = FileOf({Event(today, Daily, 0, "every day")});
    WriteSettingsFile("[Options]\nAutoLoad=" + QFile::encodeName(Events()) + "\n");
    const QString protection = TurnProtectionOn();

    const QByteArray otherBytes = FileOf({Event(today, Daily, 0, "other file")});
    const QString other = WriteFile(QStringLiteral("other.tms"), otherBytes);
    const CliRun refused = RunCli({QStringLiteral("report"), other});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.contains("cannot be opened while protection is on"))
        << refused.err.toStdString();
    EXPECT_EQ(ReadFile(other), otherBytes) << "not even rewritten";
    // Every command that opens an event file: another file is refused, the AutoLoad file itself
    // (here through a link) is opened.
    ASSERT_TRUE(QFile::link(Events(), PathOf(QStringLiteral("link.tms"))));
    const QString dest = PathOf(QStringLiteral("dest.tms"));
    const struct {
        QStringList args;
        bool opened;
    } commands[] = {
        {{QStringLiteral("convert"), other, dest}, false},
        {{QStringLiteral("export"), other}, false},
        {{QStringLiteral("convert"), PathOf(QStringLiteral("link.tms")), dest}, true},
        {{QStringLiteral("export"), PathOf(QStringLiteral("link.tms"))}, true},
    };
    WriteFile(QStringLiteral("events.tms"), bytes);
    for (const auto& c : commands) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, c.opened ? 0 : 1) << run.err.toStdString();
        EXPECT_EQ(run.err.contains("cannot be opened while protection is on"), !c.opened);
        EXPECT_EQ(QFileInfo::exists(dest), c.args.contains(dest) && c.opened);
        QFile::remove(dest);
    }
    // A relative AutoLoad names the file in the home folder, not whichever the folder of the
    // run holds under that name.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(PathOf({})));
    WriteSettingsFile("[Options]\nAutoLoad=events.tms\n");
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("elsewhere"))));
    WriteFile(QStringLiteral("elsewhere/events.tms"), otherBytes);
    for (const QString& command : {QStringLiteral("report"), QStringLiteral("export")}) {
        SCOPED_TRACE(command.toStdString());
        const CliRun run = RunShell(QStringLiteral("cd '") + PathOf(QStringLiteral("elsewhere")) +
                                        QStringLiteral("' && exec \"$@\""),
                                    {command, QStringLiteral("events.tms")});
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("other file"));
    }
    qputenv("HOME", home);
    EXPECT_EQ(ReadFile(PathOf(QStringLiteral("elsewhere/events.tms"))), otherBytes);
    WriteSettingsFile("[Options]\nAutoLoad=" + QFile::encodeName(Events()) + "\n");

    const CliRun autoLoad = RunToday({QStringLiteral("report")}, {}, bytes);
    EXPECT_EQ(autoLoad.status, 0) << autoLoad.err.toStdString();
    EXPECT_TRUE(autoLoad.out.contains("every day\n"));
    // Named by another spelling of its path, the AutoLoad file is still the AutoLoad file.
    const CliRun named =
        RunToday({QStringLiteral("report"), PathOf(QStringLiteral("./events.tms"))}, {}, bytes);
    EXPECT_EQ(named.status, 0) << named.err.toStdString();
    EXPECT_TRUE(ReadFile(protection).startsWith("$argon2id$")) << "hashed at once";
}

TEST_F(CliTest, APipeAtTheProtectionFileLocksNothingAndStopsNothing) {
    today = QDate::currentDate();
    const QString protection = UserDataFolder(AppTitle()) + FromAnsi(Texts().ProtectionFile);
    // Opening a named pipe for reading waits until someone opens it for writing, which nobody does
    // here. A tool that simply opened the protection file would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(protection).constData(), 0600), 0);
    const QString other = WriteFile(QStringLiteral("other.tms"), FileOf({}));
    QElapsedTimer took;
    took.start();
    const CliRun run = RunCli({QStringLiteral("report"), other});
    // Another file than the AutoLoad one is loaded, which shows that the pipe did not count as a
    // lock.
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_LT(took.elapsed(), 10000);
}

TEST_F(CliTest, NotLoadedGivesStatus1AndNoReport) {
    QByteArray older = FixedField("Jan011990", DateLength) +
                       FixedField(Texts().OlderSignature, MessageLength) + QByteArray(8, '\0');
    const QString olderPath = WriteFile(QStringLiteral("old.tms"), older);
    const QByteArray shortRecord = FileOf({}) + QByteArray(700, 'x');
    const QString damaged = WriteFile(QStringLiteral("damaged.tms"), shortRecord);
    const QString text = WriteFile(QStringLiteral("notes.txt"), "hello\n");
    // The window's message, under the tool's title rather than the editor's box's.
    const QByteArray title = AppTitle().toUtf8() + ": ";
    struct Case {
        const char* name;
        QString path;
        QByteArray message;
    } cases[] = {
        {"missing", PathOf(QStringLiteral("missing.tms")), FileNotFoundText().toUtf8()},
        {"older format", olderPath,
         title + olderPath.toUtf8() + " is of " + AppTitle().left(6).toUtf8() +
             "2.01 or 3.0 format.\nPlease use the Editor to convert it into " +
             AppTitle().toUtf8() + " format.\n"},
        {"not an event file", text,
         title + text.toUtf8() + " is not of " + AppTitle().toUtf8() + " format.\n"},
        {"unreadable record", damaged, ""},
    };
    // A range changes nothing of that.
    for (const QStringList& range : {QStringList(), QStringList{QStringLiteral("--range=7.5")}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(range.join(' ').toStdString());
            const QByteArray before = ReadFile(c.path);
            const CliRun run =
                RunCli(QStringList{QStringLiteral("report")} + range + QStringList{c.path});
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(run.out.isEmpty());
            EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
            EXPECT_FALSE(run.err.isEmpty());
            EXPECT_EQ(ReadFile(c.path), before);
            EXPECT_TRUE(QDir(PathOf({})).entryList({QStringLiteral("*.TMP")}).isEmpty());
        }
    }
}

TEST_F(CliTest, UsageErrorsSayWhatWasWrongAndTheUsageLine) {
    const QString file = WriteFile(QStringLiteral("e.tms"), FileOf({}));
    const QByteArray bytes = ReadFile(file);
    const QByteArray f = QFile::encodeName(file);
    const QByteArray report =
        "Usage: tamsel-cli report [--range DAYS] [--json | --missed | --print REPORT] [FILE]\n"
        "Try 'tamsel-cli report --help'.\n";
    const QByteArray find = "Usage: tamsel-cli find TEXT [--json] [--full] [FILE]\n"
                            "Try 'tamsel-cli find --help'.\n";
    const struct {
        QStringList args;
        QByteArray err;
    } cases[] = {
        {{QStringLiteral("report"), file, file},
         "tamsel-cli: " + f + ": a second file (FILE is " + f + ").\n" + report},
        {{QStringLiteral("report"), QStringLiteral("--bogus"), file},
         "tamsel-cli: --bogus: no option of report.\n" + report},
        {{QStringLiteral("report"), QStringLiteral("--range")},
         "tamsel-cli: --range needs DAYS.\n" + report},
        {{QStringLiteral("report"), QStringLiteral("--json"), QStringLiteral("--json")},
         "tamsel-cli: --json is given twice.\n" + report},
        {{QStringLiteral("report"), QStringLiteral("-r"), file},
         "tamsel-cli: -r: no option of report; did you mean --range?\n" + report},
        {{QStringLiteral("report")}, // no file named and no AutoLoad file
         "tamsel-cli: no event file named and no AutoLoad file set.\n" + report},
        {{QStringLiteral("lsit")},
         "tamsel-cli: unknown command 'lsit'; did you mean 'list'?\n"
         "Try 'tamsel-cli --help'.\n"},
        {{QStringLiteral("expotr"), file},
         "tamsel-cli: unknown command 'expotr'; did you mean 'export'?\n"
         "Try 'tamsel-cli --help'.\n"},
        {{QStringLiteral("frobnicate")},
         "tamsel-cli: unknown command 'frobnicate'.\n"
         "Try 'tamsel-cli --help'.\n"},
        {{QStringLiteral("find")}, "tamsel-cli: find needs the TEXT to look for.\n" + find},
        {{QStringLiteral("find"), QStringLiteral("--json"), QStringLiteral("x")},
         "tamsel-cli: --json: TEXT comes first, before any option.\n" + find},
        {{QStringLiteral("find"), QStringLiteral("x"), QStringLiteral("-d"), file},
         "tamsel-cli: -d: no option of find.\n" + find},
        {{QStringLiteral("sample")},
         "tamsel-cli: sample needs the FILE to write.\n"
         "Usage: tamsel-cli sample FILE\n"
         "Try 'tamsel-cli sample --help'.\n"},
        {{QStringLiteral("convert"), file},
         "tamsel-cli: convert needs SRC and DEST.\nUsage: tamsel-cli convert SRC DEST\n"
         "Try 'tamsel-cli convert --help'.\n"},
        {{QStringLiteral("autostart"), QStringLiteral("maybe")},
         "tamsel-cli: not a mode of autostart: maybe (on, on --notify, on --publish, on --sync, "
         "off, status).\nUsage: tamsel-cli autostart on [--notify | --publish | "
         "--sync]|off|status\n"
         "Try 'tamsel-cli autostart --help'.\n"},
        {{QStringLiteral("add"), file, QStringLiteral("--date"), QStringLiteral("Feb 30 2027"),
          QStringLiteral("--message"), QStringLiteral("x")},
         "tamsel-cli: --date \"Feb 30 2027\": there is no 30 February 2027.\n"
         "Usage: tamsel-cli add [FILE] --date DATE --message TEXT [--repeat WORD] [--warn N]\n"
         "                  [--backdated] [--cleanup] [--disabled] [--create]\n"
         "Try 'tamsel-cli add --help'.\n"},
        {{QStringLiteral("delete"), QStringLiteral("1"), file, QStringLiteral("-f")},
         "tamsel-cli: -f: no option of delete.\nUsage: tamsel-cli delete N [FILE]\n"
         "Try 'tamsel-cli delete --help'.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(run.err.toStdString(), c.err.toStdString());
        EXPECT_EQ(ReadFile(file), bytes);
    }
}

// publish and notify run in the desktop tool, so no other command's start loads the network,
// the bus or the keychain; without that tool both say what is missing and change nothing.
TEST_F(CliTest, OnlyTheDesktopToolLoadsTheNetworkAndTheBus) {
    const QString desktopTool = DesktopToolPath(QFileInfo(CliPath()).path());
    ASSERT_TRUE(QFileInfo(desktopTool).isExecutable()) << desktopTool.toStdString();
    // The dynamic loader lists what a start loads, and runs nothing of the program.
    const auto loaded = [](const QString& program) {
        // The program is the first word after the script, so the shell knows it as $0. The quotes
        // keep a path with blanks in one piece.
        return RunProgram(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("LD_TRACE_LOADED_OBJECTS=1 \"$0\""),
                           program})
            .out;
    };
    const QByteArray cli = loaded(CliPath());
    const QByteArray desktop = loaded(desktopTool);
    for (const char* library : {"libQt6Network", "libQt6DBus", "keychain"}) {
        SCOPED_TRACE(library);
        EXPECT_FALSE(cli.contains(library)) << cli.toStdString();
        // The same search must succeed for the desktop tool. Without this, a misspelled library
        // name would let the check above pass for nothing.
        EXPECT_TRUE(desktop.contains(library)) << desktop.toStdString();
    }

    // A tamsel-cli on its own, without the tool in its place.
    const QString alone = PathOf(QStringLiteral("alone/tamsel-cli"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(alone).path()));
    // QFile::copy takes over the permissions too, so the copy can be run. The desktop tool is
    // looked for in the folder of the running program, and this folder holds nothing else.
    ASSERT_TRUE(QFile::copy(CliPath(), alone));
    // The event is due and marked for clean-up, so a load could ask about it or remove it.
    // Unchanged bytes below show that neither command got that far.
    const QByteArray bytes = FileOf({Event(today, Once, 0, "Dentist", {.CleanUp = 1})});
    const QString events = WriteFile(QStringLiteral("events.tms"), bytes);
    const QStringList cases[] = {
        {QStringLiteral("notify"), events},
        {QStringLiteral("publish"), events, QStringLiteral("--url"),
         QStringLiteral("https://calendar.example/tamsel/")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun run = RunProgram(alone, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.isEmpty());
        // The message names the command and the full path that was tried, followed by the system's
        // own reason.
        EXPECT_TRUE(run.err.contains(
            (args[0] + QStringLiteral(" is run by ") + DesktopToolPath(QFileInfo(alone).path()) +
             QStringLiteral(", which could not be started: No such file or directory"))
                .toUtf8()))
            << run.err.toStdString();
        EXPECT_EQ(ReadFile(events), bytes);
        EXPECT_TRUE(QDir(TempFolderPath()).entryList(QDir::Files).isEmpty());
    }
    // Their usage is told by tamsel-cli itself.
    const CliRun help = RunProgram(alone, {QStringLiteral("publish"), QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: tamsel-cli publish")) << help.out.toStdString();
    // The tool itself is not for people to run.
    const CliRun direct = RunProgram(desktopTool, {QStringLiteral("notify"), events});
    // Started directly, the desktop tool answers as for a usage error and points to the commands
    // that people should use.
    EXPECT_EQ(direct.status, 2);
    EXPECT_TRUE(direct.err.contains("use tamsel-cli publish or tamsel-cli notify"))
        << direct.err.toStdString();
    EXPECT_EQ(ReadFile(events), bytes);
}

TEST_F(CliTest, NeverWritesTheSettingsStore) {
    const QString file = WriteFile(QStringLiteral("e.tms"), FileOf({}));
    const QString ini = SettingsFilePath(AppTitle());
    // Absent, it is not created.
    EXPECT_EQ(RunCli({QStringLiteral("report"), file}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(ini));
    // Not even the folder for the settings may appear, since reading them is no reason to create
    // it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(ini).path()));

    // Present, it is left to the byte and to the second.
    const QByteArray settings = "[Setup]\nCleanUp=0\nTimeOut=30\n\n[Options]\nSound=-1\n";
    WriteSettingsFile(settings);
    const QDateTime stamp = QFileInfo(ini).lastModified();
    // Lets the clock move on, so that writing the same bytes again would still show as a later
    // time.
    QThread::msleep(20);
    EXPECT_EQ(RunCli({QStringLiteral("report"), file}).status, 0);
    EXPECT_EQ(ReadFile(ini), settings);
    EXPECT_EQ(QFileInfo(ini).lastModified(), stamp);
}

TEST_F(CliTest, SampleWritesANewFileOnly) {
    const QString sample = PathOf(QStringLiteral("sample.tms"));
    const CliRun made = RunCli({QStringLiteral("sample"), sample});
    EXPECT_EQ(made.status, 0) << made.err.toStdString();
    EXPECT_EQ(ClassifyEventFile(sample), FileKind::Current);
    const QByteArray bytes = ReadFile(sample);
    EXPECT_EQ(bytes.size() % EventRecordSize, 0);
    // The header takes up one record's size, so one is subtracted; at least ten events must
    // remain.
    EXPECT_GE(bytes.size() / EventRecordSize - 1, 10);

    const CliRun again = RunCli({QStringLiteral("sample"), sample});
    // A second run finds the file in place and refuses to write over it. Its status is 1, not the
    // 2 of a wrong command line.
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(ReadFile(sample), bytes);

    // A first load shows reminders at once; the clean-up question is answered No by the end
    // of input, so nothing is removed.
    const CliRun report = RunCli({QStringLiteral("report"), sample});
    EXPECT_EQ(report.status, 0);
    EXPECT_GE(report.out.count("Today!!"), 2);
    // The heading brings one line of 60 hyphens and each entry ends with one, so this asks for at
    // least six entries.
    EXPECT_GE(report.out.count(QByteArray(60, '-')), 1 + 6);
    // A removed record would make the file shorter, so the size is enough to show that none went.
    EXPECT_EQ(ReadFile(sample).size(), bytes.size());
}

TEST_F(CliTest, ClosedStandardDescriptorsTakeNoFileOfTheRun) {
    today = QDate::currentDate();
    const std::vector<EventRecord> events = {Event(today, Once, 0, "Dentist", {.CleanUp = 1}),
                                             Event(today.addDays(2), Once, 7, "soon")};
    const QByteArray bytes = FileOf(events);
    // Made beforehand with the answer No, which is what the tool must assume when it has no input
    // to read.
    const QByteArray expected = ExpectedReport(bytes, {MsgAnswer::No});
    // Standard input and error closed: the question must not land in a file of the run.
    WriteFile(QStringLiteral("events.tms"), bytes);
    // "<&-" closes descriptor 0 and "2>&-" closes 2. The system gives the lowest free number to
    // the next file opened, so the event file or the list file could become descriptor 2 and
    // receive the question's text.
    const CliRun run =
        RunShell(QStringLiteral("exec \"$@\" <&- 2>&-"), {QStringLiteral("report"), Events()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(ReadFile(Events()), bytes) << "no input answers No";

    // All three closed: the run still does its work and says nothing to anyone, but its status
    // tells that the report went nowhere; so does the export's.
    const CliRun silent =
        RunShell(QStringLiteral("exec \"$@\" <&- >&- 2>&-"), {QStringLiteral("report"), Events()});
    // Status 3 tells that the output could not be delivered, as opposed to 1 for a file that was
    // not loaded.
    EXPECT_EQ(silent.status, 3);
    EXPECT_EQ(ReadFile(Events()), bytes);
    EXPECT_TRUE(QDir(TempFolderPath()).entryList(QDir::Files).isEmpty());
    for (const char* command : {"report", "export"}) {
        SCOPED_TRACE(command);
        // Only standard output is closed here, so the reason can still be read from standard
        // error.
        const CliRun closed =
            RunShell(QStringLiteral("exec \"$@\" >&-"), {QString::fromLatin1(command), Events()});
        EXPECT_EQ(closed.status, 3);
        EXPECT_TRUE(closed.err.contains("standard output is closed")) << closed.err.toStdString();
    }
    // Writes to /dev/full fail with "no space left", which stands in for a full disk without
    // filling one.
    const CliRun full =
        RunShell(QStringLiteral("exec \"$@\" >/dev/full"), {QStringLiteral("export"), Events()});
    EXPECT_EQ(full.status, 3) << full.err.toStdString();
    EXPECT_TRUE(full.err.contains("No space left on device while writing to standard output"))
        << full.err.toStdString();
}

TEST_F(CliTest, AnInputWithoutLineEndsStillAnswersEachQuestion) {
    today = QDate::currentDate();
    const QByteArray bytes = FileOf({Event(today, Once, 0, "first", {.CleanUp = 1}),
                                     Event(today, Once, 0, "second", {.CleanUp = 1})});
    WriteFile(QStringLiteral("events.tms"), bytes);
    // /dev/zero yields neither a line end nor an end of input. A tool that read on to the end of
    // the line would never finish, so it has to stop at some length and take what it has as an
    // answer, here No.
    const CliRun run =
        RunShell(QStringLiteral("exec \"$@\" </dev/zero"), {QStringLiteral("report"), Events()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.count("Confirm Clean Up"), 2);
    EXPECT_EQ(ReadFile(Events()), bytes);
}

TEST_F(CliTest, ANameThatIsNotValidTextIsRefusedNeverTakenForAnother) {
    // "ev\xff.tms" read as text and written back would be "ev\xEF\xBF\xBD.tms".
    const QByteArray bytes = FileOf({Event(QDate::currentDate(), Once, 0, "x", {.CleanUp = 1})});
    const QByteArray folder = QFile::encodeName(PathOf({}));
    for (const char* name : {"ev\xff.tms", "ev\xef\xbf\xbd.tms"}) {
        QFile file(QFile::decodeName(folder + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Without confirmation a load would drop the clean-up event at once, so opening either file by
    // mistake would show in its bytes.
    WriteSettingsFile("[Setup]\nCleanUp=0\n");
    for (const char* command : {"report", "sample", "export"}) {
        SCOPED_TRACE(command);
        // printf makes the byte FF from its octal form 377, because a QString argument cannot
        // carry it. Of the words given to the shell, $1 is the tool and $2 the folder; %1 is
        // replaced by the command before the shell starts.
        const CliRun run =
            RunShell(QStringLiteral("cd \"$2\" && exec \"$1\" %1 \"$(printf 'ev\\377.tms')\"")
                         .arg(QLatin1String(command)),
                     {PathOf({})});
        EXPECT_EQ(run.status, 1);
        // The message spells the bad byte as \xff, so the user can tell which name was meant.
        EXPECT_TRUE(run.err.contains("ev\\xff.tms: the file name is not valid text"))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        for (const char* name : {"ev\xff.tms", "ev\xef\xbf\xbd.tms"}) {
            QFile file(QFile::decodeName(folder + name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), bytes);
        }
    }
}

TEST_F(CliTest, MessagesNameTheRealProblem) {
    const QString folder = PathOf(QStringLiteral("folder.tms"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = PathOf(QStringLiteral("fifo.tms"));
    // As with the protection file, merely opening a pipe would wait without end, so the tool has
    // to look at the kind of file first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString missing = PathOf(QStringLiteral("missing.tms"));
    const QString locked = WriteFile(QStringLiteral("locked.tms"), FileOf({}));
    // No permission at all, so that opening the file fails with EACCES, whose text the message
    // must carry.
    ASSERT_TRUE(QFile::setPermissions(locked, {}));
    struct {
        QString path;
        QString says;
    } files[] = {
        {folder, folder + " is not a regular file."},
        {fifo, fifo + " is not a regular file."},
        {missing, missing + ": File not found"},
        // The superuser reads it all the same.
        {::geteuid() == 0 ? QString() : locked, locked + ": " + SystemErrorText(EACCES)},
    };
    for (const char* command : {"report", "export", "convert"}) {
        for (const auto& f : files) {
            // An empty path marks the case that the superuser has to leave out.
            if (f.path.isEmpty())
                continue;
            SCOPED_TRACE(std::string(command) + " " + f.path.toStdString());
            QStringList args{QLatin1String(command), f.path};
            // convert needs a destination as well. Without one the run would end as a usage error
            // and never reach the file.
            if (args.front() == QLatin1String("convert"))
                args << PathOf(QStringLiteral("out.tms"));
            const CliRun run = RunCli(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(run.err.contains(QFile::encodeName(f.says))) << run.err.toStdString();
            EXPECT_TRUE(run.out.isEmpty());
        }
    }
    // None of the refused conversions may have created its destination.
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("out.tms"))));

    // A full disk (here: the file size limit) in the system's words; nothing is left behind.
    const QString sample = PathOf(QStringLiteral("sample.tms"));
    // The file size limit is one block. Passing it normally kills the process by SIGXFSZ; the
    // shell ignores that signal, exec hands this on to the tool, and the write fails with EFBIG
    // instead.
    const CliRun full = RunShell(QStringLiteral("trap '' XFSZ; ulimit -f 1; exec \"$@\""),
                                 {QStringLiteral("sample"), sample});
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(full.err.contains(QFile::encodeName(sample + ": " + SystemErrorText(EFBIG))))
        << full.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sample));

    const QString file = WriteFile(QStringLiteral("e.tms"), FileOf({}));
    // An empty name counts as no name and brings the usage. A range that is not a number is quoted
    // back to the user, and an empty one is refused in the same way.
    const struct {
        QStringList args;
        QByteArray message;
    } usage[] = {
        {{QStringLiteral("sample"), QString()}, "Usage:"},
        {{QStringLiteral("report"), QStringLiteral("--range"), QStringLiteral("abc"), file},
         "\"abc\" is not a number"},
        {{QStringLiteral("report"), QStringLiteral("--range="), file}, "is not a number"},
    };
    for (const auto& c : usage) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("QFile")) << "no message of Qt's own";
    }
}

// Runs the tool with standard output into a pipe that goes away once it is full, while the run
// waits in a write, as "| head -1" goes away; its status and standard error.
CliRun RunIntoPipeThatCloses(const QStringList& args) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    QProcess process;
    process.setChildProcessModifier([out = ends[1]] { ::dup2(out, STDOUT_FILENO); });
    process.start(CliPath(), args);
    process.closeWriteChannel();
    ::close(ends[1]);
    // Full: every page of the pipe taken, the last perhaps in part.
    const long page = ::sysconf(_SC_PAGESIZE);
    const long full = ::fcntl(ends[0], F_GETPIPE_SZ) - page;
    const auto filled = [&] {
        return QTest::qWaitFor(
            [&] {
                int held = 0;
                return ::ioctl(ends[0], FIONREAD, &held) == 0 && held > full;
            },
            20000);
    };
    // A few pages read, as a reader takes the first line: the run's next write goes into them
    // and then waits, part of it taken, when the reader goes away.
    bool read = filled();
    QByteArray first(2 * page, '\0');
    read = read && ::read(ends[0], first.data(), first.size()) == first.size() && filled();
    ::close(ends[0]);
    EXPECT_TRUE(read) << "the report never filled the pipe";
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            {},
            process.readAllStandardError()};
}

// A reader that goes away: every run says why the report stopped, whichever write met the
// closed pipe (one the pipe had taken part of, or one it took nothing of). Messages of several
// lengths put the writes' ends at different places in the pipe.
TEST_F(CliTest, AReaderThatGoesAwayIsToldAsABrokenPipe) {
    const QByteArray told =
        QFile::encodeName(SystemErrorText(EPIPE)) + " while writing to standard output\n";
    for (int length = 1; length <= 10; ++length) {
        SCOPED_TRACE(length);
        const std::vector<EventRecord> events(
            2000, Event(QDate::currentDate(), Daily, 0, QByteArray(length * 37, 'd')));
        WriteFile(QStringLiteral("events.tms"), FileOf(events));
        const CliRun run = RunIntoPipeThatCloses({QStringLiteral("report"), Events()});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err.toStdString(), (AppTitle().toUtf8() + ": " + told).toStdString());
    }
}

TEST_F(CliTest, AReportThatCannotBeWrittenAfterTheRewriteHasAStatusOfItsOwn) {
    today = QDate::currentDate();
    const std::vector<EventRecord> events = {Event(today, Once, 0, "gone", {.CleanUp = 1}),
                                             Event(today, Daily, 0, "kept")};
    // Without confirmation the event marked for clean-up is removed with no question, so the event
    // file changes before the report is written.
    WriteSettingsFile("[Setup]\nCleanUp=0\n");
    WriteFile(QStringLiteral("events.tms"), FileOf(events));
    const CliRun run =
        RunShell(QStringLiteral("exec \"$@\" >/dev/full"), {QStringLiteral("report"), Events()});
    // Neither 0 nor 1 would be true here: the load succeeded and the file was rewritten, but the
    // user never got the report. A script must not take this for a run that changed nothing.
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(run.err.contains(QFile::encodeName(SystemErrorText(ENOSPC)) +
                                 " while writing to standard output"))
        << run.err.toStdString();
    EXPECT_EQ(ReadFile(Events()), FileOf({events[1]})) << "the rewrite stands";
}

// Runs the tool with standard output and error on a terminal of its own; what the terminal got.
QByteArray RunOnTerminal(const QStringList& args) {
    int master = -1, slave = -1;
    // Gives two connected ends: the tool writes to slave as to a terminal, and the test reads from
    // master what a screen would have received.
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    termios mode{};
    ::tcgetattr(slave, &mode);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST); // no CR added before each LF
    ::tcsetattr(slave, TCSANOW, &mode);
    QProcess process;
    // Runs in the child after QProcess has set up its own channels and before the tool starts, so
    // the terminal takes the place of the pipes for output and error. Standard input stays with
    // QProcess.
    process.setChildProcessModifier([slave] {
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
    });
    process.start(CliPath(), args);
    // Ends the input at once, so a clean-up question is answered No and the tool does not wait.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    ::close(slave);
    QByteArray seen;
    char buffer[4096];
    // With the tool finished and the test's copy of slave closed, nobody holds that end any more.
    // The read hands over what is left and then fails, which ends the loop; with slave still open
    // it would wait for more.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, n);
    ::close(master);
    return seen;
}

TEST_F(CliTest, ControlCharactersReachATerminalOnlyEscaped) {
    today = QDate::currentDate();
    const QByteArray hostile = "\x1b]0;owned\x07\x1b[2J\x9b"
                               "31m tab\there";
    const QByteArray bytes = FileOf({Event(today, Once, 0, hostile, {.CleanUp = 1})});

    WriteFile(QStringLiteral("events.tms"), bytes);
    const CliRun piped = RunCli({QStringLiteral("report"), Events()});
    EXPECT_TRUE(piped.out.contains(FromAnsi(hostile).toUtf8()))
        << "a report to a pipe is the text as it is";

    WriteFile(QStringLiteral("events.tms"), bytes);
    const QByteArray seen = RunOnTerminal({QStringLiteral("report"), Events()});
    EXPECT_FALSE(seen.contains('\x1b')) << seen.toStdString();
    EXPECT_FALSE(seen.contains('\x07'));
    EXPECT_FALSE(seen.contains('\x9b'));
    EXPECT_FALSE(seen.contains("\xc2\x9b")); // nor as a character of the question
    // 0x9b is a character of Windows-1252, not a control.
    EXPECT_TRUE(seen.contains("^[]0;owned^G^[[2J\xe2\x80\xba"
                              "31m tab\there\n"))
        << seen.toStdString();
    EXPECT_TRUE(seen.contains("Confirm Clean Up"));

    // A lone CR would show the rest of the line over its start: in the question it is shown as
    // a control, in the report it breaks the line, as in the window.
    const QByteArray over = FileOf({Event(today, Once, 0, "Pay IRS\rbuy milk", {.CleanUp = 1})});
    WriteFile(QStringLiteral("events.tms"), over);
    const QByteArray shown = RunOnTerminal({QStringLiteral("report"), Events()});
    EXPECT_EQ(shown.count("Pay IRS^Mbuy milk"), 1) << shown.toStdString();
    EXPECT_EQ(shown.count("Pay IRS\nbuy milk"), 1) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Pay IRS\r"));
}

TEST_F(CliTest, ListsReachATerminalEscapedCharacterByCharacter) {
    // The UTF-8 form of the euro sign holds the byte 0x82; only the character 0x9D (a byte that
    // Windows-1252 leaves undefined) is a control.
    const QByteArray bytes = FileOf({Event("Mar152027", Once, 0,
                                           "\x1b[2J\x9d"
                                           "31m caf\xe9 \x80 5")});
    WriteFile(QStringLiteral("events.tms"), bytes);
    for (const QStringList& args :
         {QStringList{QStringLiteral("list"), Events()},
          QStringList{QStringLiteral("list"), QStringLiteral("--json"), Events()},
          QStringList{QStringLiteral("report"), QStringLiteral("--json"), QStringLiteral("--range"),
                      QStringLiteral("9999"), Events()}}) {
        const QByteArray seen = RunOnTerminal(args);
        const std::string line = args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(seen.contains('\x1b')) << line << seen.toStdString();
        // The character 9D takes the two bytes C2 9D in UTF-8, so the search is for this pair and
        // not for a single byte.
        EXPECT_FALSE(seen.contains("\xc2\x9d")) << line;
        // 9D less 80 is 1D, shown as ^] with M- before it, while é and the euro sign come through
        // as UTF-8. The expected text starts after the place of the ESC, so one check serves the
        // plain list and both JSON outputs.
        EXPECT_TRUE(seen.contains("[2JM-^]31m caf\xc3\xa9 \xe2\x82\xac 5"))
            << line << seen.toStdString();
    }
}

// The character an event file cannot hold is named, from the command line or from a file, as
// the terminal shows it: a C1 control (here CSI, U+009B) only escaped.
TEST_F(CliTest, WhatAnEventFileCannotHoldReachesATerminalEscaped) {
    const QByteArray csi = "\xC2\x9B";
    const QString calendar =
        WriteFile(QStringLiteral("c1.ics"),
                  "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270101\r\n"
                  "SUMMARY:a" +
                      csi + "31mb\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    WriteFile(QStringLiteral("events.tms"), FileOf({}));
    const QStringList runs[] = {
        {QStringLiteral("add"), Events(), QStringLiteral("--date"), QStringLiteral("2027-01-01"),
         QStringLiteral("--message"), QString::fromUtf8("a" + csi + "31mb")},
        {QStringLiteral("convert"), calendar, PathOf(QStringLiteral("converted.tms"))},
    };
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.front().toStdString());
        const QByteArray seen = RunOnTerminal(args);
        EXPECT_TRUE(seen.contains("cannot hold")) << seen.toStdString();
        EXPECT_TRUE(seen.contains("\"M-^[\"")) << seen.toStdString();
        EXPECT_FALSE(seen.contains(csi));
    }
    EXPECT_EQ(ReadFile(Events()), FileOf({}));
}

TEST_F(CliTest, ASignalRemovesTheRunsFilesAndGivesItsStatus) {
    today = QDate::currentDate();
    const QByteArray bytes = FileOf({Event(today, Once, 0, "asked", {.CleanUp = 1})});
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        WriteFile(QStringLiteral("events.tms"), bytes);
        QProcess process;
        process.setReadChannel(QProcess::StandardError);
        process.start(CliPath(), {QStringLiteral("report"), Events()});
        ASSERT_TRUE(process.waitForStarted(10000));
        // Waiting at the clean-up question, with the list file and the new event file open.
        QByteArray err;
        while (!err.contains("[y/n]") && process.waitForReadyRead(10000))
            err += process.readAllStandardError();
        ASSERT_TRUE(err.contains("[y/n]")) << err.toStdString();
        EXPECT_EQ(QDir(TempFolderPath()).entryList(QDir::Files).size(), 1);
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 128 + signal);
        EXPECT_TRUE(QDir(TempFolderPath()).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(PathOf({})).entryList({QStringLiteral("*.TMP")}, QDir::Files).isEmpty());
        EXPECT_EQ(ReadFile(Events()), bytes);
    }
}

} // namespace
