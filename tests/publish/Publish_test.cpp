// Publishing to a real CalDAV server: a Radicale of the test's own on a free port of this
// machine, with a password file, checked through a second client (python3-caldav).

#include "CliProcess.h"
#include "EventFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

const QByteArray Password = "pw-7Gq2zX9kLm";

// A port that nothing listens on now.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class PublishTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        qputenv("XDG_STATE_HOME", QFile::encodeName(PathOf("state")));
        // No secret service here: the tool must not wait for one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        passwordFile_ = WriteFile("password", Password + "\n");
        QFile::setPermissions(passwordFile_, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(StartServer());
        url_ = QStringLiteral("http://127.0.0.1:%1/alice/reminders/").arg(port_);
        const CliRun made = Probe({"make"});
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
    }
    void TearDown() override {
        StopServer();
        IsolatedTest::TearDown();
    }

    bool StartServer() {
        WriteFile("users", "alice:" + Password + "\n");
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = FreePort();
            WriteFile("radicale.conf",
                      QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n").arg(port_).toUtf8() +
                          tls_ +
                          QStringLiteral("[auth]\ntype = htpasswd\nhtpasswd_filename = %1\n"
                                         "htpasswd_encryption = plain\n"
                                         "[storage]\nfilesystem_folder = %2\n"
                                         "[rights]\ntype = owner_only\n"
                                         "[logging]\nlevel = info\n")
                              .arg(PathOf("users"), PathOf("collections"))
                              .toUtf8());
            server_.setStandardErrorFile(PathOf("radicale.log"), QIODevice::Append);
            server_.start(QStringLiteral(TAMSEL_DEBIAN_PYTHON),
                          {"-m", "radicale", "--config", PathOf("radicale.conf")});
            if (!server_.waitForStarted(10000))
                return false;
            const bool up = QTest::qWaitFor(
                [&] {
                    QTcpSocket socket;
                    socket.connectToHost(QHostAddress::LocalHost, port_);
                    return socket.waitForConnected(200) || server_.state() == QProcess::NotRunning;
                },
                15000);
            if (up && server_.state() == QProcess::Running)
                return true;
            StopServer(); // the port was taken meanwhile: another one
        }
        return false;
    }
    void StopServer() {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }

    CliRun Publish(QStringList extra = {}, const QString& url = {}) {
        QStringList args{"publish", events_, "--url",           url.isEmpty() ? url_ : url,
                         "--user",  "alice", "--password-file", passwordFile_};
        return RunProgram(QStringLiteral(TAMSEL_CLI_PATH), args + extra);
    }
    CliRun Probe(const QStringList& command) {
        return RunProgram(
            QStringLiteral(TAMSEL_DEBIAN_PYTHON),
            QStringList{QStringLiteral(TAMSEL_CALDAV_PROBE), url_, "alice", passwordFile_} +
                command);
    }
    // Each resource's name and ETag, as the second client sees them.
    std::map<QString, QString> Collection() {
        std::map<QString, QString> etags;
        const CliRun run = Probe({"state"});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        for (const QByteArray& line : run.out.split('\n'))
            if (const QList<QByteArray> f = line.split('\t'); f.size() == 3)
                etags[QString::fromUtf8(f[0])] = QString::fromUtf8(f[1]);
        return etags;
    }
    // The export made now against the collection's events, day by day.
    void ExpectCollectionIsExport() {
        const CliRun exported = RunProgram(QStringLiteral(TAMSEL_CLI_PATH), {"export", events_});
        ASSERT_EQ(exported.status, 0);
        const QString ics = WriteFile("export.ics", exported.out);
        const CliRun compared = Probe({"compare", ics, QDate::currentDate().toString(Qt::ISODate)});
        EXPECT_EQ(compared.status, 0) << compared.out.toStdString() << compared.err.toStdString();
    }
    // The requests of a method the server has been sent so far.
    int Requests(const char* method) {
        return int(ReadFile(PathOf("radicale.log")).count(QByteArray(method) + " request for"));
    }
    void WriteEvents(const std::vector<EventRecord>& events) {
        events_ = WriteFile("events.dat", FileOf(events));
    }

    // Every kind of repetition, one written a year at a time (weekly), an identical pair, and
    // one switched off.
    std::vector<EventRecord> Mixed() {
        const QDate today = QDate::currentDate();
        return {
            Event(today.addDays(3).addYears(-30), Yearly, 7, "Birthday, Anna; \xE9t\xE9"),
            Event(today.addDays(10), Once, 2, "Dentist\r\nat 3 pm"),
            Event(QDate(2000, 1, 31), Monthly, 0, "rent"),
            Event(today, Weekly, 1, "bins"),
            Event(QDate(2004, 2, 29), Yearly, 0, "leap day"),
            Event(today, Daily, -1, "daily pill"),
            Event(today.addDays(5), Once, 0, "twice"),
            Event(today.addDays(5), Once, 0, "twice"),
            Event(today, Weekly, 0, "switched off", {.Enabled = 0}),
        };
    }

    QProcess server_;
    QByteArray tls_; // the server's TLS keys, when it serves HTTPS
    quint16 port_ = 0;
    QString url_, passwordFile_, events_;
};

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
    EXPECT_TRUE(second.out.contains("(1 request).")) << second.out.toStdString();
    EXPECT_EQ(Requests("PUT"), puts);
    EXPECT_EQ(Requests("DELETE"), 0);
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

    // With the state of this machine lost, the resources are told apart by their PRODID.
    QDir(PathOf("state")).removeRecursively();
    events.pop_back();
    WriteEvents(events);
    ASSERT_EQ(Publish().status, 0);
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
    const qsizetype at = exported.out.indexOf("UID:");
    const QString name = QString::fromLatin1(exported.out.mid(at + 4, 32)) + ".ics";
    ASSERT_TRUE(published.count(name));
    ASSERT_EQ(Probe({"edit", name}).status, 0);
    const auto edited = Collection();
    ASSERT_NE(edited.at(name), published.at(name));

    events[0].Warn = 1;
    WriteEvents(events);
    const CliRun run = Publish();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(name.toLatin1()) && run.err.contains("412"))
        << run.err.toStdString();
    EXPECT_EQ(Collection(), edited);
}

