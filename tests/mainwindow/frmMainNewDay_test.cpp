/*
 * Tests how the main window follows a change of date, using the fixture's settable clock in place
 * of the real one. A test usually starts the window on a Monday, moves the clock, lets the window
 * notice through its timer, DayTick or an activation, and then reads the date label, banner,
 * message and file. The cases cover a plain midnight, a jump of several days, a missing file, an
 * open dialog, the exit time-out and a file changed on disk. Dialog calls are observed through the
 * fixture's recorder or through HookedDialogs, which can run test code while a dialog is open.
 */
#include "CodePage.h"
#include "DateText.h"
#include "DialogService.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "HiddenTexts.h"
#include "ProgramTest.h"
#include "frmMain.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace {

// The tests count from this date, which must stay in step with the dates in the event files:
// addDays(1) is Tuesday, Jan 16, and addDays(5) is Saturday, Jan 20.
const QDate Monday(1996, 1, 15);

// Monday's reminder, Tuesday's one-time event (with its clean-up question) and Saturday's.
QByteArray OneADay() {
    // No two events share a date, so a list of one entry together with its message text tells
    // which day was loaded.
    return FileOf({Event("Jan151996", Yearly, 0, "Monday's birthday"),
                   Event("Jan161996", Once, 0, "Tuesday's dentist", {.CleanUp = 1}),
                   Event("Jan201996", Yearly, 0, "Saturday's party")});
}

QString DateLabel(QDate day) {
    return QStringLiteral("Date: ") + FromAnsi(FormatLongDate(day));
}

class NewDayTest : public ProgramTest {
protected:
    QString Label() { return Window().Controls().Lbl[1]->text(); }
    QString Banner() { return Window().Controls().Lbl[3]->text(); }
    QString Message() { return Window().Controls().Txt->toPlainText(); }
    // Counts in the fixture's recorder since its last ClearCalls. Tests that hand their own
    // HookedDialogs to Start collect the questions in its hook instead.
    int CleanUpQuestions() const {
        int n = 0;
        for (const auto& call : dialogs_.Messages())
            n += call.message.title == QStringLiteral("Confirm Clean Up");
        return n;
    }
};

TEST_F(NewDayTest, MidnightLoadsTheFileAgainWithTheNewDay) {
    const QString path = WriteFile(QStringLiteral("days.tms"), OneADay());
    // Starts 300 ms before midnight. Nothing in this test calls DayTick, so the window itself has
    // to notice the new day within the 3 seconds allowed below.
    clock_.Set(QDateTime(Monday, QTime(23, 59, 59, 700)));
    Start(path);
    ASSERT_EQ(Label(), DateLabel(Monday));
    ASSERT_EQ(Message(), QStringLiteral("Monday's birthday"));

    clock_.Set(QDateTime(Monday.addDays(1), QTime(0, 0, 0, 100)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Label() == DateLabel(Monday.addDays(1)); }, 3000));
    EXPECT_EQ(Window().Controls().Lst->count(), 1);
    EXPECT_EQ(Banner(), QStringLiteral("Today!!"));
    EXPECT_EQ(Message(), QStringLiteral("Tuesday's dentist"));
    // The clean-up question of the new day's one-time event, answered No: the event stays.
    EXPECT_EQ(CleanUpQuestions(), 1);
    EXPECT_TRUE(ReadFile(path).contains("Tuesday's dentist"));
    EXPECT_EQ(Window().Controls().CurrentFileStamp, FileStamp(path));
}

