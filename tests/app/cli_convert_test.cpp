// "tamsel-cli convert" end to end: the built tool run as a process on files of every kind.

#include "CliProcess.h"
#include "EventFiles.h"
#include "HiddenTexts.h"
#include "ICalendar.h"
#include "Occurrence.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QByteArray Mark("\xD8");

QString CliPath() {
    return QStringLiteral(TAMSEL_CLI_PATH);
}

// Builds a record of the older format from the five values it is given here. Repetition and
// cleanup are not among them, so the conversion has to supply both.
QByteArray OlderRecord(const QByteArray& date, const QByteArray& message, qint16 warn,
                       qint16 enabled, qint16 backDated) {
    return LegacyRecord{date, message, warn, enabled, backDated}.ToBytes(-1);
}

} // namespace

// Runs conversions among files of the test's own and remembers the settings file as it was. Each
// run is then checked for its result and for what it left in the work folder, the temporary folder
// and the settings.
class ConvertCliTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        // A tool that is missing or was not built stops the test here with its path, before it can
        // look like a failed conversion.
        ASSERT_TRUE(QFileInfo(CliPath()).isExecutable()) << CliPath().toStdString();
        // Defaults for new records that differ from each other and from the store's defaults.
        ini_ = SettingsFilePath(AppTitle());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ini_).path()));
        // WriteFile takes a path relative to the test's folder, while the settings path is a full
        // one, so it is converted first. Its folder has to exist by then.
        WriteFile(QDir(dir_.path()).relativeFilePath(ini_),
                  "[Defaults]\nActivate=3\nEnabled=1\nBackDated=1\nWarn=12\nCleanUp=1\n");
        iniBytes_ = ReadFile(ini_);
        // The time is kept beside the bytes because a settings file rewritten with the same
        // content would pass a comparison of bytes alone.
        iniStamp_ = QFileInfo(ini_).lastModified();
    }

    CliRun Convert(const QString& source, const QString& dest) {
        return RunProgram(CliPath(), {QStringLiteral("convert"), source, dest});
    }

    // Nothing of a run may stay behind: no scratch file, no half-written file, no new settings.
    void ExpectNothingLeftBehind(const QStringList& filesBefore) {
        // Hidden and system entries are included, as a scratch file may have a name starting with
        // a dot, which a plain listing passes over.
        EXPECT_TRUE(
            QDir(TempFolderPath())
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        // The caller passes the exact list it expects, with the new file added after a success, in
        // the name order that Files gives.
        EXPECT_EQ(Files(), filesBefore);
        EXPECT_EQ(ReadFile(ini_), iniBytes_) << "the settings are only read";
        EXPECT_EQ(QFileInfo(ini_).lastModified(), iniStamp_);
    }
    QStringList Files() const {
        // The System filter also lists links whose target does not exist, such as the one in the
        // refusal test. Sorting by name makes two listings comparable.
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QString ini_;
    QByteArray iniBytes_;
    QDateTime iniStamp_;
};

TEST_F(ConvertCliTest, WritesWhatTheEditorWouldSaveForEveryKind) {
    const EventRecord current = Event("Jul141997", Once, 3, "current", {.CleanUp = 1});
    // The first record is the older format's header: the blank marker stands in the date's place
    // and the signature in the message's. The two events after it have opposite switches, so
    // values taken from the settings would show.
    QByteArray older = OlderRecord(Texts().BlankMarker, Texts().OlderSignature, 0, 0, 0) +
                       OlderRecord("Mar031990", "old one", 5, 1, 0) +
                       OlderRecord("Apr101991", "old two", 0, 0, 1);
    // Two entries, each closed by two lines of \xD8. The second has no readable date, and the
    // expected file has an event for the first alone.
    const QByteArray book =
        "Smith\xF8\r\nJohn\r\n555\r\nJan 5, 1997\r\n12 Main St\r\n\xD8\r\n\xD8\r\n"
        "Roe\r\nJane\r\n1\r\nnot a date\r\n\xD8\r\n\xD8\r\n";
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:John Smith\r\nTEL:555\r\n"
                            "BDAY:1997-01-05\r\nEND:VCARD\r\n";
    // Each property maps to one field: DTSTART to Mar031990, the yearly rule to the repetition,
    // and the alarm two days ahead to a warning of 2, which wins over the 12 in the settings.
    const QByteArray calendar = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:19900303\r\n"
                                "RRULE:FREQ=YEARLY\r\nSUMMARY:Rent\r\nBEGIN:VALARM\r\n"
                                "TRIGGER:-P2D\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

    // Spells out every field of an expected record, in the order repetition, warning, enabled,
    // backdated, cleanup, so that no value rests on a default of the helper.
    auto converted = [](const QByteArray& date, const QByteArray& message, qint16 activate,
                        qint16 warn, qint16 enabled, qint16 backDated, qint16 cleanUp) {
        EventRecord r = Event(date, activate, warn, message,
                              {.Enabled = enabled, .BackDated = backDated, .CleanUp = cleanUp});
        return r;
    };
    struct Case {
        const char* name;
        QByteArray source;
        QByteArray expected;
        bool notice;
    };
    // Only the file already in the current format converts without a notice. The older events keep
    // their own warnings, 5 and 0, and have no cleanup although the settings turn it on; the
    // address-book event takes its 12 and its switches from the settings.
    const Case cases[] = {
        {"current.tms", FileOf({current}), FileOf({current}), false},
        {"older.tms", older,
         FileOf({converted("Mar031990", "old one", Daily, 5, 1, 0, 0),
                 converted("Apr101991", "old two", Daily, 0, 0, 1, 0)}),
         true},
        {"book.qrv", book,
         FileOf({converted("Jan051997",
                           "Smith, John's birthday.\r\n\r\nPhone #: 555\r\n\r\nAddress:\r\n"
                           "12 Main St\r\n\r\n\r\nMisc:\r\n",
                           Daily, 12, 1, 1, 1)}),
         true},
        // Their events come with dates, so they are on whatever the defaults say.
        {"book.vcf", card,
         FileOf({converted("Jan051997", "Birthday of John Smith\r\n\r\nPhone #: 555", Yearly, 12, 1,
                           1, 1)}),
         true},
        {"calendar.ics", calendar, FileOf({converted("Mar031990", "Rent", Yearly, 2, 1, 1, 1)}),
         true},
    };
    for (const Case& c : cases) {
        const QString source = WriteFile(QString::fromLatin1(c.name), c.source);
        const QString dest = PathOf(QStringLiteral("out-") + QString::fromLatin1(c.name));
        // Listed after the source is written and before the run, so the destination is the one
        // name that may be new.
        const QStringList before = Files();
        const CliRun run = Convert(source, dest);
        EXPECT_EQ(run.status, 0) << c.name << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        // Compared for equality and not just for presence, so a notice shown for a current file
        // fails as well as one that is missing.
        EXPECT_EQ(run.err.contains("It will be converted to"), c.notice) << c.name;
        EXPECT_EQ(ReadFile(dest), c.expected) << c.name;
        QStringList after = before + QStringList{QFileInfo(dest).fileName()};
        // The new name was put at the end, and the listing it is compared with is sorted.
        after.sort();
        ExpectNothingLeftBehind(after);
        EXPECT_EQ(RunProgram(CliPath(), {QStringLiteral("report"), dest}).status, 0)
            << "the main window's load takes it";
    }
}

TEST_F(ConvertCliTest, RefusesAnExistingDestAndLeavesNothingBehindOnFailure) {
    const QString good = WriteFile("good.tms", FileOf({Event("Jan051997", Yearly, 0, "an event")}));
    // The content is no event file, so the check afterwards also shows that the existing file was
    // not replaced by a valid one.
    const QString taken = WriteFile("taken.tms", "keep me");
    const QString dangling = PathOf("dangling.tms");
    // A link to nothing counts as absent when asked with QFileInfo::exists, which follows links.
    // Writing through it would create nowhere.tms, so the name itself has to count as taken.
    ASSERT_TRUE(QFile::link(PathOf("nowhere.tms"), dangling));
    const QString truncated =
        WriteFile("cut.txt", "Doe\r\nJane\r\n555\r\nJan 5, 1990\r\n\xD8\r\n\xD8\r\nRoe\r\nJim\r\n");
    const QString empty = WriteFile("empty.qrv", {});

    struct Case {
        QString source, dest;
        QByteArray says;
    };
    const Case cases[] = {
        {good, taken, "File exists"},
        {good, dangling, "File exists"},
        {PathOf("missing.tms"), PathOf("out.tms"), "File not found"},
        {truncated, PathOf("out.tms"), "ends on line 8, inside the entry that begins on line 7"},
        {empty, PathOf("out.tms"), "holds no events"},
        {good, PathOf("no-such-folder/out.tms"), "No such file or directory while saving"},
    };
    for (const Case& c : cases) {
        const QStringList before = Files();
        const CliRun run = Convert(c.source, c.dest);
        EXPECT_EQ(run.status, 1) << c.says.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        // Several cases share this destination, so each has to leave it absent, or the next would
        // fail for an existing file instead of its own reason.
        EXPECT_FALSE(QFileInfo::exists(PathOf("out.tms")));
        EXPECT_EQ(ReadFile(taken), QByteArray("keep me"));
        // Looks at the link itself and not at its target, so it notices a link that was replaced
        // by a file.
        EXPECT_TRUE(QFileInfo(dangling).isSymLink());
        ExpectNothingLeftBehind(before);
    }
}

TEST_F(ConvertCliTest, UsageErrorsAndHelp) {
    const QString good = WriteFile("good.tms", FileOf({Event("Jan051997", Yearly, 0)}));
    // No arguments, no destination, one file too many and an unknown option. The source exists and
    // a.tms does not, so only the form of the command line can be at fault.
    for (const QStringList& args : {QStringList{"convert"}, QStringList{"convert", good},
                                    QStringList{"convert", good, PathOf("a.tms"), PathOf("b.tms")},
                                    QStringList{"convert", "--force", good, PathOf("a.tms")}}) {
        const CliRun run = RunProgram(CliPath(), args);
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
        // After a usage error the synopsis goes to standard error; asked for with --help, it goes
        // to standard output with status 0.
        EXPECT_TRUE(run.err.contains("tamsel-cli convert SRC DEST"));
        EXPECT_FALSE(QFileInfo::exists(PathOf("a.tms")));
    }
    const CliRun help = RunProgram(CliPath(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("tamsel-cli convert SRC DEST"));
    EXPECT_TRUE(help.out.contains("DEST must not exist"));
}

// What the export writes, converted back, is the events as they were: date, repetition, warning,
// the enabled switch and the whole message.
TEST_F(ConvertCliTest, AnExportedCalendarConvertsBackToItsEvents) {
    const std::vector<EventRecord> events = AwkwardEvents();
    const QString file = WriteFile(QStringLiteral("events.tms"), FileOf(events));
    const CliRun exported = RunProgram(CliPath(), {QStringLiteral("export"), file});
    ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
    // The exported calendar comes from standard output and is stored byte for byte, so the
    // conversion reads just what the tool printed.
    const QString ics = WriteFile(QStringLiteral("events.ics"), exported.out);
    const QString back = PathOf(QStringLiteral("back.tms"));
    const CliRun converted = Convert(ics, back);
    ASSERT_EQ(converted.status, 0) << converted.err.toStdString();

    // The export leaves out what is switched off or never falls on a day.
    const QDate today = QDate::currentDate();
    std::vector<EventRecord> written;
    for (const EventRecord& e : events) {
        // The bytes have a variable of their own so that they outlive the view used on the next
        // line.
        const QByteArray bytes = e.ToBytes();
        if (e.Enabled != 0 && !CalendarDaysOf(RecordView(bytes), today).empty())
            written.push_back(e);
    }
    // Guards the test itself: if the filter dropped nearly everything, the comparison below would
    // pass while checking little.
    ASSERT_GE(written.size(), 20u);
    const QByteArray got = ReadFile(back);
    // One record more than the events, for the header. This is fatal because the loop slices the
    // file by these sizes.
    ASSERT_EQ(got.size(), qsizetype(written.size() + 1) * EventRecordSize)
        << converted.err.toStdString();
    for (size_t i = 0; i < written.size(); ++i) {
        const EventRecord r =
            EventRecord::FromBytes(QByteArrayView(got).sliced(qsizetype(i + 1) * EventRecordSize));
        const EventRecord& e = written[i];
        SCOPED_TRACE(e.Message.left(30).toStdString());
        // The backdated and cleanup switches are not compared, as the converted calendar event in
        // the table above has both on, like the settings of this fixture.
        EXPECT_EQ(r.Date, e.Date);
        EXPECT_EQ(r.Activate, e.Activate);
        EXPECT_EQ(r.Warn, e.Warn);
        // Any value but zero counts as on, so the two are compared as on or off and not as
        // numbers.
        EXPECT_EQ(r.Enabled != 0, e.Enabled != 0);
        EXPECT_EQ(TrimSpaces(r.Message), TrimSpaces(e.Message));
    }
}
