// The tool's commands called directly: how their words are read, and that they take the date
// from the run's clock (the process can only be run on the real date).

#include "CliCommands.h"
#include "CliReport.h"
#include "CliSample.h"
#include "Clock.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "SampleFile.h"
#include "TerminalDialogs.h"
#include "TestSupport.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Runs the tool's command functions inside the test's own process. ParseReport is checked against
// tables of words that give either a request or an exit status. The CliCommandsTest fixture builds
// a CliContext on a clock fixed at 10 March 2031, and RunCommandLine then works on files in the
// test's folder, which are read back afterwards. What a command prints is caught by
// CapturedOutput, which swaps descriptor 1 for a file and puts it back. The last test checks how
// command names are looked up, exactly and by nearness.
CliWords Words(std::initializer_list<QByteArray> bytes) {
    return {bytes, {}};
}

// Standard output into a file while it lives.
class CapturedOutput {
public:
    // Flushes before the swap, so that text buffered earlier still goes to the old output.
    // Descriptor 1 keeps the file open after fd itself is closed.
    explicit CapturedOutput(const QString& path) : path_(path) {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~CapturedOutput() { Restore(); }

    // Ends the capture before reading: what is printed afterwards goes to the real output, and so
    // do the messages of checks made on the text.
    QByteArray Text() {
        Restore();
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void Restore() {
        // Text and the destructor both come here; the second call finds -1 and does nothing.
        if (saved_ < 0)
            return;
        // Must precede the dup2: text still in the stdio buffer would otherwise reach the real
        // output and be absent from the file.
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    QString path_;
    int saved_ = -1;
};

TEST(CliReport, ReadsItsWords) {
    // An empty optional means the words did not give that value. The range stays as typed, so " 0
    // " keeps its spaces, and "-3x" after --range is its value although it begins with a dash.
    const struct {
        CliWords words;
        std::optional<QString> file;
        std::optional<QString> range;
    } read[] = {
        {Words({}), {}, {}},
        {Words({"f.tms"}), QStringLiteral("f.tms"), {}},
        {Words({"--range", "5", "f.tms"}), QStringLiteral("f.tms"), QStringLiteral("5")},
        {Words({"f.tms", "--range=12"}), QStringLiteral("f.tms"), QStringLiteral("12")},
        {Words({"--range", " 0 "}), {}, QStringLiteral(" 0 ")}, // the ordinary scan, later
        {Words({"--range", "-3x"}), {}, QStringLiteral("-3x")},
        {Words({"-"}), QStringLiteral("-"), {}},
        {Words({"--print", "f.tms"}), {}, {}}, // the report's file, not the event file
    };
    for (const auto& c : read) {
        const Parsed<ReportRequest> parsed = ParseReport(c.words);
        const auto* request = std::get_if<ReportRequest>(&parsed);
        // The count identifies the row, since the first one has no last word to print. The refused
        // rows below each have at least one.
        ASSERT_NE(request, nullptr) << c.words.bytes.size();
        EXPECT_EQ(request->file, c.file);
        EXPECT_EQ(request->range, c.range);
    }
    const Parsed<ReportRequest> print = ParseReport(Words({"--print", "r.txt", "f.tms"}));
    ASSERT_TRUE(std::holds_alternative<ReportRequest>(print));
    EXPECT_EQ(std::get<ReportRequest>(print).print, QStringLiteral("r.txt"));
    EXPECT_EQ(std::get<ReportRequest>(print).file, QStringLiteral("f.tms"));
    // Ill-formed, repeated or conflicting words give Usage. A file name that is not valid UTF-8,
    // as with the byte 0xff, gives NotDone instead.
    const struct {
        CliWords words;
        ExitStatus status;
    } refused[] = {
        {Words({"a", "b"}), ExitStatus::Usage},
        {Words({"--range"}), ExitStatus::Usage},
        {Words({"--range", "1", "--range", "2"}), ExitStatus::Usage},
        {Words({"--range=1", "--range=2"}), ExitStatus::Usage},
        {Words({"--range", "abc"}), ExitStatus::Usage},
        {Words({"--range="}), ExitStatus::Usage},
        {Words({"--other"}), ExitStatus::Usage},
        {Words({"--print"}), ExitStatus::Usage},
        {Words({"--print", "r.txt", "--json"}), ExitStatus::Usage},
        {Words({"--missed", "--print", "r.txt"}), ExitStatus::Usage},
        {Words({"--print", "a", "--print", "b"}), ExitStatus::Usage},
        {Words({"f\xff"}), ExitStatus::NotDone},
    };
    for (const auto& c : refused) {
        const Parsed<ReportRequest> parsed = ParseReport(c.words);
        const auto* status = std::get_if<ExitStatus>(&parsed);
        ASSERT_NE(status, nullptr) << c.words.bytes.back().toStdString();
        EXPECT_EQ(*status, c.status) << c.words.bytes.back().toStdString();
    }
}

class CliCommandsTest : public IsolatedTest {
protected:
    // Stands before context, which is built from it: members are initialised in the order of their
    // declaration.
    FixedClock clock{QDate(2031, 3, 10)};
    TerminalAnswers answers;
    CliContext context{clock, answers, QString(), false};
};

TEST_F(CliCommandsTest, SampleAndReportTakeTheDayOfTheRun) {
    const QString sample = PathOf(QStringLiteral("sample.tms"));
    EXPECT_EQ(RunCommandLine({"sample", QFile::encodeName(sample)}, context), ExitStatus::Done);
    EXPECT_EQ(ReadFile(sample), SampleEventFile(clock.Today()));

    const QString events = WriteFile(QStringLiteral("events.tms"),
                                     FileOf({Event(QDate(2031, 3, 10), Once, 0, "on the day"),
                                             Event(QDate(2031, 3, 11), Once, 0, "not yet")}));
    // Begins after the sample command, so only the report's output is caught.
    CapturedOutput out(PathOf(QStringLiteral("out")));
    EXPECT_EQ(RunCommandLine({"report", QFile::encodeName(events)}, context), ExitStatus::Done);
    const QByteArray report = out.Text();
    EXPECT_TRUE(report.contains("Date: Mon, Mar 10, 2031")) << report.toStdString();
    EXPECT_TRUE(report.contains("Today!!\nMon, Mar 10, (2031)\non the day"));
    EXPECT_FALSE(report.contains("not yet"));
}

TEST_F(CliCommandsTest, TypedDatesCountFromTheDayOfTheRun) {
    // 10 March 2031 is a Monday.
    const QString events = WriteFile(QStringLiteral("events.tms"), FileOf({}));
    // Counted from Monday the 10th: "-10" gives 28 February, as 2031 is no leap year; "monday"
    // skips the day itself and gives the 17th; "next sun" is the first Sunday after, the 16th;
    // "Mar 10" without a year is the day itself.
    const struct {
        QByteArray date;
        const char* stored;
    } cases[] = {{"tomorrow", "Mar112031"},
                 {"-10", "Feb282031"},
                 {"monday", "Mar172031"},
                 {"next sun", "Mar162031"},
                 {"Mar 10", "Mar102031"}};
    for (const auto& c : cases) {
        CapturedOutput out(PathOf(QStringLiteral("out")));
        EXPECT_EQ(
            RunCommandLine({"add", QFile::encodeName(events), "--date", c.date, "--message", "x"},
                           context),
            ExitStatus::Done)
            << c.date.toStdString();
        // The file is written once and grows with each case, so a count of 1 holds only while the
        // stored dates of the table differ from one another.
        EXPECT_EQ(ReadFile(events).count(c.stored), 1) << c.date.toStdString();
    }
}

TEST_F(CliCommandsTest, EveryCommandIsFoundByItsNameAndNamedInTheUsage) {
    ASSERT_FALSE(CliCommands().empty());
    for (const CliCommand* command : CliCommands()) {
        // Compares pointers: the lookup must return the listed object itself.
        EXPECT_EQ(FindCommand(command->name), command);
        EXPECT_TRUE(QByteArray(command->synopsis).startsWith(QByteArray(command->name) + ' '));
        EXPECT_TRUE(QByteArray(command->description).startsWith(command->name));
    }
    EXPECT_EQ(FindCommand("reports"), nullptr);
    EXPECT_EQ(FindCommand(""), nullptr);
    // A typing error is taken for the command it is nearest to; a word far from all is none.
    const struct {
        QByteArray word;
        const char* nearest; // nullptr: none
    } typed[] = {{"lsit", "list"}, {"reprot", "report"},  {"ad", "add"},
                 {"Find", "find"}, {"publsh", "publish"}, {"delet", "delete"},
                 {"xyz", nullptr}, {"", nullptr},         {"frobnicate", nullptr}};
    for (const auto& t : typed) {
        const CliCommand* nearest = NearestCommand(t.word);
        // A dash stands for no command on both sides, because a std::string cannot be made from a
        // null pointer.
        EXPECT_EQ(std::string(nearest ? nearest->name : "-"), t.nearest ? t.nearest : "-")
            << t.word.toStdString();
    }
}

} // namespace