TEST_F(PublishTest, AFailedRunSaysWhyExitsOneAndLeavesTheCollection) {
    auto events = Mixed();
    WriteEvents(events);
    ASSERT_EQ(Publish().status, 0);
    const auto published = Collection();
    events.pop_back();
    events[2].Warn = 4;
    WriteEvents(events);

    const QString wrong = WriteFile("wrong", "not-the-password\n");
    QFile::setPermissions(wrong, QFile::ReadOwner | QFile::WriteOwner);
    const QString open = WriteFile("open", Password + "\n");
    QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // A server that takes the connection and never answers.
    QTcpServer hanging;
    ASSERT_TRUE(hanging.listen(QHostAddress::LocalHost, 0));
    const QString base = QStringLiteral("http://127.0.0.1:%1/alice/");
    struct Case {
        const char* what;
        QString url;
        QStringList extra;
        const char* said;
    } cases[] = {
        {"wrong password", url_, {"--password-file", wrong}, "refused the login"},
        {"password file others can read", url_, {"--password-file", open}, "others may read"},
        {"missing collection", base.arg(port_) + "nothing/", {}, "no calendar collection"},
        {"not a calendar", base.arg(port_), {}, "is not a calendar collection"},
        {"nothing listening", base.arg(FreePort()) + "reminders/", {}, "refused"},
        {"no answer",
         base.arg(hanging.serverPort()) + "reminders/",
         {"--timeout", "1"},
         "did not answer within 1 seconds"},
        {"plain http elsewhere", "http://192.0.2.1/cal/", {}, "only for a server on this machine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList args{"publish", events_, "--url", c.url, "--user", "alice"};
        if (!c.extra.contains("--password-file"))
            args << "--password-file" << passwordFile_;
        const CliRun run = RunProgram(QStringLiteral(TAMSEL_CLI_PATH), args + c.extra);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
    }
    EXPECT_EQ(Collection(), published);

    // A stopped server: the same.
    StopServer();
    const CliRun stopped = Publish();
    EXPECT_EQ(stopped.status, 1);
    EXPECT_TRUE(stopped.err.contains("refused")) << stopped.err.toStdString();
    ASSERT_TRUE(StartServer());
}

TEST_F(PublishTest, ACertificateThatDoesNotVerifyEndsTheRun) {
    WriteEvents(Mixed());
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-keyout", PathOf("key.pem"), "-out", PathOf("cert.pem")});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    StopServer();
    tls_ = QStringLiteral("ssl = True\ncertificate = %1\nkey = %2\n")
               .arg(PathOf("cert.pem"), PathOf("key.pem"))
               .toUtf8();
    ASSERT_TRUE(StartServer());
    const CliRun run =
        Publish({}, QStringLiteral("https://127.0.0.1:%1/alice/reminders/").arg(port_));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("certificate does not verify")) << run.err.toStdString();
    EXPECT_EQ(Requests("PUT"), 0);
}

TEST_F(PublishTest, RedirectsAreFollowedToTheSameHostOnly) {
    WriteEvents(Mixed());
    struct Case {
        QString to;
        int status;
    } cases[] = {
        {QStringLiteral("http://localhost:%1/alice/").arg(port_), 1}, // another host's name
        {QStringLiteral("http://127.0.0.1:%1/alice/").arg(port_), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        const QString portFile = PathOf("redirect.port");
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
    for (const char* given : {"--password", "--password=x"}) {
        const CliRun run = RunProgram(QStringLiteral(TAMSEL_CLI_PATH),
                                      {"publish", events_, "--url", url_, given, "x"});
        EXPECT_EQ(run.status, 2) << given;
    }

    // Held by a server that never answers, the run is looked at from outside.
    QTcpServer hanging;
    ASSERT_TRUE(hanging.listen(QHostAddress::LocalHost, 0));
    QProcess held;
    held.start(QStringLiteral(TAMSEL_CLI_PATH),
               {"publish", events_, "--url",
                QStringLiteral("http://127.0.0.1:%1/c/").arg(hanging.serverPort()), "--user",
                "alice", "--password-file", passwordFile_, "--timeout", "3", "--remember"});
    ASSERT_TRUE(held.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.hasPendingConnections(); }, 10000));
    int seen = 0;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        for (const char* part : {"/cmdline", "/environ"}) {
            QFile file("/proc/" + pid + part);
            if (file.open(QIODevice::ReadOnly)) {
                ++seen;
                EXPECT_FALSE(file.readAll().contains(Password)) << pid.toStdString() << part;
            }
        }
    }
    EXPECT_GT(seen, 0);
    ASSERT_TRUE(held.waitForFinished(20000));
    EXPECT_EQ(held.exitCode(), 1);

    ASSERT_EQ(Publish({"--remember"}).status, 0);
    EXPECT_FALSE(Publish().out.contains(Password));
    // The server's own users file holds it too; that one is not the program's.
    QDirIterator files(dir_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path == passwordFile_ || path == PathOf("users"))
            continue;
        EXPECT_FALSE(ReadFile(path).contains(Password)) << path.toStdString();
    }
}

} // namespace
