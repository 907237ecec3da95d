#include "AppSettings.h"
#include "Clock.h"
#include "Doubles.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "HelpTopics.h"
#include "HelpWindow.h"
#include "HiddenTexts.h"
#include "ProgramWindows.h"
#include "Protection.h"
#include "QtDialogs.h"
#include "Scratch.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "UserFolders.h"
#include "WindowFocus.h"
#include "frmEdit.h"
#include "frmMain.h"
#include "frmProt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

class ProgramWindowsTest : public IsolatedTest {
protected:
    FixedClock clock_{QDate(1996, 1, 15)};
    QtDialogService dialogs_{AppTitle()};
    CountingBeeper beeper_;
    FixedModifierKeys keys_;
    ScratchFiles scratch_;
    AppSettingsValues settings_;
};

TEST_F(ProgramWindowsTest, TheMainWindowRunsUnderItsOwnerAndItsCloseSavesTheSettings) {
    IniSettingsStore store(SettingsFilePath(AppTitle()));
    {
        ProgramWindows windows(
            {clock_, dialogs_, beeper_, keys_, store, scratch_, settings_, QString(), QString()});
        ASSERT_TRUE(windows.Start());
        frmMain* main = windows.MainWindow();
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(main->isVisible());
        EXPECT_FALSE(windows.OtherWindowOpen());
        // Nothing else is open, so the main window is the last one and its close saves.
        EXPECT_TRUE(main->close());
    }
    // Start lets the last window's close end the program; the other tests end it themselves.
    QApplication::setQuitOnLastWindowClosed(false);
    EXPECT_EQ(IniSettingsStore(SettingsFilePath(AppTitle())).Read("Setup", "CleanUp", {}),
              QStringLiteral("-1"));
}

// The owner's own windows, through the real dialog service: the help window, the protection
// dialog and the About box.
class OwnWindowsTest : public ProgramWindowsTest {
protected:
    void SetUp() override {
        ProgramWindowsTest::SetUp();
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // The program started on a file with one reminder of today, so Range... is enabled.
    frmMain& Start() {
        const QString events =
            WriteFile(QStringLiteral("e.tms"), FileOf({Event("Jan151996", Yearly, 0, "today")}));
        windows_ = std::make_unique<ProgramWindows>(ProgramServices{
            clock_, dialogs_, beeper_, keys_, store_, scratch_, settings_, events, QString()});
        EXPECT_TRUE(windows_->Start());
        QApplication::setQuitOnLastWindowClosed(false);
        return *windows_->MainWindow();
    }

    // Runs step while the next modal box waits; the box is closed by step or afterwards.
    static void WhileModal(std::function<void(QWidget* box)> step) {
        QTimer::singleShot(0, [step] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            // As a window manager does: without one, a box over the active window is left
            // inactive, and qWaitForWindowActive does not wait for it. Where no window gets the
            // focus, the box is driven as it is.
            if (WindowsGetFocus()) {
                box->activateWindow();
                EXPECT_TRUE(QTest::qWaitFor([box] { return box->isActiveWindow(); }));
                EXPECT_TRUE(QTest::qWaitForWindowActive(box));
            }
            step(box);
            if (box->isVisible())
                box->close();
        });
    }

    bool HelpJoined(QWidget* box) const {
        HelpWindow* help = windows_->Help().Window();
        return help && box->windowHandle() && help->windowHandle() &&
               box->windowHandle()->isAncestorOf(help->windowHandle(), QWindow::IncludeTransients);
    }

    IniSettingsStore store_{SettingsFilePath(AppTitle())};
    std::unique_ptr<ProgramWindows> windows_;
};

TEST_F(OwnWindowsTest, F1AndHelpInTheRangeBoxOpenTopic5WithoutBeingBlocked) {
    SKIP_WITHOUT_WINDOW_FOCUS(); // F1 is a shortcut of the active box
    frmMain& w = Start();
    for (bool button : {false, true}) {
        SCOPED_TRACE(button ? "Help button" : "F1");
        bool checked = false;
        WhileModal([&](QWidget* box) {
            if (button)
                QTest::mouseClick(
                    box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help),
                    Qt::LeftButton);
            else
                QTest::keyClick(box, Qt::Key_F1);
            HelpWindow* help = windows_->Help().Window();
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(help->CurrentTopic(), HelpTopics::Range);
            EXPECT_TRUE(help->isVisible());
            EXPECT_TRUE(HelpJoined(box)) << "the box does not block the help window";
            EXPECT_TRUE(box->isVisible()) << "the box still waits";
            checked = true;
        });
        w.FileCommand(FileMenu::Range);
        EXPECT_TRUE(checked);
        ASSERT_NE(windows_->Help().Window(), nullptr);
        EXPECT_TRUE(windows_->Help().Window()->isVisible()) << "the help outlives the box";
    }
}

