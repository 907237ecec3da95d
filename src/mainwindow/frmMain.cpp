#include "frmMain.h"

#include "BannerBlinker.h"
#include "ChangedFileCheck.h"
#include "Clock.h"
#include "CodePage.h"
#include "DateText.h"
#include "Desktop.h"
#include "FileIo.h"
#include "FileRequests.h"
#include "FileTexts.h"
#include "HelpTopics.h"
#include "HiddenTexts.h"
#include "LoadNotice.h"
#include "MainLayout.h"
#include "MenuTable.h"
#include "MessageFonts.h"
#include "Options.h"
#include "PopupMenuOpener.h"
#include "RecentFileMenu.h"
#include "RecentFiles.h"
#include "Report.h"
#include "Scratch.h"
#include "SingleInstance.h"
#include "StartUpSteps.h"
#include "Twips.h"
#include "UserFolders.h"
#include "WindowLook.h"
#include "WindowPublisher.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <limits>

frmMain::frmMain(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)), dialogs_(services_.dialogs, this),
      engine_(services_.clock, dialogs_, services_.beeper, *this, services_.scratch),
      exitTimeOut_(services_.settings.TimeOut, [this] { EndByTimeOut(); }),
      dayWatch_(
          services_.clock, std::chrono::minutes(1), [this] { return NoBoxOpen(); },
          [this](QDate today) { NewDay(today); }),
      layout_(*this, Lst, Lbl, Txt),
      popupOpener_([this](QWidget* under) { return OpensPopup(under); },
                   [this](QPoint at) { mnPop->popup(at); }) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(QIcon(QStringLiteral(":/tamsel.xpm")));
    BuildControls();
    BuildMenus();
    publisher_ = std::make_unique<WindowPublisher>(
        *this, dialogs_, services_.store, services_.clock, closed_, [this] { layout_.Layout(); });
    publisher_->ForSync([this](const QString& file) { SyncedFile(file); },
                        [this] { return DefaultsRecord(services_.settings.RecordDefaults); });

    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &frmMain::OnFocusWindowChanged);
    if (services_.notifier) {
        services_.notifier->OnShow([this](quint32 id) { ShowFromNotification(id); });
        services_.notifier->OnLaterOrDone([this](quint32 id, bool done) { LaterOrDone(id, done); });
    }
    laterTimer_ = new QTimer(this);
    laterTimer_->setSingleShot(true);
    connect(laterTimer_, &QTimer::timeout, this, &frmMain::LaterTick);

    // The designed place and size; start-up replaces them with the stored placement.
    move(Px(2235), Px(2505));
    resize(Px(6960), Px(3270));
}

frmMain::~frmMain() {
    if (services_.notifier)
        services_.notifier->OnLaterOrDone({});
    if (services_.notifier)
        services_.notifier->OnShow({});
}

void frmMain::BuildControls() {
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("background"));
    background->setFont(DesignFont(8.25));
    setCentralWidget(background);

    const std::array<const char*, 4> captions{"Editor...", "Range...", "Print...", "&Quit"};
    const std::array<double, 4> lefts{240, 1200, 2280, 3120};
    const std::array<double, 4> widths{972, 972, 852, 852};
    for (int i = 0; i < 4; ++i) {
        Cmd[i] = new QPushButton(QString::fromLatin1(captions[i]), background);
        PlaceTwips(Cmd[i], lefts[i], 120, widths[i], 372);
        connect(Cmd[i], &QPushButton::clicked, this, [this, i] { ButtonClick(i); });
    }
    Cmd[1]->setEnabled(false);
    Cmd[2]->setEnabled(false);

    Lst = new QListWidget(background);
    PlaceTwips(Lst, 4320, 840, 2415, 2205);
    // Every line has the same form, so the list need not measure each one; with thousands of
    // lines, selecting one would otherwise lay out the text of all of them.
    Lst->setUniformItemSizes(true);
    connect(Lst, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!selectingLine_ && row >= 0)
            ListClick();
    });

    Txt = new QPlainTextEdit(background);
    PlaceTwips(Txt, 240, 1560, 3735, 1455);
    Txt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Txt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Txt->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette textColours = Txt->palette();
    textColours.setColor(QPalette::Base, Qt::white);
    textColours.setColor(QPalette::Text, QColor(0, 0, 192));
    Txt->setPalette(textColours);

    Lbl[0] = new QLabel(QStringLiteral("&Contents:"), background);
    Lbl[0]->setBuddy(Lst);
    Lbl[0]->move(Px(4320), Px(600));
    Lbl[0]->adjustSize();

    Lbl[1] = new QLabel(background);
    Lbl[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Lbl[1]->move(Px(6645), Px(120));

    Lbl[2] = new QLabel(QStringLiteral("&Message:"), background);
    Lbl[2]->setBuddy(Txt);
    Lbl[2]->move(Px(240), Px(1320));
    Lbl[2]->adjustSize();

    Lbl[3] = new QLabel(background);
    Lbl[3]->setObjectName(QStringLiteral("banner"));
    PlaceTwips(Lbl[3], 240, 720, 3732, 456);
    Lbl[3]->setAlignment(Qt::AlignCenter);
    Lbl[3]->setFrameStyle(QFrame::Box | QFrame::Plain);
    Lbl[3]->setLineWidth(1);
    Lbl[3]->setFont(DesignFont(13.5));
    blinker_ = new BannerBlinker(Lbl[3], this);
    Clk = blinker_->Timer().QtTimer();
    Lbl[3]->setAutoFillBackground(true);

    // The window sees each key and click before its controls do: every one of them stops the
    // exit time-out, and a right click may open the pop-up menu.
    std::vector<QObject*> watched{this, background, Lst, Lst->viewport(), Txt, Txt->viewport()};
    watched.insert(watched.end(), Lbl.begin(), Lbl.end());
    watched.insert(watched.end(), Cmd.begin(), Cmd.end());
    for (QObject* control : watched) {
        popupOpener_.Watch(control);
        // Installed last, so it sees the event first.
        exitTimeOut_.Watch(control);
    }
}

