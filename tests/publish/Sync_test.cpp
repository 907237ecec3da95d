// The tool's two-way sync against real CalDAV servers (a Radicale and a Xandikos of the test's
// own on a free port of this machine), with python3-caldav as the phone that changes the
// collection.

#include "CliProcess.h"
#include "EventFiles.h"
#include "EventIdentities.h"
#include "EventRecord.h"
#include "RadicaleServer.h"
#include "RecordFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>

namespace {

// A calendar server of the test's own, its collection made, without logins.
class CalendarServer {
public:
    // Tests hold the server as a std::unique_ptr of this base, so the virtual destructor is what
    // lets a derived class stop its process at the end of a test.
    virtual ~CalendarServer() = default;
    // False means no server to test against, and Problem() then has the reason. Call it before
    // Url(), as the port may not be chosen until now.
    virtual bool Start() = 0;
    virtual QString Url() const = 0;
    // A command of the second client (caldav_probe.py) on the collection.
    virtual bool Probe(const QStringList& command, QByteArray* out = nullptr) const = 0;
    // The requests of a method the server was sent so far.
    virtual int Requests(const char* method) const = 0;
    virtual QString Problem() const = 0;
    // Each resource's name and ETag, as the second client sees them.
    std::map<QString, QString> Collection() const {
        // A failed probe gives an empty map, the same as an empty collection, so a test that looks
        // up a name with at() throws then.
        std::map<QString, QString> etags;
        QByteArray out;
        if (!Probe({"state"}, &out))
            return etags;
        // A line counts only if it splits into exactly three tab-separated fields, which also
        // drops the empty piece after the last newline. The third field is not kept.
        for (const QByteArray& line : out.split('\n'))
            if (const QList<QByteArray> f = line.split('\t'); f.size() == 3)
                etags[QString::fromUtf8(f[0])] = QString::fromUtf8(f[1]);
        return etags;
    }
};

// The second client runs against the collection with a password file of its own: the server
// asks for none.
bool RunProbe(const QString& url, const QString& user, const QString& passwordFile,
              const QStringList& command, QByteArray* out, QString& problem) {
    const CliRun run = RunProgram(
        QStringLiteral(TAMSEL_DEBIAN_PYTHON),
        QStringList{QStringLiteral(TAMSEL_CALDAV_PROBE), url, user, passwordFile} + command);
    // Set on success too, so an error text from an earlier command does not outlive the next one.
    // The output below is likewise handed over whatever the exit status.
    problem = QString::fromUtf8(run.err);
    if (out)
        *out = run.out;
    return run.status == 0;
}

// The 7 is the length of "unused\n", so a short write counts as a failure. QFile does not make
// folders: the one in the path must exist already.
bool WritePasswordFile(const QString& path) {
    QFile password(path);
    return password.open(QIODevice::WriteOnly) && password.write("unused\n") == 7;
}

class Radicale final : public CalendarServer {
public:
    explicit Radicale(const QString& folder)
        : server_(folder), password_(folder + QStringLiteral("/probe-password")) {}
    // The password file is written only once the server has started, and a failure of either makes
    // the start fail.
    bool Start() override { return server_.Start() && WritePasswordFile(password_); }
    QString Url() const override { return server_.Url(); }
    bool Probe(const QStringList& command, QByteArray* out) const override {
        return RunProbe(Url(), "alice", password_, command, out, problem_);
    }
    int Requests(const char* method) const override { return server_.Requests(method); }
    // An error of the last probe command goes before one of the server. It is empty after a
    // command that wrote no errors, and then the server's own text shows through.
    QString Problem() const override { return problem_.isEmpty() ? server_.Problem() : problem_; }

private:
    RadicaleServer server_;
    QString password_;
    // Mutable because Probe() is const but must still leave its error text for Problem().
    mutable QString problem_;
};

// Xandikos, from Debian: its default calendar, its requests in its access log.
class Xandikos final : public CalendarServer {
public:
    // The folder is made here because Start() first writes the password file into it, and opening
    // a file does not create its folder.
    explicit Xandikos(QString folder) : folder_(std::move(folder)) { QDir().mkpath(folder_); }
    ~Xandikos() override { StopServer(server_); }
    bool Start() override {
        if (!WritePasswordFile(folder_ + QStringLiteral("/password")))
            return false;
        // A port found free can be taken by another process before the server listens on it, so
        // each of the five attempts asks for a new one.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = FreePort();
            // Must be set before start() to have effect. Appending keeps the lines of earlier
            // attempts, and Requests() later counts in this same log.
            server_.setStandardErrorFile(folder_ + QStringLiteral("/xandikos.log"),
                                         QIODevice::Append);
            server_.start(QStringLiteral("xandikos"),
                          {"--defaults", "-d", folder_ + QStringLiteral("/data"), "-l", "127.0.0.1",
                           "-p", QString::number(port_)});
            // A program that cannot be run at all ends the start at once, since another port would
            // not help. Only a process that runs but does not answer is tried again.
            if (!server_.waitForStarted(10000)) {
                problem_ = QStringLiteral("xandikos did not start: ") + server_.errorString();
                return false;
            }
            if (ServerAnswers(server_, port_))
                return true;
            // A QProcess that is still running cannot be started again, so the killed one is
            // waited for before the next attempt.
            server_.kill();
            server_.waitForFinished();
        }
        problem_ = QStringLiteral("xandikos did not start");
        return false;
    }
    // The port is 0 until Start() has picked one, and a later attempt changes it, so the address
    // is built anew on each call.
    QString Url() const override {
        return QStringLiteral("http://127.0.0.1:%1/user/calendars/calendar/").arg(port_);
    }
    bool Probe(const QStringList& command, QByteArray* out) const override {
        return RunProbe(Url(), "user", folder_ + QStringLiteral("/password"), command, out,
                        problem_);
    }
    int Requests(const char* method) const override {
        QFile log(folder_ + QStringLiteral("/xandikos.log"));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        // Counts the method between an opening quote and a space, as a log line quotes its
        // request: "PUT /user/... adds one to PUT. The count runs from the server's start and does
        // not tell clients apart, so tests mostly compare it with an earlier count.
        return int(log.readAll().count('"' + QByteArray(method) + ' '));
    }
    QString Problem() const override { return problem_; }

private:
    QString folder_;
    QProcess server_;
    quint16 port_ = 0;
    mutable QString problem_;
};

