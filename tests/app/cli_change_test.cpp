// The tool's changing commands, add, set and delete, run as a process over a small event file:
// the records each leaves, the file left byte for byte as it was by every refusal, and the
// changes racing each other and the editor's Save.

#include "CliCommands.h"
#include "CliProcess.h"
#include "CodePage.h"
#include "DateText.h"
#include "EventChange.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "RecordFile.h"
#include "SaveWorkingCopy.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Runs the tool built for these tests, whose path the build hands in as TAMSEL_CLI_PATH, and gives
// back its exit status and both outputs once it has ended. A test that needs the tool running
// while something else happens starts a QProcess of its own instead.
CliRun RunCli(const QStringList& args) {
    return RunProgram(QStringLiteral(TAMSEL_CLI_PATH), args);
}

// The three events differ in date, repetition, warning days and message, so a command that changes
// or deletes the wrong one leaves bytes that match no expected file. E2 also carries a
// Windows-1252 byte and a CR LF, which must come through changes to its neighbours untouched.
const EventRecord E1 = Event("Mar152027", Yearly, 7, "Dentist");
const EventRecord E2 = Event("Jan051990", Monthly, 0, "Caf\xe9 rent\r\nsecond line");
// The one event with its flags turned round: off, backdated and cleaned up. The row that sets it
// to enabled, not backdated and no cleanup expects an Event built without flags, so that is what
// leaving the flags out stands for.
const EventRecord E3 =
    Event("Dec242030", Once, 3, "Old", {.Enabled = 0, .BackDated = 1, .CleanUp = 1});

// Gives each test an event file holding E1, E2 and E3, and settings with defaults for a new
// record. The defaults differ from the three events, so a field taken from the wrong place shows
// in the record.
class CliChangeTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        // Numeric dates month first, words as UTF-8.
        qputenv("LC_ALL", "C.UTF-8");
        // The starting bytes are kept beside the path: refusals are checked against them, and the
        // table test writes them back before each of its rows.
        bytes = FileOf({E1, E2, E3});
        file = WriteFile(QStringLiteral("events.tms"), bytes);
        // The defaults of a new record: weekly, 5 days, backdated, and off, which an added
        // event is not.
        WriteSettingsFile("[Defaults]\nActivate=2\nEnabled=0\nBackDated=1\nWarn=5\nCleanUp=0\n");
    }

    // The events of an event file's bytes, after checking its header.
    static std::vector<EventRecord> EventsOf(const QByteArray& content) {
        // The header fills the place of one record, so a file of three events is four records
        // long. These checks do not stop the test, which is why the loop below guards its own
        // bounds.
        EXPECT_EQ(content.size() % EventRecordSize, 0);
        EXPECT_EQ(content.left(EventRecordSize), HeaderRecord().ToBytes());
        std::vector<EventRecord> events;
        // Starts one record in, past the header, and goes on only while a whole record is left, so
        // a file cut short cannot make it read past the end.
        for (qsizetype at = EventRecordSize; at + EventRecordSize <= content.size();
             at += EventRecordSize)
            events.push_back(EventRecord::FromBytes(QByteArrayView(content).sliced(at)));
        return events;
    }

    // What the event file holds when a test begins. A command that is refused must leave exactly
    // this.
    QByteArray bytes;
    QString file;
};