// The entries are stored under their command numbers, and separators take a number too, such as 3
// after Sound. Other methods index miF, miO and miS with the same constants, so a row cannot be
// moved without its number.
void frmMain::BuildMenus() {
    using Qt::CTRL, Qt::SHIFT;
    static constexpr MenuEntry fileMenu[]{
        Command(FileMenu::Load, "&Load...", CTRL | Qt::Key_L),
        Command(FileMenu::PrintToFile, "&Print to File...", CTRL | Qt::Key_P,
                MenuEntry::StartsDisabled),
        Command(FileMenu::Editor, "&Editor...", CTRL | Qt::Key_E),
        Separator(3),
        Command(FileMenu::Range, "&Range...", CTRL | Qt::Key_R, MenuEntry::StartsDisabled),
        Separator(6),
        RecentFilesPlace(),
        Command(FileMenu::Exit, "E&xit")};
    static constexpr MenuEntry optionsMenu[]{
        Command(OptionsMenu::AutoLoad, "&AutoLoad...", {}, MenuEntry::Checkable),
        Command(OptionsMenu::Font, "&Font..."),
        Command(OptionsMenu::Sound, "&Sound", {}, MenuEntry::Checkable),
        Separator(3),
        Command(OptionsMenu::Protection, "&Protection...", {}, MenuEntry::Checkable),
        Separator(5),
        Command(OptionsMenu::ExitPopUp, "&Exit Pop Up", {}, MenuEntry::Checkable),
        Separator(7),
        Command(OptionsMenu::PublishServer, "P&ublish to Calendar Server..."),
        Command(OptionsMenu::Notifications, "Desktop &Notifications", {}, MenuEntry::Checkable)};
    static constexpr MenuEntry setupMenu[]{
        Command(SetupMenu::MinimizeWhenIdle, "&Minimize When Idle", {}, MenuEntry::Checkable),
        Command(SetupMenu::ExitTimeOut, "&Exit TimeOut...", {}, MenuEntry::Checkable),
        Separator(2),
        Command(SetupMenu::ConfirmCleanUp, "&Confirm Clean Up", {}, MenuEntry::Checkable),
        Separator(4),
        Command(SetupMenu::SaveOnExit, "&Save Settings on Exit", {}, MenuEntry::Checkable),
        Command(SetupMenu::SaveNow, "Save Settings &Now")};
    static constexpr MenuEntry helpMenu[]{
        Command(HelpMenu::Contents, "&Contents"), Separator(1),
        Command(HelpMenu::About, "&About...", SHIFT | Qt::Key_F1)};
    // These entries carry no shortcuts: Qt treats a key bound to two actions of one window as
    // ambiguous and triggers neither.
    static constexpr MenuEntry popupMenu[]{Command(PopupMenu::Load, "&Load..."),
                                           Command(PopupMenu::Editor, "&Editor..."),
                                           Command(PopupMenu::Range, "&Range..."), Separator(3),
                                           Command(PopupMenu::SaveNow, "&Save Settings Now")};

    // Qt flips a checkable entry's mark first; the command draws the marks from the settings again.
    mnF = AddMenu(menuBar(), "&File", fileMenu, miF, this, [this](int n) { FileCommand(n); });
    mnO = AddMenu(menuBar(), "&Options", optionsMenu, miO, this,
                  [this](int i) { OptionsCommand(i); });
    mnS = AddMenu(menuBar(), "&Setup", setupMenu, miS, this, [this](int i) { SetupCommand(i); });
    mnH = AddMenu(menuBar(), "&Help", helpMenu, miH, this, [this](int i) { HelpCommand(i); });

    // F1 where no box names a topic: the window's own.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // F1 types no text, so the time-out's event filter lets it pass; the shortcut has to stop the
    // timer itself.
    connect(f1, &QShortcut::activated, this, [this] {
        StopTmr();
        services_.windows.ShowHelp(HelpTopics::MainWindow);
    });

    // Opening any of the four menus is an interaction.
    for (QMenu* menu : {mnF, mnO, mnS, mnH})
        connect(menu, &QMenu::aboutToShow, this, &frmMain::StopTmr);

    // The pop-up menu is not part of the menu bar.
    mnPop = new QMenu(this);
    BuildMenu(mnPop, popupMenu, Pop1, this, [this](int i) { PopupCommand(i); });
    // Also when the menu key opens it.
    connect(mnPop, &QMenu::aboutToShow, this, &frmMain::StopTmr);
}

