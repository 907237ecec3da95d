// The password lock in the main window: start-up under protection, the locked and the still
// working commands, the Protection... entry, and the protection file at every save.

#include "CodePage.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "HelpTopics.h"
#include "HiddenTexts.h"
#include "ProgramTest.h"
#include "Protection.h"
#include "WindowFocus.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

// Tests reach the lock in two ways: by writing the protection file before Start, which reads it,
// or by changing the password of the running program through the hook that takes the place of the
// Protection dialog.
class ProtectionLockTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        path_ = ProtectionFilePath();
    }

    // A protection file of the older form: the password itself.
    void WriteOlderProtection(const QByteArray& password) {
        QFile file(path_);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(password + "\r\n");
    }

    // The event falls on 15 January, the day these tests run on, so a loaded file shows up as
    // exactly one list entry.
    QString Events(const QString& name, const QByteArray& message) {
        return WriteFile(name, FileOf({Event("Jan151996", Yearly, 0, message)}));
    }

    // Refers into the running program, so it can be used only after Start and must be asked for
    // again after another one.
    StoredPassword& Password() { return program_->protection.password; }

    QString path_;
};

TEST_F(ProtectionLockTest, StartUpUnderProtectionLoadsTheAutoLoadFileNotTheCommandLine) {
    WriteOlderProtection("pw");
    const QString autoLoad = Events(QStringLiteral("auto.tms"), "from AutoLoad");
    Store("Options", "AutoLoad", autoLoad);
    // The command line names a different file, so the current file shows which of the two the
    // locked start chose.
    frmMain& w = Start(Events(QStringLiteral("named.tms"), "named"));
    EXPECT_TRUE(w.Locked());
    EXPECT_EQ(w.Controls().CurrentFile, autoLoad);
    ASSERT_EQ(w.Controls().Lst->count(), 1);
    EXPECT_TRUE(w.Controls().miO[OptionsMenu::Protection]->isChecked());
    EXPECT_TRUE(w.Controls().miO[OptionsMenu::AutoLoad]->isChecked());
    // The older form is hashed on the disk at once.
    EXPECT_TRUE(ReadFile(path_).startsWith("$argon2id$"));

    // Without an AutoLoad file nothing is loaded.
    Store("Options", "AutoLoad", QString());
    // The first start has already rewritten the protection file, so this one is locked by the
    // hashed form rather than by the plain password.
    frmMain& bare = Start(Events(QStringLiteral("named.tms"), "named"));
    EXPECT_TRUE(bare.Locked());
    EXPECT_TRUE(bare.Controls().CurrentFile.isEmpty());
    EXPECT_EQ(bare.Controls().Lst->count(), 0);
}

TEST_F(ProtectionLockTest, AnEmptyOrMissingFileLeavesTheWindowUnlocked) {
    frmMain& w = Start(Events(QStringLiteral("named.tms"), "named"));
    EXPECT_FALSE(w.Locked());
    EXPECT_EQ(w.Controls().Lst->count(), 1) << "the command line is loaded";
    // Opening for writing creates the file with no content, and the temporary closes it at once.
    // An empty file counts as no password.
    QFile(path_).open(QIODevice::WriteOnly);
    EXPECT_FALSE(Start().Locked());
}

