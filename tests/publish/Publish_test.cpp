// Publishing to a real CalDAV server: a Radicale of the test's own on a free port of this
// machine, with a password file, checked through a second client (python3-caldav).

#include "CliProcess.h"
#include "DateText.h"
#include "DavClient.h"
#include "EventFiles.h"
#include "PublishCliTest.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// Adds to the base fixture a second server process that stands before Radicale and can spoil its
// answers, and a way to run the tool under a time limit. Tests that need neither use the base
// alone.
class PublishTest : public PublishCliTest {
protected:
    // The helper forwards to the base's server, so it is stopped first.
    void TearDown() override {
        StopHostile();
        PublishCliTest::TearDown();
    }

    // A server between the tool and Radicale that bends its answers as mode says; its address.
    QString StartHostile() {
        // The helper picks its own port and reports it by writing this file; the wait of up to 10
        // seconds is for that.
        const QString portFile = PathOf("hostile.port");
        hostile_.start(QStringLiteral(TAMSEL_DEBIAN_PYTHON),
                       {QStringLiteral(TAMSEL_HOSTILE_SERVER), portFile,
                        QStringLiteral("http://127.0.0.1:%1/").arg(server_->Port()),
                        PathOf("hostile.mode"), PathOf("hostile.log")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(portFile); }, 10000));
        return QStringLiteral("http://127.0.0.1:%1/alice/reminders/")
            .arg(QString(ReadFile(portFile)));
    }
    // The mode is passed through a file, so it can change between runs while the helper keeps its
    // port and the address published to stays the same.
    void Bend(const char* mode) { WriteFile("hostile.mode", mode); }
    // The tool run to its end, or killed after limitMs; how long it took.
    CliRun PublishTimed(const QStringList& args, int limitMs, qint64* tookMs) {
        QElapsedTimer clock;
        clock.start();
        QProcess tool;
        tool.start(QStringLiteral(TAMSEL_CLI_PATH), args);
        CliRun run;
        // A run that is killed keeps the status CliRun starts with. The second wait lets the
        // process end before its output is read.
        if (tool.waitForFinished(limitMs))
            run.status = tool.exitCode();
        else
            tool.kill(), tool.waitForFinished();
        *tookMs = clock.elapsed();
        run.out = tool.readAllStandardOutput();
        run.err = tool.readAllStandardError();
        return run;
    }
    void StopHostile() {
        // Most tests never start the helper, and there is then nothing to kill.
        if (hostile_.state() != QProcess::NotRunning) {
            hostile_.kill();
            hostile_.waitForFinished();
        }
    }

    QProcess hostile_;
};

// What of a server's goes back to it in a header, or names a member, is held to its form.
TEST(DavForms, EtagsAndOrigins) {
    // The quotes are part of an ETag, and only a capital W may mark a weak one. An empty tag and
    // bytes above ASCII pass; a space, an inner quote, a control character or a line break does
    // not. With a line break let through, the rest of the value would become a header line of its
    // own when sent back.
    struct Etag {
        QByteArray etag;
        bool valid;
    } etags[] = {
        {"\"abc-1\"", true},
        {"W/\"abc\"", true},
        {"\"\"", true},
        {"\"\xC3\xA9\"", true},
        {"abc", false},
        {"\"abc", false},
        {"w/\"abc\"", false},
        {"\"a b\"", false},
        {"\"a\"b\"", false},
        {"\"a\x7F\"", false},
        {"\"x\"\r\nX-Evil: 1", false},
        {"\"x\r\nX-Evil: 1\"", false},
    };
    for (const Etag& e : etags)
        EXPECT_EQ(ValidEtag(e.etag), e.valid) << e.etag.toStdString();

    // Scheme, host and port decide, not the path. The capitals in the host and the missing port
    // must not matter: port 80 is what http means without one, so the first address below is the
    // same origin although its folder differs.
    const QUrl collection("http://Cal.Example/alice/reminders/");
    struct Origin {
        const char* url;
        bool same;
    } origins[] = {
        {"http://cal.example:80/other/x.ics", true},
        {"http://cal.example:8080/alice/reminders/x.ics", false},
        {"https://cal.example/alice/reminders/x.ics", false},
        {"http://cal.example.evil/alice/reminders/x.ics", false},
    };
    for (const Origin& o : origins)
        EXPECT_EQ(SameOrigin(QUrl(o.url), collection), o.same) << o.url;
}