// The order matters: the title is needed to claim the only copy, the settings supply the placement
// and the AutoLoad file, and the list file must exist before a load uses it. On false the owner
// has already been asked to end the program, and the caller must not go on with this window.
bool frmMain::StartUp() {
    dialogs_.SetPointer(Pointer::Busy);
    const QDate today = services_.clock.Today();
    SetDateLabel(QStringLiteral("Date: ") + FromAnsi(FormatLongDate(today)));

    const QString title = AppTitle();
    QCoreApplication::setApplicationName(title);
    services_.dialogs.SetAppTitle(title);
    dialogs_.SetAppTitle(title);
    setWindowTitle(title);
    // The member hides the free function of the same name, hence the leading colons.
    EventFileFilter = ::EventFileFilter(title);

    if (!ClaimOnlyCopy(instance_, title, dialogs_)) {
        services_.windows.EndProgram();
        return false;
    }

    ApplySettings();
    if (ReadProtection(services_.protection))
        ApplyProtectionLock(true);

    if (!CreateScratchFile(services_.scratch, ScratchKind::ListFile,
                           TempFolder(services_.programFolder), dialogs_)) {
        services_.windows.EndProgram();
        return false;
    }

    AddToRecentFiles(QString());
    // From the day of the label: a midnight during the start-up is caught at the first showing.
    dayWatch_.Start(today);

    const AppSettingsValues& settings = services_.settings;
    PlaceAtStoredPlace(this, settings.MainLeft, settings.MainTop,
                       QSize(Px(settings.MainWidth), Px(settings.MainHeight)));
    resize(Px(settings.MainWidth), Px(settings.MainHeight));
    Layout();

    Txt->setReadOnly(true);
    // Must follow setReadOnly, which sets the interaction flags itself and leaves selection by
    // mouse only; in the other order selection by keyboard would be lost.
    Txt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    const StartUpLoad load =
        ChooseStartUpLoad(services_.commandLine, Locked(), AutoLoadFile(settings));
    if (load.source != StartUpLoad::Source::None) {
        show();
        if (load.source == StartUpLoad::Source::AutoLoad) {
            // The mark tells that the AutoLoad file was used this time: a command-line file leaves
            // it off even when an AutoLoad file is stored.
            autoLoadMarked_ = true;
            ShowCheckMarks();
        }
        LoadWithoutDialog(load.path);
    }

    if (ReminderCount == 0) {
        if (settings.IdleMin != 0)
            setWindowState(windowState() | Qt::WindowMinimized);
        // A load above went through FileCommand, which stopped the time-out that ApplySettings had
        // started, so with no reminders it starts again here. The ticks counted so far stay
        // counted.
        if (settings.TimeOut > 0)
            exitTimeOut_.Start();
    }

    show();
    dialogs_.SetPointer(Pointer::Normal);
    return true;
}

void frmMain::ApplySettings() {
    AppSettingsValues& settings = services_.settings;
    LoadSettings(services_.store, settings);

    ApplyStoredFonts(settings, Lbl[3], Txt);
    ShowCheckMarks();
    if (settings.TimeOut > 0)
        exitTimeOut_.Start();
}

// Draws the marks from the settings and the window's state instead of flipping them, so after a
// command that changed nothing, the flip Qt made on the click is undone.
void frmMain::ShowCheckMarks() {
    const AppSettingsValues& settings = services_.settings;
    miO[OptionsMenu::AutoLoad]->setChecked(autoLoadMarked_);
    miO[OptionsMenu::Sound]->setChecked(settings.Sound != 0);
    miO[OptionsMenu::Protection]->setChecked(locked_);
    miO[OptionsMenu::ExitPopUp]->setChecked(settings.ExitPopUp != 0);
    miO[OptionsMenu::Notifications]->setChecked(settings.Notify != 0);
    miS[SetupMenu::MinimizeWhenIdle]->setChecked(settings.IdleMin != 0);
    miS[SetupMenu::ExitTimeOut]->setChecked(TimeOutChecked(settings.TimeOut));
    miS[SetupMenu::ConfirmCleanUp]->setChecked(settings.CleanUp != 0);
    miS[SetupMenu::SaveOnExit]->setChecked(settings.SaveOnExit != 0);
}

// PopupCommand looks at the enabled state of the File entries, so Load and Editor in the pop-up
// menu follow the lock without further work.
void frmMain::ApplyProtectionLock(bool locked) {
    locked_ = locked;
    // The recent entries are locked whether they are shown or not; their showing stays with
    // the recent-file list.
    for (int n : {FileMenu::Load, FileMenu::Editor, 7, 8, 9, 10})
        miF[n]->setEnabled(!locked);
    Cmd[0]->setEnabled(!locked);
    miO[OptionsMenu::AutoLoad]->setEnabled(!locked);
    miO[OptionsMenu::ExitPopUp]->setEnabled(!locked);
    mnS->menuAction()->setEnabled(!locked);
    for (QAction* entry : miS)
        entry->setEnabled(!locked);
    ShowCheckMarks();
}

frmMainControls frmMain::Controls() const {
    return {Cmd,           Lbl,           Lst,
            Txt,           Clk,           exitTimeOut_.Timer().QtTimer(),
            mnF,           mnO,           mnS,
            mnH,           mnPop,         miF,
            miO,           miS,           miH,
            Pop1,          CurrentFile,   CurrentFileStamp,
            ReminderCount, ShownPosition, EventFileFilter,
            RangeDays};
}