// One VEVENT as the phone sees it.
struct PhoneEvent {
    // Filled in this order from the fields after the resource name in the probe's output. The
    // alarms are one string, with ", " between them.
    QString uid, start, summary, alarms;
};

// The parameter names the server, so each test body runs unchanged against both. A test starts
// with three events in the file and an empty collection, and its changes reach the server through
// Sync() or Phone().
class SyncTest : public IsolatedTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        // The environment is set before any process is started, since children inherit it.
        // StatePath() relies on the state folder lying under the test's own.
        qputenv("XDG_STATE_HOME", QFile::encodeName(PathOf("state")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(PathOf("config")));
        // An address where no bus listens keeps the programs started here away from the session
        // bus of whoever runs the tests.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        // The parameter is a const char*, and comparing it with a literal directly would compare
        // pointers, so one side is made a std::string.
        if (GetParam() == std::string("xandikos"))
            server_ = std::make_unique<Xandikos>(PathOf("server"));
        else
            server_ = std::make_unique<Radicale>(PathOf("server"));
        ASSERT_TRUE(server_->Start()) << server_->Problem().toStdString();
        // The order matters: tests address these as positions 1, 2 and 3 for the tool and as 0, 1
        // and 2 in InFile(). The second message has two lines, of which the server's summary shows
        // only "Dentist".
        events_ =
            WriteFile("events.dat", FileOf({Event(QDate(1990, 3, 15), Yearly, 3, "Birthday, Anna"),
                                            Event(QDate(2030, 6, 1), Once, 1, "Dentist\r\nat 3 pm"),
                                            Event(QDate(2000, 1, 31), Monthly, 0, "rent")}));
    }

    // Returns the whole run rather than checking it, for tests that read the output or expect a
    // refusal. The extra options come last.
    CliRun Sync(const QStringList& extra = {}) {
        return RunProgram(QStringLiteral(TAMSEL_CLI_PATH),
                          QStringList{"sync", events_, "--url", server_->Url()} + extra);
    }
    CliRun Tool(const QStringList& args) {
        return RunProgram(QStringLiteral(TAMSEL_CLI_PATH), args);
    }
    void Phone(const QStringList& command) {
        ASSERT_TRUE(server_->Probe(command)) << server_->Problem().toStdString();
    }
    // The collection's events by resource name.
    std::map<QString, PhoneEvent> OnServer() {
        QByteArray out;
        EXPECT_TRUE(server_->Probe({"events"}, &out)) << server_->Problem().toStdString();
        std::map<QString, PhoneEvent> events;
        for (const QByteArray& line : out.split('\n'))
            if (const QList<QByteArray> f = line.split('\t'); f.size() == 5)
                events[QString::fromUtf8(f[0])] = {QString::fromUtf8(f[1]), QString::fromUtf8(f[2]),
                                                   QString::fromUtf8(f[3]),
                                                   QString::fromUtf8(f[4])};
        return events;
    }
    // Events start at record 2, so the loop passes over the first record. With three events
    // Count() is 4, and records 2, 3 and 4 become indexes 0, 1 and 2. The tool's position for an
    // event is its index plus one.
    std::vector<EventRecord> InFile() {
        std::vector<EventRecord> records;
        RecordFile file(EventRecordSize);
        EXPECT_TRUE(file.Open(events_, RecordFile::Mode::Read));
        for (qint64 r = 2; r <= file.Count(); ++r)
            records.push_back(EventRecord::FromBytes(*file.Read(r)));
        return records;
    }
    static QByteArray MessageOf(const EventRecord& r) { return r.Message.trimmed(); }
    // The resource whose summary is the first line of an event's message.
    QString NameOf(const QString& summary) {
        // With two equal summaries this gives the first in name order. A test may also call it
        // just to check that a summary is there, because a miss is recorded as a failure.
        for (const auto& [name, event] : OnServer())
            if (event.summary == summary)
                return name;
        // ADD_FAILURE lets the function go on to return a value, where an ASSERT could not be
        // used, as it returns nothing. The name "none" then stands for a resource that the later
        // steps will not find.
        ADD_FAILURE() << "no resource of " << summary.toStdString();
        return QStringLiteral("none");
    }
    // Sums these four methods only, so other requests, such as a GET, do not show in
    // ExpectSettled().
    int Requests() {
        int all = 0;
        for (const char* method : {"PROPFIND", "REPORT", "PUT", "DELETE"})
            all += server_->Requests(method);
        return all;
    }
    // A sync that ends as told, its output shown when not.
    void ExpectSync(int status, const QStringList& extra = {}) {
        const CliRun run = Sync(extra);
        EXPECT_EQ(run.status, status) << run.out.toStdString() << run.err.toStdString();
    }
    // A file as it is now: its bytes and which file it is, as a replacement makes a new one.
    static std::pair<QByteArray, ino_t> Written(const QString& path) {
        // A file replaced by one with the same bytes has a new inode number, so comparing the pair
        // finds a needless rewrite that the bytes alone would hide.
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return {ReadFile(path), st.st_ino};
    }
    // Expects exactly one file in the folder, so a lock file left beside the state after a sync
    // would fail here as well. Call it only after a first sync has made the state.
    QString StatePath() {
        const auto files = QDir(PathOf("state/tamsel/publish")).entryInfoList(QDir::Files);
        EXPECT_EQ(files.size(), 1);
        return files.isEmpty() ? QString() : files.front().filePath();
    }
    // After a sync, the next with nothing changed asks once and writes nothing.
    void ExpectSettled() {
        // Everything is recorded before the sync, and no probe runs until the requests are
        // compared, so the difference of one is the tool's own.
        const auto file = Written(events_);
        const auto state = Written(StatePath());
        const int requests = Requests();
        ExpectSync(0);
        EXPECT_EQ(Requests() - requests, 1);
        EXPECT_EQ(Written(events_), file);
        EXPECT_EQ(Written(StatePath()), state) << "the state rewritten";
    }

    std::unique_ptr<CalendarServer> server_;
    QString events_;
};