TEST_F(NewDayTest, AJumpOfDaysIsCaughtByTheMinuteCheckAndByAnActivation) {
    const QString path = WriteFile(QStringLiteral("days.tms"), OneADay());
    const struct {
        const char* name;
        std::function<void(frmMain&)> notice;
    } ways[] = {
        {"the minute check", [](frmMain& w) { w.DayTick(); }},
        {"an activation", [](frmMain& w) { w.OnFocusWindowChanged(w.windowHandle()); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Set back in each round before Start; otherwise the second round would begin on the
        // Saturday the first one left behind, with no jump to notice.
        clock_.Set(Monday);
        frmMain& w = Start(path);
        // Drops whatever the start showed, so that the boxes counted below come from the jump
        // alone.
        dialogs_.ClearCalls();
        clock_.Set(QDateTime(Monday.addDays(5), QTime(8, 30))); // resumed on Saturday
        way.notice(w);
        EXPECT_EQ(Label(), DateLabel(Monday.addDays(5)));
        ASSERT_EQ(w.Controls().Lst->count(), 1);
        EXPECT_EQ(Message(), QStringLiteral("Saturday's party"));
        EXPECT_EQ(Banner(), QStringLiteral("Today!!"));
        EXPECT_EQ(CleanUpQuestions(), 0); // Tuesday's event is past, not due
        // What fell in the days the window slept through is told.
        const auto boxes = dialogs_.Messages();
        ASSERT_EQ(boxes.size(), 1u);
        // Only the 16th is named: Monday the 15th was on show before the jump, and the 20th is
        // today's entry in the list.
        EXPECT_EQ(boxes[0].message.text, QStringLiteral("While Tamsl 4.00 was not running:\r\n"
                                                        "Jan 16, 1996  Tuesday's dentist"));
        dialogs_.ClearCalls();
        // Ends this round's program so that the next Start begins afresh; w must not be used after
        // this.
        program_.reset();
    }

    // Without a file, the date label follows alone.
    clock_.Set(Monday);
    frmMain& w = Start();
    clock_.Set(Monday.addDays(1));
    w.DayTick();
    EXPECT_EQ(Label(), DateLabel(Monday.addDays(1)));
    EXPECT_TRUE(dialogs_.Messages().empty());
}

// With nothing to load, Monday's entry stays in the list while the label moves to Tuesday, so the
// banner for the same event becomes "Yesterday!". The missing file brings up no dialog.
TEST_F(NewDayTest, AFileThatIsGoneKeepsItsListAndCountsTheBannerFromTheNewDay) {
    const QString path = WriteFile(QStringLiteral("days.tms"), OneADay());
    frmMain& w = Start(path);
    ASSERT_TRUE(QFile::remove(path));
    dialogs_.ClearCalls();
    clock_.Set(Monday.addDays(1));
    w.DayTick();
    EXPECT_EQ(Label(), DateLabel(Monday.addDays(1)));
    EXPECT_EQ(w.Controls().Lst->count(), 1);
    EXPECT_EQ(Banner(), QStringLiteral("Yesterday!"));
    EXPECT_TRUE(dialogs_.Calls().empty());
}

// The program's dialogs, whose font dialog runs the test's code while it is open.
class HookedDialogs final : public DialogService {
public:
    using DialogService::DialogService;
    std::function<void()> whileFontDialogOpen;
    // Answers every message box; none: No.
    std::function<MsgAnswer(const MessageBoxRequest&)> onMessage;

protected:
    MsgAnswer ShowMessage(const MessageBoxRequest& request) override {
        // No is the default because it leaves events in the file and changed files unloaded unless
        // a test asks for more.
        return onMessage ? onMessage(request) : MsgAnswer::No;
    }
    QString ShowInput(const InputBoxRequest&) override { return {}; }
    FileDialogResult ShowFileDialog(const FileDialogRequest&) override { return {}; }
    FontDialogResult ShowFontDialog(const FontDialogRequest&) override {
        // Runs before the return, so to the calling window the font dialog is still open during
        // the hook.
        if (whileFontDialogOpen)
            whileFontDialogOpen();
        return {};
    }
    void ShowPointer(Pointer) override {}
};

TEST_F(NewDayTest, ANewDayWhileABoxIsOpenLoadsAfterItCloses) {
    const QString path = WriteFile(QStringLiteral("days.tms"), OneADay());
    HookedDialogs dialogs(AppTitle());
    frmMain& w = Start(path, &dialogs);
    QString labelInside, messageInside;
    // Both ways of noticing a day are tried inside the dialog. The texts are captured here because
    // they have changed by the time the outer checks run.
    dialogs.whileFontDialogOpen = [&] {
        clock_.Set(QDateTime(Monday.addDays(1), QTime(0, 0, 5)));
        w.DayTick();
        w.OnFocusWindowChanged(w.windowHandle());
        labelInside = Label();
        messageInside = Message();
    };
    w.OptionsCommand(OptionsMenu::Font);
    EXPECT_EQ(labelInside, DateLabel(Monday));
    EXPECT_EQ(messageInside, QStringLiteral("Monday's birthday"));
    // The postponed load need not have happened when OptionsCommand returns, so events are
    // processed until Tuesday's message appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Message() == QStringLiteral("Tuesday's dentist"); }));
    EXPECT_EQ(Label(), DateLabel(Monday.addDays(1)));
}

TEST_F(NewDayTest, TheExitTimeOutRunsOnOverANewDayAndAnEndedWindowDoesNothing) {
    const QString path =
        WriteFile(QStringLiteral("quiet.tms"), FileOf({Event("Jun011996", Yearly, 3, "far away")}));
    Store("Setup", "TimeOut", "3");
    frmMain& w = Start(path);
    const QString listFile = program_->scratch.ListFile.path;
    // First of the three ticks that TimeOut 3 allows. Two more after the day change end the
    // program, 1 + 2 = 3, which shows that DayTick did not start the count again.
    w.TmrTick();
    clock_.Set(Monday.addDays(1));
    w.DayTick(); // nothing due on Tuesday either: the time-out goes on
    ASSERT_EQ(Label(), DateLabel(Monday.addDays(1)));
    ASSERT_TRUE(w.Controls().Tmr->isActive());
    w.TmrTick();
    w.TmrTick();
    ASSERT_EQ(windows_.ends, 1);
    ASSERT_FALSE(QFileInfo::exists(listFile));

    dialogs_.ClearCalls();
    const QByteArray before = ReadFile(path);
    clock_.Set(Monday.addDays(2));
    w.DayTick();
    w.OnFocusWindowChanged(w.windowHandle());
    // Whatever the window might have queued for itself runs before the look.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The clock is on the 17th, yet the label still reads the 16th: neither call has touched the
    // ended window.
    EXPECT_EQ(Label(), DateLabel(Monday.addDays(1)));
    EXPECT_FALSE(QFileInfo::exists(listFile));
    EXPECT_TRUE(dialogs_.Calls().empty());
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(windows_.ends, 1);
}

// The new day's load stops the exit time-out first, as every File command does: a clean-up
// question of the new day waits for its answer however long the time-out is, and once the
// question is answered the user has touched the window.
TEST_F(NewDayTest, TheExitTimeOutCannotEndTheProgramInTheNewDaysQuestion) {
    const QString path =
        WriteFile(QStringLiteral("quiet.tms"),
                  FileOf({Event("Jan161996", Once, 0, "Tuesday's dentist", {.CleanUp = 1})}));
    Store("Setup", "TimeOut", "2");
    HookedDialogs dialogs(AppTitle());
    frmMain& w = Start(path, &dialogs);
    // Without a running timer at the start, finding it stopped inside the question would prove
    // nothing.
    ASSERT_TRUE(w.Controls().Tmr->isActive());
    w.TmrTick();
    std::vector<bool> timingOutInQuestion;
    dialogs.onMessage = [&](const MessageBoxRequest& request) {
        if (request.title == QStringLiteral("Confirm Clean Up"))
            timingOutInQuestion.push_back(w.Controls().Tmr->isActive());
        return MsgAnswer::Yes;
    };
    clock_.Set(Monday.addDays(1));
    w.DayTick();
    // One entry, false, checks two things at once: the question came exactly once, and the timer
    // was already stopped while it was open.
    EXPECT_EQ(timingOutInQuestion, std::vector<bool>{false});
    EXPECT_EQ(windows_.ends, 0);
    EXPECT_FALSE(w.Controls().Tmr->isActive());
    // Yes takes the event out of the file, but the day's message stays on show.
    EXPECT_EQ(Message(), QStringLiteral("Tuesday's dentist"));
    EXPECT_FALSE(ReadFile(path).contains("Tuesday's dentist")) << "removed as answered";
}

// A change answered No is asked about again at the new day, before the load that would take it;
// the same activation does not ask twice.
TEST_F(NewDayTest, AChangeNotYetTakenIsAskedAboutBeforeTheNewDaysLoad) {
    for (const MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        SCOPED_TRACE(answer == MsgAnswer::Yes ? "Yes" : "No");
        const QString path = WriteFile(QStringLiteral("days.tms"), OneADay());
        clock_.Set(Monday);
        HookedDialogs dialogs(AppTitle());
        std::vector<QString> asked;
        dialogs.onMessage = [&](const MessageBoxRequest& request) {
            asked.push_back(request.text);
            // Only the update question gets the round's answer, so the two rounds differ in
            // nothing else.
            return request.text.endsWith(QStringLiteral("Update now?")) ? answer : MsgAnswer::No;
        };
        frmMain& w = Start(path, &dialogs);
        WriteFile(QStringLiteral("days.tms"),
                  FileOf({Event("Jan161996", Yearly, 0, "Tuesday's new event")}));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A file rewritten moments after the start could carry nearly the same time as before.
        // Setting it an hour back makes the change certain to show; Qt needs the file open for
        // this.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
        file.close();
        const QByteArray changed = ReadFile(path);
        asked.clear();

        // Back from another window of the program, such as the editor that changed it.
        QWindow editor;
        // The editor window is never shown; it only serves as a focus window other than the main
        // one. The clock is still on Monday here, so the new day is first met at the next
        // activation.
        w.OnFocusWindowChanged(&editor);
        clock_.Set(Monday.addDays(1));
        w.OnFocusWindowChanged(w.windowHandle());
        const QString question =
            QStringLiteral("Contents of ") + path + QStringLiteral(" have changed. Update now?");
        // The activation meets both a changed file and a new day, yet exactly one question may
        // come of it.
        EXPECT_EQ(asked, std::vector<QString>{question});
        EXPECT_EQ(Label(), DateLabel(Monday.addDays(1)));
        // After No the label still moves on, but Monday's event remains and is counted as
        // yesterday's. After Yes the new text is loaded and the stamp matches the changed file.
        if (answer == MsgAnswer::No) {
            EXPECT_EQ(ReadFile(path), changed) << "not loaded";
            EXPECT_EQ(Message(), QStringLiteral("Monday's birthday"));
            EXPECT_EQ(Banner(), QStringLiteral("Yesterday!"));
        } else {
            EXPECT_EQ(Message(), QStringLiteral("Tuesday's new event"));
            EXPECT_EQ(w.Controls().CurrentFileStamp, FileStamp(path));
        }
    }
}

} // namespace