// Takes the same way as a menu choice, with a one-shot flag that makes LoadCommand use CurrentFile
// instead of asking. The absolute path goes on naming the same file if the working directory
// changes.
void frmMain::LoadWithoutDialog(const QString& path) {
    CurrentFile = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    loadWithoutDialog_ = true;
    FileCommand(FileMenu::Load);
}

// The common way for the menu, the buttons, the pop-up menu and start-up. It stops the exit
// time-out, which is why NewDay calls LoadCommand directly.
void frmMain::FileCommand(int n) {
    StopTmr();
    if (n == FileMenu::Load || (n >= FileMenu::FirstRecent && n <= FileMenu::LastRecent))
        LoadCommand(n);
    else if (n == FileMenu::PrintToFile)
        PrintCommand();
    else if (n == FileMenu::Editor)
        services_.windows.OpenEditor();
    else if (n == FileMenu::Range)
        RangeCommand();
    else if (n == FileMenu::Exit)
        close();
}

void frmMain::LoadCommand(int n) {
    Clk->stop();
    const bool withoutDialog = std::exchange(loadWithoutDialog_, false);
    QString path;
    QString name;
    if (n >= FileMenu::FirstRecent) {
        path = RecentFileFromCaption(miF[n]->data().toString());
        name = FileNamePart(path);
    } else if (withoutDialog) {
        path = CurrentFile;
        name = FileNamePart(path);
    } else {
        const std::optional<FileDialogResult> chosen = ChooseFile(
            dialogs_, EventFileDialog(QStringLiteral("Load"), CurrentFile, EventFileFilter));
        if (!chosen)
            return;
        path = chosen->path;
        name = chosen->fileTitle;
    }
    const QString previous = CurrentFile;
    CurrentFile = path;
    if (!ScanIntoList(name)) {
        CurrentFile = previous;
        return;
    }
    syncReloadPending_ = false;
    publisher_->Loaded(CurrentFile);
    if (ReminderCount > 0) {
        ShownPosition = static_cast<qint16>(Lst->currentRow() + 1);
        // The scan has shown this reminder when it selected it; the load shows it once more, as
        // the window's design asks, and one that cannot be read keeps the file out of the
        // recent files.
        if (!engine_.ShowReminder(ShownPosition))
            return;
    }
    AddToRecentFiles(path);
    TellAfterLoad(path);
}

void frmMain::TellAfterLoad(const QString& path) {
    const QDate today = services_.clock.Today();
    QString movedAside;
    ShownState state = shownDays_.Of(path, &movedAside);
    const std::vector<MissedReminder> missed = FindMissed(path, state.lastDay, today);
    state.lastDay = today;
    QString recordNotice;
    QString notKept;
    shownDays_.Record(path, state, &recordNotice, &notKept);
    TellState(movedAside.isEmpty() ? recordNotice : movedAside, notKept);

    if (services_.notifier && services_.settings.Notify != 0) {
        const std::optional<LoadNotice> notice = NoticeOfLoad(
            services_.scratch.ListFile.file, ReminderCount, today, entryDays_, missed, state.done);
        if (notice && state.laterUntil.isValid() && services_.clock.Now() < state.laterUntil) {
            // Asked for later, before this start too: told then.
            ArmLater(path, state.laterUntil);
        } else if (notice) {
            SendNotice(path, *notice, state.notification);
        } else {
            // Yesterday's "Today" is over.
            services_.notifier->Withdraw(state.notification);
        }
    }
    if (!missed.empty())
        dialogs_.Message(MissedBox(missed));
}

void frmMain::TellState(const QString& notice, const QString& failure) {
    const QString text = failure.isEmpty() ? notice : failure;
    if (text.isEmpty() || std::exchange(stateTold_, true))
        return;
    // Beside the publish's status, which keeps the rest of the bar.
    auto* label = new QLabel(text.section('\n', 0, 0), this);
    label->setObjectName(QStringLiteral("stateStatus"));
    label->setToolTip(text);
    statusBar()->addPermanentWidget(label);
    statusBar()->show();
    layout_.Layout();
}

void frmMain::SendNotice(const QString& path, const LoadNotice& notice,
                         const SentNotification& previous) {
    DesktopNotification notification = notice.notification;
    notification.laterAndDone = true;
    noticeTold_ = notice.told;
    // The answer comes later; by then the window may have loaded another file or gone.
    services_.notifier->Send(
        notification, previous,
        [window = QPointer<frmMain>(this), path, row = notice.row](SentNotification sent) {
            if (!window || sent.id == 0)
                return;
            window->noticeFile_ = path;
            window->noticeId_ = sent.id;
            window->noticeSent_ = sent;
            window->noticeRow_ = row;
            QString aside;
            ShownState now = window->shownDays_.Of(path, &aside);
            now.notification = sent;
            now.notificationOfWindow = true;
            QString unkept;
            window->shownDays_.Record(path, now, &aside, &unkept);
            window->TellState(aside, unkept);
        });
}

void frmMain::ArmLater(const QString& path, const QDateTime& at) {
    laterFile_ = path;
    laterTimer_->start(static_cast<int>(
        std::clamp<qint64>(services_.clock.Now().msecsTo(at), 0, std::numeric_limits<int>::max())));
}