TEST_F(ProtectionLockTest, LockedCommandsDoNothingAndTheOthersStillWork) {
    SKIP_WITHOUT_WINDOW_FOCUS(); // shortcuts among them
    WriteOlderProtection("pw");
    const QString autoLoad = Events(QStringLiteral("auto.tms"), "from AutoLoad");
    Store("Options", "AutoLoad", autoLoad);
    // Together with the loaded file these three fill the recent entries 7 to 10, which would
    // otherwise be hidden.
    for (const char* key : {"PrevFile2", "PrevFile3", "PrevFile4"})
        Store("Main", QString::fromLatin1(key), PathOf(QString::fromLatin1(key)));
    frmMain& w = Start();
    ASSERT_TRUE(w.Locked());
    // The copy holds pointers to the window's own widgets, so later checks through it see their
    // current state.
    const frmMainControls c = w.Controls();
    for (int n : {0, 2, 7, 8, 9, 10})
        EXPECT_FALSE(c.miF[n]->isEnabled()) << "File entry " << n;
    for (int n : {7, 8, 9, 10})
        EXPECT_TRUE(c.miF[n]->isVisible()) << "showing stays with the recent-file list";
    EXPECT_FALSE(c.Cmd[0]->isEnabled());
    EXPECT_FALSE(c.miO[OptionsMenu::AutoLoad]->isEnabled());
    EXPECT_FALSE(c.miO[OptionsMenu::ExitPopUp]->isEnabled());
    // Disabling a menu's action does not disable the actions inside it, so the Setup entries are
    // checked one by one as well.
    EXPECT_FALSE(c.mnS->menuAction()->isEnabled());
    for (int i : {0, 1, 3, 5, 6})
        EXPECT_FALSE(c.miS[i]->isEnabled()) << "Setup entry " << i;
    for (QAction* open : {c.miF[1], c.miF[4], c.miF[12], c.miO[1], c.miO[2], c.miO[4], c.miH[0],
                          c.miH[2], c.mnF->menuAction(), c.mnO->menuAction(), c.mnH->menuAction()})
        EXPECT_TRUE(open->isEnabled()) << open->text().toStdString();
    for (int i : {1, 2, 3})
        EXPECT_TRUE(c.Cmd[i]->isEnabled()) << "button " << i;

    // The keys and the pop-up menu of the locked commands do nothing.
    const QByteArray iniBefore = ReadFile(IniPath());
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    dialogs_.ClearCalls();
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    // These calls go straight to the handler and pass by the disabled menu entries, so the window
    // itself has to refuse them.
    w.PopupCommand(PopupMenu::Load);
    w.PopupCommand(PopupMenu::Editor);
    for (int n : {0, 2, 7})
        c.miF[n]->trigger();
    c.miO[OptionsMenu::AutoLoad]->trigger();
    c.miO[OptionsMenu::ExitPopUp]->trigger();
    c.miS[SetupMenu::MinimizeWhenIdle]->trigger();
    c.miS[SetupMenu::ExitTimeOut]->trigger();
    c.miS[SetupMenu::SaveNow]->trigger();
    EXPECT_TRUE(dialogs_.Calls().empty());
    EXPECT_EQ(windows_.editorRequests, 0);
    EXPECT_EQ(program_->settings.ExitPopUp, 0);
    EXPECT_EQ(program_->settings.IdleMin, 0);
    EXPECT_EQ(ReadFile(IniPath()), iniBefore) << "Setup > Save Settings Now did not run";

    // Range, Print to File, Font and Sound still work.
    QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
    // The calls were cleared above and the locked commands added none, so the sizes 1, 2 and 3
    // show that each of these commands opens exactly one dialog.
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    EXPECT_EQ(dialogs_.Calls()[0].input.title, "Range");
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(dialogs_.Calls().size(), 2u);
    EXPECT_EQ(dialogs_.Calls()[1].file.title, "Print to File");
    c.miO[OptionsMenu::Font]->trigger();
    ASSERT_EQ(dialogs_.Calls().size(), 3u);
    EXPECT_EQ(dialogs_.Calls()[2].kind, ScriptedDialogs::Call::FontDialog);
    c.miO[OptionsMenu::Sound]->trigger();
    // On is stored as -1, not 1.
    EXPECT_EQ(program_->settings.Sound, -1);
    // The pop-up's Save Settings Now works while the Setup menu is locked.
    w.PopupCommand(PopupMenu::SaveNow);
    // Sound has changed since the first reading, so a save that really ran leaves different bytes.
    EXPECT_NE(ReadFile(IniPath()), iniBefore);
}

