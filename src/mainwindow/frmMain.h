#pragma once

#include "AppSettings.h"
#include "ReminderEngine.h"
#include "ReminderView.h"
#include "TrackedDialogs.h"

#include <QColor>
#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class Beeper;
class Clock;
class ModifierKeys;
class SettingsStore;
class SingleInstance;
struct ScratchFiles;
class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWindow;

// What the main window is given: the services it reaches the user and the system through, and
// the process-wide state it shares with the editor. The program passes the real ones, the tests
// their doubles.
struct MainWindowServices {
    const Clock& clock;
    DialogService& dialogs;
    Beeper& beeper;
    ModifierKeys& keys;
    SettingsStore& store;
    ScratchFiles& scratch;
    AppSettingsValues& settings;
    QString commandLine;   // the whole text after the program's name, taken as one path
    QString programFolder; // the temporary folder falls back to it
    // Ends the program at once, without the close request.
    std::function<void()> quit;
    // Whether another window of the program (the editor) is still open; none when empty.
    std::function<bool()> otherWindowOpen;
};

// Why the window is asked to close: the user (close box, File > Exit, Quit) or the end of the
// desktop session (log-off, shut-down), which the exit pop-up may refuse.
enum class CloseReason { User, SessionEnd };

// The program's main window: start-up, loading an event file into the reminder list, the
// reminder display, the changed-file check, the layout, the exit time-out and the close request.
class frmMain final : public QMainWindow, public ReminderView {
    Q_OBJECT

public:
    explicit frmMain(MainWindowServices services, QWidget* parent = nullptr);
    ~frmMain() override;

    // Runs the start-up steps and shows the window. false: the program ends (another copy runs,
    // or the list file cannot be made); quit has been called.
    bool StartUp();

    // The commands of the File, Options, Setup and Help menus, the pop-up menu and the buttons.
    void FileCommand(int n);
    void OptionsCommand(int i);
    void SetupCommand(int i);
    void HelpCommand(int i);
    void PopupCommand(int i);
    void ButtonClick(int i);

    // Setup > Save Settings Now: takes the placement, then saves everything.
    void SaveSettingsNow();

    // For tests: asked before each write of a report with the number of bytes written so far;
    // false makes that write fail as a full disk would.
    void SetReportProbe(std::function<bool(qint64 written)> probe) {
        reportProbe_ = std::move(probe);
    }

    // The close request for a close that does not come through the window itself (the end of
    // the session). true when the window has closed, false when it refused.
    bool RequestClose(CloseReason reason);

    // Follows the program's active window; connected to QGuiApplication::focusWindowChanged.
    void OnFocusWindowChanged(QWindow* now);
    void ChangedFileCheck();
    void Layout();

    // Whether the file commands are locked (Options > Protection... carries the check mark).
    bool Locked() const;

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

    // Window state.
    QString CurrentFile;
    QString CurrentFileStamp;
    qint16 ReminderCount = 0;
    qint16 ShownPosition = 0;
    QString EventFileFilter;
    QString RangeDays; // the Range command's day count for one scan

    // The controls, by the names and indexes of the window's design.
    std::array<QPushButton*, 4> Cmd{};
    std::array<QLabel*, 4> Lbl{};
    QListWidget* Lst = nullptr;
    QPlainTextEdit* Txt = nullptr;
    QTimer* Clk = nullptr;
    QTimer* Tmr = nullptr;
    QMenu* mnF = nullptr;
    QMenu* mnO = nullptr;
    QMenu* mnS = nullptr;
    QMenu* mnH = nullptr;
    QMenu* mnPop = nullptr;
    std::array<QAction*, 13> miF{}; // there is no entry 5
    std::array<QAction*, 7> miO{};
    std::array<QAction*, 7> miS{};
    std::array<QAction*, 3> miH{};
    std::array<QAction*, 5> Pop1{};

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void ApplySettings();
    void LoadCommand(int n);
    void RangeCommand();
    void RangeScan();
    void PrintCommand();
    bool WriteReportFile(const QString& path, QString& error);
    void AutoLoadCommand();
    void FontCommand();
    void TimeOutCommand();
    void ToggleSetting(QAction* entry, qint16& flag);
    bool OpensPopup(QObject* watched, const QPoint& globalPos) const;
    void ListClick();
    void StopTmr();
    void AddToRecentFiles(const QString& path);
    void TakePlacement();
    void SaveSettings(bool full);
    bool CloseSteps(CloseReason reason);
    void EndByTimeOut();
    void PlaceDateLabel(int windowWidth);
    ScanSettings CurrentScanSettings() const;
    bool IsNormalState() const;

    MainWindowServices services_;
    TrackedDialogs dialogs_;
    ReminderEngine engine_;
    BannerBlink blink_;
    std::unique_ptr<SingleInstance> instance_;
    std::function<bool(qint64)> reportProbe_;

    QColor bannerText_;
    QColor bannerBack_;
    qint16 tmrTicks_ = 0;
    bool selectingLine_ = false;
    bool closed_ = false;
    bool activatedBefore_ = false;
    // What had the focus last: when it comes back to this window, only a return from another
    // window of the program (or the first showing) runs the changed-file check.
    enum class FocusSource { OtherApplication, Box, ProgramWindow, ThisWindow };
    FocusSource lastFocus_ = FocusSource::OtherApplication;
};