void frmMain::LaterOrDone(quint32 id, bool done) {
    if (closed_ || id == 0 || id != noticeId_)
        return;
    const QString path = noticeFile_;
    const SentNotification sent = std::exchange(noticeSent_, {});
    noticeId_ = 0;
    services_.notifier->Withdraw(sent);
    ShownState state = shownDays_.Of(path);
    if (state.notification.id == sent.id && state.notification.server == sent.server) {
        state.notification = {};
        state.notificationOfWindow = false;
    }
    if (done)
        state.done << noticeTold_;
    else
        state.laterUntil = services_.clock.Now().addSecs(LaterSeconds);
    shownDays_.Record(path, state);
    if (!done)
        ArmLater(path, state.laterUntil);
}

void frmMain::LaterTick() {
    if (closed_ || laterFile_.isEmpty() || laterFile_ != CurrentFile || !services_.notifier)
        return;
    ShownState state = shownDays_.Of(laterFile_);
    if (state.laterUntil.isValid() && services_.clock.Now() < state.laterUntil)
        return ArmLater(laterFile_, state.laterUntil);
    const QString path = std::exchange(laterFile_, {});
    state.laterUntil = {};
    shownDays_.Record(path, state);
    if (services_.settings.Notify == 0)
        return;
    const std::optional<LoadNotice> notice =
        NoticeOfLoad(services_.scratch.ListFile.file, ReminderCount, services_.clock.Today(),
                     entryDays_, {}, state.done);
    if (notice)
        SendNotice(path, *notice, state.notification);
}

void frmMain::ShowFromNotification(quint32 id) {
    // Only the notification noted last, and only while its file is still the current one, may move
    // the selection, since its row refers to that file's list.
    if (closed_ || id == 0 || id != noticeId_ || noticeFile_ != CurrentFile)
        return;
    showNormal();
    raise();
    activateWindow();
    // The list may have been filled again since, so the row is checked against its present length;
    // without a valid row the window just comes forward.
    if (noticeRow_ >= 0 && noticeRow_ < Lst->count())
        SelectListLine(noticeRow_);
}

bool frmMain::ScanIntoList(const QString& name) {
    const ScanResult scan = engine_.ScanEventFile(CurrentFile, CurrentScanSettings());
    if (scan.outcome != ScanOutcome::Loaded) {
        setWindowTitle(AppTitle());
        return false;
    }
    CurrentFileStamp = scan.stamp;
    entryDays_ = scan.days;
    ReminderCount = static_cast<qint16>(std::clamp(scan.count, 0, 32767));
    setWindowTitle(AppTitle() + QStringLiteral(" [") + name + QLatin1Char(']'));
    if (ReminderCount > 0) {
        Clk->start();
        SetBannerOpaque(true);
    }
    return true;
}

void frmMain::RangeCommand() {
    if (const std::optional<QString> days = RangeDaysFromAnswer(dialogs_.Input(RangeRequest()))) {
        // CurrentScanSettings reads RangeDays while the scan runs, so it must be set before
        // RangeScan and cleared only after it.
        RangeDays = *days;
        RangeScan();
    } else {
        // No range: the file last loaded comes back with the events' own warning windows.
        FileCommand(FileMenu::FirstRecent);
    }
    // A range is good for one scan only.
    RangeDays.clear();
}

// Scans the current file once more under the day range. Unlike a load it neither publishes nor
// touches the recent files, as the file is the same one.
void frmMain::RangeScan() {
    if (ScanIntoList(FileNamePart(CurrentFile)) && ReminderCount > 0)
        engine_.ShowReminder(Lst->currentRow() + 1);
}

void frmMain::PrintCommand() {
    const std::optional<FileDialogResult> chosen = ChooseFile(dialogs_, PrintToFileRequest());
    if (!chosen)
        return;

    // The caption, selection, banner and message are kept so that the window can be put back
    // afterwards, whether or not the report was written.
    const QString caption = windowTitle();
    setWindowTitle(QStringLiteral("Printing To ") + chosen->path + QStringLiteral("..."));
    dialogs_.SetPointer(Pointer::Busy);
    const int selected = Lst->currentRow();
    const QString banner = Lbl[3]->text();
    const QString message = Txt->toPlainText();

    // The same report as the command-line tool's, written from the list file. The walk selects
    // each entry in turn as it is written; showing each one too would refill the message box
    // thousands of times while the window cannot paint, so the banner and the message box show
    // the entry selected at the end, once.
    QString error;
    const bool written =
        WriteReportFile(chosen->path, services_.scratch.ListFile.file, Lst->count(),
                        services_.clock.Today(), services_.reportDevice, error, [this](qint64 k) {
                            SelectRowQuietly(static_cast<int>(k - 1));
                            StopTmr();
                        });

    setWindowTitle(caption);
    // SelectListLine also refills the banner and the message box through ListClick, so the kept
    // texts are needed only in the other branch.
    if (selected >= 0) {
        SelectListLine(selected);
    } else {
        // Nothing was selected: put back what the banner and the message box showed.
        SelectRowQuietly(-1);
        Lbl[3]->setText(banner);
        Txt->setPlainText(message);
    }
    dialogs_.SetPointer(Pointer::Normal);
    if (!written)
        dialogs_.Message({error, MsgButtons::Ok, MsgIcon::Critical, {}, 0});
}

