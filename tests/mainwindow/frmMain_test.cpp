/*
 * Drives the main window through start-up, loading, the reminder display, focus changes, layout,
 * the time-out and closing, and checks both what the window shows and what lands on disk. Event
 * and settings files are written before Start, since the window reads them while it starts; Launch
 * followed by StartUp serves where the start is to fail or something must happen right after it.
 * Answers to dialogs are queued before the command that asks, and the recorded calls are examined
 * afterwards. Tests that run several programs in a row reset program_ between them, because a
 * second copy beside a running one is refused.
 */
#include "AppSettings.h"
#include "Clock.h"
#include "Desktop.h"
#include "DialogService.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "HiddenTexts.h"
#include "ProgramTest.h"
#include "Scratch.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TestSupport.h"
#include "Twips.h"
#include "WindowFocus.h"
#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Three due reminders: yesterday's (backdated), today's and one two days ahead, written out of
// date order so that the list shows the sort.
QByteArray ThreeDue() {
    // With the date at Jan 15, 1996, the Jan 17 event lies 2 days ahead, inside its 5, and the Jan
    // 14 one counts through BackDated = 1. The Mar 1 event is far outside its 3 days, so tests
    // expect a count of 3, not 4. The blanks around "Today's one" let the load test see that the
    // message is trimmed.
    return FileOf({Event("Jan171996", Yearly, 5, "Dentist on Wednesday"),
                   Event("Jan141996", Yearly, 0, "Call the bank", {.BackDated = 1}),
                   Event("Jan151996", Once, 0, "   Today's one   "),
                   Event("Mar011996", Yearly, 3, "not due yet")});
}

// A valid event file that lists nothing: Jun 1 is months away from the test date and the event
// looks 3 days ahead. It stands for the idle state, which minimising and the time-out depend on.
QByteArray NoneDue() {
    return FileOf({Event("Jun011996", Yearly, 3, "far away")});
}

// Sets the file's time without touching its contents, as ReadWrite does not truncate. The file has
// to be open for setFileTime to work. A failed ASSERT leaves just this helper: the test is marked
// as failed but the caller runs on.
void SetModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

class MainWindowTest : public ProgramTest {
protected:
    // Lists by name the scratch files now in the temporary folder. Tests use it to see that a
    // running program holds one and that a refused or ended one leaves none.
    QStringList ScratchFilesLeft() const {
        return QDir(TempFolderPath()).entryList({QStringLiteral("~tm*")}, QDir::Files);
    }
};

// ---- start-up ----