TEST_P(SyncTest, TheFirstSyncPutsEveryEventAndASecondAsksOnceAndWritesNothing) {
    // Kept to show that a first sync, which only sends, leaves the bytes of the file as they were.
    const QByteArray file = ReadFile(events_);
    ExpectSync(0);
    EXPECT_EQ(ReadFile(events_), file);
    const auto server = OnServer();
    ASSERT_EQ(server.size(), 3u);
    for (const char* summary : {"Birthday, Anna", "Dentist", "rent"})
        NameOf(summary);
    ExpectSettled();
}

TEST_P(SyncTest, ASyncAsksForWhatChangedSinceItsTokenAndListsAllWhenItIsStale) {
    ExpectSync(0);
    // Taken after the first sync, so that its own requests are left out of the comparisons below.
    const int propfinds = server_->Requests("PROPFIND");
    ExpectSettled();
    EXPECT_EQ(server_->Requests("PROPFIND"), propfinds) << "a sync report, not a listing";

    // A token the server no longer takes: the whole listing, and the phone's edit still found.
    QByteArray state = ReadFile(StatePath());
    // The newline ties the match to the start of a line, and the pattern is 7 characters long: a
    // newline, five letters and a tab. Inserting at at + 7 puts "stale" right before the token, so
    // "abc" would become "staleabc".
    const qsizetype at = state.indexOf("\ntoken\t");
    ASSERT_GT(at, 0);
    state.insert(at + 7, "stale");
    // WriteFile gets a path relative to the test's folder here, so only the bare file name is
    // taken from StatePath() and put behind the folders.
    WriteFile(QFileInfo(StatePath()).fileName().prepend("state/tamsel/publish/"), state);
    Phone({"edit", NameOf("rent"), "rent, raised"});
    ExpectSync(0);
    // One more PROPFIND is the full listing used once the changed token is turned down. The last
    // check of the test shows that this sync saved a usable token, as the count does not rise
    // again.
    EXPECT_EQ(server_->Requests("PROPFIND"), propfinds + 1);
    EXPECT_EQ(MessageOf(InFile()[2]).split('\r').front(), "rent, raised");
    ExpectSettled();
    EXPECT_EQ(server_->Requests("PROPFIND"), propfinds + 1);
}

