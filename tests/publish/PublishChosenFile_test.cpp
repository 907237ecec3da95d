// The login's publish: the entry of autostart on --publish (or --sync), run as the desktop
// would, publishes (or syncs) the file chosen in the window's settings, never the AutoLoad file
// in its place.

#include "AppId.h"
#include "Autostart.h"
#include "CliProcess.h"
#include "EventFiles.h"
#include "RadicaleServer.h"
#include "TestSupport.h"

#include <QFileInfo>

namespace {

QString CliPath() {
    return QStringLiteral(TAMSEL_CLI_PATH);
}

// The login's publish has an entry of its own beside the one named by the plain AppId, so turning
// it on must not be confused with the other.
QString PublishEntry() {
    return AutostartEntryPath(QString::fromLatin1(AppId) + QStringLiteral(".Publish"));
}

// The command the login runs: publish or sync.
class PublishChosenFileTest : public IsolatedTest,
                              public ::testing::WithParamInterface<const char*> {
protected:
    // Two events in the chosen file against one in the AutoLoad file: the number published tells
    // which of them was taken.
    void SetUp() override {
        IsolatedTest::SetUp();
        chosen_ = WriteFile("chosen.tms", FileOf({Event(QDate(1990, 3, 15), Yearly, 0, "Anna"),
                                                  Event(QDate(1990, 7, 1), Yearly, 0, "Bob")}));
        autoLoad_ = WriteFile("auto.tms", FileOf({Event(QDate(1990, 5, 1), Yearly, 0, "other")}));
    }
    // AutoLoad is set in every case, so a wrong fallback to it is possible whenever file is empty.
    void Settings(const QString& url, const QString& file) {
        WriteSettingsFile("[Options]\nAutoLoad=" + autoLoad_.toUtf8() +
                          "\n[Publish]\nURL=" + url.toUtf8() + "\nFile=" + file.toUtf8() + "\n");
    }
    CliRun Autostart() {
        return RunProgram(CliPath(), {QStringLiteral("autostart"), QStringLiteral("on"),
                                      QStringLiteral("--") + Command()});
    }
    // The bare word is the program's subcommand; with two dashes before it, it is the option that
    // autostart takes.
    static QString Command() { return QString::fromLatin1(GetParam()); }
    QString chosen_, autoLoad_;
};

TEST_P(PublishChosenFileTest, TheLoginEntryPublishesTheChosenFile) {
    RadicaleServer server(PathOf("radicale"));
    ASSERT_TRUE(server.Start()) << server.Problem().toStdString();
    Settings(server.Url(), chosen_);
    const CliRun on = Autostart();
    ASSERT_EQ(on.status, 0) << on.err.toStdString();
    // The desktop runs the entry's command line at login.
    const QByteArray entry = ReadFile(PublishEntry());
    const qsizetype at = entry.indexOf("\nExec=");
    ASSERT_GE(at, 0) << entry.toStdString();
    // The match begins at the newline before "Exec=", so the value starts 6 characters on and runs
    // to the next newline. With at 10 and that newline at 30, mid takes 14 characters from 16.
    // Splitting at spaces holds only while the program's path has none.
    const QStringList exec =
        QString::fromUtf8(entry.mid(at + 6, entry.indexOf('\n', at + 1) - at - 6))
            .split(' ', Qt::SkipEmptyParts);
    ASSERT_GE(exec.size(), 2);
    EXPECT_EQ(exec.mid(1), QStringList{Command()});
    // No file or address is passed, so both must come from the settings.
    const CliRun login = RunProgram(exec.front(), exec.mid(1));
    EXPECT_EQ(login.status, 0) << login.err.toStdString();
    EXPECT_TRUE(
        login.out.startsWith(Command() == "sync" ? "Synced 2 events" : "Published 2 events"))
        << login.out.toStdString();
    // The collection itself must hold both events, whatever the output claims.
    EXPECT_EQ(server.Collection().size(), 2u) << server.Problem().toStdString();
}

TEST_P(PublishChosenFileTest, WithoutAServerOrAFileAutostartIsRefusedAndWritesNothing) {
    // Each pair lacks one half: first an address without a file, then a file without an address.
    for (const auto& [url, file] : {std::pair<QString, QString>{"http://127.0.0.1:9/c/", {}},
                                    std::pair<QString, QString>{{}, chosen_}}) {
        Settings(url, file);
        const CliRun on = Autostart();
        // Autostart refuses with 1, while the command started directly without a file ends with 2.
        EXPECT_EQ(on.status, 1);
        EXPECT_TRUE(QString::fromUtf8(on.err).contains(
            url.isEmpty() ? QString("No calendar server is set")
                          : "No event file is chosen to " + Command()))
            << on.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(PublishEntry()));
        // A refusal must not leave the plain entry behind either.
        EXPECT_FALSE(QFileInfo::exists(AutostartEntryPath(QString::fromLatin1(AppId))));
        // Nor does the publish it would run take the AutoLoad file in its place.
        if (!url.isEmpty()) {
            const CliRun publish = RunProgram(CliPath(), {Command()});
            EXPECT_EQ(publish.status, 2);
            EXPECT_TRUE(QString::fromUtf8(publish.err).contains("none chosen to " + Command()))
                << publish.err.toStdString();
        }
    }
}

// Runs each test above twice, once per command; GetParam gives the word.
INSTANTIATE_TEST_SUITE_P(Commands, PublishChosenFileTest, ::testing::Values("publish", "sync"));

} // namespace