TEST_F(ProtectionLockTest, TheProtectionEntrySetsAndRemovesTheLock) {
    frmMain& w = Start();
    const frmMainControls c = w.Controls();
    windows_.protectionDialog = [this] {
        QString typed = QStringLiteral("secret");
        ASSERT_TRUE(Password().SetFrom(typed));
    };
    // Triggering a checkable action flips its mark before the handler runs, so the window sets the
    // mark from the password afterwards and not from the click.
    c.miO[OptionsMenu::Protection]->trigger();
    EXPECT_TRUE(w.Locked());
    EXPECT_TRUE(c.miO[OptionsMenu::Protection]->isChecked());
    EXPECT_FALSE(c.miF[FileMenu::Load]->isEnabled());
    // A recent entry locked while hidden stays locked once a load shows it.
    w.LoadWithoutDialog(Events(QStringLiteral("shown.tms"), "shown"));
    ASSERT_TRUE(c.miF[7]->isVisible());
    EXPECT_FALSE(c.miF[7]->isEnabled());

    // Cancel in the dialog re-applies the state in force, whatever the click did to the mark.
    windows_.protectionDialog = nullptr;
    c.miO[OptionsMenu::Protection]->trigger();
    EXPECT_TRUE(w.Locked());
    EXPECT_TRUE(c.miO[OptionsMenu::Protection]->isChecked());

    windows_.protectionDialog = [this] { Password().Clear(); };
    c.miO[OptionsMenu::Protection]->trigger();
    EXPECT_FALSE(w.Locked());
    EXPECT_FALSE(c.miO[OptionsMenu::Protection]->isChecked());
    for (int n : {0, 2, 7})
        EXPECT_TRUE(c.miF[n]->isEnabled()) << n;
    EXPECT_TRUE(c.Cmd[0]->isEnabled());
    EXPECT_TRUE(c.mnS->menuAction()->isEnabled());
    EXPECT_TRUE(c.miS[SetupMenu::SaveNow]->isEnabled());
    // One request each for setting, cancelling and removing: the lock does not block the entry
    // that lifts it.
    EXPECT_EQ(windows_.protectionRequests, 3);
}

TEST_F(ProtectionLockTest, ProtectionIsRefusedWhileTheEditorIsOpen) {
    frmMain& w = Start();
    windows_.editorOpen = true;
    w.Controls().miO[OptionsMenu::Protection]->trigger();
    // The refusal comes before the dialog is asked for, so no password can change while the editor
    // is open.
    EXPECT_EQ(windows_.protectionRequests, 0);
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    const MessageBoxRequest refused = dialogs_.Messages()[0].message;
    EXPECT_EQ(refused.text, "Protection cannot be invoked when the Tamsl 4.00 Editor is opened. "
                            "Please close the Tamsl 4.00 Editor first. Press F1 for help.");
    EXPECT_EQ(refused.icon, MsgIcon::Exclamation);
    EXPECT_EQ(refused.helpTopic, HelpTopics::ProtectionRefused);
    EXPECT_FALSE(w.Locked());
    // The click had already set the mark, so the refusal has to take it back.
    EXPECT_FALSE(w.Controls().miO[OptionsMenu::Protection]->isChecked());
}

TEST_F(ProtectionLockTest, EverySaveWritesTheStateWhateverSaveOnExitSays) {
    frmMain& w = Start();
    windows_.protectionDialog = [this] {
        QString typed = QStringLiteral("secret");
        ASSERT_TRUE(Password().SetFrom(typed));
    };
    w.Controls().miO[OptionsMenu::Protection]->trigger();
    // The lock holds in the running window at once, while the file follows only with a save.
    EXPECT_FALSE(QFile::exists(path_)) << "not before the next save";
    w.SaveSettingsNow();
    EXPECT_EQ(ReadFile(path_), Password().Line() + "\r\n");
    // The file is left read-only, so the later removal has to succeed in spite of that attribute.
    EXPECT_TRUE(IsReadOnly(path_));

    // Removed, and the program closes with Save Settings on Exit off: the file goes.
    ASSERT_EQ(program_->settings.SaveOnExit, 0);
    windows_.protectionDialog = [this] { Password().Clear(); };
    w.Controls().miO[OptionsMenu::Protection]->trigger();
    // Clearing the password leaves the old file in place until the window closes.
    EXPECT_TRUE(QFile::exists(path_));
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(QFile::exists(path_));

    // The next run starts unlocked.
    EXPECT_FALSE(Start().Locked());
}

TEST_F(ProtectionLockTest, F1InTheWindowShowsItsTopic) {
    SKIP_WITHOUT_WINDOW_FOCUS();
    frmMain& w = Start();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F1);
    // Comparing the whole list also rules out a second help request from the same key press.
    EXPECT_EQ(windows_.helpTopics, std::vector<int>{HelpTopics::MainWindow});
}

} // namespace
