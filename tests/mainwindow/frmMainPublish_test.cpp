// The window's publish to the calendar server: beside the load, never in its way, its outcome
// in the window's status bar.

#include "EventFiles.h"
#include "ProgramTest.h"
#include "RadicaleServer.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <chrono>
#include <map>
#include <vector>

namespace {

class PublishWindowTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        qputenv("XDG_STATE_HOME", QFile::encodeName(PathOf("state")));
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        events_ = WriteFile("e.tms", FileOf({Event("Jan151996", Yearly, 0, "Today's one"),
                                             Event("Mar011996", Yearly, 3, "not due yet")}));
    }
    const QLabel* StatusLabel() {
        const auto* bar = Window().findChild<QStatusBar*>();
        return bar ? bar->findChild<QLabel*>() : nullptr;
    }
    QString Status() { return StatusLabel() ? StatusLabel()->text() : QString(); }
    QString Tip() { return StatusLabel() ? StatusLabel()->toolTip() : QString(); }
    // The server and the file published there, as the next program reads them.
    void Publishes(const QString& url, const QString& file) {
        Store("Publish", "URL", url);
        Store("Publish", "File", file);
    }
    std::size_t Boxes() const {
        std::size_t n = 0;
        for (const auto& call : dialogs_.Calls())
            n += call.kind == ScriptedDialogs::Call::Message;
        return n;
    }
    // The server and user as a new run would read them from the disk.
    PublishSettings OnDisk() {
        IniSettingsStore store(IniPath());
        return ReadPublishSettings(store);
    }
    // The list's lines as the window shows them.
    QStringList Lines(frmMain& w) {
        QStringList lines;
        for (int i = 0; i < w.Controls().Lst->count(); ++i)
            lines << w.Controls().Lst->item(i)->text();
        return lines;
    }
    // The resource whose event's summary is summary, as the phone lists them.
    static QString ResourceOf(const RadicaleServer& server, const QString& summary) {
        const CliRun run = server.Probe({"events"});
        for (const QByteArray& line : run.out.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() >= 4 && QString::fromUtf8(fields[3]) == summary)
                return QString::fromUtf8(fields[0]);
        }
        return {};
    }
    QString events_;
};

TEST_F(PublishWindowTest, AServerThatHangsHoldsUpNoLoadAndAFailureShowsOnlyInTheStatus) {
    QTcpServer hanging; // takes the connection, never answers
    ASSERT_TRUE(hanging.listen(QHostAddress::LocalHost, 0));
    Publishes(QStringLiteral("http://127.0.0.1:%1/c/").arg(hanging.serverPort()), events_);
    const auto started = std::chrono::steady_clock::now();
    frmMain& w = Start(events_);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(w.Controls().ReminderCount, 1);
    EXPECT_TRUE(Status().startsWith("Publishing e.tms to http://127.0.0.1:"))
        << Status().toStdString();
    // The status bar takes its room from the list and the message, never covers them: below
    // them it leaves the margin the window leaves without it.
    auto* bar = w.findChild<QStatusBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->height() > 0; }, 5000));
    const auto margins = [&](int below) {
        std::vector<int> m;
        for (const QWidget* control : {static_cast<const QWidget*>(w.Controls().Lst),
                                       static_cast<const QWidget*>(w.Controls().Txt)})
            m.push_back(below - control->mapTo(&w, QPoint(0, control->height())).y());
        return m;
    };
    const std::vector<int> withBar = margins(bar->geometry().top());
    bar->hide();
    const int height = w.height();
    w.resize(w.width(), height + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.height() == height + 1; }, 5000));
    w.resize(w.width(), height);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.height() == height; }, 5000));
    const std::vector<int> withoutBar = margins(w.height());
    for (std::size_t i = 0; i < withBar.size(); ++i)
        EXPECT_NEAR(withBar[i], withoutBar[i], 1) << i;
    bar->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.hasPendingConnections(); }, 10000));
    // The server goes away: the publish ends with its reason, shown in the status only.
    hanging.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().startsWith("e.tms: Not published"); }, 20000))
        << Status().toStdString();
    EXPECT_EQ(Boxes(), 0u);
}

TEST_F(PublishWindowTest, AWindowThatClosesStopsAPublishThatHangs) {
    QTcpServer hanging;
    ASSERT_TRUE(hanging.listen(QHostAddress::LocalHost, 0));
    Publishes(QStringLiteral("http://127.0.0.1:%1/c/").arg(hanging.serverPort()), events_);
    Start(events_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.hasPendingConnections(); }, 10000));
    const auto closing = std::chrono::steady_clock::now();
    program_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(3));
}

