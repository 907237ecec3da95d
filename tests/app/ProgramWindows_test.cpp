#include "AppSettings.h"
#include "Clock.h"
#include "Doubles.h"
#include "HiddenTexts.h"
#include "OsFiles.h"
#include "ProgramWindows.h"
#include "QtDialogs.h"
#include "Scratch.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "frmMain.h"

#include <QApplication>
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