TEST_F(OwnWindowsTest, F1InEachBoxThatNamesATopicOpensThatTopic) {
    SKIP_WITHOUT_WINDOW_FOCUS(); // F1 is a shortcut of the active box
    frmMain& w = Start();
    const QString once =
        WriteFile(QStringLiteral("once.tms"),
                  FileOf({Event("Jan151996", Once, 0, "clean me", {.CleanUp = 1})}));
    const struct {
        const char* box;
        std::function<void()> open;
        int topic;
    } cases[] = {
        {"Exit TimeOut", [&] { w.SetupCommand(SetupMenu::ExitTimeOut); }, HelpTopics::ExitTimeOut},
        {"Confirm Clean Up", [&] { w.LoadWithoutDialog(once); }, HelpTopics::ExitTimeOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        bool checked = false;
        WhileModal([&](QWidget* box) {
            EXPECT_EQ(box->windowTitle(), QString::fromLatin1(c.box));
            QTest::keyClick(box, Qt::Key_F1);
            ASSERT_NE(windows_->Help().Window(), nullptr);
            EXPECT_EQ(windows_->Help().Window()->CurrentTopic(), c.topic);
            EXPECT_TRUE(HelpJoined(box));
            checked = true;
        });
        c.open();
        EXPECT_TRUE(checked);
    }
}

TEST_F(OwnWindowsTest, TheHelpMenuOpensTheWindowsTopicAndTheAboutBox) {
    SKIP_WITHOUT_WINDOW_FOCUS(); // the help opens at the topic of the active window
    frmMain& w = Start();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.HelpCommand(HelpMenu::Contents);
    ASSERT_NE(windows_->Help().Window(), nullptr);
    EXPECT_EQ(windows_->Help().Window()->CurrentTopic(), HelpTopics::MainWindow);

    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QString caption;
    WhileModal([&](QWidget* box) {
        caption = box->windowTitle();
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_FALSE(box->isVisible());
    });
    QTest::keyClick(&w, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(caption, "About Tamsl 4.00");
}

TEST_F(OwnWindowsTest, TheEditorsHelpAndTheProtectionRefusedWhileItIsOpen) {
    SKIP_WITHOUT_WINDOW_FOCUS(); // the help opens at the topic of the active window
    frmMain& w = Start();
    windows_->OpenEditor();
    frmEdit* editor = windows_->Editor();
    ASSERT_NE(editor, nullptr);
    const auto front = [](QWidget* window) {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    };
    const auto topic = [this] {
        return windows_->Help().Window() ? windows_->Help().Window()->CurrentTopic() : -1;
    };

    ASSERT_TRUE(front(editor));
    QTest::keyClick(editor, Qt::Key_F1);
    EXPECT_EQ(topic(), HelpTopics::Editor);
    windows_->Help().Window()->Contents();
    ASSERT_TRUE(front(editor));
    editor->Controls().miH[0]->trigger(); // Contents: as F1 in the editor
    EXPECT_EQ(topic(), HelpTopics::Editor);

    // Records > Find...: F1 in its box.
    bool found = false;
    WhileModal([&](QWidget* box) {
        EXPECT_EQ(box->windowTitle(), "Find");
        QTest::keyClick(box, Qt::Key_F1);
        EXPECT_EQ(topic(), HelpTopics::Find);
        found = true;
    });
    editor->RecordsCommand(EditorRecordsMenu::Find);
    EXPECT_TRUE(found);

    // Shift+F1 in the editor: the About box.
    ASSERT_TRUE(front(editor));
    QString caption;
    WhileModal([&](QWidget* box) {
        caption = box->windowTitle();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::keyClick(editor, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(caption, "About Tamsl 4.00");

    // Protection... while the editor is open: refused, and F1 in the message opens topic 14.
    QString refusal;
    WhileModal([&](QWidget* box) {
        refusal = box->findChild<QLabel*>("qt_msgbox_label")->text();
        QTest::keyClick(box, Qt::Key_F1);
        EXPECT_EQ(topic(), HelpTopics::ProtectionRefused);
    });
    w.OptionsCommand(OptionsMenu::Protection);
    EXPECT_TRUE(refusal.startsWith("Protection cannot be invoked when the Tamsl 4.00 Editor"))
        << refusal.toStdString();
    EXPECT_FALSE(w.Locked());
    EXPECT_TRUE(editor->close());
}

// Each box opens over the window that asked for it: the editor's over the editor, also with the
// main window in front and after the main window has closed; the main window's over itself.
TEST_F(OwnWindowsTest, EachBoxOpensOverTheWindowThatAskedForIt) {
    frmMain& w = Start();
    windows_->OpenEditor();
    frmEdit* editor = windows_->Editor();
    ASSERT_NE(editor, nullptr);
    QWidget* over = nullptr;
    const auto note = [&over](QWidget* box) { over = box->parentWidget(); };

    editor->Controls().DateBox->setText("Feb 2, 1996");
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    WhileModal(note);
    editor->FileCommand(EditorFileMenu::Quit); // "Save changes?", closed as Cancel
    EXPECT_EQ(over, editor);
    ASSERT_TRUE(editor->isVisible());

    WhileModal(note);
    w.FileCommand(FileMenu::Range);
    EXPECT_EQ(over, &w);

    ASSERT_TRUE(w.close());
    over = nullptr;
    WhileModal([&](QWidget* box) {
        note(box);
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
    });
    editor->FileCommand(EditorFileMenu::Quit);
    EXPECT_EQ(over, editor);
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(OwnWindowsTest, TheProtectionDialogLocksTheWindowAndTheSaveKeepsIt) {
    frmMain& w = Start();
    WhileModal([](QWidget* box) {
        auto* dialog = qobject_cast<frmProt*>(box);
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->Txt[0], QStringLiteral("Secret"));
        QTest::keyClicks(dialog->Txt[1], QStringLiteral("Secret"));
        QTest::keyClick(dialog->Txt[1], Qt::Key_Return);
    });
    w.OptionsCommand(OptionsMenu::Protection);
    EXPECT_TRUE(w.Locked());
    EXPECT_TRUE(windows_->ProtectionState().password.IsSet());
    w.SaveSettingsNow();
    const QString path = ProtectionFilePath();
    EXPECT_TRUE(IsReadOnly(path));
    EXPECT_TRUE(ReadFile(path).startsWith("$argon2id$"));

    // The right password removes it.
    WhileModal([](QWidget* box) {
        auto* dialog = qobject_cast<frmProt*>(box);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->Removing());
        QTest::keyClicks(dialog->Txt[0], QStringLiteral("Secret"));
        QTest::mouseClick(dialog->Cmd[0], Qt::LeftButton);
    });
    w.OptionsCommand(OptionsMenu::Protection);
    EXPECT_FALSE(w.Locked());
}

TEST_F(ProgramWindowsTest, TheEditorOpensOnTheMainWindowsFileOnceAndEitherWindowMayCloseLast) {
    const QString path = WriteFile(
        "four.tms", FileOf({Event("Jun011996", Yearly, 3, "a"), Event("Jul011996", Yearly, 3, "b"),
                            Event("Aug011996", Yearly, 3, "c")}));
    IniSettingsStore store(SettingsFilePath(AppTitle()));
    // A value only a save at the end can have written.
    const auto saved = [] {
        return IniSettingsStore(SettingsFilePath(AppTitle())).Read("Setup", "TimeOut", {}) ==
               QStringLiteral("77");
    };
    for (bool mainFirst : {true, false}) {
        SCOPED_TRACE(mainFirst);
        ProgramWindows windows(
            {clock_, dialogs_, beeper_, keys_, store, scratch_, settings_, path, QString()});
        ASSERT_TRUE(windows.Start());
        settings_.TimeOut = 77;
        QString password = QStringLiteral("Secret");
        ASSERT_TRUE(windows.ProtectionState().password.SetFrom(password));
        windows.OpenEditor();
        frmEdit* editor = windows.Editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->Controls().Lbl[3]->text(), "Current Record: 1 of 3");
        EXPECT_TRUE(windows.OtherWindowOpen());
        windows.OpenEditor(); // brought forward, not opened twice
        EXPECT_EQ(windows.Editor(), editor);

        QWidget* first = mainFirst ? static_cast<QWidget*>(windows.MainWindow()) : editor;
        QWidget* last = mainFirst ? static_cast<QWidget*>(editor) : windows.MainWindow();
        EXPECT_TRUE(first->close());
        EXPECT_FALSE(saved()) << "only the last window saves";
        EXPECT_FALSE(QFile::exists(ProtectionFilePath()));
        EXPECT_TRUE(last->close());
        EXPECT_TRUE(saved());
        // The last window's save keeps the lock that was set in this run.
        EXPECT_TRUE(ReadFile(ProtectionFilePath()).startsWith("$argon2id$"));
        windows.ProtectionState().password.Clear();
        ASSERT_TRUE(SetReadOnly(ProtectionFilePath(), false));
        ASSERT_TRUE(QFile::remove(ProtectionFilePath()));
        settings_.TimeOut = 0;
        IniSettingsStore(SettingsFilePath(AppTitle())).Write("Setup", "TimeOut", "0");
        EXPECT_FALSE(windows.OtherWindowOpen());
        QApplication::setQuitOnLastWindowClosed(false);
    }
}

TEST_F(ProgramWindowsTest, TheEndOfTheSessionClosesTheEditorAndThenTheMainWindow) {
    IniSettingsStore store(SettingsFilePath(AppTitle()));
    ProgramWindows windows(
        {clock_, dialogs_, beeper_, keys_, store, scratch_, settings_, QString(), QString()});
    ASSERT_TRUE(windows.Start());
    windows.OpenEditor();
    EXPECT_TRUE(windows.RequestSessionEnd());
    EXPECT_FALSE(windows.Editor()->isVisible());
    EXPECT_FALSE(windows.MainWindow()->isVisible());
    QApplication::setQuitOnLastWindowClosed(false);
}