TEST_F(PublishTest, TheCollectionHoldsTheExportAndAnUnchangedRunSendsNoChange) {
    WriteEvents(Mixed());
    const CliRun first = Publish();
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    ExpectCollectionIsExport();
    const auto before = Collection();
    EXPECT_GT(before.size(), 8u); // the weekly event is one resource a year
    const int puts = Requests("PUT");

    const CliRun second = Publish();
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    // A single request must be enough to see that nothing changed, so no resource is fetched one
    // by one.
    EXPECT_TRUE(second.out.contains("(1 request).")) << second.out.toStdString();
    EXPECT_EQ(Requests("PUT"), puts);
    EXPECT_EQ(Requests("DELETE"), 0);
    // The map pairs names with ETags, so equality also rules out a resource rewritten with the
    // same content under a new ETag.
    EXPECT_EQ(Collection(), before);
}

TEST_F(PublishTest, AChangeIsOnePutARemovalOneDeleteAndOtherClientsResourcesStay) {
    // Another program's resources, one of them with a name of our form.
    ASSERT_EQ(Probe({"foreign", "0123456789abcdef0123456789abcdef"}).status, 0);
    ASSERT_EQ(Probe({"foreign", "other-client-event"}).status, 0);
    auto events = Mixed();
    WriteEvents(events);
    ASSERT_EQ(Publish().status, 0);
    const auto published = Collection();
    ASSERT_TRUE(published.count("0123456789abcdef0123456789abcdef.ics"));

    events[0].Warn = 3;               // the same event with another alarm
    events.erase(events.begin() + 1); // the dentist is gone
    WriteEvents(events);
    // The counts run on from the first publish, so it is the difference that belongs to the next
    // run.
    const int puts = Requests("PUT"), deletes = Requests("DELETE");
    const CliRun changed = Publish();
    ASSERT_EQ(changed.status, 0) << changed.err.toStdString();
    EXPECT_EQ(Requests("PUT") - puts, 1);
    EXPECT_EQ(Requests("DELETE") - deletes, 1);
    ExpectCollectionIsExport();
    const auto after = Collection();
    EXPECT_EQ(after.size(), published.size() - 1);
    for (const char* foreign : {"0123456789abcdef0123456789abcdef.ics", "other-client-event.ics"})
        EXPECT_EQ(after.at(foreign), published.at(foreign)) << foreign;

    // With the state of this machine lost, the resources are told apart by their PRODID, and
    // those the server holds as the file has them (whatever order and form it gave them) are
    // not put again.
    QDir(PathOf("state")).removeRecursively();
    // Dropping the last event leaves a change that needs only deletions, so a PUT in this run
    // would be of a resource the server already holds.
    events.pop_back();
    WriteEvents(events);
    const int putsBefore = Requests("PUT");
    ASSERT_EQ(Publish().status, 0);
    EXPECT_EQ(Requests("PUT"), putsBefore);
    EXPECT_EQ(Collection().count("0123456789abcdef0123456789abcdef.ics"), 1u);
    ExpectCollectionIsExport();
}