// Each row runs the tool once over a fresh copy of the same file and checks the exit status,
// standard output, a part of standard error and the bytes left. The rows do not build on each
// other, so one can be added, moved or dropped alone.
TEST_F(CliChangeTest, CommandLinesLeaveTheirExactRecords) {
    // The files that must be refused for their kind are written once, before the loop, because no
    // row may change them; the checks after the loop rely on that.
    const QString older = WriteFile(QStringLiteral("older.tms"), OlderFileOfOneEvent());
    const QString export_ = WriteFile(QStringLiteral("export.txt"), {});
    const QString missing = PathOf(QStringLiteral("missing.tms"));
    // A date typed without a year, as \"Jan 5\" in the first row, is expected to be stored in the
    // current year.
    const int year = QDate::currentDate().year();
    const QString F = QStringLiteral("F");
    // Sized to reach the limit of a message exactly: a typed \\n is stored as CR LF, so 998
    // letters and one line break take 1000 bytes and are accepted. With one more letter after the
    // break it is 1001 bytes, which a later row expects to be refused.
    const QByteArray longest(998, 'x');
    // The flags of an added event when none are given: backdated as the settings say, but enabled
    // although the settings say Enabled=0.
    const EventFlags defaults{.Enabled = 1, .BackDated = 1};
    using Events = std::vector<EventRecord>;
    // In the rows, status 0 goes with a change made, 2 with a command line that is wrong and 1
    // with a file that is refused. Both kinds of failure expect nothing on standard output.
    const struct Row {
        QStringList args; // F stands for the event file
        int status;
        QByteArray out;
        // An empty text is contained in everything, so the rows that succeed do not check standard
        // error at all.
        QByteArray err;             // contained in standard error
        // An empty pair of braces in a row means no value, and so an unchanged file. A file left
        // without events would have to be written as Events{}, which expects the header alone.
        std::optional<Events> left; // none: the file as it was, byte for byte
    } rows[] = {
        // add: what is not given comes from the defaults, but enabled.
        {{"add", F, "--date", "Jan 5", "--message", "two\\nlines"},
         0,
         "4\n",
         "",
         Events{E1, E2, E3, Event(QDate(year, 1, 5), Weekly, 5, "two\r\nlines", defaults)}},
        {{"add", "--date=3/15/27", "--message=x", "--repeat", "daily", F},
         0,
         "4\n",
         "",
         Events{E1, E2, E3, Event("Mar152027", Daily, 5, "x", defaults)}},
        {{"add", F, "--date", "2028-02-29", "--message", "Caf\xc3\xa9 \xe2\x82\xac \\\\n",
          "--repeat", "once", "--warn", "0", "--cleanup", "--disabled", "--backdated"},
         0,
         "4\n",
         "",
         Events{E1, E2, E3,
                Event("Feb292028", Once, 0, "Caf\xe9 \x80 \\n",
                      {.Enabled = 0, .BackDated = 1, .CleanUp = 1})}},
        {{"add", F, "--date", "Mar 1, 2029", "--message", QString::fromLatin1(longest + "\\n"),
          "--warn", "49"},
         0,
         "4\n",
         "",
         Events{E1, E2, E3, Event("Mar012029", Weekly, 49, longest + "\r\n", defaults)}},
        // A default switched off.
        {{"add", F, "--date", "2027-03-15", "--message", "x", "--no-backdated", "--enabled"},
         0,
         "4\n",
         "",
         Events{E1, E2, E3, Event("Mar152027", Weekly, 5, "x")}},
        // set: only the fields given change.
        {{"set", "3", F, "--enabled", "--no-backdated", "--no-cleanup", "--repeat", "yearly",
          "--date", "Feb 29, 2028"},
         0,
         "Event 3 of F changed.\n",
         "",
         Events{E1, E2, Event("Feb292028", Yearly, 3, "Old")}},
        {{"set", "1", F, "--message", "Call", "--disabled", "--warn", "0"},
         0,
         "Event 1 of F changed.\n",
         "",
         Events{Event("Mar152027", Yearly, 0, "Call", {.Enabled = 0}), E2, E3}},
        // delete: those after it move up.
        {{"delete", "1", F},
         0,
         "Event 1 of F deleted (\"Dentist\"); those after it moved up one place.\n",
         "",
         Events{E2, E3}},
        {{"delete", "3", F},
         0,
         "Event 3 of F deleted (\"Old\"); it was the last.\n",
         "",
         Events{E1, E2}},
        // Usage errors, each naming what was wrong.
        {{"add", F, "--date", "Feb 30, 2027", "--message", "x"},
         2,
         "",
         "--date \"Feb 30, 2027\": there is no 30 February 2027.",
         {}},
        {{"add", F, "--date", "", "--message", "x"}, 2, "", "--date \"\": not a date (", {}},
        {{"add", F, "--date", "Jan 5", "--message", ""}, 2, "", "the message is empty", {}},
        {{"set", "1", F, "--message", " \\n\t"}, 2, "", "the message is empty", {}},
        {{"add", F, "-d", "Jan 5", "--message", "x"},
         2,
         "",
         "-d: no option of add; did you mean --date or --disabled?",
         {}},
        {{"add", F, "--date", "Jan 5", "--message", "x", "--warn", "50"}, 2, "", "0 to 49", {}},
        {{"add", F, "--date", "Jan 5", "--message", "x", "--warn", "-1"}, 2, "", "0 to 49", {}},
        {{"add", F, "--date", "Jan 5", "--message", "x", "--repeat", "hourly"},
         2,
         "",
         "--repeat hourly: the repetition is yearly",
         {}},
        {{"add", F, "--date", "Jan 5", "--message", QString::fromLatin1(longest + "\\nx")},
         2,
         "",
         "takes 1001 bytes",
         {}},
        {{"add", F, "--date", "Jan 5", "--message", QString::fromUtf8("done \xe2\x9c\x93")},
         2,
         "",
         "cannot hold \"\xe2\x9c\x93\" (U+2713)",
         {}},
        {{"add", F, "--date", "Jan 5", "--message", QString::fromUtf8("\xf0\x9f\x8e\x82")},
         2,
         "",
         "(U+1F382)",
         {}},
        {{"add", F, "--date", "Jan 5"}, 2, "", "--message is missing", {}},
        {{"add", F, "--message", "x"}, 2, "", "--date is missing", {}},
        {{"add", F, "--date", "Jan 5", "--message", "x", "--json"}, 2, "", "no option", {}},
        {{"add", F, "--date", "Jan 5", "--message", "x", "--cleanup=1"}, 2, "", "no value", {}},
        {{"add", F, "--date", "Jan 5", "--message"}, 2, "", "--message needs a value", {}},
        {{"add", F, "--date", "Jan 5", "--date", "Jan 6", "--message", "x"}, 2, "", "twice", {}},
        {{"add", F, F, "--date", "Jan 5", "--message", "x"}, 2, "", "a second file", {}},
        {{"set", "0", F, "--warn", "1"}, 2, "", "not an event's position", {}},
        {{"set", "2x", F, "--warn", "1"}, 2, "", "not an event's position", {}},
        {{"set", "2", F}, 2, "", "nothing to change", {}},
        {{"set", "2", F, "--cleanup", "--no-cleanup"}, 2, "", "opposite", {}},
        {{"set", "2", F, "--date", "13/1/2027"}, 2, "", "there is no month 13.", {}},
        {{"delete"}, 2, "", "position is missing", {}},
        {{"delete", "1", F, "--warn", "3"}, 2, "", "no option of delete", {}},
        {{"add", "--date", "Jan 5", "--message", "x"}, 2, "", "no AutoLoad file set", {}},
        // Refusals of the file.
        {{"set", "4", F, "--warn", "1"}, 1, "", "has no event 4 (it has 3 events)", {}},
        {{"delete", "9", F}, 1, "", "has no event 9", {}},
        {{"add", missing, "--date", "Jan 5", "--message", "x"}, 1, "", "add --create", {}},
        {{"add", older, "--date", "Jan 5", "--message", "x"},
         1,
         "",
         "older version; convert it first",
         {}},
        {{"delete", "1", export_}, 1, "", "address-book export; convert it first", {}},
    };
    for (const Row& row : rows) {
        // Removing the file must succeed, so this also ends the test if the row before made its
        // file disappear.
        ASSERT_TRUE(QFile::remove(file));
        file = WriteFile(QStringLiteral("events.tms"), bytes);
        QStringList args = row.args;
        // The pattern is tied to both ends, so just an argument that is F and nothing else becomes
        // the path; \"Feb 29, 2028\" keeps its first letter.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^F$")), file);
        const CliRun run = RunCli(args);
        // Built from the row's own arguments, so a failure is reported with the short F as it is
        // written in the table.
        const std::string line = row.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.status, row.status) << line << "\n" << run.err.toStdString();
        QByteArray out = row.out;
        // The tool names the file by its full path, so the F of the expected line is swapped for
        // it here. The blanks on both sides keep other text of the line from matching.
        out.replace(" of F ", " of " + QFile::encodeName(file) + ' ');
        EXPECT_EQ(run.out, out) << line;
        EXPECT_TRUE(run.err.contains(row.err)) << line << "\n" << run.err.toStdString();
        if (row.left)
            EXPECT_EQ(ReadFile(file), FileOf(*row.left)) << line;
        else
            EXPECT_EQ(ReadFile(file), bytes) << line;
    }
    // The add to a missing file came without --create, so besides failing it must not have left a
    // new file behind.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(ReadFile(older), OlderFileOfOneEvent());
    EXPECT_EQ(ReadFile(export_), QByteArray());
}