TEST_F(MainWindowTest, FirstRunStartsEmptyWithTheDesignedWindow) {
    frmMain& w = Start();
    EXPECT_EQ(w.windowTitle(), AppTitle());
    EXPECT_EQ(w.Controls().Lbl[1]->text(), QStringLiteral("Date: Mon, Jan 15, 1996"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.Controls().CurrentFile.isEmpty());
    EXPECT_EQ(w.Controls().Lst->count(), 0);
    // No settings file exists yet, and its absence must not raise a message.
    EXPECT_TRUE(dialogs_.Calls().empty());
    EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Normal);
    EXPECT_EQ(ScratchFilesLeft().size(), 1); // the list file

    // Stored size 6600 x 3960 at the top-left corner; the layout widens it to its minimum
    // before the window is shown and its frame known.
    if (WindowPlacesKnown()) {
        EXPECT_EQ(w.pos(), QPoint(0, 0));
    }
    EXPECT_EQ(w.size(), QSize(Px(7080), Px(3960)));
    // The places are those of the outer window, frame included (2 pixels a side offscreen):
    // here, one of the minimum outer size.
    const QSize frame = w.frameGeometry().size() - w.size();
    // After this the outer size is exactly 7080 x 3960 twips, so the places in the table below
    // come out as whole design values.
    w.resize(QSize(Px(7080), Px(3960)) - frame);
    QCoreApplication::processEvents();
    struct Placed {
        QWidget* control;
        QRect twips;
    };
    // The right-hand and lower edges follow from the outer size. The list starts at 7080 - 2760 =
    // 4320 and is 3960 - 1755 = 2205 high; the message box is 7080 - 2760 - 585 = 3735 wide and
    // 3960 - 2505 = 1455 high. LayoutKeepsTheMinimumSizeAndFollowsTheEdges checks the same sums at
    // other sizes.
    const std::vector<Placed> placed{
        {w.Controls().Cmd[0], {240, 120, 972, 372}},  {w.Controls().Cmd[1], {1200, 120, 972, 372}},
        {w.Controls().Cmd[2], {2280, 120, 852, 372}}, {w.Controls().Cmd[3], {3120, 120, 852, 372}},
        {w.Controls().Lst, {4320, 840, 2415, 2205}},  {w.Controls().Txt, {240, 1560, 3735, 1455}},
        {w.Controls().Lbl[3], {240, 720, 3735, 456}},
    };
    for (const Placed& p : placed)
        EXPECT_EQ(p.control->geometry(), QRect(Px(p.twips.x()), Px(p.twips.y()),
                                               Px(p.twips.width()), Px(p.twips.height())))
            << p.control->metaObject()->className();
    EXPECT_EQ(w.Controls().Lbl[0]->pos(), QPoint(Px(4320), Px(600)));
    EXPECT_EQ(w.Controls().Lbl[2]->pos(), QPoint(Px(240), Px(1320)));
    // The date label is held by its right edge, 350 twips from the window's. QRect::right() is the
    // last pixel inside the rectangle, hence the + 1.
    EXPECT_EQ(w.Controls().Lbl[1]->geometry().right() + 1, Px(7080 - 350));
    EXPECT_EQ(w.Controls().Lbl[1]->y(), Px(120));

    EXPECT_TRUE(w.Controls().Txt->isReadOnly());
    EXPECT_TRUE(w.Controls().Txt->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(w.Controls().Txt->palette().color(QPalette::Text), QColor(0, 0, 192));
    EXPECT_EQ(w.Controls().Txt->font().pointSize(), 12);
    // Read with pointSizeF, because pointSize gives a whole number and could not show the half
    // point.
    EXPECT_EQ(w.Controls().Lbl[3]->font().pointSizeF(), 13.5);
    EXPECT_TRUE(w.Controls().Lbl[3]->font().bold());
    EXPECT_EQ(w.Controls().Lbl[3]->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_FALSE(w.windowIcon().isNull());
    // Neither timer runs yet: there is no reminder to blink for and no time-out is stored. Their
    // intervals are set all the same, the blink's to the short first wait of 100 ms.
    EXPECT_FALSE(w.Controls().Clk->isActive());
    EXPECT_FALSE(w.Controls().Tmr->isActive());
    EXPECT_EQ(w.Controls().Clk->interval(), 100);
    EXPECT_EQ(w.Controls().Tmr->interval(), 1000);
}

TEST_F(MainWindowTest, MenusAndButtonsStartAsDesigned) {
    frmMain& w = Start();
    // One expected menu entry. The table leaves out separators and the unused slot miF[5], so the
    // loop may follow each action pointer without a null check.
    struct Entry {
        QAction* action;
        const char* caption;
        QKeySequence shortcut;
        bool enabled;
        bool visible;
        bool checked;
    };
    const QKeySequence none;
    const std::vector<Entry> entries{
        {w.Controls().miF[0], "&Load...", QKeySequence(Qt::CTRL | Qt::Key_L), true, true, false},
        {w.Controls().miF[1], "&Print to File...", QKeySequence(Qt::CTRL | Qt::Key_P), false, true,
         false},
        {w.Controls().miF[2], "&Editor...", QKeySequence(Qt::CTRL | Qt::Key_E), true, true, false},
        {w.Controls().miF[4], "&Range...", QKeySequence(Qt::CTRL | Qt::Key_R), false, true, false},
        // Qt reports a hidden entry as disabled as well.
        {w.Controls().miF[7], "", none, false, false, false},
        {w.Controls().miF[10], "", none, false, false, false},
        {w.Controls().miF[12], "E&xit", none, true, true, false},
        {w.Controls().miO[0], "&AutoLoad...", none, true, true, false},
        {w.Controls().miO[1], "&Font...", none, true, true, false},
        {w.Controls().miO[2], "&Sound", none, true, true, false},
        {w.Controls().miO[4], "&Protection...", none, true, true, false},
        {w.Controls().miO[6], "&Exit Pop Up", none, true, true, false},
        {w.Controls().miS[0], "&Minimize When Idle", none, true, true, false},
        {w.Controls().miS[1], "&Exit TimeOut...", none, true, true, false},
        {w.Controls().miS[3], "&Confirm Clean Up", none, true, true, true},
        {w.Controls().miS[5], "&Save Settings on Exit", none, true, true, false},
        {w.Controls().miS[6], "Save Settings &Now", none, true, true, false},
        {w.Controls().miH[0], "&Contents", none, true, true, false},
        {w.Controls().miH[2], "&About...", QKeySequence(Qt::SHIFT | Qt::Key_F1), true, true, false},
        {w.Controls().Pop1[0], "&Load...", none, true, true, false},
        {w.Controls().Pop1[1], "&Editor...", none, true, true, false},
        {w.Controls().Pop1[2], "&Range...", none, true, true, false},
        {w.Controls().Pop1[4], "&Save Settings Now", none, true, true, false},
    };
    for (const Entry& e : entries) {
        // The loop has one set of checks for the whole table; the trace tells which entry failed.
        SCOPED_TRACE(e.action->text().toStdString());
        EXPECT_EQ(e.action->text(), QString::fromLatin1(e.caption));
        EXPECT_EQ(e.action->shortcut(), e.shortcut);
        EXPECT_EQ(e.action->isEnabled(), e.enabled);
        EXPECT_EQ(e.action->isVisible(), e.visible);
        EXPECT_EQ(e.action->isChecked(), e.checked);
    }
    // The File array has a gap at index 5, so code that walks miF has to allow for a null pointer.
    EXPECT_EQ(w.Controls().miF[5], nullptr);
    for (QAction* separator : {w.Controls().miF[3], w.Controls().miF[6], w.Controls().miF[11],
                               w.Controls().miO[3], w.Controls().miO[5], w.Controls().miS[2],
                               w.Controls().miS[4], w.Controls().miH[1], w.Controls().Pop1[3]})
        EXPECT_TRUE(separator->isSeparator());
    // This separator belongs to the recent files and stays hidden while there are none.
    // RecentEntriesFollowTheList sees it appear.
    EXPECT_FALSE(w.Controls().miF[11]->isVisible());
    EXPECT_EQ(w.Controls().mnF->title(), QStringLiteral("&File"));
    EXPECT_EQ(w.Controls().mnO->title(), QStringLiteral("&Options"));
    EXPECT_EQ(w.Controls().mnS->title(), QStringLiteral("&Setup"));
    EXPECT_EQ(w.Controls().mnH->title(), QStringLiteral("&Help"));

    const std::vector<std::pair<QPushButton*, const char*>> buttons{
        {w.Controls().Cmd[0], "Editor..."},
        {w.Controls().Cmd[1], "Range..."},
        {w.Controls().Cmd[2], "Print..."},
        {w.Controls().Cmd[3], "&Quit"}};
    for (const auto& [button, caption] : buttons)
        EXPECT_EQ(button->text(), QString::fromLatin1(caption));
    EXPECT_TRUE(w.Controls().Cmd[0]->isEnabled());
    // Range and Print work on a loaded file, so their buttons start disabled like the menu entries
    // miF[4] and miF[1]. A successful load enables all four.
    EXPECT_FALSE(w.Controls().Cmd[1]->isEnabled());
    EXPECT_FALSE(w.Controls().Cmd[2]->isEnabled());
    EXPECT_EQ(w.Controls().Lbl[0]->text(), QStringLiteral("&Contents:"));
    EXPECT_EQ(w.Controls().Lbl[2]->text(), QStringLiteral("&Message:"));

    // Protection's mark shows the lock in force, not the click: the dialog is only asked for
    // here, no password is set, and the mark stays off.
    w.Controls().miO[4]->trigger();
    // QAction::trigger flips the mark of a checkable action by itself, so the window has to set it
    // back after the dialog; without that step the mark would claim a lock that does not exist.
    EXPECT_FALSE(w.Controls().miO[4]->isChecked());
}

TEST_F(MainWindowTest, CommandLineIsTakenWholeAsOnePathAndWinsOverAutoLoad) {
    // The two blanks in the name matter: splitting the command line at blanks, or joining the
    // pieces again with one, would give a path that does not exist.
    const QString path = WriteFile(QStringLiteral("my events  2.tms"), ThreeDue());
    // The AutoLoad file exists and can be loaded, so a wrong precedence shows up as the wrong
    // current file and not as a failed load.
    Store("Options", "AutoLoad", WriteFile(QStringLiteral("auto.tms"), NoneDue()));
    frmMain& w = Start(path);
    EXPECT_EQ(w.Controls().CurrentFile, path);
    EXPECT_EQ(w.windowTitle(), AppTitle() + QStringLiteral(" [my events  2.tms]"));
    // The mark is off although an AutoLoad file is stored, since another file was loaded. In
    // AutoLoadFileLoadsWhenThereIsNoCommandLine the stored file is the loaded one and the mark is
    // on.
    EXPECT_FALSE(w.Controls().miO[0]->isChecked());
}

TEST_F(MainWindowTest, APathThatBeginsWithAPlusIsAFileLikeAnyOther) {
    // Two files whose names differ only in the "+": loading one must never load the other.
    const QString plus = WriteFile(QStringLiteral("+work.tms"), ThreeDue());
    // This twin lists 0 reminders and the other 3, so the count below tells which of the two was
    // really read.
    WriteFile(QStringLiteral("work.tms"), NoneDue());
    frmMain& w = Start(plus);
    EXPECT_EQ(w.Controls().CurrentFile, plus);
    EXPECT_EQ(w.Controls().ReminderCount, 3);
    EXPECT_EQ(w.windowTitle(), AppTitle() + QStringLiteral(" [+work.tms]"));

    // File > Load... asks for its file as always; its cancel keeps the list.
    w.FileCommand(FileMenu::Load);
    // The script holds no answer, which counts as a cancel. One call in all also shows that
    // loading from the command line asked nothing.
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    EXPECT_EQ(dialogs_.Calls()[0].kind, ScriptedDialogs::Call::FileDialog);
    EXPECT_EQ(dialogs_.Calls()[0].file.initialName, plus);
    EXPECT_EQ(w.Controls().CurrentFile, plus);
    EXPECT_EQ(w.Controls().ReminderCount, 3);
}

TEST_F(MainWindowTest, ARelativePathOnTheCommandLineIsMadeAbsolute) {
    const QString path = WriteFile(QStringLiteral("relative.tms"), ThreeDue());
    const QString before = QDir::currentPath();
    // The relative name has to be resolved while the working folder is the test's own, so the
    // folder is changed before Start. It is a property of the whole process and is put back right
    // after, before the checks run.
    ASSERT_TRUE(QDir::setCurrent(PathOf({})));
    frmMain& w = Start(QStringLiteral("relative.tms"));
    QDir::setCurrent(before);
    EXPECT_EQ(w.Controls().CurrentFile, path);
    EXPECT_EQ(w.Controls().ReminderCount, 3);
    // The recent file, too, names the file wherever the program runs later.
    EXPECT_EQ(Settings().MainRecentFiles[0], path);
}

TEST_F(MainWindowTest, AutoLoadFileLoadsWhenThereIsNoCommandLine) {
    const QString path = WriteFile(QStringLiteral("auto.tms"), ThreeDue());
    Store("Options", "AutoLoad", path);
    frmMain& w = Start();
    EXPECT_EQ(w.Controls().CurrentFile, path);
    EXPECT_EQ(w.windowTitle(), AppTitle() + QStringLiteral(" [auto.tms]"));
    EXPECT_TRUE(w.Controls().miO[0]->isChecked());
    EXPECT_EQ(w.Controls().ReminderCount, 3);
}

TEST_F(MainWindowTest, AFileThatFailsAtStartUpStaysTheCurrentFile) {
    // The file is never created, so the load fails while opening it.
    const QString path = PathOf(QStringLiteral("gone.tms"));
    Store("Setup", "TimeOut", "30");
    frmMain& w = Start(path);
    EXPECT_EQ(w.Controls().CurrentFile, path); // without the "+", for the editor to open
    // The title names a file after a successful load only, so it stays bare here even though
    // CurrentFile is set.
    EXPECT_EQ(w.windowTitle(), AppTitle());
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_EQ(dialogs_.Messages()[0].message.icon, MsgIcon::Critical);
    EXPECT_TRUE(w.Controls().Tmr->isActive()); // nothing listed: the idle step starts the time-out
}

TEST_F(MainWindowTest, SecondCopyIsRefusedAndNothingElseRuns) {
    // Stored so that reading the settings would leave a trace: the Sound mark would be on, and the
    // check near the end would see it.
    Store("Options", "Sound", "-1");
    // Plays the copy that is already running. It holds the lock as long as it lives, so it must
    // still exist when StartUp runs below.
    SingleInstance running(AppTitle());
    ASSERT_TRUE(running.IsFirst());
    // Launch builds the program without starting it, which lets the test call StartUp itself and
    // check that it returns false.
    program_ = Launch(WriteFile(QStringLiteral("a.tms"), ThreeDue()));
    EXPECT_FALSE(program_->window.StartUp());
    EXPECT_EQ(windows_.ends, 1);
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    const MessageBoxRequest& shown = dialogs_.Calls()[0].message;
    EXPECT_EQ(shown.text, AppTitle() + QStringLiteral(" is already loaded."));
    EXPECT_EQ(shown.title, AppTitle());
    EXPECT_EQ(shown.icon, MsgIcon::Exclamation);
    EXPECT_EQ(shown.buttons, MsgButtons::Ok);
    EXPECT_FALSE(program_->window.isVisible());
    EXPECT_FALSE(program_->window.Controls().miO[2]->isChecked()); // the settings were never read
    // No scratch file exists, so the refusal comes before the list file is made.
    EXPECT_TRUE(ScratchFilesLeft().isEmpty());
    EXPECT_TRUE(program_->window.Controls().CurrentFile.isEmpty());
}

TEST_F(MainWindowTest, LockOfACrashedCopyIsTakenOver) {
    // The lock file is named after the title with each blank turned into an underscore. Under
    // another name the planted lock would not be looked at and the test would pass without proving
    // anything. The lock must also name this machine, because QLockFile can tell that a process is
    // gone just for locks taken on the same host.
    QString name = AppTitle();
    name.replace(' ', '_');
    // What a copy leaves behind when it dies: its lock with a process number that is gone.
    WriteFile(QStringLiteral("runtime/") + name + QStringLiteral(".lock"),
              "999999\ntamsel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    Start();
    EXPECT_EQ(windows_.ends, 0);
    EXPECT_TRUE(program_->window.isVisible());
}

TEST_F(MainWindowTest, NoListFileEndsTheProgram) {
    // A regular file where the temporary folder should be.
    qputenv("TEMP", QFile::encodeName(WriteFile(QStringLiteral("blocker"), "x") + "/sub"));
    // The folder asked for would have to lie inside a regular file, so it cannot be created on any
    // run, whatever rights the user has.
    program_ = Launch();
    EXPECT_FALSE(program_->window.StartUp());
    EXPECT_EQ(windows_.ends, 1);
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    // Just the end of the text is fixed here; what the box puts before it is left open.
    EXPECT_TRUE(dialogs_.Messages()[0].message.text.endsWith(
        QStringLiteral("Unable to initialize Virtual Memory.")));
    EXPECT_FALSE(program_->window.isVisible());
}

// Both idle settings are on in both cases, so the reminders alone decide the difference.
TEST_F(MainWindowTest, IdleStepMinimisesAndStartsTheTimeOutOnlyWithoutReminders) {
    Store("Setup", "IdleMin", "-1");
    Store("Setup", "TimeOut", "30");
    struct Case {
        QByteArray file;
        bool idle;
    };
    for (const Case& c : {Case{NoneDue(), true}, Case{ThreeDue(), false}}) {
        SCOPED_TRACE(c.idle);
        const QString path = WriteFile(QStringLiteral("f.tms"), c.file);
        frmMain& w = Start(path);
        if (WindowPlacesKnown()) {
            // The minimised state is compared just where the desktop reports it; the timer below
            // is checked everywhere.
            EXPECT_EQ(w.isMinimized(), c.idle);
        }
        EXPECT_EQ(w.Controls().Tmr->isActive(), c.idle);
        // The mark shows that a time-out is set, not that it is counting, so it is on in both
        // cases while Tmr runs in one of them.
        EXPECT_TRUE(w.Controls().miS[1]->isChecked());
        // This copy has to be gone before the next round starts its own, or the new one would find
        // a copy already running.
        program_.reset();
    }
}

// ---- loading ----

TEST_F(MainWindowTest, LoadListsTheDueRemindersAndShowsTodaysOne) {
    // Sound is off unless stored. With it on, a load beeps once, however many reminders it lists;
    // the display tests that do not store it count from 0.
    Store("Options", "Sound", "-1");
    const QString path = WriteFile(QStringLiteral("events.tms"), ThreeDue());
    frmMain& w = Start(path);
    EXPECT_EQ(w.windowTitle(), AppTitle() + QStringLiteral(" [events.tms]"));
    EXPECT_EQ(w.Controls().ReminderCount, 3);
    ASSERT_EQ(w.Controls().Lst->count(), 3);
    // The list is sorted by date, not by place in the file: the Jan 17 event is written first and
    // shown last.
    EXPECT_EQ(w.Controls().Lst->item(0)->text(), QStringLiteral("Sun, Jan 14, (1996)"));
    EXPECT_EQ(w.Controls().Lst->item(1)->text(), QStringLiteral("Mon, Jan 15, (1996)"));
    EXPECT_EQ(w.Controls().Lst->item(2)->text(), QStringLiteral("Wed, Jan 17, (1996)"));
    EXPECT_EQ(w.Controls().Lst->currentRow(), 1);
    // Rows count from 0 and ShownPosition from 1, so the second line is row 1 and position 2.
    // Today's reminder is chosen ahead of the earlier one in the first line.
    EXPECT_EQ(w.Controls().ShownPosition, 2);
    EXPECT_EQ(w.Controls().Lbl[3]->text(), QStringLiteral("Today!!"));
    EXPECT_EQ(w.Controls().Txt->toPlainText(), QStringLiteral("Today's one"));
    EXPECT_EQ(beeper_.Count(), 1);
    EXPECT_TRUE(w.Controls().Clk->isActive());
    EXPECT_TRUE(w.Controls().Lbl[3]->autoFillBackground());
    // The scan rewrites the file, so the stamp has to be taken after the load. One taken before it
    // would differ from the file at once, and the changed-file check would ask without cause.
    EXPECT_EQ(w.Controls().CurrentFileStamp, FileStamp(path));
    EXPECT_TRUE(w.Controls().miF[1]->isEnabled());
    EXPECT_TRUE(w.Controls().miF[4]->isEnabled());
    EXPECT_TRUE(w.Controls().Cmd[1]->isEnabled());
    EXPECT_TRUE(w.Controls().Cmd[2]->isEnabled());
    EXPECT_TRUE(w.Controls().miF[11]->isVisible());
    EXPECT_TRUE(w.Controls().miF[7]->isVisible());
    // The loaded file enters the recent list at once, in the first slot, with its number as the
    // access key.
    EXPECT_EQ(w.Controls().miF[7]->text(), QStringLiteral("&1 ") + path);
    EXPECT_FALSE(w.Controls().miF[8]->isVisible());
    EXPECT_EQ(program_->settings.MainRecentFiles[0], path);
    EXPECT_FALSE(w.Controls().Tmr->isActive());
}

TEST_F(MainWindowTest, LoadDialogAsksAndItsCancelChangesNothing) {
    frmMain& w = Start();
    // Nothing is loaded yet, so this also shows that a cancel leaves the window in its empty
    // state.
    w.FileCommand(FileMenu::Load); // cancelled: the script has no answer
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    const FileDialogRequest& asked = dialogs_.Calls()[0].file;
    EXPECT_EQ(asked.kind, FileDialogKind::Open);
    EXPECT_EQ(asked.title, QStringLiteral("Load"));
    EXPECT_EQ(asked.filter,
              AppTitle() + QStringLiteral(" Files (*.tms)|*.tms|All Files (*.*)|*.*"));
    EXPECT_EQ(asked.defaultExtension, QStringLiteral("TMS"));
    EXPECT_TRUE(asked.fileMustExist && asked.pathMustExist && asked.hideReadOnly);
    EXPECT_TRUE(w.Controls().CurrentFile.isEmpty());
    EXPECT_EQ(w.windowTitle(), AppTitle());

    const QString path = WriteFile(QStringLiteral("chosen.tms"), ThreeDue());
    // The queued answer serves one dialog. The Load after this one finds the script empty again
    // and is cancelled, which is enough to read what it proposed.
    dialogs_.ThenChoose(path);
    w.FileCommand(FileMenu::Load);
    EXPECT_EQ(w.Controls().CurrentFile, path);
    EXPECT_EQ(w.windowTitle(), AppTitle() + QStringLiteral(" [chosen.tms]"));
    // The next dialog proposes the file loaded.
    w.FileCommand(FileMenu::Load);
    EXPECT_EQ(dialogs_.Calls().back().file.initialName, path);
}

TEST_F(MainWindowTest, FailedLoadGoesBackToThePreviousFile) {
    const QString good = WriteFile(QStringLiteral("good.tms"), ThreeDue());
    frmMain& w = Start(good);
    // Not an event file at all: refused by the scan.
    const QString bad = WriteFile(QStringLiteral("bad.tms"), QByteArray(3000, 'x'));
    dialogs_.ThenChoose(bad);
    w.FileCommand(FileMenu::Load);
    // Three things part ways after a failed load: the current file and its 3 listed reminders are
    // kept, the title goes back to the bare program name, and the refused path does not enter the
    // recent list.
    EXPECT_EQ(w.Controls().CurrentFile, good);
    EXPECT_EQ(w.windowTitle(), AppTitle());
    EXPECT_EQ(program_->settings.MainRecentFiles[0], good);
    EXPECT_TRUE(program_->settings.MainRecentFiles[1].isEmpty());
    EXPECT_EQ(w.Controls().ReminderCount, 3);
}

TEST_F(MainWindowTest, RecentEntryGivesBackAPathHoldingAmpersands) {
    const QString path = WriteFile(QStringLiteral("A&B &&C.tms"), ThreeDue());
    const QString other = WriteFile(QStringLiteral("other.tms"), NoneDue());
    frmMain& w = Start(path);
    // An ampersand in an action's text marks the access key, so each one in the path is doubled:
    // "A&B &&C.tms" becomes "A&&B &&&&C.tms". Undoubled, the menu would swallow characters of the
    // name.
    EXPECT_EQ(w.Controls().miF[7]->text(),
              QStringLiteral("&1 ") + QString(path).replace("&", "&&"));
    dialogs_.ThenChoose(other);
    w.FileCommand(FileMenu::Load);
    EXPECT_EQ(w.Controls().miF[8]->text(),
              QStringLiteral("&2 ") + QString(path).replace("&", "&&"));
    // The path has been pushed to the second slot by the other file. Choosing it must give back
    // the exact name, with one and two ampersands where they were.
    w.FileCommand(FileMenu::FirstRecent + 1);
    EXPECT_EQ(w.Controls().CurrentFile, path);
    EXPECT_EQ(w.windowTitle(), AppTitle() + QStringLiteral(" [A&B &&C.tms]"));
    // Loading a recent file moves it to the front again.
    EXPECT_EQ(program_->settings.MainRecentFiles[0], path);
}

TEST_F(MainWindowTest, RecentEntriesFollowTheList) {
    // Slots 1 and 3 are filled and slot 2 is left out on purpose. Neither path exists on disk,
    // which does not matter until an entry is chosen.
    Store("Main", "PrevFile1", "/a.tms");
    Store("Main", "PrevFile3", "/c.tms");
    frmMain& w = Start();
    // Slot 2 is empty but lies inside the list: three entries, the second with no path.
    EXPECT_TRUE(w.Controls().miF[11]->isVisible());
    EXPECT_EQ(w.Controls().miF[7]->text(), QStringLiteral("&1 /a.tms"));
    EXPECT_EQ(w.Controls().miF[8]->text(), QStringLiteral("&2 "));
    EXPECT_EQ(w.Controls().miF[9]->text(), QStringLiteral("&3 /c.tms"));
    EXPECT_TRUE(w.Controls().miF[9]->isVisible());
    EXPECT_FALSE(w.Controls().miF[10]->isVisible());

    const QString path = WriteFile(QStringLiteral("new.tms"), NoneDue());
    dialogs_.ThenChoose(path);
    w.FileCommand(FileMenu::Load);
    // The new path takes the first place and the old ones move down by one, the empty slot
    // included: 1, 2, 3 become 2, 3, 4. The gap is neither closed nor used for the new entry.
    const std::vector<QString> expected{QStringLiteral("&1 ") + path, QStringLiteral("&2 /a.tms"),
                                        QStringLiteral("&3 "), QStringLiteral("&4 /c.tms")};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(w.Controls().miF[7 + k]->text(), expected[k]);
        EXPECT_TRUE(w.Controls().miF[7 + k]->isVisible());
    }
    // A recent path whose file has gone fails to load and leaves the list as it was.
    w.FileCommand(FileMenu::FirstRecent + 1);
    // The second entry is now /a.tms, which does not exist. The failed load returns to the file
    // before it and does not move the dead path to the front.
    EXPECT_EQ(w.Controls().CurrentFile, path);
    EXPECT_EQ(w.Controls().miF[7]->text(), expected[0]);
}

// ---- the reminder display ----

TEST_F(MainWindowTest, ClickingALineShowsThatReminder) {
    frmMain& w = Start(WriteFile(QStringLiteral("e.tms"), ThreeDue()));
    const QRect third = w.Controls().Lst->visualItemRect(w.Controls().Lst->item(2));
    // Item views take mouse events on their viewport, and visualItemRect gives its place in the
    // same coordinates, so the click lands on the line wherever the layout puts it.
    QTest::mouseClick(w.Controls().Lst->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(w.Controls().Lst->currentRow(), 2);
    // The text counts from the test date: Jan 17 less Jan 15 is 2 days.
    EXPECT_EQ(w.Controls().Lbl[3]->text(), QStringLiteral("2 days more!"));
    EXPECT_EQ(w.Controls().Txt->toPlainText(), QStringLiteral("Dentist on Wednesday"));
    w.Controls().Lst->setFocus();
    // Moving by the keyboard must show the reminder just as a click does. Home goes to the first
    // line, the backdated event of Jan 14.
    QTest::keyClick(w.Controls().Lst, Qt::Key_Home);
    EXPECT_EQ(w.Controls().Lbl[3]->text(), QStringLiteral("Yesterday!"));
    EXPECT_EQ(w.Controls().Txt->toPlainText(), QStringLiteral("Call the bank"));
    // Choosing a line is silent here; no Sound setting is stored.
    EXPECT_EQ(beeper_.Count(), 0);
}

TEST_F(MainWindowTest, AnEntryThatCannotBeReadBeepsAndLeavesTheBanner) {
    frmMain& w = Start(WriteFile(QStringLiteral("e.tms"), ThreeDue()));
    dialogs_.ClearCalls();
    // A line beyond the entries of the list file.
    w.Controls().Lst->addItem(QStringLiteral("no entry behind it"));
    // Row 3 is the fourth line, while the list file holds 3 entries, so the read for it fails.
    w.Controls().Lst->setCurrentRow(3);
    // The beep comes although Sound is off: it belongs to the error, not to a reminder.
    EXPECT_EQ(beeper_.Count(), 1);
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_EQ(dialogs_.Messages()[0].message.icon, MsgIcon::Critical);
    // A failed read must not leave half an entry on show: banner and message both stay at today's
    // reminder, though the list's current line has moved.
    EXPECT_EQ(w.Controls().Lbl[3]->text(), QStringLiteral("Today!!"));
    EXPECT_EQ(w.Controls().Txt->toPlainText(), QStringLiteral("Today's one"));
}

TEST_F(MainWindowTest, BannerBlinksSwappedFor150AndBackFor1000) {
    frmMain& w = Start(WriteFile(QStringLiteral("e.tms"), ThreeDue()));
    QLabel* banner = w.Controls().Lbl[3];
    // The two colours are taken while the banner is unswapped, so "swapped" below means that the
    // background has the colour of the text.
    const QColor text = banner->palette().color(QPalette::WindowText);
    const QColor back = banner->palette().color(QPalette::Window);
    ASSERT_EQ(back, QColor(Qt::white));
    EXPECT_EQ(w.Controls().Clk->interval(), 100);

    // The running timer gets there by itself.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return banner->palette().color(QPalette::Window) == text; }, 3000));
    // Each tick sets the interval for the state it has just entered: 100 ms before the first swap,
    // then 150 swapped and 1000 normal, by turns.
    EXPECT_EQ(w.Controls().Clk->interval(), 150);
    // From here ticks are made by hand; a running timer could add one between two checks.
    w.Controls().Clk->stop();

    w.ClkTick();
    EXPECT_EQ(banner->palette().color(QPalette::Window), back);
    EXPECT_EQ(banner->palette().color(QPalette::WindowText), text);
    EXPECT_EQ(w.Controls().Clk->interval(), 1000);
    w.ClkTick();
    EXPECT_EQ(banner->palette().color(QPalette::Window), text);
    EXPECT_EQ(w.Controls().Clk->interval(), 150);

    // A reload stops the blink while swapped; the next start goes on from there.
    w.LoadWithoutDialog(w.Controls().CurrentFile);
    EXPECT_TRUE(w.Controls().Clk->isActive());
    // The interval is still 150 and not the 100 of a first start, so loading does not reset the
    // blink. The next tick therefore swaps the colours back.
    EXPECT_EQ(w.Controls().Clk->interval(), 150);
    w.ClkTick();
    EXPECT_EQ(banner->palette().color(QPalette::Window), back);
}

// ---- the changed-file check ----

class ChangedFileTest : public MainWindowTest {
protected:
    // Loads a file and opens a second window beside the main one, then clears the calls so that
    // each test counts questions from zero.
    void SetUp() override {
        MainWindowTest::SetUp();
        path_ = WriteFile(QStringLiteral("watched.tms"), ThreeDue());
        Start(path_);
        editor_.setWindowTitle(QStringLiteral("another window of the program"));
        // A widget has no windowHandle until its native window exists, which showing it brings
        // about. A null handle would be taken for the focus leaving the program, and then no
        // question is asked.
        editor_.show();
        // Focus changes caused by showing the windows are handled here, before the calls are
        // cleared, so that they cannot run the check in the middle of a test.
        QCoreApplication::processEvents();
        dialogs_.ClearCalls();
    }
    // The user goes to another window of the program and comes back.
    void ReturnFromOwnWindow() {
        // Both changes are handed to the window directly, so these tests do not depend on the
        // desktop really moving the focus.
        Window().OnFocusWindowChanged(editor_.windowHandle());
        Window().OnFocusWindowChanged(Window().windowHandle());
    }
    // An hour back is far enough to differ from the time of the load at any clock resolution. It
    // also shows that the check looks for a different time, not a later one.
    void ChangeFile() { SetModified(path_, QDateTime::currentDateTime().addSecs(-3600)); }
    // Counts the update question by the start of its text, so another message box would not be
    // mistaken for it.
    std::size_t Questions() const {
        std::size_t n = 0;
        for (const auto& call : dialogs_.Messages())
            if (call.message.text.startsWith(QStringLiteral("Contents of ")))
                ++n;
        return n;
    }

    QString path_;
    QWidget editor_;
};

TEST_F(ChangedFileTest, ReturnFromAnotherWindowOffersTheUpdate) {
    ReturnFromOwnWindow();
    EXPECT_TRUE(dialogs_.Calls().empty()); // unchanged

    ChangeFile();
    ReturnFromOwnWindow();
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    const MessageBoxRequest asked = dialogs_.Messages()[0].message;
    EXPECT_EQ(asked.text, QStringLiteral("Contents of ") + path_ +
                              QStringLiteral(" have changed. Update now?"));
    EXPECT_EQ(asked.buttons, MsgButtons::YesNo);
    EXPECT_EQ(asked.icon, MsgIcon::Question);
    EXPECT_EQ(asked.title, AppTitle());

    // No: nothing changes, and the question comes again.
    const QString stamp = Window().Controls().CurrentFileStamp;
    const QString changed = FileStamp(path_);
    ReturnFromOwnWindow();
    EXPECT_EQ(Questions(), 2u);
    // Refusing keeps the old stamp, and since the file still differs from it the question returns
    // each time the user does. Taking over the new stamp would silence it after one No.
    EXPECT_EQ(Window().Controls().CurrentFileStamp, stamp);

    // Yes: the file is loaded again and its new stamp kept.
    ChangeFile();
    // Has to be queued before the return, as the question is asked and answered inside that call.
    dialogs_.Then(MsgAnswer::Yes);
    ReturnFromOwnWindow();
    EXPECT_EQ(Questions(), 3u);
    EXPECT_EQ(Window().Controls().CurrentFile, path_);
    // The scan of this load writes the file, so its time changes once more. The kept stamp must be
    // the one after that write; the last return, which adds no fourth question, depends on it.
    EXPECT_EQ(Window().Controls().CurrentFileStamp, FileStamp(path_));
    EXPECT_NE(FileStamp(path_), changed); // rewritten by the scan
    EXPECT_EQ(Window().windowTitle(), AppTitle() + QStringLiteral(" [watched.tms]"));
    ReturnFromOwnWindow();
    EXPECT_EQ(Questions(), 3u);
}

TEST_F(ChangedFileTest, ReturnFromAnotherApplicationAsksNothing) {
    SKIP_WITHOUT_WINDOW_FOCUS(); // the first activation runs the check
    ChangeFile();
    // Qt reports a null focus window when no window of the application has the focus. The file has
    // changed, so silence here is due to where the user comes from.
    Window().OnFocusWindowChanged(nullptr);
    Window().OnFocusWindowChanged(Window().windowHandle());
    EXPECT_EQ(Questions(), 0u);
    // A menu popping up is no other window either.
    QMenu popup;
    // Shown for the same reason as the second window in SetUp: it needs a real handle, or the call
    // below would pass null and repeat the case above.
    popup.show();
    Window().OnFocusWindowChanged(popup.windowHandle());
    Window().OnFocusWindowChanged(Window().windowHandle());
    EXPECT_EQ(Questions(), 0u);
}

TEST_F(ChangedFileTest, AFileThatIsGoneAsksNothingAndKeepsTheList) {
    ASSERT_TRUE(QFile::remove(path_));
    ReturnFromOwnWindow();
    EXPECT_TRUE(dialogs_.Calls().empty());
    // The lines stay, although the file they came from can no longer be read.
    EXPECT_EQ(Window().Controls().Lst->count(), 3);
    EXPECT_EQ(Window().Controls().CurrentFile, path_);
}

// The dialogs of the program, with a box that takes the focus while it is open, as a real one
// does.
class FocusTakingDialogs final : public DialogService {
public:
    using DialogService::DialogService;
    // Called while the box counts as open, that is, before ShowMessage returns. The scripted
    // dialogs answer without moving the focus, so they cannot produce this nesting.
    std::function<void()> onMessage;
    int messages = 0;

protected:
    MsgAnswer ShowMessage(const MessageBoxRequest&) override {
        ++messages;
        if (onMessage)
            onMessage();
        // No leaves the stamp old and the file changed, so any further check would ask again and
        // raise the count.
        return MsgAnswer::No;
    }
    // The other dialogs are not expected here; an empty result stands for a cancel.
    QString ShowInput(const InputBoxRequest&) override { return {}; }
    FileDialogResult ShowFileDialog(const FileDialogRequest&) override { return {}; }
    FontDialogResult ShowFontDialog(const FontDialogRequest&) override { return {}; }
    void ShowPointer(Pointer) override {}
};

TEST_F(MainWindowTest, ReturnFromTheQuestionItselfDoesNotAskAgain) {
    const QString path = WriteFile(QStringLiteral("w.tms"), ThreeDue());
    FocusTakingDialogs dialogs(AppTitle());
    frmMain& w = Start(path, &dialogs);
    QWidget box;
    box.show();
    // Moves the focus to the box from inside the question, which was itself set off by the window
    // getting the focus.
    dialogs.onMessage = [&] { w.OnFocusWindowChanged(box.windowHandle()); };
    QWidget editor;
    editor.show();
    SetModified(path, QDateTime::currentDateTime().addSecs(-3600));
    w.OnFocusWindowChanged(editor.windowHandle());
    // Runs the check, and within it the hook above, so the window hears of a focus change before
    // the first one has been dealt with.
    w.OnFocusWindowChanged(w.windowHandle());
    EXPECT_EQ(dialogs.messages, 1);
    // The box has closed and the window is active again.
    w.OnFocusWindowChanged(w.windowHandle());
    // The file still differs from its stamp, so a check would have asked a second time. Coming
    // back from the program's own box must not count as a return from another window, or a No
    // could never end the asking.
    EXPECT_EQ(dialogs.messages, 1);
}

TEST_F(MainWindowTest, FirstShowingRunsTheCheck) {
    SKIP_WITHOUT_WINDOW_FOCUS();
    const QString path = WriteFile(QStringLiteral("w.tms"), ThreeDue());
    program_ = Launch(path);
    // Started by hand rather than through Start, so that the file can be changed before events are
    // handled and the window is first activated.
    ASSERT_TRUE(program_->window.StartUp());
    // Changed between the load and the window's first activation.
    SetModified(path, QDateTime::currentDateTime().addSecs(-3600));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs_.Messages().empty(); }));
    EXPECT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_TRUE(dialogs_.Messages()[0].message.text.startsWith(QStringLiteral("Contents of ")));
}