TEST_F(PublishTest, AResourceChangedElsewhereIsKeptAndNamed) {
    auto events = Mixed();
    WriteEvents(events);
    ASSERT_EQ(Publish().status, 0);
    const auto published = Collection();
    // The birthday's resource is the only one without a year whose alarm is 7 days.
    const CliRun exported = RunProgram(QStringLiteral(TAMSEL_CLI_PATH), {"export", events_});
    // The birthday comes first in the export, so the first UID is its own. With "UID:" found at
    // 100, the 32 characters from 104 on are the resource's name without its ending.
    const qsizetype at = exported.out.indexOf("UID:");
    const QString name = QString::fromLatin1(exported.out.mid(at + 4, 32)) + ".ics";
    ASSERT_TRUE(published.count(name));
    ASSERT_EQ(Probe({"edit", name}).status, 0);
    const auto edited = Collection();
    // Makes sure that the edit gave the resource a new ETag; otherwise the run below would have no
    // conflict to find.
    ASSERT_NE(edited.at(name), published.at(name));

    // The same event now differs on both sides: the server's copy through the probe, the file's
    // through the alarm. The server's must win, and the run must end with 1.
    events[0].Warn = 1;
    WriteEvents(events);
    const CliRun run = Publish();
    EXPECT_EQ(run.status, 1);
    // Named by the event, the resource as a detail.
    EXPECT_TRUE(run.err.contains("'Birthday, Anna; ") && run.err.contains(name.toLatin1()) &&
                run.err.contains("changed on the server since the last publish"))
        << run.err.toStdString();
    EXPECT_EQ(Collection(), edited);
}

TEST_F(PublishTest, AFailedRunSaysWhyExitsOneAndLeavesTheCollection) {
    auto events = Mixed();
    WriteEvents(events);
    ASSERT_EQ(Publish().status, 0);
    const auto published = Collection();
    // One event removed and one altered: a run that went on after its failure would show in the
    // collection.
    events.pop_back();
    events[2].Warn = 4;
    WriteEvents(events);

    const QString wrong = WriteFile("wrong", "not-the-password\n");
    QFile::setPermissions(wrong, QFile::ReadOwner | QFile::WriteOwner);
    // Holds the right password, so it can only be refused for being readable by others.
    const QString open = WriteFile("open", Password + "\n");
    QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // A server that takes the connection and never answers.
    QTcpServer hanging;
    ASSERT_TRUE(hanging.listen(QHostAddress::LocalHost, 0));
    const QString base = QStringLiteral("http://127.0.0.1:%1/alice/");
    // Each case gives the address, further arguments and a piece of the message that must name the
    // cause.
    struct Case {
        const char* what;
        QString url;
        QStringList extra;
        const char* said;
    } cases[] = {
        {"wrong password", url_, {"--password-file", wrong}, "refused the login"},
        {"password file others can read", url_, {"--password-file", open}, "others may read"},
        {"missing collection",
         base.arg(server_->Port()) + "nothing/",
         {},
         "no calendar collection"},
        {"not a calendar", base.arg(server_->Port()), {}, "is not a calendar collection"},
        {"nothing listening", base.arg(FreePort()) + "reminders/", {}, "refused"},
        {"no answer",
         base.arg(hanging.serverPort()) + "reminders/",
         {"--timeout", "1"},
         "did not answer within 1 second."},
        {"plain http elsewhere", "http://192.0.2.1/cal/", {}, "only for a server on this machine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList args{"publish", events_, "--url", c.url, "--user", "alice"};
        // The cases on the password file bring their own, and the option must not be given twice.
        if (!c.extra.contains("--password-file"))
            args << "--password-file" << passwordFile_;
        const CliRun run = RunProgram(QStringLiteral(TAMSEL_CLI_PATH), args + c.extra);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
    }
    // Checked once after all the cases: not one of the failed runs may have applied the pending
    // changes.
    EXPECT_EQ(Collection(), published);

    // A stopped server: the same.
    server_->Stop();
    const CliRun stopped = Publish();
    EXPECT_EQ(stopped.status, 1);
    EXPECT_TRUE(stopped.err.contains("refused")) << stopped.err.toStdString();
    ASSERT_TRUE(server_->Start());
}

TEST_F(PublishTest, ACertificateThatDoesNotVerifyEndsTheRun) {
    WriteEvents(Mixed());
    QProcess openssl;
    // The certificate is signed with its own key, so no known authority vouches for it even though
    // its name is the address used. The key is left without a passphrase, so the server can load
    // it unattended.
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-keyout", PathOf("key.pem"), "-out", PathOf("cert.pem")});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    // The server is stopped before it is given the certificate, and started again to serve with
    // it.
    server_->Stop();
    server_->ServeTls(PathOf("cert.pem"), PathOf("key.pem"));
    ASSERT_TRUE(server_->Start());
    const CliRun run =
        Publish({}, QStringLiteral("https://127.0.0.1:%1/alice/reminders/").arg(server_->Port()));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("certificate does not verify")) << run.err.toStdString();
    // The run must end before an event is sent, not merely report the certificate afterwards.
    EXPECT_EQ(Requests("PUT"), 0);
}