// Two adds with --create in a row on one path: the first has to make the file, and the second has
// to find it and keep what it holds.
TEST_F(CliChangeTest, CreateMakesANewEventFileOnlyWhenAsked) {
    const QString fresh = PathOf(QStringLiteral("fresh.tms"));
    const CliRun run = RunCli({QStringLiteral("add"), fresh, QStringLiteral("--date"),
                               QStringLiteral("2027-01-02"), QStringLiteral("--message"),
                               QStringLiteral("first"), QStringLiteral("--create")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // An add prints the position of its event, counted from 1 without the header, so the first
    // event of a new file is 1.
    EXPECT_EQ(run.out, "1\n");
    EXPECT_EQ(ReadFile(fresh),
              FileOf({Event("Jan022027", Weekly, 5, "first", {.Enabled = 1, .BackDated = 1})}));
    // On an existing file --create only adds.
    const CliRun again = RunCli({QStringLiteral("add"), fresh, QStringLiteral("--date"),
                                 QStringLiteral("2027-01-03"), QStringLiteral("--message"),
                                 QStringLiteral("second"), QStringLiteral("--create")});
    // Position 2 shows that the second run added to the file; had it made the file anew, it would
    // have printed 1.
    EXPECT_EQ(again.out, "2\n");
    EXPECT_EQ(EventsOf(ReadFile(fresh)).size(), 2u);
}

// Standard output closed: the change is made, and the status says that its line was not printed.
TEST_F(CliChangeTest, AChangeThatCannotBePrintedEndsWithStatus3) {
    // The shell takes the \"sh\" after the script as its own name and the rest as \"$@\", so it
    // runs the tool with its arguments unaltered and descriptor 1 closed. The tool is the last
    // command of the script, so its exit status becomes that of the shell.
    const CliRun run = RunProgram(
        QStringLiteral("/bin/sh"),
        {"-c", "\"$@\" >&-", "sh", QStringLiteral(TAMSEL_CLI_PATH), "delete", "2", file});
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(run.err.contains("standard output is closed")) << run.err.toStdString();
    // Unlike statuses 1 and 2, status 3 comes with a changed file: E2 is gone. A script that
    // repeated the command on this status would delete another event.
    EXPECT_EQ(ReadFile(file), FileOf({E1, E3}));
}

TEST_F(CliChangeTest, AReadOnlyFileIsRefusedAndLeftAlone) {
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const CliRun run = RunCli({QStringLiteral("delete"), QStringLiteral("1"), file});
    EXPECT_EQ(run.status, 1);
    // The text shows where the refusal comes from: the file could be read, and the change failed
    // at the step that writes it back.
    EXPECT_TRUE(run.err.contains("while saving")) << run.err.toStdString();
    EXPECT_EQ(ReadFile(file), bytes);
}

TEST_F(CliChangeTest, UnderProtectionOnlyTheAutoLoadFileIsChanged) {
    WriteSettingsFile("[Options]\nAutoLoad=" + QFile::encodeName(file) + "\n");
    // Holds the same bytes as the AutoLoad file, so the refusals below can come only from which
    // file it is, not from what is in it.
    const QString other = WriteFile(QStringLiteral("other.tms"), bytes);
    TurnProtectionOn();
    // All three changing commands are tried, since each has to be stopped by the protection before
    // it touches the file.
    for (const QStringList& args :
         {QStringList{"add", other, "--date", "Jan 5", "--message", "x"},
          QStringList{"set", "1", other, "--warn", "2"}, QStringList{"delete", "1", other}}) {
        const CliRun refused = RunCli(args);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.contains("cannot be opened while protection is on"))
            << refused.err.toStdString();
    }
    EXPECT_EQ(ReadFile(other), bytes);
    // No file named: the AutoLoad file.
    const CliRun autoLoad = RunCli({"delete", "2"});
    EXPECT_EQ(autoLoad.status, 0) << autoLoad.err.toStdString();
    EXPECT_EQ(ReadFile(file), FileOf({E1, E3}));
}

// What list --json prints after add and set, read by a JSON reader, is what the file holds.
TEST_F(CliChangeTest, JsonListAfterChangesHoldsTheRecords) {
    // The message crosses every conversion: typed as UTF-8 with a two-character \\n, stored as
    // Windows-1252 with CR LF, and listed as UTF-8 with a plain line feed. The euro sign, for one,
    // is the single byte 0x80 in the record.
    ASSERT_EQ(RunCli({"add", file, "--date", "2027-07-04", "--message",
                      QString::fromUtf8("Caf\xc3\xa9\\nline \xe2\x82\xac 2"), "--cleanup"})
                  .status,
              0);
    ASSERT_EQ(RunCli({"set", "2", file, "--disabled", "--repeat", "daily", "--warn", "12"}).status,
              0);
    const CliRun run = RunCli({QStringLiteral("list"), QStringLiteral("--json"), file});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const std::vector<EventRecord> records = EventsOf(ReadFile(file));
    ASSERT_EQ(records.size(), 4u);
    const QJsonArray array = JsonListOf(run.out, records);
    ASSERT_EQ(array.size(), 4);
    // Compares each listed date with the one read from the record itself, so the events that were
    // not changed are checked too.
    for (qsizetype i = 0; i < array.size(); ++i)
        EXPECT_EQ(array[i].toObject()[QStringLiteral("date")].toString(),
                  DateOfDateText(records[std::size_t(i)].Date, QDate::currentDate())
                      ->toString(Qt::ISODate));
    // An added event goes to the end, index 3 after the three of the file. The set named position
    // 2, which is index 1 because positions count from 1.
    const QJsonObject added = array[3].toObject(), set = array[1].toObject();
    EXPECT_EQ(added[QStringLiteral("message")].toString(),
              QString::fromUtf8("Caf\xc3\xa9\nline \xe2\x82\xac 2"));
    EXPECT_EQ(added[QStringLiteral("date")].toString(), QStringLiteral("2027-07-04"));
    EXPECT_TRUE(added[QStringLiteral("cleanup")].toBool());
    EXPECT_EQ(set[QStringLiteral("repetition")].toString(), QStringLiteral("daily"));
    EXPECT_FALSE(set[QStringLiteral("enabled")].toBool());
    EXPECT_EQ(set[QStringLiteral("warning")].toInt(), 12);
}

TEST_F(CliChangeTest, EveryCommandPrintsItsOwnHelp) {
    // Goes through the tool's own table of commands, so a new command is checked here without
    // being named, apart from the list of those that print below.
    for (const CliCommand* command : CliCommands()) {
        const CliRun run = RunCli({QString::fromLatin1(command->name), QStringLiteral("--help")});
        EXPECT_EQ(run.status, 0) << command->name;
        EXPECT_TRUE(run.out.startsWith(QByteArray("Usage: tamsel-cli ") + command->synopsis +
                                       "\n\n" + command->description))
            << run.out.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        // Its own exit statuses only: no other command's, and 3 only where its output can fail.
        const QByteArray statuses =
            run.out.mid(run.out.indexOf("\nExit status: ")).replace('\n', ' ');
        // As a string_view the name is compared by its letters; comparing the plain pointers with
        // == would not do that.
        const std::string_view name = command->name;
        EXPECT_TRUE(statuses.startsWith(" Exit status: 0 ")) << run.out.toStdString();
        EXPECT_EQ(statuses.contains("notif"), name == "notify") << run.out.toStdString();
        // The commands whose output can fail and which must therefore list status 3. The check
        // below works both ways, so a new command that prints has to be added here, and one that
        // does not must leave the status out of its help.
        const bool prints = name == "report" || name == "export" || name == "list" ||
                            name == "find" || name == "add" || name == "set" || name == "delete";
        EXPECT_EQ(statuses.contains(", 3 "), prints) << run.out.toStdString();
        EXPECT_TRUE(statuses.contains("128 + the")) << command->name;
    }
}

// A writer that runs something of its own once, just before the new content is put on the
// disk: in the middle of a save, with the file locked.
class MidSaveWriter : public FileWriter {
public:
    explicit MidSaveWriter(std::function<void()> during) : during_(std::move(during)) {}
    int Sync(int fd) override {
        // The function is taken out before it is called, so a further Sync, even one reached while
        // it runs, finds nothing to run and goes straight to the real one.
        if (during_)
            std::exchange(during_, nullptr)();
        return FileWriter::Sync(fd);
    }

private:
    std::function<void()> during_;
};

// The editor's Save and an add that meet: whichever comes second waits for the first, or is told
// that the file is held, so nothing is lost.
TEST_F(CliChangeTest, AddAndTheEditorsSaveNeverLoseEachOther) {
    // The editor's working copy: the file with an event of its own.
    const QString copyPath = WriteFile(QStringLiteral("working.tmp"), FileOf({E1, E2, E3, E1}));
    // Stands in the editor's place with four events, one more than the file has. The number of
    // events tells afterwards whether the Save or an add came first.
    RecordFile copy(EventRecordSize);
    ASSERT_TRUE(copy.Open(copyPath, RecordFile::Mode::ReadWrite));
    const EventChange appendE2{EventChange::Kind::Append, 0, [](const EventRecord&) { return E2; }};

    // add while the editor saves: the tool waits for the Save, then adds.
    QProcess add;
    ChangeOutcome held;
    // Runs inside the Save, while the file is held. The change tried from this same process is
    // turned away as Busy, so the hold works within one process as well as between two. An ASSERT
    // that fails in here leaves just this function, not the test.
    MidSaveWriter saving([&] {
        held = ChangeEventFile(file, appendE2, false);
        add.start(QStringLiteral(TAMSEL_CLI_PATH),
                  {"add", file, "--date", "2027-05-01", "--message", "from a script"});
        ASSERT_TRUE(add.waitForStarted());
        // Gives the tool time to come upon the held file. A tool that is slower adds after the
        // Save and ends with the same result, so the test does not depend on the length of the
        // pause.
        QThread::msleep(100);
    });
    QString error;
    ASSERT_TRUE(SaveWorkingCopy(copy, 4, file, FileReplacement::Target::MayBeNew, &error, saving))
        << error.toStdString();
    EXPECT_EQ(held.result, ChangeOutcome::Result::Busy);
    EXPECT_TRUE(held.error.contains("is being changed by another run")) << held.error.toStdString();
    ASSERT_TRUE(add.waitForFinished(30000));
    EXPECT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();
    // Position 5 follows the four events of the Save. An add that had worked from the file as it
    // was before would have printed 4.
    EXPECT_EQ(add.readAllStandardOutput(), "5\n");
    const EventRecord scripted =
        Event("May012027", Weekly, 5, "from a script", {.Enabled = 1, .BackDated = 1});
    EXPECT_EQ(ReadFile(file), FileOf({E1, E2, E3, E1, scripted}));

    // The editor saves while an add is on its way: the Save is refused with its reason, and the
    // add is kept.
    bool saved = true;
    // Now the roles are swapped, and the Save is tried in the middle of an add. saved starts as
    // true, so finding it false proves that the Save was tried and refused.
    MidSaveWriter adding(
        [&] { saved = SaveWorkingCopy(copy, 4, file, FileReplacement::Target::MayBeNew, &error); });
    const ChangeOutcome outcome = ChangeEventFile(file, appendE2, false, adding);
    EXPECT_EQ(outcome.result, ChangeOutcome::Result::Done) << outcome.error.toStdString();
    EXPECT_EQ(outcome.position, 6);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(error.contains("is being changed by another run")) << error.toStdString();
    // Had the Save gone through, the file would hold the four events of the copy, without the one
    // from the script.
    EXPECT_EQ(ReadFile(file), FileOf({E1, E2, E3, E1, scripted, E2}));
}

// Adds started together each wait for the others and land once: none is lost.
TEST_F(CliChangeTest, RacingAddsAreMadeInTurn) {
    constexpr int Racers = 6;
    // Held by pointer because a QProcess can be neither copied nor moved, which a growing vector
    // would need.
    std::vector<std::unique_ptr<QProcess>> racers;
    for (int i = 0; i < Racers; ++i) {
        racers.push_back(std::make_unique<QProcess>());
        racers.back()->start(
            QStringLiteral(TAMSEL_CLI_PATH),
            {"add", file, "--date", "2027-06-01", "--message", QStringLiteral("racer %1").arg(i)});
    }
    // The waiting begins after all have been started; waiting in the first loop would run them one
    // after another, with no race.
    for (const auto& racer : racers) {
        ASSERT_TRUE(racer->waitForFinished(60000));
        EXPECT_EQ(racer->exitCode(), 0) << racer->readAllStandardError().toStdString();
    }
    const std::vector<EventRecord> events = EventsOf(ReadFile(file));
    ASSERT_EQ(events.size(), std::size_t(3 + Racers));
    for (int i = 0; i < Racers; ++i) {
        const QByteArray message = "racer " + QByteArray::number(i);
        // The order in which the racers land is not fixed, so each message is counted wherever it
        // stands. Exactly one catches an add that was lost as well as one made twice.
        EXPECT_EQ(
            std::count_if(events.begin(), events.end(),
                          [&](const EventRecord& e) { return TrimSpaces(e.Message) == message; }),
            1)
            << i;
    }
}

// A report started while a change holds the file waits for it, as the change commands wait for
// each other, and then loads the changed file.
TEST_F(CliChangeTest, AReportWaitsForAChangeThatHoldsTheFile) {
    // Dated today and repeated daily, so it belongs in today's report. Its text is in no other
    // event of the file, so finding it there shows that the report read the changed file.
    const EventRecord today = Event(DateText(QDate::currentDate()).value(), Daily, 0, "daily");
    const EventChange append{EventChange::Kind::Append, 0,
                             [&](const EventRecord&) { return today; }};
    QProcess report;
    MidSaveWriter holding([&] {
        // Each try of the report to take the file opens it: a few opens seen while this save
        // holds it are the report finding it held and trying again.
        const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(opens, 0);
        ASSERT_GE(::inotify_add_watch(opens, QFile::encodeName(file).constData(), IN_OPEN), 0);
        int seen = 0;
        const auto opened = [&] {
            alignas(inotify_event) char events[4096];
            // One read can bring several events, each a fixed head followed by len bytes of name,
            // so the step to the next is the sum of both. Equal events not yet read are merged by
            // the kernel, so the count may fall short of the opens but not exceed them.
            for (ssize_t n; (n = ::read(opens, events, sizeof events)) > 0;)
                for (ssize_t at = 0; at < n; ++seen)
                    at += ssize_t(sizeof(inotify_event)) +
                          reinterpret_cast<const inotify_event*>(events + at)->len;
            return seen;
        };
        report.start(QStringLiteral(TAMSEL_CLI_PATH), {"report", file});
        ASSERT_TRUE(report.waitForStarted());
        // Ends as soon as the fourth open is seen, so the 9 seconds are spent only when the report
        // is not trying. It is an EXPECT so that the descriptor is still closed after a failure.
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened() >= 4; }, 9000)) << "not trying again";
        ::close(opens);
        EXPECT_EQ(report.state(), QProcess::Running) << "not waiting";
    });
    const ChangeOutcome outcome = ChangeEventFile(file, append, false, holding);
    ASSERT_EQ(outcome.result, ChangeOutcome::Result::Done) << outcome.error.toStdString();
    ASSERT_TRUE(report.waitForFinished(30000));
    EXPECT_EQ(report.exitCode(), 0) << report.readAllStandardError().toStdString();
    EXPECT_TRUE(report.readAllStandardOutput().contains("\ndaily\n"));
    EXPECT_EQ(EventsOf(ReadFile(file)).size(), 4u);
}

