/*
 * Publishes an event file with the command-line tool to a Radicale server started for each test,
 * then looks at the result through a second client. SetUp writes the password file, starts the
 * server and has the probe make the collection. WriteEvents has to run before Publish or
 * ExpectCollectionIsExport, because both hand the tool the path kept in events_.
 */
#include "PublishCliTest.h"

#include "EventFiles.h"

#include <QDate>
#include <QFile>

void PublishCliTest::SetUp() {
    IsolatedTest::SetUp();
    qputenv("XDG_STATE_HOME", QFile::encodeName(PathOf("state")));
    // No secret service here: the tool must not wait for one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    passwordFile_ = WriteFile("password", Password + "\n");
    QFile::setPermissions(passwordFile_, QFile::ReadOwner | QFile::WriteOwner);
    // The server reads the password file in Start(), so the file has to be written before that.
    // Its closing newline is dropped there.
    server_ = std::make_unique<RadicaleServer>(PathOf("radicale"), "alice", passwordFile_);
    ASSERT_TRUE(server_->Start()) << server_->Problem().toStdString();
    url_ = server_->Url();
    const CliRun made = Probe({"make"});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
}

void PublishCliTest::TearDown() {
    // The server goes first: its storage and log lie in the folder that the base class then
    // removes.
    server_.reset();
    IsolatedTest::TearDown();
}

CliRun PublishCliTest::Publish(QStringList extra, const QString& url) const {
    QStringList args{"publish", events_, "--url",           url.isEmpty() ? url_ : url,
                     "--user",  "alice", "--password-file", passwordFile_};
    return RunProgram(QStringLiteral(TAMSEL_CLI_PATH), args + extra);
}

std::map<QString, QString> PublishCliTest::Collection() const {
    // A failed probe and an empty collection both give an empty map; the check of Problem() tells
    // them apart.
    auto etags = server_->Collection();
    EXPECT_TRUE(server_->Problem().isEmpty()) << server_->Problem().toStdString();
    return etags;
}

void PublishCliTest::ExpectCollectionIsExport() const {
    // The export is made anew on each call, so it reflects the events_ file as it is now. An
    // ASSERT ends only this function, so the calling test goes on after a failure here.
    const CliRun exported = RunProgram(QStringLiteral(TAMSEL_CLI_PATH), {"export", events_});
    ASSERT_EQ(exported.status, 0);
    const QString ics = WriteFile("export.ics", exported.out);
    const CliRun compared = Probe({"compare", ics, QDate::currentDate().toString(Qt::ISODate)});
    EXPECT_EQ(compared.status, 0) << compared.out.toStdString() << compared.err.toStdString();
}

void PublishCliTest::WriteEvents(const std::vector<EventRecord>& events) {
    events_ = WriteFile("events.dat", FileOf(events));
}

std::vector<EventRecord> PublishCliTest::Mixed() {
    // Dates counted from today keep the events near the day of the run, while 31 January and 29
    // February are fixed because shorter months and common years lack those days.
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