TEST_F(PublishTest, RedirectsAreFollowedToTheSameHostOnly) {
    WriteEvents(Mixed());
    // Both targets are the same server on the same port; only the spelling of the host differs.
    // The comparison is thus by name, and localhost does not count as 127.0.0.1. The refused case
    // must come first, because its check expects a collection that is still empty.
    struct Case {
        QString to;
        int status;
    } cases[] = {
        {QStringLiteral("http://localhost:%1/alice/").arg(server_->Port()),
         1}, // another host's name
        {QStringLiteral("http://127.0.0.1:%1/alice/").arg(server_->Port()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        const QString portFile = PathOf("redirect.port");
        // A port file left by the case before would end the wait at once and give the port of a
        // server already killed.
        QFile::remove(portFile);
        QProcess redirecting;
        redirecting.start(QStringLiteral(TAMSEL_DEBIAN_PYTHON),
                          {QStringLiteral(TAMSEL_REDIRECTING_SERVER), portFile, c.to});
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(portFile); }, 10000));
        const QString from =
            QStringLiteral("http://127.0.0.1:%1/moved/reminders/").arg(QString(ReadFile(portFile)));
        const CliRun run = Publish({}, from);
        redirecting.kill();
        redirecting.waitForFinished();
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        if (c.status == 1) {
            EXPECT_TRUE(run.err.contains("not followed")) << run.err.toStdString();
            EXPECT_TRUE(Collection().empty());
        } else {
            ExpectCollectionIsExport();
        }
    }
}

TEST_F(PublishTest, ThePasswordReachesNeitherTheProcessListNorAnotherFile) {
    WriteEvents(Mixed());
    // Without the file, the password comes from the secret service; there is none here, and
    // that ends the run at once.
    const CliRun noService = RunProgram(QStringLiteral(TAMSEL_CLI_PATH),
                                        {"publish", events_, "--url", url_, "--user", "alice"});
    EXPECT_EQ(noService.status, 1);
    EXPECT_TRUE(noService.err.contains("secret service")) << noService.err.toStdString();
    // An argument can be read in the process list, so both spellings must be turned down as wrong
    // usage, with 2, instead of being accepted.
    for (const char* given : {"--password", "--password=x"}) {
        const CliRun run = RunProgram(QStringLiteral(TAMSEL_CLI_PATH),
                                      {"publish", events_, "--url", url_, given, "x"});
        EXPECT_EQ(run.status, 2) << given;
    }

    // Held by a server that never answers, the run is looked at from outside.
    QTcpServer hanging;
    ASSERT_TRUE(hanging.listen(QHostAddress::LocalHost, 0));
    QProcess held;
    // The server never answers, so the run stays alive for up to its 3 seconds, which is the time
    // there is to look at it.
    held.start(QStringLiteral(TAMSEL_CLI_PATH),
               {"publish", events_, "--url",
                QStringLiteral("http://127.0.0.1:%1/c/").arg(hanging.serverPort()), "--user",
                "alice", "--password-file", passwordFile_, "--timeout", "3", "--remember"});
    ASSERT_TRUE(held.waitForStarted());
    // The pending connection shows that the tool has got as far as its request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.hasPendingConnections(); }, 10000));
    int seen = 0;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        for (const char* part : {"/cmdline", "/environ"}) {
            QFile file("/proc/" + pid + part);
            // Entries of /proc that are no processes lack these files, and some processes belong
            // to others or end meanwhile; what cannot be opened is passed over.
            if (file.open(QIODevice::ReadOnly)) {
                ++seen;
                EXPECT_FALSE(file.readAll().contains(Password)) << pid.toStdString() << part;
            }
        }
    }
    // Had no file been opened, the loop above would have passed without checking a thing.
    EXPECT_GT(seen, 0);
    ASSERT_TRUE(held.waitForFinished(20000));
    EXPECT_EQ(held.exitCode(), 1);

    // Run with --remember before the search, so that what it stores is among the files looked
    // through.
    ASSERT_EQ(Publish({"--remember"}).status, 0);
    EXPECT_FALSE(Publish().out.contains(Password));
    // The server's own users file holds it too; that one is not the program's.
    QDirIterator files(dir_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path == passwordFile_ || path == server_->UsersFile())
            continue;
        EXPECT_FALSE(ReadFile(path).contains(Password)) << path.toStdString();
    }
}