TEST_F(PublishWindowTest, TheEditorsSaveOfTheChosenFileIsPublishedAndNoOtherFile) {
    QTcpServer nobody;
    ASSERT_TRUE(nobody.listen(QHostAddress::LocalHost, 0));
    Publishes(QStringLiteral("http://127.0.0.1:%1/c/").arg(nobody.serverPort()), events_);
    nobody.close();
    const QString other = WriteFile("other.tms", FileOf({Event("Jan151996", Yearly, 0, "other")}));
    frmMain& w = Start(events_);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith("e.tms: Not published"); }, 20000));
    w.EventFileSaved(other);
    EXPECT_TRUE(Status().startsWith("e.tms: Not published")) << Status().toStdString();
    // The chosen file's save publishes it, whichever file the window has loaded.
    w.LoadWithoutDialog(other);
    ASSERT_EQ(w.Controls().CurrentFile, other);
    w.EventFileSaved(events_);
    EXPECT_TRUE(Status().startsWith("Publishing e.tms to")) << Status().toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith("e.tms: Not published"); }, 20000));
    EXPECT_EQ(Boxes(), 0u);
}

TEST_F(PublishWindowTest, TheServerDialogKeepsAddressAndUserAndPublishesAsAsked) {
    frmMain& w = Start(events_);
    EXPECT_EQ(w.findChild<QStatusBar*>(), nullptr); // no server: nothing of publishing shows

    // An address that plain HTTP may not reach is refused, and nothing is kept.
    dialogs_.Then(
        ServerDialogResult{DialogOutcome::Chosen, "http://192.0.2.1/cal/", "alice", {}, events_});
    w.OptionsCommand(OptionsMenu::PublishServer);
    ASSERT_EQ(Boxes(), 1u);
    EXPECT_TRUE(dialogs_.Messages().back().message.text.contains("on this machine"));
    EXPECT_TRUE(OnDisk().Url.isEmpty());

    QTcpServer nobody;
    ASSERT_TRUE(nobody.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1/c/").arg(nobody.serverPort());
    nobody.close();
    dialogs_.Then(ServerDialogResult{DialogOutcome::Chosen, url, "alice", {}, events_});
    w.OptionsCommand(OptionsMenu::PublishServer);
    EXPECT_EQ(OnDisk().Url, url);
    EXPECT_EQ(OnDisk().User, "alice");
    EXPECT_FALSE(OnDisk().Sync);
    // Asked for, the outcome comes in a box too: here, no secret service holds the password.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Boxes() == 2u; }, 20000));
    EXPECT_TRUE(dialogs_.Messages().back().message.text.contains("secret service"))
        << dialogs_.Messages().back().message.text.toStdString();
    EXPECT_TRUE(Status().startsWith("e.tms: Not published")) << Status().toStdString();

    // Syncing chosen: kept, and the run asked for is a sync, its outcome in a box as well.
    dialogs_.Then(ServerDialogResult{DialogOutcome::Chosen, url, "alice", {}, events_, true});
    w.OptionsCommand(OptionsMenu::PublishServer);
    EXPECT_TRUE(OnDisk().Sync);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Boxes() == 3u; }, 20000));
    EXPECT_TRUE(dialogs_.Messages().back().message.text.startsWith("e.tms: Not synced"))
        << dialogs_.Messages().back().message.text.toStdString();
    EXPECT_TRUE(Status().startsWith("e.tms: Not synced")) << Status().toStdString();
}

