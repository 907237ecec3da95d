// The command-line tool end to end: the built tamsel-cli run as a process, its standard input,
// output, error and exit status.

#include "Classify.h"
#include "CliProcess.h"
#include "Clock.h"
#include "Desktop.h"
#include "DialogService.h"
#include "Doubles.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "OsFiles.h"
#include "ReminderEngine.h"
#include "ReminderView.h"
#include "Report.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "SilentView.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

// The build names the tool it has built for this test.
QString CliPath() {
    return QStringLiteral(TAMSEL_CLI_PATH);
}

// Without input the tool's questions meet the end of standard input at once.
CliRun RunCli(const QStringList& args, const QByteArray& input = {}) {
    return RunProgram(CliPath(), args, input);
}

// The tests share today and expectedFile through the fixture. RunToday sets today to the day of
// the run and ExpectedReport builds its report for that day, so RunToday has to come first.
class CliTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        // Stops here when the tool was not built, before the tests fail for less obvious reasons.
        ASSERT_TRUE(QFileInfo(CliPath()).isExecutable()) << CliPath().toStdString();
    }

    // Replaces the whole file, so an empty ini clears the settings that an earlier case left.
    void WriteSettings(const QByteArray& ini) {
        const QString path = SettingsFilePath(AppTitle());
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini);
    }

    // What the window's Print to File writes after loading a copy of bytes with these answers.
    QByteArray ExpectedReport(const QByteArray& bytes, std::vector<MsgAnswer> answers,
                              const QString& range = {}) {
        // Loading can remove records from the file, so the engine works on a copy with its own
        // name and leaves the tool's file alone.
        const QString path = WriteFile(QStringLiteral("expected.tms"), bytes);
        FixedClock clock(today);
        ScriptedDialogs dialogs(AppTitle());
        // The answers are used up in the order in which the load asks its questions.
        for (MsgAnswer a : answers)
            dialogs.Then(a);
        CountingBeeper beeper;
        SilentView view;
        ScratchFiles scratch;
        // The scan collects its reminders in the list file and WriteReport reads them from there,
        // so it must exist before the scan and stay until the report is written.
        EXPECT_TRUE(CreateScratchFile(scratch, ScratchKind::ListFile, TempFolderPath(), dialogs));
        ReminderEngine engine(clock, dialogs, beeper, view, scratch);
        ScanSettings settings;
        settings.rangeDays = range;
        const ScanResult r = engine.ScanEventFile(path, ScanMode::Load, settings);
        EXPECT_EQ(r.outcome, ScanOutcome::Loaded);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(WriteReport(out, scratch.ListFile.file, r.count, today, nullptr));
        DeleteScratchFile(scratch.ListFile);
        // Read after the scan, so it holds what the load left of the records and not the bytes
        // passed in.
        expectedFile = ReadFile(path);
        return out.data();
    }

    // The tool reads the real date: a run that crossed midnight is run again.
    CliRun RunToday(const QStringList& args, const QByteArray& input, const QByteArray& file) {
        // At most two runs: the second is returned whatever the date says. The event file is
        // written anew each time, since the first run may already have removed records from it.
        for (int attempt = 0;; ++attempt) {
            today = QDate::currentDate();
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
    // One record for each way through the load: due today and to be cleaned up, three days ahead
    // within its seven days of warning, a day late, switched off, and 30 days ahead with only
    // three days of warning.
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
    // ExpectedReport has set expectedFile in the line above, so these two checks cannot change
    // places.
    EXPECT_EQ(ReadFile(Events()), expectedFile);
    // Only the confirmed record 1 is gone. The switched-off record and the one not yet due stay in
    // the file although the report leaves them out.
    EXPECT_EQ(ReadFile(Events()), FileOf({events[1], events[2], events[3], events[4]}));
    EXPECT_TRUE(run.out.contains("Caf\xE9 with Anna\r\n"));
    EXPECT_TRUE(run.err.contains("Delete Record 1 from " + QFile::encodeName(Events()) + " ?"));
    // The list file of the run is gone.
    EXPECT_TRUE(QDir(TempFolderPath()).entryList(QDir::Files).isEmpty());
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
        {"each line answers one question", {}, "Yes\nnope\ny\n", {events[1]}, 3},
        {"end of input is No", {}, "", events, 3},
        {"a line that does not begin with y is No", {}, " y\nN\n\n", events, 3},
        {"without confirmation", "[Setup]\nCleanUp=0\n", "", {}, 0},
    };
    // In the first case "Yes" removes the first event, "nope" keeps the second and "y" removes the
    // third, which leaves events[1]. In the third case " y" is a No, because the line begins with
    // a space.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for every case, also when empty, so that no case runs with the settings of
        // another.
        WriteSettings(c.settings);
        const CliRun run = RunToday({QStringLiteral("report"), Events()}, c.input, FileOf(events));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(ReadFile(Events()), FileOf(c.kept));
        // With CleanUp=0 nothing is asked, and yet all three records are removed.
        EXPECT_EQ(run.err.count("Confirm Clean Up"), c.questions);
        EXPECT_EQ(run.out.count("Today!!"), 3); // removed or not, each is still listed
    }
}

