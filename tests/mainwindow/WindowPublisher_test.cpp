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

// The publisher gets a run callback that refuses unless the target says to replace, and then
// reports success. The tests follow the outcome through the status bar label and the recorded
// message boxes.
class WindowPublisherTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        file_ = WriteFile("b.tms", FileOf({Event("Jan151996", Yearly, 0, "birthday")}));
        // The settings name file_ as the file to publish, so Loaded(file_) in the tests starts a
        // run.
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
    // Atomic, since the callback need not run on the thread that polls the counts.
    std::atomic<int> runs_{0};
    WindowPublisher publisher_{
        window_,
        dialogs_,
        store_,
        clock_,
        closed_,
        {},
        [this](const QString&, const QDateTime&, const PublishTarget& target) {
            // Counted before the outcome is returned, so a test that needs the result must wait
            // for the status as well as for this count.
            ++runs_;
            PublishOutcome outcome;
            if (target.replace) {
                ++replaced_;
                outcome.published = true;
                outcome.replacedFile = "a.tms";
                return outcome;
            }
            outcome.otherFile = "a.tms";
            outcome.error = "the collection is published from a.tms";
            return outcome;
        }};
    std::atomic<int> replaced_{0};
};

TEST_F(WindowPublisherTest, ARefusalShowsInTheStatusEveryTimeAndAsksOnce) {
    dialogs_.Then(MsgAnswer::No);
    // Both rounds expect one box in total: the first refusal asks, the second changes only the
    // status text.
    for (int load = 1; load <= 2; ++load) {
        publisher_.Loaded(file_);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return runs_ == load && Status().startsWith("b.tms:"); }, 10000));
        EXPECT_EQ(Status(), "b.tms: Not published to http://127.0.0.1:9/c/: the collection is "
                            "published from a.tms");
        EXPECT_EQ(Boxes(), 1u) << "load " << load;
    }
    const MessageBoxRequest question = dialogs_.Messages().front().message;
    EXPECT_EQ(question.buttons, MsgButtons::YesNo);
    // The second of the two buttons is No, so a careless Enter replaces nothing.
    EXPECT_EQ(question.defaultButton, 2); // Enter keeps the collection as it is
    EXPECT_TRUE(question.text.contains("published from a.tms"));
    EXPECT_TRUE(question.text.contains("mirror " + file_ + " instead? The events of a.tms"));
    EXPECT_EQ(replaced_, 0);
    // Chosen again in the dialog, the refusal is asked once more.
    dialogs_.Then(
        ServerDialogResult{DialogOutcome::Chosen, "http://127.0.0.1:9/c/", {}, {}, file_});
    dialogs_.Then(MsgAnswer::No);
    publisher_.ServerCommand(file_, {}, "Event Files (*.tms)|*.tms");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Boxes() == 2u; }, 10000));
    publisher_.Loaded(file_);
    // Two loads and the run from the dialog make three; this load is the fourth. It is refused
    // too, yet the box count stays at 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs_ == 4; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().startsWith("b.tms:"); }, 10000));
    EXPECT_EQ(Boxes(), 2u);
    EXPECT_EQ(dialogs_.Unanswered(), 0u);
}

TEST_F(WindowPublisherTest, YesToTheRefusalMakesTheCollectionMirrorTheChosenFile) {
    dialogs_.Then(MsgAnswer::Yes);
    publisher_.Loaded(file_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced_ == 1; }, 10000));
    // Run 1 is refused and run 2 is the replacement. The count rises before the result is shown,
    // so the wait also needs the status text to have lost its progress dots.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs_ == 2 && !Status().contains("..."); }, 10000));
    EXPECT_TRUE(Status().startsWith("b.tms: Published")) << Status().toStdString();
    // The run the answer asked for says its outcome, as a run asked for in the dialog does.
    ASSERT_EQ(Boxes(), 2u);
    EXPECT_TRUE(dialogs_.Messages().back().message.text.startsWith("b.tms: Published"));
}

} // namespace