TEST_F(PublishTest, APutWhoseAnswerWasLostIsTakenBack) {
    auto events = Mixed();
    WriteEvents(events);
    const QString hostile = StartHostile();
    ASSERT_EQ(Publish({}, hostile).status, 0);

    // The PUT of the new alarm is stored, its answer never comes: whatever this run says, the
    // next one finds its own content under a new ETag and takes it.
    events[0].Warn = 3;
    WriteEvents(events);
    Bend("drop-put");
    Publish({}, hostile);
    const CliRun healed = Publish({}, hostile);
    EXPECT_EQ(healed.status, 0) << healed.err.toStdString();
    // The resource's ETag is not the one last noted, which looks like a change made elsewhere. The
    // content shows that it is the program's own, so it must not be reported as kept.
    EXPECT_FALSE(healed.err.contains("Kept")) << healed.err.toStdString();
    ExpectCollectionIsExport();
    const CliRun after = Publish({}, hostile);
    EXPECT_EQ(after.status, 0) << after.err.toStdString();
    // One request again: the run before has noted the new ETag, so the lost answer leaves no
    // further work behind.
    EXPECT_TRUE(after.out.contains("(1 request).")) << after.out.toStdString();

    // The state lost as well after a lost answer: the same.
    events[2].Warn = 5;
    WriteEvents(events);
    Bend("drop-put");
    Publish({}, hostile);
    // Now neither the ETag of the lost answer nor the older ones are known, and the resources can
    // be recognised only by what the server holds.
    QDir(PathOf("state")).removeRecursively();
    EXPECT_EQ(Publish({}, hostile).status, 0);
    ExpectCollectionIsExport();
}