TEST_P(SyncTest, WhatThePhoneChangesComesIntoTheFile) {
    ExpectSync(0);
    const QString anna = NameOf("Birthday, Anna"), dentist = NameOf("Dentist");

    // Edit there: the message; a new event there with two alarms; a delete there.
    Phone({"edit", dentist, "Dentist moved"});
    Phone({"add", "phone-event-1", "Concert", "20300704"});
    Phone({"delete", NameOf("rent")});
    ExpectSync(0);
    // The deleted event leaves its place and the new one goes to the end, so the order is now
    // birthday, dentist, concert.
    const auto records = InFile();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(MessageOf(records[0]), "Birthday, Anna");
    EXPECT_EQ(MessageOf(records[1]).split('\r').front(), "Dentist moved");
    EXPECT_EQ(records[1].Warn, 1) << "the alarm that came back";
    EXPECT_EQ(MessageOf(records[2]), "Concert");
    // The phone's 20300704 in the file's own form: month name, two-digit day, year.
    EXPECT_EQ(records[2].Date, "Jul042030");
    EXPECT_EQ(records[2].Warn, 1) << "the first alarm's whole days";
    const auto after = ReadIdentities(events_);
    ASSERT_TRUE(after);
    // The identities stand in the order of the records, and the text of one plus ".ics" is the
    // name of its resource. Unchanged names thus prove unchanged identities.
    EXPECT_EQ(after->ids[0].Text() + ".ics", anna);
    EXPECT_EQ(after->ids[1].Text() + ".ics", dentist) << "the edited event keeps its identity";
    ExpectSettled();
    EXPECT_EQ(OnServer().size(), 3u) << "nothing put twice";
}