// Adds that all make the file at once: the first makes it, the others add to it, none is lost.
TEST_F(CliChangeTest, RacingCreatesAddToTheFileTheFirstMade) {
    constexpr int Racers = 6;
    const QString fresh = PathOf(QStringLiteral("fresh.tms"));
    // Who comes first differs from run to run, so the race is run five times, each from a missing
    // file. In the first round there is nothing to remove, so the result of the removal is not
    // looked at.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(fresh);
        std::vector<std::unique_ptr<QProcess>> racers;
        for (int i = 0; i < Racers; ++i) {
            racers.push_back(std::make_unique<QProcess>());
            racers.back()->start(QStringLiteral(TAMSEL_CLI_PATH),
                                 {"add", fresh, "--create", "--date", "2027-06-01", "--message",
                                  QStringLiteral("racer %1").arg(i)});
        }
        for (const auto& racer : racers) {
            ASSERT_TRUE(racer->waitForFinished(60000));
            EXPECT_EQ(racer->exitCode(), 0) << racer->readAllStandardError().toStdString();
        }
        const std::vector<EventRecord> events = EventsOf(ReadFile(fresh));
        // The file began without events, so the racers' own are all it may hold. If two racers had
        // each made the file, the later would have replaced the earlier one's event and fewer than
        // six would be left.
        ASSERT_EQ(events.size(), std::size_t(Racers));
        for (int i = 0; i < Racers; ++i)
            EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                    [&](const EventRecord& e) {
                                        return TrimSpaces(e.Message) ==
                                               "racer " + QByteArray::number(i);
                                    }),
                      1)
                << i;
    }
}

} // namespace