TEST_F(PublishTest, ARequestIsBoundInTimeAndAListingInSize) {
    WriteEvents(Mixed());
    const QString hostile = StartHostile();
    ASSERT_EQ(Publish({}, hostile).status, 0);
    const auto published = Collection();
    // The modes concern two separate limits, one on the time a request may take and one on the
    // length of the listing. Each must end the run with its own message.
    struct Case {
        const char* mode;
        const char* said;
    } cases[] = {
        {"drip", "did not answer within 2 seconds"},
        {"huge", "listing of the collection is longer than 8 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Bend(c.mode);
        qint64 took = 0;
        const CliRun run = PublishTimed({"publish", events_, "--url", hostile, "--user", "alice",
                                         "--password-file", passwordFile_, "--timeout", "2"},
                                        30000, &took);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
        // Well under the 30 seconds after which the run would be killed, so it must have ended by
        // itself; the option allows 2 seconds a request.
        EXPECT_LT(took, 10000);
    }
    EXPECT_EQ(Collection(), published);

    // Without the state every resource is fetched; one far too long is none of ours.
    QDir(PathOf("state")).removeRecursively();
    // Set only once the state is gone, because a run that knows its resources has no need to fetch
    // them.
    Bend("huge-resource");
    const CliRun fetched = Publish({}, hostile);
    EXPECT_EQ(fetched.status, 1);
    EXPECT_TRUE(fetched.err.contains("more than 64 KB")) << fetched.err.toStdString();
    EXPECT_EQ(Collection(), published);
}

TEST_F(PublishTest, ForgedEtagsAndHrefsOfAnotherHostAreNotTaken) {
    auto events = Mixed();
    WriteEvents(events);
    const QString hostile = StartHostile();
    ASSERT_EQ(Publish({}, hostile).status, 0);
    const auto published = Collection();
    // A changed alarm and a removed event give the run both a PUT and a DELETE to make, the
    // requests in which a forged ETag or address could do harm.
    events[0].Warn = 3;
    events.erase(events.begin() + 1);
    WriteEvents(events);

    Bend("crlf-etag");
    const CliRun forged = Publish({}, hostile);
    EXPECT_EQ(forged.status, 1);
    EXPECT_TRUE(forged.err.contains("ETag of no valid form")) << forged.err.toStdString();
    // The log would show the extra header if the tool had sent the forged ETag back.
    EXPECT_FALSE(ReadFile(PathOf("hostile.log")).contains("X-Evil"));
    EXPECT_EQ(Collection(), published);

    // Members said to be at another host are none of this collection's: nothing is deleted
    // or changed on their word.
    Bend("foreign-href");
    const int deletes = Requests("DELETE");
    // How this run ends is left open; what counts is that the collection and the number of
    // deletions stay as they were.
    Publish({}, hostile);
    EXPECT_EQ(Requests("DELETE"), deletes);
    EXPECT_EQ(Collection(), published);
}

TEST_F(PublishTest, ACollectionMirrorsOneFileUntilAnotherReplacesIt) {
    ASSERT_EQ(Probe({"foreign", "other-client-event"}).status, 0);
    WriteEvents(Mixed());
    const QString first = events_;
    ASSERT_EQ(Publish().status, 0);
    const auto published = Collection();

    // Reckoned from today, so the event lies ahead whenever the test is run.
    const QDate day = QDate::currentDate().addDays(20);
    const QString second = WriteFile("holidays.dat", FileOf({Event(day, Once, 0, "Ferry\r\nx")}));
    events_ = second;
    const CliRun refused = Publish();
    EXPECT_EQ(refused.status, 1);
    // The refusal must name the file the collection belongs to, the one now given, and the option
    // that lets it take over.
    for (const QString& named : {first, second, QStringLiteral("--replace")})
        EXPECT_TRUE(refused.err.contains(named.toUtf8())) << refused.err.toStdString();
    EXPECT_EQ(Collection(), published);

    const CliRun replaced = Publish({"--replace"});
    ASSERT_EQ(replaced.status, 0) << replaced.err.toStdString();
    EXPECT_TRUE(replaced.out.contains("Published 1 event to ")) << replaced.out.toStdString();
    EXPECT_TRUE(replaced.out.contains(" as 1 resource: 1 created")) << replaced.out.toStdString();
    EXPECT_TRUE(replaced.out.contains(first.toUtf8())) << replaced.out.toStdString();
    ExpectCollectionIsExport();
    // The one event of the new file and the other client's resource, which a replacement must
    // leave with its ETag.
    EXPECT_EQ(Collection().size(), 2u);
    EXPECT_EQ(Collection().at("other-client-event.ics"), published.at("other-client-event.ics"));

    // Now the first file is the other one; the second, renamed, is still itself.
    events_ = first;
    // The claim has passed to the second file, so the first is now refused in its turn.
    EXPECT_EQ(Publish().status, 1);
    events_ = PathOf("renamed.dat");
    // The path changes while the content stays, so a file must be recognised by more than its
    // path.
    ASSERT_TRUE(QFile::rename(second, events_));
    EXPECT_EQ(Publish().status, 0);
    ExpectCollectionIsExport();
}

TEST_F(PublishTest, AKeptResourceIsNamedByItsEvent) {
    auto events = Mixed();
    WriteEvents(events);
    ASSERT_EQ(Publish().status, 0);
    const CliRun exported = RunProgram(QStringLiteral(TAMSEL_CLI_PATH), {"export", events_});
    // An event's UID stands before its SUMMARY in the export, so the search goes backwards from
    // the Dentist line; a search from the start would find the birthday's.
    const qsizetype uid = exported.out.indexOf("SUMMARY:Dentist");
    const qsizetype at = exported.out.lastIndexOf("UID:", uid);
    const QString name = QString::fromLatin1(exported.out.mid(at + 4, 32)) + ".ics";
    ASSERT_EQ(Probe({"edit", name}).status, 0);
    // With the server's copy edited and the alarm changed in the file, the run has a conflict to
    // report.
    events[1].Warn = 5;
    WriteEvents(events);
    const CliRun run = Publish();
    EXPECT_EQ(run.status, 1);
    // Built with the tool's own date formatting from a day ten days ahead, so it must agree with
    // the date that Mixed gives the event.
    const QByteArray dentist =
        "Kept " + FormatDisplayDate(QDate::currentDate().addDays(10)) + " 'Dentist': changed";
    EXPECT_TRUE(run.err.contains(dentist)) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("1 kept as it is on the server")) << run.out.toStdString();
}

