/*
 * Drives the main window's commands through its buttons, menus, shortcuts and direct calls, and
 * checks what they leave in the controls, the settings, the INI file and the printed report. A
 * test writes an event file, starts the window on it, queues the answers for the dialogs and then
 * triggers a command. Answers have to be queued before the command, because the command asks for
 * them while it runs. A dialog with no queued answer counts as cancelled. Expected dates rest on a
 * clock that shows Monday, January 15, 1996, except in the last test, which uses the real date.
 */
#include "AppSettings.h"
#include "Clock.h"
#include "CodePage.h"
#include "DateText.h"
#include "Desktop.h"
#include "DialogService.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "HiddenTexts.h"
#include "ProgramTest.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "SettingsStore.h"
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
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// This line closes the heading and each block of a report, so the helpers below and the expected
// texts share it.
const QByteArray kHyphens(60, '-');

// Yesterday's (backdated) and today's reminder, one line each, and one not due.
QByteArray TwoDue() {
    // With the clock at January 15, the March event with its 3 days of notice is still far off, so
    // a load lists two entries.
    return FileOf({Event("Jan151996", Yearly, 0, "Today's one"),
                   Event("Jan141996", Yearly, 0, "Call the bank", {.BackDated = 1}),
                   Event("Mar011996", Yearly, 3, "not due yet")});
}

// The events are deliberately not in date order in the file. The list sorts them: row 0 is the
// bank of yesterday, row 1 today's and row 2 the dentist, who is 2 days ahead and inside the 5
// days of notice.
QByteArray ThreeDue() {
    return FileOf({Event("Jan171996", Yearly, 5, "Dentist on Wednesday"),
                   Event("Jan141996", Yearly, 0, "Call the bank", {.BackDated = 1}),
                   Event("Jan151996", Yearly, 0, "   Today's one   ")});
}

// The file is valid and loads, but June 1 with 3 days of notice leaves the list empty. That
// differs from having no file loaded, where Print... is disabled.
QByteArray NoneDue() {
    return FileOf({Event("Jun011996", Yearly, 3, "far away")});
}

// Inside their own windows: yesterday's (backdated) and today's. Within 7 days ahead: today's and
// the 20th. The 1st of February lies beyond both; the 16th is switched off.
QByteArray RangeFile() {
    return FileOf({Event("Jan141996", Yearly, 0, "yesterday", {.BackDated = 1}),
                   Event("Jan151996", Yearly, 0, "today"),
                   Event("Jan201996", Yearly, 0, "in five days"),
                   Event("Feb011996", Yearly, 0, "in seventeen days"),
                   Event("Jan161996", Yearly, 9, "switched off", {.Enabled = 0})});
}