TEST_P(SyncTest, AnEditHereIsOnePutToTheSameHref) {
    ExpectSync(0);
    const auto before = server_->Collection();
    const QString anna = NameOf("Birthday, Anna"), dentist = NameOf("Dentist");
    ASSERT_EQ(Tool({"set", "1", events_, "--message", "Birthday, Anna (60)"}).status, 0);
    // Counted after the edit and just before the sync, so the three PUTs of the first sync do not
    // enter the difference. No DELETE at all is allowed, which rules out replacing the resource by
    // deleting it and putting a new one.
    const int puts = server_->Requests("PUT");
    ExpectSync(0);
    EXPECT_EQ(server_->Requests("PUT") - puts, 1);
    EXPECT_EQ(server_->Requests("DELETE"), 0);
    const auto after = server_->Collection();
    ASSERT_EQ(after.size(), before.size());
    // The edited resource must have a new ETag and the untouched one its old ETag, which shows
    // that the PUT went to the right href and to no other.
    EXPECT_NE(after.at(anna), before.at(anna));
    EXPECT_EQ(after.at(dentist), before.at(dentist));
    EXPECT_EQ(OnServer().at(anna).summary, "Birthday, Anna (60)");
    ExpectSettled();
}

TEST_P(SyncTest, NewAndDeletedHereReachTheServer) {
    ExpectSync(0);
    const QString deleted = NameOf("Dentist");
    ASSERT_EQ(Tool({"delete", "2", events_}).status, 0);
    ASSERT_EQ(Tool({"add", events_, "--date", "2031-02-03", "--message", "new here"}).status, 0);
    ExpectSync(0);
    const auto server = OnServer();
    EXPECT_EQ(server.count(deleted), 0u);
    NameOf("new here");
    // Three to begin with, less the deleted one, plus the new one.
    EXPECT_EQ(server.size(), 3u);
    ExpectSettled();
}

TEST_P(SyncTest, AnETagMovedWithTheSameContentIsNoChange) {
    ExpectSync(0);
    const auto before = server_->Collection();
    const QString anna = NameOf("Birthday, Anna");
    Phone({"touch", anna});
    // Makes sure the ETag really moved; otherwise the rest would pass without testing anything.
    ASSERT_NE(server_->Collection().at(anna), before.at(anna));
    const auto file = Written(events_);
    const int puts = server_->Requests("PUT");
    const CliRun run = Sync();
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("in the file 0 changed"))
        << run.out.toStdString() << run.err.toStdString();
    // Compares the inode too, so even rewriting the file with equal bytes would fail.
    EXPECT_EQ(Written(events_), file);
    EXPECT_EQ(server_->Requests("PUT"), puts);
    ExpectSettled();
}

TEST_P(SyncTest, ChangesOnBothSidesLoseNothing) {
    ExpectSync(0);
    const QString edited = NameOf("Birthday, Anna"), deletedHere = NameOf("Dentist"),
                  deletedThere = NameOf("rent");
    // Edited on both sides; deleted here while edited there; deleted there while edited here.
    ASSERT_EQ(Tool({"set", "1", events_, "--message", "edited here"}).status, 0);
    Phone({"edit", edited, "edited there"});
    Phone({"edit", deletedHere, "Dentist, edited there"});
    // Position 3 is changed before position 2 is deleted below, because that deletion moves "rent"
    // up to position 2.
    ASSERT_EQ(Tool({"set", "3", events_, "--message", "rent, edited here"}).status, 0);
    Phone({"delete", deletedThere});
    ASSERT_EQ(Tool({"delete", "2", events_}).status, 0);
    const CliRun run = Sync();
    // Keeping both versions ends with status 1 although the sync has done its work, as the settled
    // check at the end shows.
    EXPECT_EQ(run.status, 1) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Kept both versions of ") &&
                run.err.contains("'edited here' and ") && run.err.contains("'edited there'"))
        << run.err.toStdString();

    std::vector<QByteArray> messages;
    for (const EventRecord& r : InFile())
        messages.push_back(MessageOf(r).split('\r').front());
    // The first two places are fixed, as events already in the file keep their order. The two that
    // came from the server may be in either order, so they are sorted, and "D" sorts before "e".
    std::sort(messages.begin() + 2, messages.end());
    EXPECT_EQ(messages, (std::vector<QByteArray>{"edited here", "rent, edited here",
                                                 "Dentist, edited there", "edited there"}));
    const auto server = OnServer();
    // The version edited there keeps the old resource, so the one edited here has to be on the
    // server under another name.
    EXPECT_EQ(server.at(edited).summary, "edited there") << "the server's version stays";
    ASSERT_EQ(server.count(deletedThere), 1u) << "put back from the file";
    EXPECT_EQ(server.at(deletedThere).summary, "rent, edited here");
    std::multiset<QString> summaries;
    for (const auto& [name, event] : server)
        summaries.insert(event.summary);
    EXPECT_EQ(summaries, (std::multiset<QString>{"edited here", "edited there", "rent, edited here",
                                                 "Dentist, edited there"}));
    ExpectSettled();
}