TEST_F(PublishTest, AStateThatCannotBeUsedOrKeptIsSaidAndNothingIsWrittenThroughALink) {
    WriteEvents(Mixed());
    ASSERT_EQ(Publish().status, 0);
    const QString folder = PathOf("state/tamsel/publish");
    const QStringList states = QDir(folder).entryList({"*.state"}, QDir::Files);
    // One file published to one collection leaves one state file; its name is taken from the
    // listing, as the test does not know how it is formed.
    ASSERT_EQ(states.size(), 1);
    const QString state = folder + '/' + states[0];
    const QString target = WriteFile("elsewhere.txt", "not a state\n");
    // Each case spoils the state left by the run before it, so the run has to write a good one
    // again for the next case to replace.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* said;
    } cases[] = {
        {"a link to another file", [&] { QFile::remove(state), QFile::link(target, state); },
         "symbolic link"},
        {"not a state", [&] { WriteFile("state/tamsel/publish/" + states[0], "junk\n"); },
         "moved to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const CliRun run = Publish();
        // A state that cannot be used costs a message but not the run, which still ends with 0.
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
        EXPECT_EQ(ReadFile(target), "not a state\n");
        // The new state must take the link's place as a file of its own; the target keeping its
        // bytes is only half of that.
        EXPECT_FALSE(QFileInfo(state).isSymLink());
        ExpectCollectionIsExport();
    }

    // A state that cannot be kept (a file where its folder goes: the tests may run as root, to
    // whom modes are no bar): the run did its part, and says what it could not.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Writes a plain file under the folder's own name, so the state cannot be stored below it.
    WriteFile("state/tamsel/publish", "in the way\n");
    auto events = Mixed();
    // Gives the run a change to send, so there is something new to note that cannot be noted.
    events[0].Warn = 2;
    WriteEvents(events);
    const CliRun unkept = Publish();
    // The status is 1 although the collection ends up matching the export: the failure is in
    // keeping the state, not in publishing.
    EXPECT_EQ(unkept.status, 1);
    EXPECT_TRUE(unkept.err.contains("could not be noted for the next run"))
        << unkept.err.toStdString();
    ExpectCollectionIsExport();
}

} // namespace