// ---- layout ----

TEST_F(MainWindowTest, LayoutKeepsTheMinimumSizeAndFollowsTheEdges) {
    // Sizes and places are those of the outer window, the frame included.
    frmMain& w = Start();
    const QSize frame = w.frameGeometry().size() - w.size();
    const QSize minimum = QSize(Px(7080), Px(3960)) - frame;
    struct Case {
        QSize asked;
        QSize got;
    };
    // One side below the minimum brings both to the minimum: 6000 x 6000 is too narrow and becomes
    // 7080 x 3960 outside, not 7080 x 6000. The exact minimum is kept as it is, and a single pixel
    // less is already corrected.
    const std::vector<Case> cases{
        {{Px(6000), Px(6000)}, minimum}, // too narrow only: the height shrinks too
        {{Px(9000), Px(3000)}, minimum}, // too low only
        {{Px(9000), Px(6000)}, {Px(9000), Px(6000)}},
        {minimum, minimum},
        {minimum - QSize(1, 0), minimum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.width());
        w.resize(c.asked);
        // A correction by the layout is a second resize, so the events are run before the size is
        // read.
        QCoreApplication::processEvents();
        ASSERT_EQ(w.size(), c.got);
        // The layout reckons with the outer size in twips. At 9000 x 6000 outside, the list starts
        // at 6240 and is 4245 high, and the message box is 5655 wide and 3495 high.
        const double width = PixelsToTwips(c.got.width() + frame.width());
        const double height = PixelsToTwips(c.got.height() + frame.height());
        EXPECT_EQ(w.Controls().Lst->geometry(),
                  QRect(Px(width - 2760), Px(840), Px(2415), Px(height - 1755)));
        EXPECT_EQ(w.Controls().Lbl[0]->x(), Px(width - 2760));
        EXPECT_EQ(w.Controls().Txt->geometry(),
                  QRect(Px(240), Px(1560), Px(width - 2760 - 585), Px(height - 2505)));
        EXPECT_EQ(w.Controls().Lbl[3]->geometry(),
                  QRect(Px(240), Px(720), Px(width - 2760 - 585), Px(456)));
        EXPECT_EQ(w.Controls().Lbl[1]->geometry().right() + 1, Px(width - 350));
    }
}

