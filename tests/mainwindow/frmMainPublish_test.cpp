// The window's publish to the calendar server: beside the load, never in its way, its outcome
// in the window's status bar.

#include "EventFiles.h"
#include "ProgramTest.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <chrono>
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
    QString Status() {
        const auto* bar = Window().findChild<QStatusBar*>();
        const auto* label = bar ? bar->findChild<QLabel*>() : nullptr;
        return label ? label->text() : QString();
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
    QString events_;
};

TEST_F(PublishWindowTest, AServerThatHangsHoldsUpNoLoadAndAFailureShowsOnlyInTheStatus) {
    QTcpServer hanging; // takes the connection, never answers
    ASSERT_TRUE(hanging.listen(QHostAddress::LocalHost, 0));
    Store("Publish", "URL", QStringLiteral("http://127.0.0.1:%1/c/").arg(hanging.serverPort()));
    const auto started = std::chrono::steady_clock::now();
    frmMain& w = Start(events_);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(w.Controls().ReminderCount, 1);
    EXPECT_TRUE(Status().startsWith("Publishing to http://127.0.0.1:")) << Status().toStdString();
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().startsWith("Not published"); }, 20000))
        << Status().toStdString();
    EXPECT_EQ(Boxes(), 0u);
}

TEST_F(PublishWindowTest, AWindowThatClosesStopsAPublishThatHangs) {
    QTcpServer hanging;
    ASSERT_TRUE(hanging.listen(QHostAddress::LocalHost, 0));
    Store("Publish", "URL", QStringLiteral("http://127.0.0.1:%1/c/").arg(hanging.serverPort()));
    Start(events_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.hasPendingConnections(); }, 10000));
    const auto closing = std::chrono::steady_clock::now();
    program_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(3));
}

TEST_F(PublishWindowTest, TheEditorsSaveOfTheLoadedFileIsPublishedAndNoOtherFile) {
    QTcpServer nobody;
    ASSERT_TRUE(nobody.listen(QHostAddress::LocalHost, 0));
    Store("Publish", "URL", QStringLiteral("http://127.0.0.1:%1/c/").arg(nobody.serverPort()));
    nobody.close();
    frmMain& w = Start(events_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().startsWith("Not published"); }, 20000));
    w.EventFileSaved(WriteFile("other.tms", FileOf({Event("Jan151996", Yearly, 0, "other")})));
    EXPECT_TRUE(Status().startsWith("Not published")) << Status().toStdString();
    w.EventFileSaved(events_);
    EXPECT_TRUE(Status().startsWith("Publishing to")) << Status().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().startsWith("Not published"); }, 20000));
    EXPECT_EQ(Boxes(), 0u);
}

TEST_F(PublishWindowTest, TheServerDialogKeepsAddressAndUserAndPublishesAsAsked) {
    frmMain& w = Start(events_);
    EXPECT_EQ(w.findChild<QStatusBar*>(), nullptr); // no server: nothing of publishing shows

    // An address that plain HTTP may not reach is refused, and nothing is kept.
    dialogs_.Then(ServerDialogResult{DialogOutcome::Chosen, "http://192.0.2.1/cal/", "alice", {}});
    w.OptionsCommand(OptionsMenu::PublishServer);
    ASSERT_EQ(Boxes(), 1u);
    EXPECT_TRUE(dialogs_.Messages().back().message.text.contains("on this machine"));
    EXPECT_TRUE(OnDisk().Url.isEmpty());

    QTcpServer nobody;
    ASSERT_TRUE(nobody.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1/c/").arg(nobody.serverPort());
    nobody.close();
    dialogs_.Then(ServerDialogResult{DialogOutcome::Chosen, url, "alice", {}});
    w.OptionsCommand(OptionsMenu::PublishServer);
    EXPECT_EQ(OnDisk().Url, url);
    EXPECT_EQ(OnDisk().User, "alice");
    // Asked for, the outcome comes in a box too: here, no secret service holds the password.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Boxes() == 2u; }, 20000));
    EXPECT_TRUE(dialogs_.Messages().back().message.text.contains("secret service"))
        << dialogs_.Messages().back().message.text.toStdString();
    EXPECT_TRUE(Status().startsWith("Not published")) << Status().toStdString();
}

} // namespace