ScanSettings frmMain::CurrentScanSettings() const {
    return ScanSettingsOf(services_.settings, RangeDays);
}

void frmMain::AddToRecentFiles(const QString& path) {
    RecentFiles& list = services_.settings.MainRecentFiles;
    const int n = AddRecentFile(path, list);
    if (n > 0)
        miF[11]->setVisible(true);
    // Entry k, counted from 1, sits at miF[k + 6]: the first is miF[7] and the fourth miF[10], the
    // range ApplyProtectionLock locks.
    for (int k = 1; k <= n; ++k) {
        const QString caption = RecentFileCaption(k, list[k - 1]);
        QAction* recent = miF[k + 6];
        recent->setData(caption);
        recent->setText(RecentMenuText(caption));
        recent->setVisible(true);
    }
}

void frmMain::OptionsCommand(int i) {
    StopTmr();
    AppSettingsValues& settings = services_.settings;
    switch (i) {
    case OptionsMenu::AutoLoad:
        AutoLoadCommand(
            dialogs_,
            EventFileDialog(QStringLiteral("AutoLoad"), settings.AutoLoad, EventFileFilter),
            settings.AutoLoad, autoLoadMarked_);
        break;
    case OptionsMenu::Font:
        ChooseFont(dialogs_, services_.beeper, settings, Lbl[3], Txt);
        break;
    case OptionsMenu::Sound:
        settings.Sound = FlagFromCheck(settings.Sound == 0);
        break;
    case OptionsMenu::Protection:
        // The lock would not reach an editor that is already open.
        if (services_.windows.OtherWindowOpen()) {
            dialogs_.Message(ProtectionRefusedMessage());
            break;
        }
        services_.windows.OpenProtection();
        // Cancel re-applies the state that was in force.
        ApplyProtectionLock(services_.protection.password.IsSet());
        break;
    case OptionsMenu::ExitPopUp:
        settings.ExitPopUp = ComplementFlag(settings.ExitPopUp);
        break;
    case OptionsMenu::Notifications:
        settings.Notify = FlagFromCheck(settings.Notify == 0);
        break;
    case OptionsMenu::PublishServer:
        publisher_->ServerCommand(CurrentFile, AutoLoadFile(settings), EventFileFilter);
        break;
    default:
        break;
    }
    ShowCheckMarks();
}

void frmMain::EventFileSaved(const QString& path) {
    publisher_->Saved(path);
}

void frmMain::SetupCommand(int i) {
    StopTmr();
    AppSettingsValues& settings = services_.settings;
    switch (i) {
    case SetupMenu::MinimizeWhenIdle:
        settings.IdleMin = FlagFromCheck(settings.IdleMin == 0);
        break;
    case SetupMenu::ExitTimeOut:
        // The timer stays stopped: the new time-out applies from the next start-up.
        TimeOutCommand(dialogs_, settings.TimeOut);
        break;
    case SetupMenu::ConfirmCleanUp:
        settings.CleanUp = FlagFromCheck(settings.CleanUp == 0);
        break;
    case SetupMenu::SaveOnExit:
        settings.SaveOnExit = FlagFromCheck(settings.SaveOnExit == 0);
        break;
    case SetupMenu::SaveNow:
        SaveSettingsNow();
        break;
    default:
        break;
    }
    ShowCheckMarks();
}

void frmMain::HelpCommand(int i) {
    StopTmr();
    if (i == HelpMenu::Contents)
        services_.windows.ShowHelp(0);
    else if (i == HelpMenu::About)
        services_.windows.ShowAbout();
}

void frmMain::PopupCommand(int i) {
    // A choice that is not allowed at this moment does nothing.
    const auto ifEnabled = [this](int n) {
        if (miF[n]->isEnabled())
            FileCommand(n);
    };
    switch (i) {
    case PopupMenu::Load:
        ifEnabled(FileMenu::Load);
        break;
    case PopupMenu::Editor:
        ifEnabled(FileMenu::Editor);
        break;
    case PopupMenu::Range:
        ifEnabled(FileMenu::Range);
        break;
    case PopupMenu::SaveNow:
        // Saves the settings as they stand; unlike SaveSettingsNow it does not first take the
        // window's present place and size.
        SaveSettings(true);
        break;
    default:
        break;
    }
}

void frmMain::ButtonClick(int i) {
    static constexpr std::array<int, 4> fileEntry{FileMenu::Editor, FileMenu::Range,
                                                  FileMenu::PrintToFile, FileMenu::Exit};
    StopTmr();
    // The clicked button gives up the focus, so a later press of Space acts on the list and does
    // not press the button again.
    Lst->setFocus();
    FileCommand(fileEntry[i]);
}

void frmMain::StopTmr() {
    exitTimeOut_.Stop();
}

// Reached from the list's signal for a user's choice and from SelectListLine for the program's, so
// both stop the exit time-out and both beep when the reminder cannot be shown.
void frmMain::ListClick() {
    StopTmr();
    const int n = Lst->currentRow() + 1;
    if (!engine_.ShowReminder(n))
        services_.beeper.Beep();
}

void frmMain::ClkTick() {
    blinker_->Tick();
}

// The running timer does not pass here: ExitTimeOut connects it to its own Tick, so a call to this
// counts one second more.
void frmMain::TmrTick() {
    exitTimeOut_.Tick();
}

