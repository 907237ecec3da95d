#include "AppSettings.h"
#include "Clock.h"
#include "Doubles.h"
#include "EventFiles.h"
#include "HiddenTexts.h"
#include "OsFiles.h"
#include "ProgramWindows.h"
#include "QtDialogs.h"
#include "Scratch.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "frmEdit.h"
#include "frmMain.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>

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
        EXPECT_TRUE(last->close());
        EXPECT_TRUE(saved());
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
