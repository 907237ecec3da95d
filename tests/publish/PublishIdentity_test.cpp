// Publishing to a real CalDAV server (a Radicale of the test's own on a free port of this
// machine) after changes that this program makes: each event keeps its resource's name, so an
// edit is one PUT to the same href and a removal touches that event's resources only.

#include "CliProcess.h"
#include "EventFiles.h"
#include "EventIdentities.h"
#include "TestSupport.h"

#include <QDir>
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

class PublishIdentityTest : public IsolatedTest {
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

    CliRun Tool(const QStringList& args) {
        return RunProgram(QStringLiteral(TAMSEL_CLI_PATH), args);
    }
    // The names of the collection's resources that belong to the event with this identity.
    static std::vector<QString> ResourcesOf(const std::map<QString, QString>& collection,
                                            const QByteArray& id) {
        std::vector<QString> names;
        for (const auto& [name, etag] : collection)
            if (name == id + ".ics" || name.startsWith(id + "-"))
                names.push_back(name);
        return names;
    }

    QProcess server_;
    QByteArray tls_;
    quint16 port_ = 0;
    QString url_, passwordFile_, events_;
};

TEST_F(PublishIdentityTest, AnEditedMessageIsOnePutOnTheSameHrefAndNoDelete) {
    WriteEvents(Mixed());
    ASSERT_EQ(Publish().status, 0);
    const auto before = Collection();
    const int puts = Requests("PUT"), deletes = Requests("DELETE");

    const CliRun set = Tool({"set", "2", events_, "--message", "Dentist\nat 4 pm, not 3"});
    ASSERT_EQ(set.status, 0) << set.err.toStdString();
    const CliRun run = Publish();
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(Requests("PUT") - puts, 1);
    EXPECT_EQ(Requests("DELETE") - deletes, 0);
    ExpectCollectionIsExport();
    const auto after = Collection();
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (const auto& [name, etag] : before) {
        ASSERT_TRUE(after.count(name)) << name.toStdString();
        changed += after.at(name) != etag;
    }
    EXPECT_EQ(changed, 1);
}

TEST_F(PublishIdentityTest, ADeleteInTheMiddleRemovesOnlyThatEventsResources) {
    WriteEvents(Mixed());
    ASSERT_EQ(Publish().status, 0);
    const auto before = Collection();
    // The weekly event, fourth of the file, is published one resource a year.
    ASSERT_EQ(
        Tool({"add", events_, "--date", "2030-01-01", "--message", "makes the side file"}).status,
        0);
    const auto ids = ReadIdentities(events_);
    ASSERT_TRUE(ids);
    const std::vector<QString> weekly = ResourcesOf(before, ids->ids[3].Text());
    ASSERT_GT(weekly.size(), 1u);
    ASSERT_EQ(Publish().status, 0);
    const auto added = Collection();
    const int puts = Requests("PUT"), deletes = Requests("DELETE");

    ASSERT_EQ(Tool({"delete", "4", events_}).status, 0);
    ASSERT_EQ(Publish().status, 0);
    EXPECT_EQ(Requests("PUT") - puts, 0);
    EXPECT_EQ(Requests("DELETE") - deletes, int(weekly.size()));
    auto expected = added;
    for (const QString& name : weekly)
        expected.erase(name);
    EXPECT_EQ(Collection(), expected) << "every other resource with its ETag";
    ExpectCollectionIsExport();
}

TEST_F(PublishIdentityTest, WithoutTheSideFileTheCollectionStillEndsAsTheExport) {
    WriteEvents(Mixed());
    ASSERT_EQ(Publish().status, 0);
    ASSERT_EQ(Tool({"set", "1", events_, "--message", "Birthday, Anna (edited)"}).status, 0);
    ASSERT_EQ(Publish().status, 0);
    ASSERT_TRUE(QFile::remove(IdentityFilePath(events_)));
    const CliRun run = Publish();
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    ExpectCollectionIsExport();
}

} // namespace