TEST_F(PublishWindowTest, OnlyTheChosenFileIsPublishedAndAnotherLoadLeavesTheCollection) {
    RadicaleServer server(PathOf("radicale"));
    ASSERT_TRUE(server.Start()) << server.Problem().toStdString();
    Publishes(server.Url(), events_);
    ASSERT_TRUE(QDir().mkpath(PathOf("elsewhere")));
    const QString other = WriteFile("other.tms", FileOf({Event("Jan161996", Yearly, 0, "other")}));
    const QString namesake =
        WriteFile("elsewhere/e.tms", FileOf({Event("Jan171996", Yearly, 0, "namesake")}));
    const QString link = PathOf("link.tms");
    ASSERT_TRUE(QFile::link(events_, link));

    frmMain& w = Start(events_);
    EXPECT_EQ(Status(), "Publishing e.tms to " + server.Url() + "...");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith("e.tms: Published 2 events"); }, 60000))
        << Status().toStdString();
    const std::map<QString, QString> first = server.Collection();
    ASSERT_EQ(first.size(), 2u) << server.Problem().toStdString();
    const int puts = server.Requests("PUT");

    // Another file, also one of the same name in another folder: no publish starts, the chosen
    // file's outcome stays in view and the tip says why.
    for (const QString& loaded : {other, namesake}) {
        w.LoadWithoutDialog(loaded);
        ASSERT_EQ(w.Controls().CurrentFile, loaded);
        EXPECT_TRUE(Status().startsWith("e.tms: Published 2 events")) << Status().toStdString();
        EXPECT_TRUE(Tip().startsWith(QFileInfo(loaded).fileName() + " is not published: only " +
                                     events_ + " is"))
            << Tip().toStdString();
        EXPECT_EQ(server.Collection(), first);
    }
    EXPECT_EQ(server.Requests("PUT"), puts);
    EXPECT_EQ(server.Requests("DELETE"), 0);

    // A link to the chosen file, and a relative path to it, name the same file.
    w.LoadWithoutDialog(link);
    EXPECT_TRUE(Status().startsWith("Publishing e.tms to")) << Status().toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith("e.tms: Published 2 events"); }, 60000));
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(PathOf("elsewhere")));
    w.LoadWithoutDialog("../e.tms");
    QDir::setCurrent(home);
    EXPECT_TRUE(Status().startsWith("Publishing e.tms to")) << Status().toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith("e.tms: Published 2 events"); }, 60000));
    EXPECT_EQ(server.Collection(), first);
    EXPECT_EQ(Boxes(), 0u);
}

TEST_F(PublishWindowTest, BeforeAnyPublishAnotherFilesLoadSaysItIsNotPublished) {
    Publishes("http://127.0.0.1:9/c/", events_);
    const QString other = WriteFile("other.tms", FileOf({Event("Jan161996", Yearly, 0, "other")}));
    Start(other);
    EXPECT_EQ(Status(), "Not publishing other.tms: only e.tms goes to http://127.0.0.1:9/c/.");

    // An address with no file chosen (set by hand, or by an older run) publishes nothing.
    Store("Publish", "File", "");
    Start(events_);
    EXPECT_TRUE(Status().startsWith("Not publishing: no event file is chosen"))
        << Status().toStdString();
}

TEST_F(PublishWindowTest, TheDialogOffersTheChosenFileElseTheAutoLoadFileElseTheLoadedOne) {
    const QString autoLoad = WriteFile("auto.tms", FileOf({Event("Jan151996", Yearly, 0, "a")}));
    const QString chosen = WriteFile("chosen.tms", FileOf({Event("Jan151996", Yearly, 0, "c")}));
    struct Case {
        QString file, autoLoad, offered;
    };
    for (const Case& c :
         {Case{chosen, autoLoad, chosen}, Case{{}, autoLoad, autoLoad}, Case{{}, {}, events_}}) {
        Store("Publish", "File", c.file);
        Store("Options", "AutoLoad", c.autoLoad);
        frmMain& w = Start(events_);
        dialogs_.ClearCalls();
        dialogs_.Then(ServerDialogResult{DialogOutcome::Cancelled, {}, {}, {}, {}});
        w.OptionsCommand(OptionsMenu::PublishServer);
        ASSERT_EQ(dialogs_.Calls().size(), 1u);
        const ServerDialogRequest& asked = dialogs_.Calls().back().server;
        EXPECT_EQ(asked.file, c.offered) << c.offered.toStdString();
        // Its Browse button chooses among event files, starting at the file of the field.
        EXPECT_EQ(asked.browse.kind, FileDialogKind::Open);
        EXPECT_TRUE(asked.browse.filter.contains("*.tms"));
        EXPECT_TRUE(asked.browse.fileMustExist);
    }
}

