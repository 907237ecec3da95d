// The window's publish when the run refuses the collection because it is another file's: an
// outcome the test's server cannot give, so the run is a stand-in here.

#include "AppSettings.h"
#include "Clock.h"
#include "EventFiles.h"
#include "Publish.h"
#include "ScriptedDialogs.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "WindowPublisher.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>
#include <atomic>

namespace {

class WindowPublisherTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        file_ = WriteFile("b.tms", FileOf({Event("Jan151996", Yearly, 0, "birthday")}));
        ASSERT_TRUE(SavePublishSettings(store_, {"http://127.0.0.1:9/c/", {}, file_}));
    }
    QString Status() {
        const auto* label = window_.statusBar()->findChild<QLabel*>();
        return label ? label->text() : QString();
    }
    std::size_t Boxes() const { return dialogs_.Messages().size(); }

    QString file_;
    QMainWindow window_;
    ScriptedDialogs dialogs_;
    IniSettingsStore store_{PathOf("settings.ini")};
    FixedClock clock_{QDate(1996, 1, 15)};
    bool closed_ = false;
    std::atomic<int> runs_{0};
    WindowPublisher publisher_{window_,
                               dialogs_,
                               store_,
                               clock_,
                               closed_,
                               {},
                               [this](const QString&, const QDateTime&, const PublishTarget&) {
                                   ++runs_;
                                   PublishOutcome refused;
                                   refused.otherFile = "a.tms";
                                   refused.error = "the collection is published from a.tms";
                                   return refused;
                               }};
};

TEST_F(WindowPublisherTest, ARefusalShowsInTheStatusEveryTimeAndInABoxOnce) {
    for (int load = 1; load <= 2; ++load) {
        publisher_.Loaded(file_);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return runs_ == load && Status().startsWith("b.tms:"); }, 10000));
        EXPECT_EQ(Status(), "b.tms: Not published to http://127.0.0.1:9/c/: the collection is "
                            "published from a.tms");
        EXPECT_EQ(Boxes(), 1u) << "load " << load;
    }
    EXPECT_EQ(dialogs_.Messages().front().message.icon, MsgIcon::Critical);
    EXPECT_TRUE(dialogs_.Messages().front().message.text.contains("published from a.tms"));
    // Chosen again in the dialog, the refusal is said once more (in the box of the asked run).
    dialogs_.Then(
        ServerDialogResult{DialogOutcome::Chosen, "http://127.0.0.1:9/c/", {}, {}, file_});
    publisher_.ServerCommand(file_, {}, "Event Files (*.tms)|*.tms");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Boxes() == 2u; }, 10000));
    publisher_.Loaded(file_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs_ == 4; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().startsWith("b.tms:"); }, 10000));
    EXPECT_EQ(Boxes(), 2u);
}

} // namespace