// ---- the exit time-out ----

TEST_F(MainWindowTest, ExitTimeOutEndsAnIdleProgramWithoutSaving) {
    const QString path = WriteFile(QStringLiteral("quiet.tms"), NoneDue());
    Store("Setup", "TimeOut", "3");
    // Saving on exit is switched on so that a save would be noticed: the time-out has to end the
    // program without one even then.
    Store("Setup", "SaveOnExit", "-1");
    frmMain& w = Start(path);
    ASSERT_TRUE(w.Controls().Tmr->isActive());
    const QByteArray settingsBefore = ReadFile(IniPath());
    const QByteArray fileBefore = ReadFile(path);
    // Copied now, because the path is needed after the end has cleaned up.
    const QString listFile = program_->scratch.ListFile.path;
    ASSERT_TRUE(QFileInfo::exists(listFile));

    // With a time-out of 3, two ticks leave the program running and the third ends it. No events
    // are run in between, so the real timer adds none.
    w.TmrTick();
    w.TmrTick();
    EXPECT_EQ(windows_.ends, 0);
    w.TmrTick();
    EXPECT_EQ(windows_.ends, 1);
    EXPECT_FALSE(w.Controls().Tmr->isActive());
    EXPECT_FALSE(QFileInfo::exists(listFile));
    // The list file must be closed as well as deleted, so its handle does not stay open after the
    // end.
    EXPECT_FALSE(program_->scratch.ListFile.file.IsOpen());
    EXPECT_EQ(ReadFile(path), fileBefore);
    program_.reset(); // the store writes nothing it was not given
    EXPECT_EQ(ReadFile(IniPath()), settingsBefore);
    EXPECT_TRUE(ScratchFilesLeft().isEmpty());
}