TEST_P(SyncTest, AnEmptiedCollectionIsRefusedUnlessForced) {
    ExpectSync(0);
    Phone({"empty"});
    // Read after the collection is emptied but before the sync, to show that the refusal leaves
    // the file alone. With --force the emptiness is taken over, and the file ends with no events.
    const QByteArray file = ReadFile(events_);
    const CliRun refused = Sync();
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("holds no events")) << refused.err.toStdString();
    EXPECT_EQ(ReadFile(events_), file);
    ExpectSync(0, {"--force"});
    EXPECT_TRUE(InFile().empty());
}

// A sync of the same collection still running (its lock held here) holds up a second, which
// changes nothing and says why.
TEST_P(SyncTest, ASecondSyncOfTheCollectionWaitsForTheFirstAndElseChangesNothing) {
    ExpectSync(0);
    Phone({"delete", NameOf("Dentist")});
    const QDir publish(PathOf("state/tamsel/publish"));
    // The filter picks the state file alone, whose name plus ".lock" is the lock that the tool
    // takes.
    const QStringList states = publish.entryList({"*.sync"}, QDir::Files);
    ASSERT_EQ(states.size(), 1);
    const QByteArray file = ReadFile(events_);
    const QByteArray state = ReadFile(publish.filePath(states[0]));
    {
        QLockFile running(publish.filePath(states[0]) + ".lock");
        // A wait of 0 takes the lock at once or fails, and nothing else should hold it here. The
        // lock is released at the end of this block, before the next sync is started.
        ASSERT_TRUE(running.tryLock(0));
        // The short timeout makes the held-up sync give up after about a second.
        const CliRun held = Sync({"--timeout", "1"});
        EXPECT_EQ(held.status, 1);
        EXPECT_TRUE(held.err.contains("another sync of this collection is running"))
            << held.err.toStdString();
        EXPECT_EQ(ReadFile(events_), file);
        EXPECT_EQ(ReadFile(publish.filePath(states[0])), state);
    }
    // Once the first has ended, the next takes the phone's change.
    ExpectSync(0);
    EXPECT_EQ(InFile().size(), 2u);
}

TEST_P(SyncTest, DeletingMostOfTheFileIsRefusedWithoutATerminal) {
    ExpectSync(0);
    Phone({"delete", NameOf("Birthday, Anna")});
    Phone({"delete", NameOf("Dentist")});
    const QByteArray file = ReadFile(events_);
    const CliRun refused = Sync();
    EXPECT_EQ(refused.status, 1);
    // Two of three deletions are refused, while other tests here pass with one of three and no
    // --force.
    EXPECT_TRUE(refused.err.contains("2 of the 3 events")) << refused.err.toStdString();
    EXPECT_EQ(ReadFile(events_), file);
    ExpectSync(0, {"--force"});
    ASSERT_EQ(InFile().size(), 1u);
    EXPECT_EQ(MessageOf(InFile()[0]), "rent");
}

TEST_P(SyncTest, ADisabledEventLeavesTheServerAndStaysInTheFile) {
    ExpectSync(0);
    const QString name = NameOf("Dentist");
    ASSERT_EQ(Tool({"set", "2", events_, "--disabled"}).status, 0);
    ExpectSync(0);
    EXPECT_EQ(OnServer().count(name), 0u);
    // A second sync finds the resource gone from the server. It must not take that for a deletion
    // by the phone, which would remove the event from the file too.
    ExpectSync(0);
    ASSERT_EQ(InFile().size(), 3u);
    EXPECT_EQ(InFile()[1].Enabled, 0);
    ExpectSettled();
}

} // namespace

