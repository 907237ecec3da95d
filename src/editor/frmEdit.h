#pragma once

#include "EditorCore.h"
#include "PopupMenuOpener.h"

#include <QMainWindow>
#include <array>
#include <functional>

class SettingsStore;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

// The indexes of the menu entries and buttons, as the window's design numbers them; the four
// recent files of the File menu are FirstRecent to LastRecent.
namespace EditorFileMenu {
enum : int {
    New,
    Open,
    Save,
    SaveAs,
    SetAsDefault = 5,
    FirstRecent = 7,
    LastRecent = 10,
    Quit = 12
};
} // namespace EditorFileMenu
namespace EditorRecordsMenu {
enum : int { New, Delete, Find = 3, FindNext, Duplicate = 6 };
} // namespace EditorRecordsMenu
namespace EditorHelpMenu {
enum : int { Contents, About = 2 };
} // namespace EditorHelpMenu
namespace EditorPopupMenu {
enum : int { Update, Find = 2, SetAsDefault = 4 };
} // namespace EditorPopupMenu
namespace EditorButton {
enum : int { Update, Open, Save, Quit, NewRecord, DeleteRecord, DuplicateRecord };
} // namespace EditorButton

// What the editor window is given besides its core's services.
struct Protection;

struct EditorWindowServices {
    EditorServices core;
    SettingsStore& store;
    Protection& protection; // written with the settings when the editor closes last
    // Whether the main window is still open; when it is not, the editor saves the settings.
    std::function<bool()> otherWindowOpen;
    std::function<void()> openHelp;  // F1 and Help > Contents
    std::function<void()> openAbout; // Help > About...
    std::function<void()> closed;    // told once the window has closed
};

// The window's controls, by the names and indexes of the window's design; for tests.
struct frmEditControls {
    const std::array<QPushButton*, 7>& Cmd;
    const std::array<QLabel*, 6>& Lbl;
    QScrollBar* const& HPos;
    QScrollBar* const& HWarn;
    QLineEdit* const& DateBox;         // Txt(0)
    QPlainTextEdit* const& MessageBox; // Txt(1)
    QComboBox* const& Cmb;
    const std::array<QCheckBox*, 4>& Chk;
    QMenu* const& mnPop;
    const std::array<QAction*, 13>& miF;
    const std::array<QAction*, 7>& miR;
    const std::array<QAction*, 3>& miH;
    const std::array<QAction*, 5>& Pop;
};

// The record editor window. Its logic lives in EditorCore; the window holds the controls,
// mirrors the core's values into them and hands the user's changes to the core.
class frmEdit final : public QMainWindow, public EditorView {
    Q_OBJECT

public:
    explicit frmEdit(EditorWindowServices services, QWidget* parent = nullptr);
    ~frmEdit() override;

    // The load steps, then the window is shown. false: no working copy; the window has closed.
    bool Load(const QString& currentFile);

    // The close for a close that does not come through the window itself (the end of the
    // session). true when the window has closed, false when it stayed open.
    bool RequestClose();
    // The close for a run that is made to end (a signal): nothing is asked, and unsaved changes
    // are kept for the next editor start to offer.
    void CloseKeepingChanges();
    bool IsClosed() const { return closed_; }

    EditorCore& Core() { return core_; }

    // The commands, as the menus, buttons and pop-up menu run them.
    void FileCommand(int n);
    void RecordsCommand(int n);
    void HelpCommand(int i);
    void ButtonClick(int i);
    void PopupCommand(int i);

    frmEditControls Controls() const;

    // EditorView.
    void ShowFields(const EditorFields& fields) override;
    void ShowPosition(qint32 value, qint32 maximum) override;
    void ShowCounter(const QString& text) override;
    void ShowWarnLabel(const QString& text) override;
    void ShowStatus(const QString& text) override;
    void ShowCaption(const QString& text) override;
    void EnableDeleteAndFind(bool enabled) override;
    void EnableChecks(bool backDated, bool cleanUp) override;
    void ShowRecentFiles(const RecentFiles& list, int count) override;
    std::optional<TextBox> FocusedBox() const override;
    void FocusBox(TextBox box) override;
    BoxSelection Selection(TextBox box) const override;
    void Select(TextBox box, int start, int length) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void WireControls();
    void DateEdited(const QString& text);
    void MessageEdited();
    QString MessageText() const;
    void TellNotTaken(const QString& refused, bool cut);
    void Place();
    void EndScrollPresses();
    bool IsMenuShortcut(const QKeyEvent* key) const;
    void TakePlacement();
    bool CloseSteps(bool ask = true);
    QString HintOf(QObject* watched) const;

    EditorWindowServices services_;
    WindowDialogs dialogs_; // over this window, also once the main window has closed
    EditorCore core_;
    // The controls, by the names and indexes of the window's design.
    std::array<QPushButton*, 7> Cmd{};
    std::array<QLabel*, 6> Lbl{};
    QFrame* Ln = nullptr;
    QScrollBar* HPos = nullptr;
    QScrollBar* HWarn = nullptr;
    QLineEdit* DateBoxControl = nullptr;      // Txt(0)
    QPlainTextEdit* MessageControl = nullptr; // Txt(1)
    QComboBox* Cmb = nullptr;
    std::array<QCheckBox*, 4> Chk{}; // there is no Chk(0)
    QMenu* mnF = nullptr;
    QMenu* mnR = nullptr;
    QMenu* mnH = nullptr;
    QMenu* mnPop = nullptr;
    std::array<QAction*, 13> miF{};
    std::array<QAction*, 7> miR{};
    std::array<QAction*, 3> miH{};
    std::array<QAction*, 5> Pop{};
    // Only the controls it watches open the pop-up menu: the background, the labels, the check
    // boxes and the buttons.
    PopupMenuOpener popupOpener_;
    bool syncing_ = false; // the core is setting a control: no change goes back to it
    bool closed_ = false;
};