TEST_F(CliTest, RangeAsTheRangeCommandReadsIt) {
    today = QDate::currentDate();
    // The far event comes in 100 days with seven days of warning, so only a wider range can list
    // it. The near one is due for a warning either way.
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
    // The spaces in " 4 00 " drop out and leave 400, which reaches past the 100 days of the far
    // event.
    EXPECT_EQ(ranged.out, ExpectedReport(bytes, {}, QStringLiteral("400")));
    EXPECT_TRUE(ranged.out.contains("100 days more!\r\n"));

    // A range that is not a number above 0 counts as no range at all and is not a usage error: the
    // report is the ordinary one, byte for byte.
    for (const char* notAbove0 : {"0", "-5", "abc", ""}) {
        SCOPED_TRACE(notAbove0);
        // Joined with an equals sign, "-5" and the empty text arrive as values. As separate
        // arguments, "-5" could be taken for an option.
        const CliRun run =
            RunToday({QStringLiteral("report"),
                      QStringLiteral("--range=") + QLatin1String(notAbove0), Events()},
                     {}, bytes);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, ordinary.out);
    }
}

TEST_F(CliTest, LoadsTheAutoLoadFileWhenNoneIsNamed) {
    today = QDate::currentDate();
    const QByteArray bytes = FileOf({Event(today, Daily, 0, "every day")});
    // The settings name the file before it exists, and RunToday writes it just before the tool
    // starts.
    WriteSettings("[Options]\nAutoLoad=" + QFile::encodeName(Events()) + "\n");
    const CliRun run = RunToday({QStringLiteral("report")}, {}, bytes);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("every day\r\n"));

    // A named file wins over the AutoLoad file.
    const QString other = WriteFile(QStringLiteral("other.tms"), FileOf({}));
    // The AutoLoad setting still stands here, so a tool that loaded both files would print the
    // daily event.
    const CliRun named = RunCli({QStringLiteral("report"), other});
    EXPECT_EQ(named.status, 0);
    EXPECT_FALSE(named.out.contains("every day"));
}

TEST_F(CliTest, NotLoadedGivesStatus1AndNoReport) {
    QByteArray older = FixedField("Jan011990", DateLength) +
                       FixedField(Texts().OlderSignature, MessageLength) + QByteArray(8, '\0');
    const QString olderPath = WriteFile(QStringLiteral("old.tms"), older);
    // Begins with the bytes of a valid file without events, so it is the 700 bytes after them that
    // make the load fail.
    const QByteArray shortRecord = FileOf({}) + QByteArray(700, 'x');
    const QString damaged = WriteFile(QStringLiteral("damaged.tms"), shortRecord);
    struct Case {
        const char* name;
        QString path;
        QByteArray message;
    } cases[] = {
        {"missing", PathOf(QStringLiteral("missing.tms")), FileNotFoundText().toUtf8()},
        {"older format", olderPath, "2.01 or 3.0 format."},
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
            // The unreadable record has an empty message, which any output contains. For that case
            // the next check is the one that counts.
            EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
            EXPECT_FALSE(run.err.isEmpty());
            EXPECT_EQ(ReadFile(c.path), before);
            // No working copy may be left beside the event file after a load that failed.
            EXPECT_FALSE(QFileInfo::exists(c.path + ".TMP"));
        }
    }
}

TEST_F(CliTest, UsageErrorsGiveStatus2) {
    const QString file = WriteFile(QStringLiteral("e.tms"), FileOf({}));
    // The lone "report" is an error only because this test writes no settings. With an AutoLoad
    // file named there, it would be a valid call.
    const QStringList cases[] = {
        {QStringLiteral("report"), file, file},
        {QStringLiteral("report"), QStringLiteral("--range")},
        {QStringLiteral("report"), QStringLiteral("--bogus"), file},
        {QStringLiteral("report")}, // no file named and no AutoLoad file
        {QStringLiteral("frobnicate")},
        {QStringLiteral("sample")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(run.err.isEmpty());
    }
}

TEST_F(CliTest, NeverWritesTheSettingsStore) {
    const QString file = WriteFile(QStringLiteral("e.tms"), FileOf({}));
    const QString ini = SettingsFilePath(AppTitle());
    // Absent, it is not created.
    EXPECT_EQ(RunCli({QStringLiteral("report"), file}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(ini));
    // Its folder must not appear either, which merely opening the settings for writing could
    // cause.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(ini).path()));

    // Present, it is left to the byte and to the second.
    const QByteArray settings = "[Setup]\nCleanUp=0\nTimeOut=30\n\n[Options]\nSound=-1\n";
    WriteSettings(settings);
    const QDateTime stamp = QFileInfo(ini).lastModified();
    // The pause gives a rewrite with the very same bytes a later time, so that the comparison of
    // the stamps would notice it.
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
    // The first record-sized block is the file's header, so one is taken off before the events are
    // counted.
    EXPECT_GE(bytes.size() / EventRecordSize - 1, 10);

    const CliRun again = RunCli({QStringLiteral("sample"), sample});
    // Refusing to overwrite is a failed run, status 1, and not a usage error, and the file keeps
    // its bytes.
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(ReadFile(sample), bytes);

    // A first load shows reminders at once; the clean-up question is answered No by the end
    // of input, so nothing is removed.
    const CliRun report = RunCli({QStringLiteral("report"), sample});
    EXPECT_EQ(report.status, 0);
    EXPECT_GE(report.out.count("Today!!"), 2);
    EXPECT_GE(report.out.count(QByteArray(60, '-')), 1 + 6);
    EXPECT_EQ(ReadFile(sample).size(), bytes.size());
}

} // namespace