void frmMain::DayTick() {
    dayWatch_.Check();
}

// Each test sees a different case: a box opened through dialogs_, a modal widget, and a nested
// event loop. Loop level 1 is the main loop itself; 2 or more means that a call further up the
// stack is still waiting, and a reload now would change the list under it.
bool frmMain::NoBoxOpen() const {
    // A box of another window, a menu or a dialog of the desktop runs a loop of its own.
    return !dialogs_.BoxOpen() && !QApplication::activeModalWidget() &&
           QThread::currentThread()->loopLevel() <= 1;
}

void frmMain::NewDay(QDate today) {
    if (closed_)
        return;
    SetDateLabel(QStringLiteral("Date: ") + FromAnsi(FormatLongDate(today)));
    // Nothing loaded, or a load that failed: there is no list of the day before.
    if (CurrentFile.isEmpty() || CurrentFileStamp.isEmpty())
        return;
    if (FileStamp(CurrentFile).isEmpty()) {
        // Gone, as the changed-file check finds it: the list stays, its banner counts from today.
        if (ReminderCount > 0 && Lst->currentRow() >= 0)
            engine_.ShowReminder(Lst->currentRow() + 1);
        return;
    }
    // A change the user has not yet taken is asked about first: the load would take it.
    if (const std::optional<MessageBoxRequest> question =
            ChangedFileQuestion(CurrentFile, CurrentFileStamp)) {
        StopTmr();
        changedFileAsked_ = true;
        if (dialogs_.Message(*question) == MsgAnswer::Yes && !closed_) {
            LoadWithoutDialog(CurrentFile);
        } else if (!closed_ && ReminderCount > 0 && Lst->currentRow() >= 0) {
            // Not taken: the list stays, its banner counts from today.
            engine_.ShowReminder(Lst->currentRow() + 1);
        }
        return;
    }
    // Loaded as the File commands load, the exit time-out stopped first, so that no question or
    // box of the load is cut off. No user has touched the window, though: a time-out that ran
    // goes on when the load asked nothing and the new day has no reminders, as at start-up.
    const bool timingOut = exitTimeOut_.IsActive();
    const int boxes = dialogs_.BoxesOpened();
    LoadWithoutDialog(CurrentFile);
    if (timingOut && !closed_ && ReminderCount == 0 && dialogs_.BoxesOpened() == boxes)
        exitTimeOut_.Start();
}

void frmMain::EndByTimeOut() {
    // No scan is running between two events, so every event file is whole; only the scratch
    // files are open. Nothing is saved and no close request runs.
    exitTimeOut_.Stop();
    dayWatch_.Stop();
    Clk->stop();
    laterTimer_->stop();
    services_.scratch.WorkingCopy.file.Close();
    DeleteScratchFile(services_.scratch.ListFile);
    closed_ = true;
    WithdrawNotice();
    services_.windows.EndProgram();
}

void frmMain::OnFocusWindowChanged(QWindow* now) {
    using Focus = FocusReturns::Focus;
    Focus to = Focus::ThisWindow;
    if (!now) {
        to = Focus::OtherApplication;
    } else if (now != windowHandle()) {
        // A menu or a tool tip is part of this window, not another one.
        if (now->type() == Qt::Popup || now->type() == Qt::ToolTip)
            return;
        to = dialogs_.BoxOpen() ? Focus::Box : Focus::ProgramWindow;
    }
    // First the date: a new day loads the file again, and the check then has nothing to ask, or
    // has asked already.
    changedFileAsked_ = false;
    if (to == Focus::ThisWindow)
        dayWatch_.Check();
    if (focusReturns_.MovedTo(to) && !changedFileAsked_)
        ChangedFileCheck();
}

// The sync's change is the program's own, so the file is loaded again without a question; its
// load syncs once more, finds nothing and writes nothing.
void frmMain::SyncedFile(const QString& file) {
    if (closed_ || CurrentFile.isEmpty() || !SameFile(file, CurrentFile))
        return;
    if (!NoBoxOpen()) {
        syncReloadPending_ = true;
        return;
    }
    syncReloadPending_ = false;
    LoadWithoutDialog(CurrentFile);
}

void frmMain::ChangedFileCheck() {
    if (std::exchange(syncReloadPending_, false) && !closed_ && !CurrentFile.isEmpty()) {
        LoadWithoutDialog(CurrentFile);
        return;
    }
    const std::optional<MessageBoxRequest> question =
        ChangedFileQuestion(CurrentFile, CurrentFileStamp);
    if (!question || dialogs_.Message(*question) != MsgAnswer::Yes || closed_)
        return;
    LoadWithoutDialog(CurrentFile);
}

void frmMain::Layout() {
    layout_.Layout();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Layout may itself enlarge the window to its minimum, which brings another resize event; that
    // second pass finds the size large enough and resizes no more.
    Layout();
}

void frmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    layout_.FrameReported();
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    layout_.FrameReported();
}

// The message box is tested first, so a right click there does not open this menu. The ancestor
// tests are needed because a click in a scroll area lands on its viewport, a child of the widget.
bool frmMain::OpensPopup(QWidget* under) const {
    if (under == Txt || Txt->isAncestorOf(under))
        return false;
    if (under == centralWidget() || under == Lst || Lst->isAncestorOf(under))
        return true;
    return std::find(Cmd.begin(), Cmd.end(), under) != Cmd.end() ||
           std::find(Lbl.begin(), Lbl.end(), under) != Lbl.end();
}