namespace {

TEST_P(SyncTest, APhonesEventKeepsWhatTheFileCannotHoldWhenEditedHere) {
    ExpectSync(0);
    // Two weekdays: no repetition of the file's says that, so the event is Once here.
    Phone({"add", "phone-weekly", "Swimming", "20300701", "FREQ=WEEKLY;BYDAY=MO,WE"});
    ExpectSync(0);
    ASSERT_EQ(InFile().size(), 4u);
    EXPECT_EQ(MessageOf(InFile()[3]), "Swimming");
    EXPECT_EQ(InFile()[3].Activate, Once);
    // Taken after the sync that brought the event in, so the comparison below shows that a settled
    // sync does not send back the file's simpler form of it.
    const auto put = OnServer().at("phone-weekly.ics");
    ExpectSettled();
    EXPECT_EQ(OnServer().at("phone-weekly.ics").alarms, put.alarms) << "not written back";

    ASSERT_EQ(Tool({"set", "4", events_, "--message", "Swimming, pool B", "--warn", "2"}).status,
              0);
    ExpectSync(0);
    const auto server = OnServer();
    // The resource keeps the name the phone gave it, and the collection stays at four, so the edit
    // did not make a second copy.
    ASSERT_EQ(server.count("phone-weekly.ics"), 1u) << "the same href";
    EXPECT_EQ(server.size(), 4u);
    const PhoneEvent& edited = server.at("phone-weekly.ics");
    EXPECT_EQ(edited.uid, "phone-weekly");
    EXPECT_EQ(edited.summary, "Swimming, pool B");
    QStringList alarms = edited.alarms.split(QStringLiteral(", "));
    // Sorted because the order of alarms does not matter; "2" comes before "T". The --warn 2
    // became "-P2D", and "-PT1H" is the alarm that the file has no place for.
    alarms.sort();
    EXPECT_EQ(alarms, QStringList({"-P2D", "-PT1H"})) << "the warning is ours, the other kept";
    ExpectSettled();
}

} // namespace

