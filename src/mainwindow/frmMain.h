#pragma once

#include "AppSettings.h"
#include "ChangedFileCheck.h"
#include "CloseRequest.h"
#include "DialogService.h"
#include "ExitTimeOut.h"
#include "MainLayout.h"
#include "NewDayWatch.h"
#include "PopupMenuOpener.h"
#include "Protection.h"
#include "ReminderEngine.h"
#include "ReminderView.h"
#include "Report.h"
#include "ShownDays.h"
#include "WindowRequests.h"

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class BannerBlinker;
class Beeper;
class Clock;
class ModifierKeys;
class SettingsStore;
class SingleInstance;
struct ScratchFiles;
class QAction;
class QTimer;
struct LoadNotice;
class QIODevice;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWindow;
class WindowPublisher;

// The indexes of the menu entries and buttons, as the window's design numbers them.
namespace FileMenu {
inline constexpr int Load = 0;
inline constexpr int PrintToFile = 1;
inline constexpr int Editor = 2;
inline constexpr int Range = 4;
inline constexpr int FirstRecent = 7; // the four recent files are 7 to 10
inline constexpr int LastRecent = 10;
inline constexpr int Exit = 12;
} // namespace FileMenu
namespace OptionsMenu {
inline constexpr int AutoLoad = 0;
inline constexpr int Font = 1;
inline constexpr int Sound = 2;
inline constexpr int Protection = 4;
inline constexpr int ExitPopUp = 6;
inline constexpr int PublishServer = 8;
inline constexpr int Notifications = 9;
} // namespace OptionsMenu
namespace SetupMenu {
inline constexpr int MinimizeWhenIdle = 0;
inline constexpr int ExitTimeOut = 1;
inline constexpr int ConfirmCleanUp = 3;
inline constexpr int SaveOnExit = 5;
inline constexpr int SaveNow = 6;
} // namespace SetupMenu
namespace HelpMenu {
inline constexpr int Contents = 0;
inline constexpr int About = 2;
} // namespace HelpMenu
namespace PopupMenu {
inline constexpr int Load = 0;
inline constexpr int Editor = 1;
inline constexpr int Range = 2;
inline constexpr int SaveNow = 4;
} // namespace PopupMenu

// What the main window is given: the services it reaches the user and the system through, the
// process-wide state it shares with the editor, and the owner of the program's windows. The
// program passes the real ones, the tests their doubles.
struct MainWindowServices {
    const Clock& clock;
    DialogService& dialogs;
    Beeper& beeper;
    ModifierKeys& keys;
    SettingsStore& store;
    ScratchFiles& scratch;
    AppSettingsValues& settings;
    WindowRequests& windows;
    Protection& protection; // the password lock, read at start-up and written at every save
    QString commandLine;    // the whole text after the program's name, taken as one path
    QString programFolder;  // the temporary folder falls back to it
    // Print to File writes the report through the device this makes over the report's file;
    // when empty, straight into the file.
    ReportDeviceMaker reportDevice;
    // The desktop's notifications; null: none are sent.
    Notifier* notifier = nullptr;
};

class frmMain;

// The window's controls and state, by the names and indexes of the window's design; for tests.
struct frmMainControls {
    const std::array<QPushButton*, 4>& Cmd;
    const std::array<QLabel*, 4>& Lbl;
    QListWidget* const& Lst;
    QPlainTextEdit* const& Txt;
    QTimer* const& Clk;
    QTimer* const Tmr;
    QMenu* const& mnF;
    QMenu* const& mnO;
    QMenu* const& mnS;
    QMenu* const& mnH;
    QMenu* const& mnPop;
    const std::array<QAction*, 13>& miF; // there is no entry 5
    const std::array<QAction*, 10>& miO;
    const std::array<QAction*, 7>& miS;
    const std::array<QAction*, 3>& miH;
    const std::array<QAction*, 5>& Pop1;
    const QString& CurrentFile;
    const QString& CurrentFileStamp;
    const qint16& ReminderCount;
    const qint16& ShownPosition;
    const QString& EventFileFilter;
    const QString& RangeDays;
};

// The program's main window: start-up, loading an event file into the reminder list, the
// reminder display, the changed-file check, the layout, the exit time-out and the close request.
class frmMain final : public QMainWindow, public ReminderView {
    Q_OBJECT

public:
    explicit frmMain(MainWindowServices services, QWidget* parent = nullptr);
    ~frmMain() override;

    // Runs the start-up steps and shows the window. false: the program ends (another copy runs,
    // or the list file cannot be made); EndProgram has been called.
    bool StartUp();

    // The commands of the File, Options, Setup and Help menus, the pop-up menu and the buttons,
    // by the entry's index (FileMenu, OptionsMenu, ...).
    void FileCommand(int n);
    void OptionsCommand(int i);
    void SetupCommand(int i);
    void HelpCommand(int i);
    void PopupCommand(int i);
    void ButtonClick(int i);

    // Loads path as File > Load... does, without its dialog.
    void LoadWithoutDialog(const QString& path);

    // The editor has saved path: published when it is the file chosen for publishing.
    void EventFileSaved(const QString& path);

    // Setup > Save Settings Now: takes the placement, then saves everything.
    void SaveSettingsNow();

    // The close request for a close that does not come through the window itself (the end of
    // the session). true when the window has closed, false when it refused.
    bool RequestClose(CloseReason reason);