TEST_F(PublishWindowTest, TheDialogKeepsTheFileAsAFullPathAndRefusesNoneOrAMissingOne) {
    qputenv("HOME", QFile::encodeName(PathOf("home")));
    ASSERT_TRUE(QDir().mkpath(PathOf("home/cal")));
    const QString inHome =
        WriteFile("home/cal/b.tms", FileOf({Event("Jan151996", Yearly, 0, "birthday")}));
    frmMain& w = Start(events_);
    QTcpServer nobody;
    ASSERT_TRUE(nobody.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1/c/").arg(nobody.serverPort());
    nobody.close();

    // No file, or one that is not there: said, and nothing is kept.
    for (const QString& file : {QString(), PathOf("missing.tms")}) {
        dialogs_.Then(ServerDialogResult{DialogOutcome::Chosen, url, {}, {}, file});
        w.OptionsCommand(OptionsMenu::PublishServer);
        ASSERT_FALSE(dialogs_.Messages().empty());
        EXPECT_EQ(dialogs_.Messages().back().message.icon, MsgIcon::Critical);
        EXPECT_TRUE(OnDisk().Url.isEmpty());
    }
    const std::size_t boxes = Boxes();
    // A relative name is taken from the home folder, as the AutoLoad file is, and kept in full;
    // the publish asked for is of that file, not of the window's.
    dialogs_.Then(ServerDialogResult{DialogOutcome::Chosen, url, {}, {}, "cal/b.tms"});
    w.OptionsCommand(OptionsMenu::PublishServer);
    EXPECT_EQ(OnDisk().File, inHome);
    EXPECT_EQ(OnDisk().Url, url);
    EXPECT_TRUE(Status().startsWith("Publishing b.tms to")) << Status().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Boxes() == boxes + 1; }, 20000));
    EXPECT_TRUE(dialogs_.Messages().back().message.text.startsWith("b.tms: Not published"))
        << dialogs_.Messages().back().message.text.toStdString();
}

// Syncing: what the phone changed comes into the file at the next load and shows in the list;
// the reload that follows syncs once more, finds nothing and writes nothing.
TEST_F(PublishWindowTest, APhonesEditAppearsInTheListAfterALoadAndTheReloadSyncsNoFurther) {
    RadicaleServer server(PathOf("radicale"));
    ASSERT_TRUE(server.Start()) << server.Problem().toStdString();
    Publishes(server.Url(), events_);
    Store("Publish", "Sync", "1");
    frmMain& w = Start(events_);
    EXPECT_EQ(Status(), "Syncing e.tms with " + server.Url() + "...");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith("e.tms: Synced 2 events"); }, 60000))
        << Status().toStdString();
    const QString resource = ResourceOf(server, "Today's one");
    ASSERT_FALSE(resource.isEmpty());
    ASSERT_EQ(server.Probe({"edit", resource, "Edited on the phone"}).status, 0);
    const QByteArray before = ReadFile(events_);

    w.LoadWithoutDialog(events_);
    // The list's one reminder, its message shown below it.
    const auto shown = [&] { return w.Controls().Txt->toPlainText(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().contains("Edited on the phone"); }, 60000))
        << shown().toStdString() << "\n"
        << Status().toStdString();
    EXPECT_NE(ReadFile(events_), before);
    EXPECT_EQ(Lines(w).size(), 1);
    // The reload's own sync: nothing changed on either side, so the file stays as it is.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Status().startsWith("e.tms: Synced 2 events") &&
                   Status().contains("in the file 0 changed, 0 added, 0 deleted");
        },
        60000))
        << Status().toStdString();
    // No third sync follows: the second wrote nothing that would load the file again.
    EXPECT_FALSE(Status().startsWith("Syncing")) << Status().toStdString();
    EXPECT_EQ(Boxes(), 0u);
    EXPECT_EQ(OnDisk().Sync, true);
}

TEST_F(PublishWindowTest, ASyncRefusedShowsInTheStatusAndOnceInABox) {
    RadicaleServer server(PathOf("radicale"));
    ASSERT_TRUE(server.Start()) << server.Problem().toStdString();
    Publishes(server.Url(), events_);
    Store("Publish", "Sync", "1");
    frmMain& w = Start(events_);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith("e.tms: Synced 2 events"); }, 60000))
        << Status().toStdString();
    // Emptied on the server: taken for a mistake, not for every event deleted there.
    ASSERT_EQ(server.Probe({"empty"}).status, 0);
    const QByteArray before = ReadFile(events_);
    for (int load = 0; load < 2; ++load) {
        w.LoadWithoutDialog(events_);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Status().startsWith("e.tms: Not synced with"); }, 60000))
            << Status().toStdString();
        EXPECT_TRUE(Status().contains("holds no events")) << Status().toStdString();
        EXPECT_EQ(Boxes(), 1u) << load;
        EXPECT_EQ(ReadFile(events_), before);
        EXPECT_EQ(Lines(w).size(), 1);
    }
    EXPECT_TRUE(dialogs_.Messages().back().message.text.contains("holds no events"));
}

} // namespace