namespace {

// Changes made at random on both sides, a sync after each round, against what both sides must
// then hold: each event of the last sync as the side that changed it has it (both versions when
// both did, none when one side deleted it and the other left it alone), and each new one.
TEST_P(SyncTest, RandomChangesOnBothSidesEndEqualAndLoseNothing) {
    // A fixed seed makes a failure repeatable. The C++ standard fixes the numbers of mt19937, and
    // they are used through % instead of a distribution, whose results may differ between
    // libraries.
    const unsigned seed = 20270102;
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectSync(0);
    std::multiset<QString> expected{"Birthday, Anna", "Dentist", "rent"};
    int made = 0, operations = 0;
    QElapsedTimer clock;
    clock.start();
    // A round makes 4 to 8 operations: one to three on old events and one addition, on either
    // side. The time limit may end the loop early, and the check for 100 operations after it makes
    // sure that enough was tried.
    for (int round = 0; round < 40 && operations < 300 && clock.elapsed() < 90000; ++round) {
        std::vector<QString> texts(expected.begin(), expected.end());
        std::set<QString> touchedHere, touchedThere; // by their texts at the last sync
        std::multiset<QString> next;
        std::map<QString, QString> hereNow, thereNow; // text at the last sync -> now ("" deleted)
        // Here: through the tool, on events of the last sync not yet touched this round.
        for (int i = 0; i < 3 && !texts.empty(); ++i) {
            const QString text = texts[random() % texts.size()];
            if (hereNow.count(text))
                continue;
            // Read again for each change, since a deletion moves the positions of the events after
            // it.
            const auto records = InFile();
            std::size_t at = 0;
            while (at < records.size() &&
                   QString::fromLatin1(MessageOf(records[at]).split('\r').front()) != text)
                ++at;
            ASSERT_LT(at, records.size()) << text.toStdString();
            const QString position = QString::number(at + 1);
            // About one change in four is a deletion, and only with at least 7 events. A side thus
            // deletes at most 3 of 7, which keeps the collection from running empty. A refused
            // sync would fail the checks below.
            if (random() % 4 == 0 && texts.size() > 6) {
                ASSERT_EQ(Tool({"delete", position, events_}).status, 0);
                hereNow[text] = QString();
            } else {
                // The running number makes every new text unique, so a text is enough to find its
                // event on either side.
                const QString edited = QStringLiteral("here %1").arg(++made);
                ASSERT_EQ(Tool({"set", position, events_, "--message", edited}).status, 0);
                hereNow[text] = edited;
            }
            ++operations;
        }
        const QString added = QStringLiteral("new here %1").arg(++made);
        ASSERT_EQ(Tool({"add", events_, "--date", "2031-01-01", "--message", added}).status, 0);
        next.insert(added);
        ++operations;
        // There: the phone's changes in one run of the second client.
        const auto server = OnServer();
        QStringList batch{"batch"};
        for (int i = 0; i < 3 && !texts.empty(); ++i) {
            const QString text = texts[random() % texts.size()];
            if (thereNow.count(text))
                continue;
            QString name;
            for (const auto& [n, event] : server)
                if (event.summary == text)
                    name = n;
            ASSERT_FALSE(name.isEmpty()) << text.toStdString();
            if (random() % 4 == 0 && texts.size() > 6) {
                batch << "delete=" + name;
                thereNow[text] = QString();
            } else {
                const QString edited = QStringLiteral("there %1").arg(++made);
                // Parts of a batch entry are separated by "=", and the names and texts made here
                // contain none.
                batch << "edit=" + name + '=' + edited;
                thereNow[text] = edited;
            }
            ++operations;
        }
        const QString phoneAdded = QStringLiteral("new there %1").arg(++made);
        batch << QStringLiteral("add=phone-%1=").arg(made) + phoneAdded;
        next.insert(phoneAdded);
        ++operations;
        Phone(batch);

        // Works out what must remain of each old event. If "rent" became "here 4" and was deleted
        // there, only "here 4" stays; if it also became "there 7", both stay; deleted on one side
        // and untouched on the other, nothing does.
        for (const QString& text : expected) {
            const auto h = hereNow.find(text), t = thereNow.find(text);
            const bool editedHere = h != hereNow.end() && !h->second.isEmpty();
            const bool editedThere = t != thereNow.end() && !t->second.isEmpty();
            const bool deleted = (h != hereNow.end() && h->second.isEmpty()) ||
                                 (t != thereNow.end() && t->second.isEmpty());
            if (editedHere)
                next.insert(h->second);
            if (editedThere)
                next.insert(t->second);
            if (!editedHere && !editedThere && !deleted)
                next.insert(text);
            if (h != hereNow.end())
                hereNow.erase(h); // one entry per text: a text twice is touched once
            if (t != thereNow.end())
                thereNow.erase(t);
        }
        const CliRun run = Sync();
        // Status 1 is allowed because conflicts are likely in a round, but then any error text
        // must name one of the two known kinds.
        ASSERT_LE(run.status, 1) << run.err.toStdString();
        ASSERT_TRUE(run.err.isEmpty() || run.err.contains("Kept both versions") ||
                    run.err.contains("deleted here and changed"))
            << run.err.toStdString();
        // Multisets ignore the order but count repeats, so an event put twice fails as surely as a
        // lost one.
        std::multiset<QString> inFile, onServer;
        for (const EventRecord& r : InFile())
            inFile.insert(QString::fromLatin1(MessageOf(r).split('\r').front()));
        for (const auto& [name, event] : OnServer())
            onServer.insert(event.summary);
        ASSERT_EQ(inFile, next) << "round " << round;
        ASSERT_EQ(onServer, next) << "round " << round;
        // The checked result is the starting point of the next round, matching the state that the
        // sync has just saved.
        expected = next;
    }
    EXPECT_GE(operations, 100);
    ExpectSettled();
}

} // namespace

namespace {

// Each test runs once per name. Without a name generator googletest numbers them, so a test ending
// in /0 ran against radicale and one ending in /1 against xandikos.
INSTANTIATE_TEST_SUITE_P(Servers, SyncTest, ::testing::Values("radicale", "xandikos"));

} // namespace