    // Follows the program's active window; connected to QGuiApplication::focusWindowChanged.
    void OnFocusWindowChanged(QWindow* now);
    void ChangedFileCheck();
    void SyncedFile(const QString& file);
    void Layout();

    // Whether the file commands are locked by the protection.
    bool Locked() const { return locked_; }
    // Disables, or enables again, the commands that the password protects, and sets the check
    // mark of Options > Protection....
    void ApplyProtectionLock(bool locked);

    frmMainControls Controls() const;

    // ReminderView: the scan and the display fill the window through these.
    void SetCaption(const QString& caption) override;
    void SetDateLabel(const QString& text) override;
    void ClearList() override;
    void AddListLine(const QByteArray& line) override;
    void SelectListLine(int index) override;
    int SelectedListLine() const override;
    void SetMessageText(const QByteArray& text) override;
    void SetBannerText(const QString& text) override;
    void SetBannerOpaque(bool opaque) override;
    void StopBlink() override;
    void EnablePrintAndRange() override;

    // The timer ticks, reachable so that tests need not wait for them.
    void ClkTick();
    void TmrTick();
    // The once-a-minute comparison of the date.
    void DayTick();
    // The notification's Later (done false) or Done, chosen on notification id.
    void LaterOrDone(quint32 id, bool done);
    // The hour of Later is over, when the clock says so: the notification comes again.
    void LaterTick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void ApplySettings();
    void ShowCheckMarks();
    void LoadCommand(int n);
    bool ScanIntoList(const QString& name);
    void RangeCommand();
    void RangeScan();
    void PrintCommand();
    // The controls where a right click or the menu key opens the pop-up menu.
    bool OpensPopup(QWidget* under) const;
    void ListClick();
    // Selects a row of the list without the click handling.
    void SelectRowQuietly(int row);
    void StopTmr();
    void AddToRecentFiles(const QString& path);
    void TakePlacement();
    void SaveSettings(bool full);
    bool CloseSteps(CloseReason reason);
    void EndByTimeOut();
    // The date has changed: the date label, the list and the banner of the new day.
    void NewDay(QDate today);
    void WithdrawNotice();
    void SendNotice(const QString& path, const LoadNotice& notice,
                    const SentNotification& previous);
    void ArmLater(const QString& path, const QDateTime& at);
    // No box of the program is open, nor a menu or another modal loop.
    bool NoBoxOpen() const;
    ScanSettings CurrentScanSettings() const;
    // After a load of path: the day it was shown kept, the desktop notification of what is due,
    // and the box of what was missed since the last day it was shown.
    void TellAfterLoad(const QString& path);
    // What the shown-days state could not use or keep, in the status bar; once a run, since it
    // is the same each load.
    void TellState(const QString& notice, const QString& failure);
    void ShowFromNotification(quint32 id);

    MainWindowServices services_;
    WindowDialogs dialogs_; // over this window
    ReminderEngine engine_;
    ExitTimeOut exitTimeOut_;
    NewDayWatch dayWatch_;
    MainLayout layout_;
    PopupMenuOpener popupOpener_;
    std::unique_ptr<SingleInstance> instance_;

    // Window state.
    QString CurrentFile;
    QString CurrentFileStamp;
    qint16 ReminderCount = 0;
    qint16 ShownPosition = 0;
    QString EventFileFilter;
    QString RangeDays; // the Range command's day count for one scan
    // The next load takes CurrentFile as it is, without the Load dialog.
    bool loadWithoutDialog_ = false;
    // Checked by start-up when it loads the AutoLoad file and by the AutoLoad... command: not
    // the same as an AutoLoad path being set.
    bool autoLoadMarked_ = false;
    // Follows the protection state: set by start-up and by Options > Protection....
    bool locked_ = false;

    // The controls, by the names and indexes of the window's design.
    std::array<QPushButton*, 4> Cmd{};
    std::array<QLabel*, 4> Lbl{};
    QListWidget* Lst = nullptr;
    QPlainTextEdit* Txt = nullptr;
    QTimer* Clk = nullptr;
    QMenu* mnF = nullptr;
    QMenu* mnO = nullptr;
    QMenu* mnS = nullptr;
    QMenu* mnH = nullptr;
    QMenu* mnPop = nullptr;
    std::array<QAction*, 13> miF{}; // there is no entry 5
    std::array<QAction*, 10> miO{};
    std::array<QAction*, 7> miS{};
    std::array<QAction*, 3> miH{};
    std::array<QAction*, 5> Pop1{};

    std::unique_ptr<WindowPublisher> publisher_;
    ShownDays shownDays_;
    // The notification of the last load: its file, its id and the line its Show selects.
    QString noticeFile_;
    quint32 noticeId_ = 0;
    int noticeRow_ = -1;
    bool stateTold_ = false;
    SentNotification noticeSent_;
    QStringList noticeTold_; // its reminders, for Done
    // Later: the file whose notification waits, until laterTimer_.
    static constexpr int LaterSeconds = 3600;
    QString laterFile_;
    QTimer* laterTimer_ = nullptr;
    std::vector<EntryDay> entryDays_; // of the list's entries, from the last scan

    BannerBlinker* blinker_ = nullptr;
    bool selectingLine_ = false;
    bool changedFileAsked_ = false; // by the new day's load, in this activation
    // A sync wrote the loaded file while a box was open: loaded at the next check, unasked.
    bool syncReloadPending_ = false;
    bool closed_ = false;
    FocusReturns focusReturns_;
};