void frmMain::TakePlacement() {
    AppSettingsValues& settings = services_.settings;
    // Width and height are the inner size, which is what resize takes back in StartUp, so the
    // frame does not add to the stored size at each run; x and y are those of the frame's corner.
    settings.MainHeight = TwipsSize(PixelsToTwips(height()));
    settings.MainWidth = TwipsSize(PixelsToTwips(width()));
    // Where the desktop does not say where the window is, the kept place stays.
    if (WindowPlacesKnown()) {
        settings.MainLeft = TwipsPosition(PixelsToTwips(x()));
        settings.MainTop = TwipsPosition(PixelsToTwips(y()));
    }
}

// The settings and the protection are written in one call. The save commands pass true for full; a
// closing window passes the state of Save Settings on Exit.
void frmMain::SaveSettings(bool full) {
    dialogs_.SetPointer(Pointer::Busy);
    SaveSettingsAndProtection(services_.store, services_.settings, services_.protection, full);
    dialogs_.SetPointer(Pointer::Normal);
}

void frmMain::SaveSettingsNow() {
    // A window that is not in its normal state has no size worth keeping, so the placement taken
    // before stays in the settings.
    if (IsNormalState(this))
        TakePlacement();
    SaveSettings(true);
}

bool frmMain::CloseSteps(CloseReason reason) {
    if (IsNormalState(this))
        TakePlacement();
    const AppSettingsValues& settings = services_.settings;
    const CloseOutcome outcome =
        DecideClose({reason, ReminderCount, settings.ExitPopUp != 0, services_.keys.ShiftHeld(),
                     services_.windows.OtherWindowOpen()});
    if (outcome == CloseOutcome::BringForward) {
        showNormal();
        raise();
        activateWindow();
        setFocus();
        if (settings.Sound != 0)
            services_.beeper.Beep();
        return false;
    }
    if (outcome == CloseOutcome::SaveAndStay) {
        SaveSettingsNow();
        return false;
    }
    DeleteScratchFile(services_.scratch.ListFile);
    if (outcome == CloseOutcome::CloseAndSave)
        SaveSettings(settings.SaveOnExit != 0);
    Clk->stop();
    exitTimeOut_.Stop();
    dayWatch_.Stop();
    laterTimer_->stop();
    closed_ = true;
    WithdrawNotice();
    return true;
}

// Its Show needs the window: the notification goes with it, also from the state, so that the
// tool's notify no longer takes it for the window's.
void frmMain::WithdrawNotice() {
    if (!services_.notifier || noticeSent_.id == 0)
        return;
    const SentNotification sent = std::exchange(noticeSent_, {});
    noticeId_ = 0;
    WithdrawAndWait(*services_.notifier, sent);
    ShownState state = shownDays_.Of(noticeFile_);
    if (state.notification.id == sent.id && state.notification.server == sent.server) {
        state.notification = {};
        state.notificationOfWindow = false;
        shownDays_.Record(noticeFile_, state);
    }
}

bool frmMain::RequestClose(CloseReason reason) {
    if (closed_)
        return true;
    if (!CloseSteps(reason))
        return false;
    // CloseSteps has set closed_, so closeEvent accepts at once and does not run the steps again
    // with the user as the reason.
    close();
    return true;
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (closed_ || CloseSteps(CloseReason::User))
        event->accept();
    else
        event->ignore();
}

void frmMain::SetCaption(const QString& caption) {
    setWindowTitle(caption);
}

void frmMain::SetDateLabel(const QString& text) {
    Lbl[1]->setText(text);
    // The label sizes itself to its text and is held at its right edge, so a new text needs a new
    // position.
    layout_.PlaceDateLabel();
}

void frmMain::ClearList() {
    Lst->clear();
}

void frmMain::AddListLine(const QByteArray& line) {
    Lst->addItem(FromAnsi(line));
}

void frmMain::SelectListLine(int index) {
    // A line selected by the program runs the click handling exactly once, like a click.
    SelectRowQuietly(index);
    // Called directly because the list sends no signal when the line is already the current one.
    ListClick();
}

void frmMain::SelectRowQuietly(int row) {
    selectingLine_ = true;
    // The signal is sent from within this call, so the flag need cover no more than that; row -1
    // leaves no line current.
    Lst->setCurrentRow(row);
    selectingLine_ = false;
}

int frmMain::SelectedListLine() const {
    return Lst->currentRow();
}

void frmMain::SetMessageText(const QByteArray& text) {
    Txt->setPlainText(FromAnsiWithLineFeeds(text));
}

void frmMain::SetBannerText(const QString& text) {
    Lbl[3]->setText(text);
}

void frmMain::SetBannerOpaque(bool opaque) {
    Lbl[3]->setAutoFillBackground(opaque);
}

void frmMain::StopBlink() {
    Clk->stop();
}

// The two numberings differ: Print is miF[1] but Cmd[2], and Range is miF[4] but Cmd[1].
void frmMain::EnablePrintAndRange() {
    miF[1]->setEnabled(true);
    miF[4]->setEnabled(true);
    Cmd[1]->setEnabled(true);
    Cmd[2]->setEnabled(true);
}