TEST_F(MainWindowTest, ExitTimeOutRunsOnItsOwnTimer) {
    Store("Setup", "TimeOut", "1");
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows_.ends > 0; }, 5000));
    // The wait ends at one or more; this makes sure that the end was asked for once, with no
    // further tick after it.
    EXPECT_EQ(windows_.ends, 1);
}

TEST_F(MainWindowTest, EveryInteractionStopsTheTimeOut) {
    // Long enough that the time-out cannot run down during a case, so a stopped timer is the work
    // of the interaction.
    Store("Setup", "TimeOut", "30");
    struct Case {
        const char* name;
        std::function<void(frmMain&)> act;
    };
    // Some entries emit aboutToShow by hand: that is the signal the menus give on opening, however
    // they are opened, and it spares the test a menu on the screen.
    const std::vector<Case> cases{
        {"key typed in the list", [](frmMain& w) { QTest::keyClick(w.Controls().Lst, Qt::Key_A); }},
        {"key typed on a button",
         [](frmMain& w) { QTest::keyClick(w.Controls().Cmd[0], Qt::Key_X); }},
        {"click on a label",
         [](frmMain& w) { QTest::mouseClick(w.Controls().Lbl[2], Qt::LeftButton); }},
        {"click on the banner",
         [](frmMain& w) { QTest::mouseClick(w.Controls().Lbl[3], Qt::LeftButton); }},
        {"click in the message box",
         [](frmMain& w) { QTest::mouseClick(w.Controls().Txt->viewport(), Qt::LeftButton); }},
        {"click on the background",
         [](frmMain& w) {
             // At 15 twips to the pixel the buttons end near pixel 33 and the banner starts at 48,
             // so height 40 falls between them and hits no control.
             QTest::mouseClick(w.centralWidget(), Qt::LeftButton, {}, {200, 40});
         }},
        {"opening a menu", [](frmMain& w) { emit w.Controls().mnH->aboutToShow(); }},
        // The right button clicks too: it opens the pop-up menu, whose Save Settings Now is no
        // File command and would otherwise leave the time-out running.
        {"right click on the background",
         [](frmMain& w) {
             QTest::mousePress(w.centralWidget(), Qt::RightButton, {}, {200, 40});
             // The menu opened by the press stays up without blocking. Left open, it would take
             // the input meant for what follows.
             w.Controls().mnPop->hide();
         }},
        {"right click on a label",
         [](frmMain& w) {
             QTest::mousePress(w.Controls().Lbl[2], Qt::RightButton, {}, {2, 2});
             w.Controls().mnPop->hide();
         }},
        {"right click in the message box",
         [](frmMain& w) {
             QTest::mousePress(w.Controls().Txt->viewport(), Qt::RightButton, {}, {5, 5});
         }},
        {"pop-up menu opened by the keyboard",
         [](frmMain& w) { emit w.Controls().mnPop->aboutToShow(); }},
        {"a menu command", [](frmMain& w) { w.Controls().miH[0]->trigger(); }},
        {"an Options command", [](frmMain& w) { w.Controls().miO[1]->trigger(); }},
        {"a command button", [](frmMain& w) { w.Controls().Cmd[0]->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a program of its own, since the interaction stops the timer for good as
        // far as this test goes.
        frmMain& w = Start();
        ASSERT_TRUE(w.Controls().Tmr->isActive());
        c.act(w);
        EXPECT_FALSE(w.Controls().Tmr->isActive());
        program_.reset();
    }
    // None of the interactions, nor the resets between them, asked for the end of the program.
    EXPECT_EQ(windows_.ends, 0);
}

TEST_F(MainWindowTest, ButtonsMoveTheFocusToTheList) {
    SKIP_WITHOUT_WINDOW_FOCUS();
    frmMain& w = Start();
    w.activateWindow();
    // The button gets the focus first, so that finding it in the list afterwards shows a move and
    // not just the state at start-up.
    w.Controls().Cmd[0]->setFocus();
    QTest::mouseClick(w.Controls().Cmd[0], Qt::LeftButton);
    EXPECT_TRUE(w.Controls().Lst->hasFocus());
}

// ---- the close request ----

TEST_F(MainWindowTest, ExitClosesDeletesTheListFileAndSavesTheAlwaysPart) {
    Store("Setup", "TimeOut", "7");
    const QString path = WriteFile(QStringLiteral("e.tms"), NoneDue());
    frmMain& w = Start(path);
    // 1500 and 900 twips are whole pixels at 15 twips each, so the place can be turned back into
    // the same numbers.
    w.move(Px(1500), Px(900));
    const QString listFile = program_->scratch.ListFile.path;
    w.FileCommand(FileMenu::Exit);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(QFileInfo::exists(listFile));
    // Taken, but not saved without SaveOnExit; a place the desktop does not tell is not taken.
    const bool known = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    EXPECT_EQ(program_->settings.MainLeft, known ? 1500 : 0);
    // The file is read after the program has gone, when nothing is left for it to write.
    program_.reset();
    IniSettingsStore store(IniPath());
    EXPECT_EQ(store.Read("Main", "PrevFile1", {}), path);
    EXPECT_EQ(store.Read("Setup", "TimeOut", {}), QStringLiteral("7"));
    // The fallback text tells a missing key from an empty one. The recent file above was saved
    // without SaveOnExit; the window's place was not.
    EXPECT_EQ(store.Read("Main", "Left", QStringLiteral("absent")), QStringLiteral("absent"));
}

TEST_F(MainWindowTest, SettingsMakeTheRoundTripThroughTheIniFile) {
    Store("Setup", "SaveOnExit", "-1");
    // The starting place differs both from 0 and from the place moved to, so the stored value
    // shows whether it was kept, overwritten or lost.
    Store("Main", "Left", "600");
    Store("Main", "Top", "300");
    Store("Options", "Sound", "-1");
    Store("Options", "FontSize", "14");
    const QString path = WriteFile(QStringLiteral("e.tms"), NoneDue());
    {
        frmMain& w = Start(path);
        w.move(Px(1500), Px(900));
        w.resize(Px(9000), Px(6000));
        QCoreApplication::processEvents();
        w.Controls().Cmd[3]->click(); // Quit
        EXPECT_FALSE(w.isVisible());
        program_.reset();
    }
    IniSettingsStore store(IniPath());
    // Width and height are the size without the frame, in twips, which is why the second start
    // below gets back exactly the size set here.
    EXPECT_EQ(store.Read("Main", "Width", {}), QStringLiteral("9000"));
    EXPECT_EQ(store.Read("Main", "Height", {}), QStringLiteral("6000"));
    // Where the desktop does not say where the window is (Wayland ignores the move), the kept
    // place stays rather than whatever x() and y() read.
    const bool known = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    EXPECT_EQ(store.Read("Main", "Left", {}),
              known ? QStringLiteral("1500") : QStringLiteral("600"));
    EXPECT_EQ(store.Read("Main", "Top", {}), known ? QStringLiteral("900") : QStringLiteral("300"));

    // Started without a path: what the window shows now can have come from the settings file
    // alone.
    frmMain& w = Start();
    if (known) {
        EXPECT_EQ(w.pos(), QPoint(Px(1500), Px(900)));
    }
    EXPECT_EQ(w.size(), QSize(Px(9000), Px(6000)));
    EXPECT_TRUE(w.Controls().miO[2]->isChecked());
    EXPECT_TRUE(w.Controls().miS[5]->isChecked());
    EXPECT_EQ(w.Controls().Txt->font().pointSize(), 14);
    EXPECT_EQ(w.Controls().miF[7]->text(), QStringLiteral("&1 ") + path);
}

TEST_F(MainWindowTest, APlaceOffEveryScreenComesBackOntoTheNearestOne) {
    SKIP_WITHOUT_WINDOW_PLACES();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The ends of the signed 16-bit range, combined so that the window would lie left, right,
    // above or below the screen.
    const struct {
        const char *left, *top;
    } places[] = {{"-32768", "0"}, {"32767", "-32768"}, {"-32768", "32767"}};
    for (const auto& place : places) {
        // The std::string in the middle is needed: two character pointers cannot be joined with +.
        SCOPED_TRACE(place.left + std::string(",") + place.top);
        Store("Main", "Left", place.left);
        Store("Main", "Top", place.top);
        frmMain& w = Start();
        EXPECT_TRUE(screen.intersects(w.frameGeometry())) << "at " << w.x() << "," << w.y();
        // The top left corner itself has to be on the screen; an overlap at the far edge would
        // leave the title bar out of reach.
        EXPECT_TRUE(screen.contains(w.pos()));
        program_.reset();
    }
}

TEST_F(MainWindowTest, ShiftHeldSavesEverythingAndStaysOpen) {
    frmMain& w = Start();
    const QString listFile = program_->scratch.ListFile.path;
    // The window asks the test's keyboard for Shift, so it has to be set before the close request.
    keys_.SetShift(true);
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(QFileInfo::exists(listFile));
    // Read while the program is still running, so the save must have reached the disk by now and
    // cannot wait for the end. SaveOnExit is off, so it is Shift that causes it.
    IniSettingsStore store(IniPath());
    EXPECT_EQ(store.Read("Main", "Width", {}), QStringLiteral("7080"));
    EXPECT_EQ(store.Read("Main", "Height", {}), QStringLiteral("3960"));
    // Confirm Clean Up is on by default and is stored as -1, the form of a true value in this
    // file.
    EXPECT_EQ(store.Read("Setup", "CleanUp", {}), QStringLiteral("-1"));
    EXPECT_EQ(windows_.ends, 0);
}

TEST_F(MainWindowTest, SessionEndWithRemindersAndExitPopUpIsRefused) {
    Store("Options", "ExitPopUp", "-1");
    Store("Options", "Sound", "-1");
    frmMain& w = Start(WriteFile(QStringLiteral("e.tms"), ThreeDue()));
    const QString listFile = program_->scratch.ListFile.path;
    // Minimised on purpose: a refusal has to bring the window back, so that the user sees why the
    // session is held up.
    w.showMinimized();
    QCoreApplication::processEvents();
    // The load has already beeped with Sound on, so the refusal is measured against the count so
    // far.
    const int beeps = beeper_.Count();
    EXPECT_FALSE(w.RequestClose(CloseReason::SessionEnd));
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(beeper_.Count(), beeps + 1);
    EXPECT_TRUE(QFileInfo::exists(listFile));
    // A refused close must leave no traces: the list file is still there and no settings were
    // saved.
    EXPECT_EQ(IniSettingsStore(IniPath()).Read("Setup", "TimeOut", "absent"), "absent");

    // The user's own close is not held up by it.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(QFileInfo::exists(listFile));
}

TEST_F(MainWindowTest, SessionEndClosesWhenNothingHoldsItBack) {
    struct Case {
        const char* name;
        const char* exitPopUp;
        QByteArray file;
    };
    // A refusal needs both the exit pop-up and listed reminders. Each case takes one of them away
    // and keeps the other.
    for (const Case& c :
         {Case{"no exit pop-up", "0", ThreeDue()}, Case{"no reminders", "-1", NoneDue()}}) {
        SCOPED_TRACE(c.name);
        Store("Options", "ExitPopUp", c.exitPopUp);
        frmMain& w = Start(WriteFile(QStringLiteral("e.tms"), c.file));
        const QString listFile = program_->scratch.ListFile.path;
        EXPECT_TRUE(w.RequestClose(CloseReason::SessionEnd));
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(QFileInfo::exists(listFile));
        program_.reset();
    }
}

TEST_F(MainWindowTest, ClosingWhileTheEditorIsOpenLeavesTheSavingToIt) {
    Store("Setup", "SaveOnExit", "-1");
    // SaveOnExit is stored before this copy is taken, so it is part of both sides of the final
    // comparison.
    const QByteArray before = ReadFile(IniPath());
    frmMain& w = Start();
    const QString listFile = program_->scratch.ListFile.path;
    // The settings are left to the editor even with SaveOnExit on, but the list file is the
    // window's own and is still deleted.
    windows_.editorOpen = true;
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(QFileInfo::exists(listFile));
    program_.reset();
    EXPECT_EQ(ReadFile(IniPath()), before);
}

// ---- settings applied to the window ----

TEST_F(MainWindowTest, SettingsThatCannotBeReadAreSkipped) {
    Store("Main", "Height", "abc");
    Store("Main", "Width", "9000");
    frmMain& w = Start();
    // Text that is no number leaves the field at 0, and start-up goes on.
    EXPECT_EQ(program_->settings.MainHeight, 0);
    // A height of 0 is below the minimum: the layout sets both dimensions.
    EXPECT_EQ(w.size(), QSize(Px(7080), Px(3960)));
}

TEST_F(MainWindowTest, OnlyFontSizesFrom7To20AreApplied) {
    struct Case {
        const char* stored;
        double shown;
    };
    // Both limits belong to the range. Outside it the message box keeps its own 8.25 points, not
    // the 12 it shows when no size is stored.
    for (const Case& c : {Case{"6", 8.25}, Case{"7", 7}, Case{"20", 20}, Case{"21", 8.25}}) {
        SCOPED_TRACE(c.stored);
        Store("Options", "FontSize", c.stored);
        frmMain& w = Start();
        EXPECT_EQ(w.Controls().Txt->font().pointSizeF(), c.shown);
        program_.reset();
    }
}

TEST_F(MainWindowTest, FontNameFallsBackToTheBannersFont) {
    // Which family the banner gets depends on the fonts installed, so a first run finds it out
    // instead of the test naming one.
    const QString bannerFamily = [this] {
        frmMain& w = Start();
        const QString family = w.Controls().Lbl[3]->font().family();
        EXPECT_EQ(program_->settings.FontName, family); // nothing stored: the banner's face
        EXPECT_EQ(w.Controls().Txt->font().family(), family);
        program_.reset();
        return family;
    }();

    Store("Options", "FontName", "No Such Face At All");
    {
        frmMain& w = Start();
        EXPECT_EQ(w.Controls().Lbl[3]->font().family(), bannerFamily);
        EXPECT_EQ(w.Controls().Txt->font().family(), bannerFamily);
        // The missing face is replaced in the settings too, so a later save stores one that
        // exists.
        EXPECT_EQ(program_->settings.FontName, bannerFamily);
        program_.reset();
    }

    const QString installed = QStringLiteral("DejaVu Serif");
    // The fallbacks above have been checked by then; only the part that needs this face is
    // skipped.
    if (!QFontDatabase::hasFamily(installed))
        GTEST_SKIP() << "no " << installed.toStdString();
    Store("Options", "FontName", installed);
    frmMain& w = Start();
    EXPECT_EQ(w.Controls().Lbl[3]->font().family(), installed);
    EXPECT_EQ(w.Controls().Txt->font().family(), installed);
    // The stored name changes the family alone; the banner keeps its own size.
    EXPECT_EQ(w.Controls().Lbl[3]->font().pointSizeF(), 13.5);
    EXPECT_EQ(program_->settings.FontName, installed);
}

TEST_F(MainWindowTest, CheckMarksFollowTheSettings) {
    for (const auto& [section, key] :
         std::vector<std::pair<const char*, const char*>>{{"Options", "Sound"},
                                                          {"Options", "ExitPopUp"},
                                                          {"Setup", "IdleMin"},
                                                          {"Setup", "SaveOnExit"}})
        Store(section, key, "-1");
    // Set against its default, which is on. The others are off by default and stored as on, so a
    // setting that was not read would show as a wrong mark.
    Store("Setup", "CleanUp", "0");
    Store("Setup", "TimeOut", "12");
    frmMain& w = Start();
    EXPECT_TRUE(w.Controls().miO[2]->isChecked());
    EXPECT_TRUE(w.Controls().miO[6]->isChecked());
    EXPECT_TRUE(w.Controls().miS[0]->isChecked());
    EXPECT_TRUE(w.Controls().miS[1]->isChecked());
    EXPECT_FALSE(w.Controls().miS[3]->isChecked());
    EXPECT_TRUE(w.Controls().miS[5]->isChecked());
    // No file is loaded, so nothing is listed and the stored time-out starts counting.
    EXPECT_TRUE(w.Controls().Tmr->isActive());
}

} // namespace