QStringList Lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// The last line gets its line end too, so counting CR LF pairs in a report gives its number of
// lines.
QByteArray Joined(const std::vector<QByteArray>& lines) {
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// Six lines, two of them blank. This is the fixed share of each line count below, and the whole
// report when the list is empty.
QByteArray Heading(const QByteArray& date = "Mon, Jan 15, 1996") {
    return Joined({Texts().AppTitle, Texts().NoticeLine, "", "Date: " + date, "", kHyphens});
}

// Five lines for a one-line message, beginning with a blank one. A message of three lines makes
// the block seven lines long, so that test joins its lines itself.
QByteArray Block(const QByteArray& banner, const QByteArray& line, const QByteArray& message) {
    return Joined({"", banner, line, message, kHyphens});
}

// A value as it lies in the INI file on the disk, not as a store of this process holds it.
std::optional<QString> IniOnDisk(const QString& path, const QString& section, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QString current;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // A key counts only inside its own section, since the same name may stand in several. The
        // '=' belongs to the prefix compared, so asking for "Font" would not find "FontName".
        if (line.startsWith('[') && line.endsWith(']'))
            current = line.mid(1, line.size() - 2);
        else if (current == section && line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    // A missing file and a missing key both give no value, while a key with nothing after its '='
    // gives an empty string.
    return std::nullopt;
}

// The fixture behind the tests here. The dialogs, beeper, clock, settings and owner of the other
// windows that the inherited members provide record what the window asks of them, so a test can
// check a request without a real dialog opening.
class CommandsTest : public ProgramTest {
protected:
    // Prints the window's report to a file of the test's folder and returns its bytes.
    QByteArray Print(const QString& name = QStringLiteral("report.txt")) {
        const QString path = PathOf(name);
        // Queued first, because FileCommand shows the dialog and writes the report before it
        // returns.
        dialogs_.ThenChoose(path);
        Window().FileCommand(FileMenu::PrintToFile);
        return ReadFile(path);
    }
};

// ---- the command buttons ----

// Answers every box by cancelling it and notes which control had the focus when it was asked.
class FocusWatchingDialogs final : public DialogService {
public:
    using DialogService::DialogService;
    // Both vectors grow together in Note, so the same index in each speaks of the same box. A test
    // that clears one must clear the other.
    std::vector<QWidget*> focusAtCall;
    std::vector<QString> titles;

protected:
    MsgAnswer ShowMessage(const MessageBoxRequest& r) override {
        Note(r.title);
        return MsgAnswer::Ok;
    }
    QString ShowInput(const InputBoxRequest& r) override {
        Note(r.title);
        // An empty result stands for Cancel here and in the file dialog below, so a command stops
        // after its first box and changes nothing further.
        return {};
    }
    FileDialogResult ShowFileDialog(const FileDialogRequest& r) override {
        Note(r.title);
        return {};
    }
    FontDialogResult ShowFontDialog(const FontDialogRequest&) override { return {}; }
    void ShowPointer(Pointer) override {}

private:
    void Note(const QString& title) {
        // The focus has to be read here, while the command waits for its answer; after the command
        // has returned it could no longer be told when the focus moved.
        focusAtCall.push_back(QApplication::focusWidget());
        titles.push_back(title);
    }
};

TEST_F(CommandsTest, EachButtonMovesTheFocusToTheListBeforeItsCommandRuns) {
    SKIP_WITHOUT_WINDOW_FOCUS();
    FocusWatchingDialogs dialogs(AppTitle());
    frmMain& w = Start(WriteFile(QStringLiteral("e.tms"), ThreeDue()), &dialogs);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Quit with Shift held saves and keeps the window, so its focus can be seen afterwards.
    keys_.SetShift(true);
    struct Case {
        int button;
        const char* asks; // the title of the box the command shows first; none for the others
    };
    // The buttons are Editor, Range, Print and Quit. Only two of them show a box; for the others
    // the test can see the focus just after the click, not while the command runs.
    for (const Case& c :
         {Case{0, nullptr}, Case{1, "Range"}, Case{2, "Print to File"}, Case{3, nullptr}}) {
        SCOPED_TRACE(c.button);
        dialogs.focusAtCall.clear();
        dialogs.titles.clear();
        // The focus is put on the button first. Otherwise the list might still hold it from the
        // round before, and the check would pass without any move.
        w.Controls().Cmd[c.button]->setFocus();
        ASSERT_TRUE(w.Controls().Cmd[c.button]->hasFocus());
        QTest::mouseClick(w.Controls().Cmd[c.button], Qt::LeftButton);
        if (c.asks) {
            ASSERT_FALSE(dialogs.titles.empty());
            EXPECT_EQ(dialogs.titles.front(), QString::fromLatin1(c.asks));
            EXPECT_EQ(dialogs.focusAtCall.front(), w.Controls().Lst);
        }
        EXPECT_TRUE(w.Controls().Lst->hasFocus());
    }
    // The Quit button ran Exit: the close request saved the settings and refused.
    EXPECT_TRUE(w.isVisible());
    // The width reaches the disk only through a save, so finding it shows that Quit got as far as
    // saving although the window stayed open.
    EXPECT_TRUE(IniOnDisk(IniPath(), "Main", "Width").has_value());
}

// ---- the pop-up menu ----

TEST_F(CommandsTest, RightButtonOpensThePopUpMenuOverAllButTheMessageBox) {
    frmMain& w = Start(); // Range... and Print... are still disabled
    QWidget* background = w.centralWidget();
    // The point must hit no child widget, or the first case would test that child and not the
    // background. The assertion below catches a change of layout.
    const QPoint empty(Px(4100), Px(300)); // between the buttons and the list
    ASSERT_EQ(background->childAt(empty), nullptr);
    struct Case {
        const char* name;
        QWidget* widget;
        QPoint at;
        bool opens;
    };
    std::vector<Case> cases{{"background", background, empty, true},
                            {"list", w.Controls().Lst->viewport(), {5, 5}, true},
                            {"message box", w.Controls().Txt->viewport(), {5, 5}, false}};
    for (int i = 0; i < 4; ++i) {
        // All four buttons and labels are tried. With no file loaded two of the buttons are
        // disabled, and the menu has to open over those as well.
        cases.push_back({"button", w.Controls().Cmd[i], {5, 5}, true});
        cases.push_back({"label", w.Controls().Lbl[i], {2, 2}, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.widget->isEnabled() ? "" : " (disabled)"));
        QTest::mousePress(c.widget, Qt::RightButton, {}, c.at);
        // Checked between press and release: the menu opens on the press, with its corner at the
        // pointer.
        EXPECT_EQ(w.Controls().mnPop->isVisible(), c.opens);
        if (c.opens) {
            EXPECT_EQ(w.Controls().mnPop->pos(), c.widget->mapToGlobal(c.at));
        }
        // Hidden before the next case, which would otherwise find the menu still visible from this
        // one.
        w.Controls().mnPop->hide();
        QTest::mouseRelease(c.widget, Qt::RightButton, {}, c.at);
    }
    // The left button opens nothing.
    QTest::mouseClick(background, Qt::LeftButton, {}, empty);
    EXPECT_FALSE(w.Controls().mnPop->isVisible());
}

// The pop-up entries themselves stay enabled throughout. Whether one acts is decided when it is
// triggered, by the state of the matching File entry, so disabling the File entry is enough to
// block both.
TEST_F(CommandsTest, PopUpEntriesActOnlyWhileTheirFileEntriesAreEnabled) {
    frmMain& w = Start();
    for (int i : {0, 1, 2, 4})
        EXPECT_TRUE(w.Controls().Pop1[i]->isEnabled());

    // Before any load: Range... is disabled, Load... is not.
    w.Controls().Pop1[2]->trigger();
    EXPECT_TRUE(dialogs_.Calls().empty());
    w.Controls().Pop1[0]->trigger();
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    EXPECT_EQ(dialogs_.Calls()[0].file.title, QStringLiteral("Load"));

    // After a load Range... asks for its days.
    const QString path = WriteFile(QStringLiteral("e.tms"), ThreeDue());
    dialogs_.ClearCalls();
    dialogs_.ThenChoose(path);
    w.Controls().Pop1[0]->trigger();
    ASSERT_EQ(w.Controls().CurrentFile, path);
    w.Controls().Pop1[2]->trigger();
    // The first call is the load dialog from the line above, the second the question for the days.
    ASSERT_EQ(dialogs_.Calls().size(), 2u);
    EXPECT_EQ(dialogs_.Calls()[1].kind, ScriptedDialogs::Call::Input);
    EXPECT_EQ(dialogs_.Calls()[1].input.title, QStringLiteral("Range"));

    // With Load... and Editor... disabled, as the lock leaves them, their twins do nothing.
    w.Controls().miF[0]->setEnabled(false);
    w.Controls().miF[2]->setEnabled(false);
    dialogs_.ClearCalls();
    w.Controls().Pop1[0]->trigger();
    w.Controls().Pop1[1]->trigger();
    EXPECT_TRUE(dialogs_.Calls().empty());
    EXPECT_TRUE(w.Controls().Pop1[0]->isEnabled());
}

// Saving from the pop-up menu writes the current settings but does not read the window's position,
// unlike Save Settings Now in the Setup menu. It also works while the Setup menu is disabled.
TEST_F(CommandsTest, PopUpSaveSettingsNowKeepsThePlacementLastTaken) {
    Store("Main", "Left", "300");
    frmMain& w = Start();
    w.Controls().mnS->setEnabled(false); // as the lock leaves it
    // Moved after start-up, so a save that took the present position would write 1500 instead of
    // 300.
    w.move(Px(1500), Px(900));
    Settings().TimeOut = 9;
    w.Controls().Pop1[4]->trigger();
    // On the disk at once, with the placement read at start-up.
    EXPECT_EQ(IniOnDisk(IniPath(), "Main", "Left"), QStringLiteral("300"));
    EXPECT_EQ(IniOnDisk(IniPath(), "Setup", "TimeOut"), QStringLiteral("9"));
    EXPECT_EQ(IniOnDisk(IniPath(), "Options", "Sound"), QStringLiteral("0")); // a full save
}

// ---- Range... ----

TEST_F(CommandsTest, RangeListsTheEventsDueWithinTheDaysAskedForOneScan) {
    const QString path = WriteFile(QStringLiteral("range.tms"), RangeFile());
    frmMain& w = Start(path);
    const QStringList own{"Sun, Jan 14, (1996)", "Mon, Jan 15, (1996)"};
    ASSERT_EQ(Lines(w.Controls().Lst), own);

    // The spaces around the number are accepted. Seven days from January 15 reach to the 22nd: the
    // 20th is in, February 1 is out, and yesterday's event drops out although its own window would
    // show it.
    dialogs_.Then(QStringLiteral(" 7 "));
    w.FileCommand(FileMenu::Range);
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    const InputBoxRequest& asked = dialogs_.Calls()[0].input;
    EXPECT_EQ(asked.prompt, QStringLiteral("Enter number of days from today to scan for:\n"
                                           "Enter zero or click on Cancel to disable scanning."));
    EXPECT_EQ(asked.title, QStringLiteral("Range"));
    EXPECT_EQ(asked.defaultAnswer, QStringLiteral("30"));
    EXPECT_EQ(asked.helpTopic, 5);

    EXPECT_EQ(Lines(w.Controls().Lst), (QStringList{"Mon, Jan 15, (1996)", "Sat, Jan 20, (1996)"}));
    EXPECT_EQ(w.Controls().ReminderCount, 2);
    EXPECT_EQ(w.Controls().Lst->currentRow(), 0);
    EXPECT_EQ(w.Controls().Lbl[3]->text(), QStringLiteral("Today!!"));
    EXPECT_EQ(w.Controls().Txt->toPlainText(), QStringLiteral("today"));
    EXPECT_TRUE(w.Controls().Clk->isActive());
    EXPECT_TRUE(w.Controls().Lbl[3]->autoFillBackground());
    EXPECT_EQ(w.windowTitle(), AppTitle() + QStringLiteral(" [range.tms]"));
    EXPECT_EQ(w.Controls().CurrentFileStamp, FileStamp(path));
    // The day count is cleared after the scan; if it stayed, the load below would use the range
    // again.
    EXPECT_TRUE(w.Controls().RangeDays.isEmpty());

    // The next load uses the events' own windows again.
    dialogs_.ThenChoose(path);
    w.FileCommand(FileMenu::Load);
    EXPECT_EQ(Lines(w.Controls().Lst), own);
    // The answer is read as a number with an exponent, so this means 10 days. January 25 is the
    // limit, which gives the same two entries as 7 days did.
    dialogs_.Then(QStringLiteral("1e1"));
    w.FileCommand(FileMenu::Range);
    EXPECT_EQ(Lines(w.Controls().Lst), (QStringList{"Mon, Jan 15, (1996)", "Sat, Jan 20, (1996)"}));
    w.FileCommand(FileMenu::FirstRecent);
    EXPECT_EQ(Lines(w.Controls().Lst), own);
}

TEST_F(CommandsTest, RangeWithoutADayCountReloadsTheFirstRecentFile) {
    const QString first = WriteFile(QStringLiteral("first.tms"), RangeFile());
    const QString missing = PathOf(QStringLiteral("missing.tms"));
    frmMain& w = Start(first);
    struct Case {
        const char* name;
        std::optional<QString> answer; // none: Cancel
    };
    // Zero, a negative number, text without a number, nothing and Cancel all count as no range.
    // The command then loads the first recent file with the events' own windows.
    for (const Case& c : {Case{"zero", QStringLiteral("0")}, Case{"letters", QStringLiteral("abc")},
                          Case{"empty", QString()}, Case{"negative", QStringLiteral("-3")},
                          Case{"cancel", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        // A failed load leaves the missing path as the current file.
        w.LoadWithoutDialog(missing);
        // The current file now differs from the first recent one. Without that, a scan of the
        // current file could not be told from a reload of the recent one.
        ASSERT_EQ(w.Controls().CurrentFile, missing);
        if (c.answer)
            dialogs_.Then(*c.answer);
        w.FileCommand(FileMenu::Range);
        EXPECT_EQ(w.Controls().CurrentFile, first);
        EXPECT_EQ(w.windowTitle(), AppTitle() + QStringLiteral(" [first.tms]"));
        EXPECT_EQ(Lines(w.Controls().Lst),
                  (QStringList{"Sun, Jan 14, (1996)", "Mon, Jan 15, (1996)"}));
        EXPECT_TRUE(w.Controls().RangeDays.isEmpty());
    }

    // A range over a file that fails: the caption goes back to the title alone.
    w.LoadWithoutDialog(missing);
    dialogs_.ClearCalls();
    dialogs_.Then(QStringLiteral("7"));
    // With a valid day count the command scans the current file, even though its last load failed,
    // and does not fall back to the recent one.
    w.FileCommand(FileMenu::Range);
    EXPECT_EQ(w.windowTitle(), AppTitle());
    EXPECT_EQ(w.Controls().CurrentFile, missing);
    ASSERT_EQ(dialogs_.Messages().size(), 1u); // the scan's own report of the missing file
    EXPECT_TRUE(w.Controls().RangeDays.isEmpty());

    // Once the file is there the range scans it, and the recent files stay as they were.
    WriteFile(QStringLiteral("missing.tms"), RangeFile());
    dialogs_.Then(QStringLiteral("7"));
    w.FileCommand(FileMenu::Range);
    EXPECT_EQ(w.windowTitle(), AppTitle() + QStringLiteral(" [missing.tms]"));
    EXPECT_EQ(w.Controls().ReminderCount, 2);
    // The missing file has now been scanned successfully but is not entered here: a range scan
    // does not count as opening a file.
    EXPECT_EQ(Settings().MainRecentFiles[0], first);
    EXPECT_TRUE(Settings().MainRecentFiles[1].isEmpty());
}

// ---- Options and Setup ----

TEST_F(CommandsTest, TogglesFlipTheirMarkAndTheirSetting) {
    frmMain& w = Start();
    struct Case {
        const char* name;
        QAction* entry;
        // A pointer to the member, so that one loop can read a different setting for each entry.
        qint16 AppSettingsValues::*flag;
        bool before;
    };
    const std::vector<Case> cases{
        {"Sound", w.Controls().miO[2], &AppSettingsValues::Sound, false},
        {"Minimize When Idle", w.Controls().miS[0], &AppSettingsValues::IdleMin, false},
        {"Confirm Clean Up", w.Controls().miS[3], &AppSettingsValues::CleanUp, true},
        {"Save Settings on Exit", w.Controls().miS[5], &AppSettingsValues::SaveOnExit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.entry->isChecked(), c.before);
        // Triggered twice, away from the starting state and back. On is stored as -1 and off as 0,
        // so a test for 1 would miss a setting that is on.
        for (bool checked : {!c.before, c.before}) {
            c.entry->trigger();
            EXPECT_EQ(c.entry->isChecked(), checked);
            EXPECT_EQ(Settings().*c.flag, checked ? -1 : 0);
        }
    }
    // Confirm Clean Up off: the scan removes a one-time event of today without asking.
    w.Controls().miS[3]->trigger();
    EventRecord once = Event("Jan151996", Once, 0, "goes away");
    once.CleanUp = 1;
    const QString path = WriteFile(QStringLiteral("once.tms"), FileOf({once}));
    dialogs_.ThenChoose(path);
    w.FileCommand(FileMenu::Load);
    EXPECT_EQ(dialogs_.Messages().size(), 0u);
    EXPECT_EQ(QFileInfo(path).size(), EventRecordSize);
}

// This entry flips all the bits of the stored number and does not choose between -1 and 0 as the
// toggles above do. A stored 1 therefore becomes -2 and the entry stays checked after the click.
TEST_F(CommandsTest, ExitPopUpTakesTheBitwiseComplement) {
    struct Case {
        const char* stored;
        qint16 after;
    };
    // Any value other than 0 is on; the complement of 1 is -2, which is on as well.
    for (const Case& c : {Case{"0", -1}, Case{"-1", 0}, Case{"1", -2}}) {
        SCOPED_TRACE(c.stored);
        // Stored before Start, since the window reads its settings when it starts.
        Store("Options", "ExitPopUp", c.stored);
        frmMain& w = Start();
        w.Controls().miO[6]->trigger();
        EXPECT_EQ(Settings().ExitPopUp, c.after);
        EXPECT_EQ(w.Controls().miO[6]->isChecked(), c.after != 0);
    }
}

TEST_F(CommandsTest, ExitTimeOutReadsTheAnswerAndLeavesTheTimerStopped) {
    Store("Setup", "TimeOut", "30");
    struct Case {
        std::optional<QString> answer; // none: Cancel
        qint16 timeOut;
        bool invalid;
    };
    // Halves go to the even neighbour: 1.5 and 2.5 both give 2. Negative numbers become 0, and of
    // "12 seconds" the leading number is used. The value has to fit 16 bits, from -32768 to 32767;
    // 40000 and -32769 do not, so they are reported and the old 30 stays.
    const std::vector<Case> cases{
        {QStringLiteral("1.5"), 2, false},
        {QStringLiteral("2.5"), 2, false},
        {QStringLiteral("-5"), 0, false},
        {QStringLiteral("12 seconds"), 12, false},
        {QStringLiteral("abc"), 0, false},
        {QString(), 0, false},
        {std::nullopt, 0, false},
        {QStringLiteral("40000"), 30, true},
        {QStringLiteral("32767"), 32767, false},
        {QStringLiteral("-32769"), 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or(QStringLiteral("(cancel)")).toStdString());
        // A fresh window reads the stored 30 again, so the answer of the case before does not show
        // in the proposed value checked below.
        frmMain& w = Start();
        // The timer must be running beforehand, or the check that the command leaves it stopped
        // would prove nothing.
        ASSERT_TRUE(w.Controls().Tmr->isActive());
        dialogs_.ClearCalls();
        if (c.answer)
            dialogs_.Then(*c.answer);
        w.Controls().miS[1]->trigger();
        // An answer out of range adds a message box to the input box, so the number of calls is
        // one or two.
        ASSERT_GE(dialogs_.Calls().size(), 1u);
        const InputBoxRequest& asked = dialogs_.Calls()[0].input;
        EXPECT_EQ(asked.prompt,
                  QStringLiteral("Enter TimeOut in seconds.  Cancel for no Exit TimeOut."));
        EXPECT_EQ(asked.title, QStringLiteral("Exit TimeOut"));
        EXPECT_EQ(asked.defaultAnswer, QStringLiteral("30"));
        EXPECT_EQ(asked.helpTopic, 16);
        EXPECT_EQ(Settings().TimeOut, c.timeOut);
        EXPECT_EQ(w.Controls().miS[1]->isChecked(), c.timeOut > 0);
        // Stopped even when a new positive time-out was accepted: the entry is checked, but the
        // countdown does not run on in this window.
        EXPECT_FALSE(w.Controls().Tmr->isActive());
        ASSERT_EQ(dialogs_.Messages().size(), c.invalid ? 1u : 0u);
        if (c.invalid) {
            EXPECT_EQ(dialogs_.Messages()[0].message.text,
                      QStringLiteral("Invalid value for TimeOut"));
            EXPECT_EQ(dialogs_.Messages()[0].message.icon, MsgIcon::Critical);
            EXPECT_EQ(dialogs_.Messages()[0].message.title, AppTitle());
        }
    }
}

TEST_F(CommandsTest, AutoLoadChoosesOrRemovesTheFileOfTheNextStartUp) {
    const QString chosen = WriteFile(QStringLiteral("auto.tms"), ThreeDue());
    frmMain& w = Start();

    // Cancelled with no AutoLoad file: no question.
    w.Controls().miO[0]->trigger();
    // Just the file dialog: with no file set there is nothing to remove, so Cancel asks nothing.
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    const FileDialogRequest& asked = dialogs_.Calls()[0].file;
    EXPECT_EQ(asked.kind, FileDialogKind::Open);
    EXPECT_EQ(asked.title, QStringLiteral("AutoLoad"));
    EXPECT_TRUE(asked.initialName.isEmpty());
    EXPECT_EQ(asked.filter, w.Controls().EventFileFilter);
    EXPECT_EQ(asked.defaultExtension, QStringLiteral("TMS"));
    EXPECT_TRUE(asked.fileMustExist && asked.pathMustExist && asked.hideReadOnly);
    EXPECT_FALSE(w.Controls().miO[0]->isChecked());

    // Chosen: kept for the next start-up, not loaded now.
    dialogs_.ThenChoose(chosen);
    w.Controls().miO[0]->trigger();
    EXPECT_EQ(Settings().AutoLoad, chosen);
    EXPECT_TRUE(w.Controls().miO[0]->isChecked());
    EXPECT_TRUE(w.Controls().CurrentFile.isEmpty());
    EXPECT_EQ(w.Controls().Lst->count(), 0);

    // A dialog failure is ignored.
    dialogs_.ClearCalls();
    FileDialogResult failed;
    failed.outcome = DialogOutcome::Failed;
    failed.error = QStringLiteral("Path not found");
    dialogs_.Then(failed);
    w.Controls().miO[0]->trigger();
    // A failed dialog is neither Cancel nor a choice. It brings up no removal question and no
    // error box, and the file set before is kept.
    EXPECT_EQ(dialogs_.Calls().size(), 1u);
    EXPECT_EQ(Settings().AutoLoad, chosen);
    EXPECT_TRUE(w.Controls().miO[0]->isChecked());

    // Cancelled with a file set: Yes removes it.
    dialogs_.ClearCalls();
    // The empty result cancels the file dialog and Yes answers the question that follows. The two
    // answers are used in this order.
    dialogs_.Then(FileDialogResult{}).Then(MsgAnswer::Yes);
    w.Controls().miO[0]->trigger();
    EXPECT_EQ(dialogs_.Calls()[0].file.initialName, chosen);
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    const MessageBoxRequest question = dialogs_.Messages()[0].message;
    EXPECT_EQ(question.text, QStringLiteral("Remove current AutoLoad file?"));
    EXPECT_EQ(question.buttons, MsgButtons::YesNo);
    EXPECT_EQ(question.icon, MsgIcon::Question);
    EXPECT_EQ(question.title, AppTitle());
    EXPECT_TRUE(Settings().AutoLoad.isEmpty());
    EXPECT_FALSE(w.Controls().miO[0]->isChecked());
}

TEST_F(CommandsTest, AutoLoadKeptOnNoIsCheckedEvenWhenStartUpLeftItUnchecked) {
    const QString autoLoad = WriteFile(QStringLiteral("auto.tms"), NoneDue());
    Store("Options", "AutoLoad", autoLoad);
    // The file given at start-up takes the place of the AutoLoad file for this run, so the entry
    // starts unchecked although the setting holds a path.
    frmMain& w = Start(WriteFile(QStringLiteral("cmd.tms"), NoneDue()));
    ASSERT_FALSE(w.Controls().miO[0]->isChecked()); // the command line won
    dialogs_.Then(FileDialogResult{}).Then(MsgAnswer::No);
    w.Controls().miO[0]->trigger();
    EXPECT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_EQ(Settings().AutoLoad, autoLoad);
    // After the command the mark follows the setting and no longer the file that was loaded at
    // start-up.
    EXPECT_TRUE(w.Controls().miO[0]->isChecked());
}

TEST_F(CommandsTest, FontGoesToTheMessageBoxAndItsNameToTheBanner) {
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    // The face has to be installed, since the test compares the family names that the controls
    // report. Where the preferred one is missing, the last family of the system's list serves.
    const QString face = families.contains(QStringLiteral("DejaVu Serif"))
                             ? QStringLiteral("DejaVu Serif")
                             : families.back();
    frmMain& w = Start();
    const QFont textBefore = w.Controls().Txt->font();
    const QFont bannerBefore = w.Controls().Lbl[3]->font();

    // Cancelled, then failed: nothing changes; the failure beeps and says why.
    w.Controls().miO[1]->trigger();
    FontDialogResult failed;
    failed.outcome = DialogOutcome::Failed;
    failed.error = QStringLiteral("There are no fonts installed.");
    dialogs_.Then(failed);
    w.Controls().miO[1]->trigger();
    // Two font dialogs and one message box: the cancelled dialog says nothing, the failed one
    // reports its error.
    ASSERT_EQ(dialogs_.Calls().size(), 3u);
    const FontDialogRequest& asked = dialogs_.Calls()[0].font;
    EXPECT_EQ(asked.name, textBefore.family());
    EXPECT_EQ(asked.size, 12);
    EXPECT_EQ(asked.smallest, 7);
    EXPECT_EQ(asked.largest, 20);
    EXPECT_EQ(beeper_.Count(), 1);
    const MessageBoxRequest error = dialogs_.Messages()[0].message;
    EXPECT_EQ(error.text, failed.error);
    EXPECT_EQ(error.icon, MsgIcon::Exclamation);
    EXPECT_EQ(w.Controls().Txt->font(), textBefore);
    EXPECT_EQ(w.Controls().Lbl[3]->font(), bannerBefore);

    FontDialogResult chosen;
    chosen.outcome = DialogOutcome::Chosen;
    chosen.name = face;
    chosen.size = 16;
    dialogs_.Then(chosen);
    w.Controls().miO[1]->trigger();
    EXPECT_EQ(w.Controls().Txt->font().family(), face);
    EXPECT_EQ(w.Controls().Txt->font().pointSizeF(), 16);
    EXPECT_EQ(w.Controls().Lbl[3]->font().family(), face);
    // The banner takes over the face alone. Its size stays at 13.5 points while the message box
    // goes to the chosen 16.
    EXPECT_EQ(w.Controls().Lbl[3]->font().pointSizeF(), 13.5);
    EXPECT_EQ(Settings().FontName, face);
    EXPECT_EQ(Settings().FontSize, 16);

    // A full save keeps them for the next run.
    w.SaveSettingsNow();
    EXPECT_EQ(IniOnDisk(IniPath(), "Options", "FontName"), face);
    EXPECT_EQ(IniOnDisk(IniPath(), "Options", "FontSize"), QStringLiteral("16"));
}

TEST_F(CommandsTest, SaveSettingsNowTakesThePlacementOnlyInTheNormalState) {
    SKIP_WITHOUT_WINDOW_PLACES();
    frmMain& w = Start();
    w.move(Px(1500), Px(900));
    w.Controls().miS[6]->trigger();
    // The window is moved in pixels converted by Px, while the file holds the unconverted 1500.
    EXPECT_EQ(IniOnDisk(IniPath(), "Main", "Left"), QStringLiteral("1500"));
    EXPECT_EQ(IniOnDisk(IniPath(), "Main", "Top"), QStringLiteral("900"));

    // This second place must not be saved. The window is minimized before the command runs, so the
    // placement taken at 1500 and 900 stays both on the disk and in the settings.
    w.move(Px(3000), Px(1800));
    w.showMinimized();
    // The change of state may arrive as an event, so the queue is worked off before the state is
    // checked.
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.isMinimized());
    w.Controls().miS[6]->trigger();
    EXPECT_EQ(IniOnDisk(IniPath(), "Main", "Left"), QStringLiteral("1500"));
    EXPECT_EQ(IniOnDisk(IniPath(), "Main", "Top"), QStringLiteral("900"));
    EXPECT_EQ(Settings().MainLeft, 1500);
}

TEST_F(CommandsTest, EveryCommandAndMenuStopsTheTimeOut) {
    Store("Setup", "TimeOut", "30");
    struct Case {
        const char* name;
        std::function<void(frmMain&)> act;
    };
    // Opening a menu is imitated by emitting the signal it sends before it shows. No menu appears
    // that would have to be closed again. The other entries are triggered as a click would do it.
    const std::vector<Case> cases{
        {"opening File", [](frmMain& w) { emit w.Controls().mnF->aboutToShow(); }},
        {"opening Options", [](frmMain& w) { emit w.Controls().mnO->aboutToShow(); }},
        {"opening Setup", [](frmMain& w) { emit w.Controls().mnS->aboutToShow(); }},
        {"opening Help", [](frmMain& w) { emit w.Controls().mnH->aboutToShow(); }},
        {"About...", [](frmMain& w) { w.Controls().miH[2]->trigger(); }},
        {"Editor...", [](frmMain& w) { w.Controls().miF[2]->trigger(); }},
        {"Sound", [](frmMain& w) { w.Controls().miO[2]->trigger(); }},
        {"Protection...", [](frmMain& w) { w.Controls().miO[4]->trigger(); }},
        {"Minimize When Idle", [](frmMain& w) { w.Controls().miS[0]->trigger(); }},
        {"Save Settings Now", [](frmMain& w) { w.Controls().miS[6]->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own window, because the timer stays stopped once a command has
        // stopped it.
        frmMain& w = Start();
        ASSERT_TRUE(w.Controls().Tmr->isActive());
        c.act(w);
        EXPECT_FALSE(w.Controls().Tmr->isActive());
    }
}

TEST_F(CommandsTest, OtherWindowsAreAskedOfTheirOwner) {
    frmMain& w = Start(WriteFile(QStringLiteral("e.tms"), ThreeDue()));
    w.FileCommand(FileMenu::Editor);
    w.ButtonClick(0);
    w.PopupCommand(PopupMenu::Editor);
    // The File menu, the first button and the pop-up menu all lead to the same request, one each.
    // The window opens no editor itself; it asks its owner, which only counts here.
    EXPECT_EQ(windows_.editorRequests, 3);
    w.Controls().miH[HelpMenu::Contents]->trigger();
    w.Controls().miH[HelpMenu::About]->trigger();
    EXPECT_EQ(windows_.helpTopics, std::vector<int>{0});
    EXPECT_EQ(windows_.aboutRequests, 1);

    // The protection dialog decides the lock; the entry's mark shows the lock, not the click.
    w.Controls().miO[OptionsMenu::Protection]->trigger();
    EXPECT_EQ(windows_.protectionRequests, 1);
    EXPECT_FALSE(w.Controls().miO[OptionsMenu::Protection]->isChecked());
    EXPECT_FALSE(w.Locked());
    EXPECT_TRUE(dialogs_.Calls().empty());
}

// ---- keyboard ----

TEST_F(CommandsTest, ShortcutsAndAccessKeysReachTheCommands) {
    SKIP_WITHOUT_WINDOW_FOCUS();
    frmMain& w = Start(WriteFile(QStringLiteral("e.tms"), ThreeDue()));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    struct Case {
        Qt::Key key;
        const char* asks;
    };
    for (const Case& c :
         {Case{Qt::Key_L, "Load"}, Case{Qt::Key_P, "Print to File"}, Case{Qt::Key_R, "Range"}}) {
        SCOPED_TRACE(c.asks);
        dialogs_.ClearCalls();
        QTest::keyClick(&w, c.key, Qt::ControlModifier);
        ASSERT_FALSE(dialogs_.Calls().empty());
        const ScriptedDialogs::Call& call = dialogs_.Calls()[0];
        // Range asks through an input box and the other two through a file dialog, so the title
        // stands in a different part of the recorded call.
        EXPECT_EQ(call.kind == ScriptedDialogs::Call::Input ? call.input.title : call.file.title,
                  QString::fromLatin1(c.asks));
    }

    // Alt+O opens the Options menu, S chooses Sound.
    QTest::keyClick(&w, Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Controls().mnO->isVisible(); }));
    // Sent to the menu and not to the window, since the open menu is what handles its access keys.
    QTest::keyClick(w.Controls().mnO, Qt::Key_S);
    EXPECT_FALSE(w.Controls().mnO->isVisible());
    EXPECT_TRUE(w.Controls().miO[2]->isChecked());
    EXPECT_EQ(Settings().Sound, -1);

    // Alt+Q clicks the Quit button (shown pressed for a moment first).
    QTest::keyClick(&w, Qt::Key_Q, Qt::AltModifier);
    // The click follows after a short delay, so the test has to wait for the window to close
    // instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }));
}

// ---- Print to File... ----

TEST_F(CommandsTest, ReportOfTwoOneLineRemindersHasSixteenLines) {
    frmMain& w = Start(WriteFile(QStringLiteral("two.tms"), TwoDue()));
    ASSERT_EQ(w.Controls().Lst->count(), 2);
    const QByteArray report = Print();
    EXPECT_EQ(report, Heading() + Block("Yesterday!", "Sun, Jan 14, (1996)", "Call the bank") +
                          Block("Today!!", "Mon, Jan 15, (1996)", "Today's one"));
    // Six lines of heading and two blocks of five.
    EXPECT_EQ(report.count("\r\n"), 16);

    const FileDialogRequest& asked = dialogs_.Calls().back().file;
    EXPECT_EQ(asked.kind, FileDialogKind::Save);
    EXPECT_EQ(asked.title, QStringLiteral("Print to File"));
    EXPECT_EQ(asked.initialName, QStringLiteral("REPORT.TXT"));
    EXPECT_EQ(asked.filter, QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*"));
    EXPECT_EQ(asked.defaultExtension, QStringLiteral("TXT"));
    EXPECT_TRUE(asked.pathMustExist && asked.confirmOverwrite && asked.hideReadOnly);
    EXPECT_FALSE(asked.fileMustExist);
    // Proposed afresh every time, not the name used last.
    w.FileCommand(FileMenu::PrintToFile);
    EXPECT_EQ(dialogs_.Calls().back().file.initialName, QStringLiteral("REPORT.TXT"));
}

TEST_F(CommandsTest, ReportOfAnEmptyListIsTheHeadingAlone) {
    frmMain& w = Start(WriteFile(QStringLiteral("none.tms"), NoneDue()));
    // Printing depends on a loaded file and not on entries in the list, so an empty list can still
    // be printed.
    ASSERT_TRUE(w.Controls().miF[1]->isEnabled());
    const QByteArray report = Print();
    EXPECT_EQ(report, Heading());
    EXPECT_EQ(report.count("\r\n"), 6);
}

TEST_F(CommandsTest, AMessageOfThreeLinesGivesABlockOfSeven) {
    // A byte of the upper half stays that byte.
    Start(WriteFile(
        QStringLiteral("three.tms"),
        FileOf({Event("Jan151996", Yearly, 0, "Line one\r\nCaf\xe9 two\r\nLine three  ")})));
    const QByteArray report = Print();
    // The two spaces after the third line of the message are missing in the report. The block has
    // 7 lines, which makes 13 with the heading.
    EXPECT_EQ(report, Heading() + Joined({"", "Today!!", "Mon, Jan 15, (1996)", "Line one",
                                          "Caf\xe9 two", "Line three", kHyphens}));
    EXPECT_EQ(report.count("\r\n"), 13);
}

TEST_F(CommandsTest, ReportWalksTheListInTheWindowAndRestoresItsState) {
    frmMain& w = Start(WriteFile(QStringLiteral("three.tms"), ThreeDue()));
    // The last row is selected before printing, so that going back to it can be told from staying
    // on the first row or on the last one written by chance of the order in the file.
    w.Controls().Lst->setCurrentRow(2);
    ASSERT_EQ(w.Controls().Lbl[3]->text(), QStringLiteral("2 days more!"));
    const QString caption = w.windowTitle();
    const QString path = PathOf(QStringLiteral("walk.txt"));

    // What the window shows at each write of the report.
    struct Seen {
        QString caption;
        int row;
        QString banner;
        QString message;
    };
    std::vector<Seen> seen;
    // Called before each write, which is the only moment the test can look at the window while the
    // command is running.
    beforeReportWrite_ = [&] {
        seen.push_back({w.windowTitle(), w.Controls().Lst->currentRow(),
                        w.Controls().Lbl[3]->text(), w.Controls().Txt->toPlainText()});
    };
    dialogs_.ThenChoose(path);
    w.FileCommand(FileMenu::PrintToFile);
    // The heading is written before any entry is selected, then one block an entry.
    ASSERT_GE(seen.size(), 4u);
    for (const Seen& s : seen)
        EXPECT_EQ(s.caption, QStringLiteral("Printing To ") + path + "...");
    // Each entry is selected as its block is written; the banner and the message box are not
    // refilled for each (nothing can be painted meanwhile) and show the selection from before.
    const std::size_t blocks = seen.size() - 3;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[blocks + i].row, static_cast<int>(i));
        EXPECT_EQ(seen[blocks + i].banner, QStringLiteral("2 days more!"));
        EXPECT_EQ(seen[blocks + i].message, QStringLiteral("Dentist on Wednesday"));
    }
    EXPECT_EQ(seen[blocks - 1].row, 2); // still the selection from before
    EXPECT_EQ(w.windowTitle(), caption);
    EXPECT_EQ(w.Controls().Lst->currentRow(), 2);
    EXPECT_EQ(w.Controls().Lbl[3]->text(), QStringLiteral("2 days more!"));
    EXPECT_EQ(w.Controls().Txt->toPlainText(), QStringLiteral("Dentist on Wednesday"));
    EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Normal);
    EXPECT_EQ(beeper_.Count(), 0);
}

TEST_F(CommandsTest, CancelledPrintWritesAndChangesNothing) {
    frmMain& w = Start(WriteFile(QStringLiteral("e.tms"), ThreeDue()));
    const QStringList before = QDir(PathOf({})).entryList(QDir::Files);
    const QString caption = w.windowTitle();
    // No answer is queued, so the dialog is cancelled. The file list, taken before and after,
    // shows that no report was made.
    w.FileCommand(FileMenu::PrintToFile);
    EXPECT_EQ(dialogs_.Calls().size(), 1u);
    EXPECT_EQ(QDir(PathOf({})).entryList(QDir::Files), before);
    EXPECT_EQ(w.windowTitle(), caption);

    // A dialog that fails says why and writes nothing either.
    FileDialogResult failed;
    failed.outcome = DialogOutcome::Failed;
    failed.error = QStringLiteral("Path not found");
    dialogs_.Then(failed);
    w.FileCommand(FileMenu::PrintToFile);
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_EQ(dialogs_.Messages()[0].message.text, failed.error);
    EXPECT_EQ(dialogs_.Messages()[0].message.icon, MsgIcon::Critical);
    EXPECT_EQ(QDir(PathOf({})).entryList(QDir::Files), before);
}

TEST_F(CommandsTest, ReportReplacesAnExistingFileCompletely) {
    Start(WriteFile(QStringLiteral("none.tms"), NoneDue()));
    // Far longer than the heading. If the report were written over the old content without cutting
    // it off, a tail of this filler would remain.
    WriteFile(QStringLiteral("old.txt"), QByteArray(5000, 'o'));
    EXPECT_EQ(Print(QStringLiteral("old.txt")), Heading());
}

TEST_F(CommandsTest, ReportThatCannotBeWrittenLeavesNothingUnderItsName) {
    frmMain& w = Start(WriteFile(QStringLiteral("e.tms"), ThreeDue()));
    w.Controls().Lst->setCurrentRow(0);
    const QString caption = w.windowTitle();
    const QByteArray old = "the report of yesterday\r\n";
    ASSERT_TRUE(QDir(PathOf({})).mkpath(QStringLiteral("out/a folder")));
    WriteFile(QStringLiteral("out/old.txt"), old);
    struct Case {
        const char* name;
        QString path;
        // Passed on through reportFailAfter_. At 0 the very first write fails; at 100 part of the
        // report has already been written and has to disappear again.
        qint64 failAt; // the write that fails, counted in bytes already written; -1: none
        std::optional<QString> error;
    };
    // The first two cases leave the text open and ask only that there is one, while a full disk
    // must give the system's own message.
    const std::vector<Case> cases{
        {"a folder of that name", PathOf(QStringLiteral("out/a folder")), -1, std::nullopt},
        {"no such folder", PathOf(QStringLiteral("out/gone/r.txt")), -1, std::nullopt},
        {"disk full at the start", PathOf(QStringLiteral("out/old.txt")), 0,
         qt_error_string(ENOSPC)},
        {"disk full in a block", PathOf(QStringLiteral("out/old.txt")), 100,
         qt_error_string(ENOSPC)},
        {"disk full on a new file", PathOf(QStringLiteral("out/new.txt")), 100,
         qt_error_string(ENOSPC)},
    };
    // Taken after the folder and the old report were made, so both belong to the expected list. A
    // leftover new.txt or temporary file would make it longer.
    const QStringList before =
        QDir(PathOf(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.ClearCalls();
        // The beeper keeps counting across the cases, so each is compared with its own start.
        const int beeps = beeper_.Count();
        reportFailAfter_ = c.failAt;
        dialogs_.ThenChoose(c.path);
        w.FileCommand(FileMenu::PrintToFile);
        ASSERT_EQ(dialogs_.Messages().size(), 1u);
        const MessageBoxRequest shown = dialogs_.Messages()[0].message;
        EXPECT_EQ(shown.icon, MsgIcon::Critical);
        EXPECT_EQ(shown.buttons, MsgButtons::Ok);
        EXPECT_FALSE(shown.text.isEmpty());
        if (c.error) {
            EXPECT_EQ(shown.text, *c.error);
        }
        EXPECT_EQ(w.windowTitle(), caption);
        EXPECT_EQ(w.Controls().Lst->currentRow(), 0);
        EXPECT_EQ(w.Controls().Lbl[3]->text(), QStringLiteral("Yesterday!"));
        EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Normal);
        EXPECT_EQ(beeper_.Count(), beeps);
        // No partial report and no temporary file beside it; the old report is untouched.
        EXPECT_EQ(
            QDir(PathOf(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            before);
        EXPECT_EQ(ReadFile(PathOf(QStringLiteral("out/old.txt"))), old);
    }
}

TEST_F(CommandsTest, WindowReportIsTheCommandLineToolsToTheByte) {
    // The tool reads the real date, so the window's clock must show it too.
    const QDate today = QDate::currentDate();
    clock_.Set(today);
    auto date = [&](int days) { return DateText(today.addDays(days)).value(); };
    const QString path =
        WriteFile(QStringLiteral("same.tms"),
                  FileOf({Event(date(0), Yearly, 0, "Today's one"),
                          Event(date(-1), Once, 0, "A late card", {.BackDated = 1}),
                          Event(date(3), Once, 5, "Three lines\r\nsecond \xe9\r\nthird  "),
                          Event(DateText(QDate(1990, 1, 1)).value(), Daily, 0, "Every day"),
                          Event(date(40), Yearly, 3, "not due")}));
    frmMain& w = Start(path);
    // Four of the five events are due; the one 40 days ahead with 3 days of notice is not.
    ASSERT_EQ(w.Controls().Lst->count(), 4);
    const QByteArray window = Print();

    // The tool's --print file holds the same bytes; on a pipe the same text is UTF-8 with LF.
    const QString file = PathOf(QStringLiteral("tool.txt"));
    QByteArray piped;
    // The first run writes to the pipe and fills piped. The second writes to the file and must
    // print nothing on its output.
    for (const QStringList& args :
         {QStringList{QStringLiteral("report"), path},
          QStringList{QStringLiteral("report"), QStringLiteral("--print"), file, path}}) {
        QProcess cli;
        cli.start(QStringLiteral(TAMSEL_CLI_PATH), args);
        ASSERT_TRUE(cli.waitForFinished(30000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        if (piped.isEmpty())
            piped = cli.readAllStandardOutput();
        else
            EXPECT_TRUE(cli.readAllStandardOutput().isEmpty());
    }
    // The window's clock was set once, but the tool reads the date on each run. If midnight passed
    // in between, the reports may differ for that reason alone, so the comparison is skipped.
    if (QDate::currentDate() != today)
        GTEST_SKIP() << "the day changed during the test";
    EXPECT_EQ(window, ReadFile(file));
    EXPECT_TRUE(window.startsWith(Heading(FormatLongDate(today))));
    // The heading, three blocks with one-line messages and one block of 7 lines for the message of
    // three lines: 28 in all.
    EXPECT_EQ(window.count("\r\n"), 6 + 3 * 5 + 7);
    EXPECT_TRUE(window.contains("second \xe9\r\n"));
    // The byte 0xE9 of the window's report becomes the two bytes C3 A9 in UTF-8, and CR LF becomes
    // LF. Apart from that the two texts have to agree.
    EXPECT_EQ(piped, FromAnsiWithLineFeeds(window).toUtf8());
    EXPECT_TRUE(piped.contains("second \xc3\xa9\n"));
    EXPECT_FALSE(piped.contains('\r'));
}

} // namespace
