#include "frmMain.h"

#include "Clock.h"
#include "CodePage.h"
#include "DateText.h"
#include "Desktop.h"
#include "HelpTopics.h"
#include "HiddenTexts.h"
#include "NumberReader.h"
#include "Options.h"
#include "OsFiles.h"
#include "QtDialogs.h"
#include "RecentFiles.h"
#include "Report.h"
#include "Scratch.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TextCuts.h"
#include "WindowLook.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace {

// The window's design places everything in twips.
int Px(double twips) {
    return TwipsToPixels(twips);
}

// Message texts break lines with CR LF; the text box wants LF.
QString MessageBoxText(const QByteArray& text) {
    QString shown = FromAnsi(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

constexpr int kRangeHelpTopic = HelpTopics::Range;

} // namespace

frmMain::frmMain(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)), dialogs_(services_.dialogs),
      engine_(services_.clock, dialogs_, services_.beeper, *this, services_.scratch),
      exitTimeOut_(services_.settings.TimeOut, [this] { EndByTimeOut(); }) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(QIcon(QStringLiteral(":/tamsel.xpm")));
    BuildControls();
    BuildMenus();

    // Coarse timers may fire up to 5% early, which would end the program before its time.
    Clk = new QTimer(this);
    Clk->setTimerType(Qt::PreciseTimer);
    Clk->setInterval(BannerBlink::FirstInterval);
    connect(Clk, &QTimer::timeout, this, &frmMain::ClkTick);

    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &frmMain::OnFocusWindowChanged);

    // The designed place and size; start-up replaces them with the stored placement.
    move(Px(2235), Px(2505));
    resize(Px(6960), Px(3270));
}

frmMain::~frmMain() = default;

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
    bannerText_ = Lbl[3]->palette().color(QPalette::WindowText);
    bannerBack_ = Qt::white;
    QPalette bannerColours = Lbl[3]->palette();
    bannerColours.setColor(QPalette::WindowText, bannerText_);
    bannerColours.setColor(QPalette::Window, bannerBack_);
    Lbl[3]->setPalette(bannerColours);
    Lbl[3]->setAutoFillBackground(true);

    // The window sees each key and click before its controls do: every one of them stops the
    // exit time-out, and a right click may open the pop-up menu.
    std::vector<QObject*> watched{this, background, Lst, Lst->viewport(), Txt, Txt->viewport()};
    watched.insert(watched.end(), Lbl.begin(), Lbl.end());
    watched.insert(watched.end(), Cmd.begin(), Cmd.end());
    for (QObject* control : watched) {
        control->installEventFilter(this);
        // Installed last, so it sees the event first.
        exitTimeOut_.Watch(control);
    }
}

void frmMain::BuildMenus() {
    auto entry = [](QMenu* menu, const char* caption, QKeySequence shortcut = {}) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setShortcut(shortcut);
        return action;
    };
    // Each entry of the Options and Setup menus runs that menu's command with its index. Qt flips
    // a checkable entry's mark first; the command draws the marks from the settings again.
    auto connectCommands = [this](const std::array<QAction*, 7>& items,
                                  void (frmMain::*command)(int)) {
        for (int i = 0; i < static_cast<int>(items.size()); ++i)
            if (!items[i]->isSeparator())
                connect(items[i], &QAction::triggered, this,
                        [this, command, i] { (this->*command)(i); });
    };

    mnF = menuBar()->addMenu(QStringLiteral("&File"));
    miF[0] = entry(mnF, "&Load...", QKeySequence(Qt::CTRL | Qt::Key_L));
    miF[1] = entry(mnF, "&Print to File...", QKeySequence(Qt::CTRL | Qt::Key_P));
    miF[2] = entry(mnF, "&Editor...", QKeySequence(Qt::CTRL | Qt::Key_E));
    miF[3] = mnF->addSeparator();
    miF[4] = entry(mnF, "&Range...", QKeySequence(Qt::CTRL | Qt::Key_R));
    miF[6] = mnF->addSeparator();
    AddRecentFileEntries(mnF, miF);
    miF[12] = entry(mnF, "E&xit");
    miF[1]->setEnabled(false);
    miF[4]->setEnabled(false);
    for (int n = 0; n < static_cast<int>(miF.size()); ++n)
        if (miF[n] && !miF[n]->isSeparator())
            connect(miF[n], &QAction::triggered, this, [this, n] { FileCommand(n); });

    mnO = menuBar()->addMenu(QStringLiteral("&Options"));
    miO[0] = entry(mnO, "&AutoLoad...");
    miO[1] = entry(mnO, "&Font...");
    miO[2] = entry(mnO, "&Sound");
    miO[3] = mnO->addSeparator();
    miO[4] = entry(mnO, "&Protection...");
    miO[5] = mnO->addSeparator();
    miO[6] = entry(mnO, "&Exit Pop Up");
    for (int i : {0, 2, 4, 6})
        miO[i]->setCheckable(true);
    connectCommands(miO, &frmMain::OptionsCommand);

    mnS = menuBar()->addMenu(QStringLiteral("&Setup"));
    miS[0] = entry(mnS, "&Minimize When Idle");
    miS[1] = entry(mnS, "&Exit TimeOut...");
    miS[2] = mnS->addSeparator();
    miS[3] = entry(mnS, "&Confirm Clean Up");
    miS[4] = mnS->addSeparator();
    miS[5] = entry(mnS, "&Save Settings on Exit");
    miS[6] = entry(mnS, "Save Settings &Now");
    for (int i : {0, 1, 3, 5})
        miS[i]->setCheckable(true);
    connectCommands(miS, &frmMain::SetupCommand);

    mnH = menuBar()->addMenu(QStringLiteral("&Help"));
    miH[0] = entry(mnH, "&Contents");
    miH[1] = mnH->addSeparator();
    miH[2] = entry(mnH, "&About...", QKeySequence(Qt::SHIFT | Qt::Key_F1));
    for (int i : {0, 2})
        connect(miH[i], &QAction::triggered, this, [this, i] { HelpCommand(i); });

    // F1 where no box names a topic: the window's own.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] {
        StopTmr();
        services_.windows.ShowHelp(HelpTopics::MainWindow);
    });

    // Opening any of the four menus is an interaction.
    for (QMenu* menu : {mnF, mnO, mnS, mnH})
        connect(menu, &QMenu::aboutToShow, this, &frmMain::StopTmr);

    // The pop-up menu is not part of the menu bar.
    mnPop = new QMenu(this);
    Pop1[0] = entry(mnPop, "&Load...");
    Pop1[1] = entry(mnPop, "&Editor...");
    Pop1[2] = entry(mnPop, "&Range...");
    Pop1[3] = mnPop->addSeparator();
    Pop1[4] = entry(mnPop, "&Save Settings Now");
    for (int i : {0, 1, 2, 4})
        connect(Pop1[i], &QAction::triggered, this, [this, i] { PopupCommand(i); });
    // Also when the menu key opens it.
    connect(mnPop, &QMenu::aboutToShow, this, &frmMain::StopTmr);
}

bool frmMain::StartUp() {
    dialogs_.SetPointer(Pointer::Busy);
    SetDateLabel(QStringLiteral("Date: ") + FromAnsi(FormatLongDate(services_.clock.Today())));

    const QString title = AppTitle();
    QCoreApplication::setApplicationName(title);
    services_.dialogs.SetAppTitle(title);
    dialogs_.SetAppTitle(title);
    setWindowTitle(title);
    EventFileFilter = title + QStringLiteral(" Files (*.tms)|*.tms|All Files (*.*)|*.*");

    instance_ = std::make_unique<SingleInstance>(title);
    if (!instance_->IsFirst()) {
        dialogs_.SetPointer(Pointer::Normal);
        dialogs_.Message({title + QStringLiteral(" is already loaded."), MsgButtons::Ok,
                          MsgIcon::Exclamation, title, 0});
        services_.windows.EndProgram();
        return false;
    }

    ApplySettings();

    Protection& protection = services_.protection;
    protection.file.ReadProtectionFile(protection.password);
    if (protection.password.IsSet())
        ApplyProtectionLock(true);

    if (!CreateScratchFile(services_.scratch, ScratchKind::ListFile,
                           TempFolder(services_.programFolder), dialogs_)) {
        services_.windows.EndProgram();
        return false;
    }

    AddToRecentFiles(QString());

    const AppSettingsValues& settings = services_.settings;
    PlaceWindowFrame(this, QPoint(Px(settings.MainLeft), Px(settings.MainTop)));
    resize(Px(settings.MainWidth), Px(settings.MainHeight));
    Layout();

    Txt->setReadOnly(true);
    Txt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    if (!services_.commandLine.isEmpty() && !Locked()) {
        show();
        LoadWithoutDialog(services_.commandLine);
    } else if (!settings.AutoLoad.isEmpty()) {
        show();
        autoLoadMarked_ = true;
        ShowCheckMarks();
        LoadWithoutDialog(settings.AutoLoad);
    }

    if (ReminderCount == 0) {
        if (settings.IdleMin != 0)
            setWindowState(windowState() | Qt::WindowMinimized);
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

    // The banner takes the stored face when it exists; otherwise it keeps its own, and the
    // message box follows the banner either way.
    if (!settings.FontName.isEmpty() && QFontDatabase::hasFamily(settings.FontName)) {
        QFont banner = Lbl[3]->font();
        banner.setFamily(settings.FontName);
        Lbl[3]->setFont(banner);
    } else {
        settings.FontName = Lbl[3]->font().family();
    }
    QFont text = Txt->font();
    text.setFamily(settings.FontName);
    if (settings.FontSize >= kMinFontSize && settings.FontSize <= kMaxFontSize)
        text.setPointSize(settings.FontSize);
    Txt->setFont(text);

    ShowCheckMarks();
    if (settings.TimeOut > 0)
        exitTimeOut_.Start();
}

void frmMain::ShowCheckMarks() {
    const AppSettingsValues& settings = services_.settings;
    miO[OptionsMenu::AutoLoad]->setChecked(autoLoadMarked_);
    miO[OptionsMenu::Sound]->setChecked(settings.Sound != 0);
    miO[OptionsMenu::Protection]->setChecked(locked_);
    miO[OptionsMenu::ExitPopUp]->setChecked(settings.ExitPopUp != 0);
    miS[SetupMenu::MinimizeWhenIdle]->setChecked(settings.IdleMin != 0);
    miS[SetupMenu::ExitTimeOut]->setChecked(TimeOutChecked(settings.TimeOut));
    miS[SetupMenu::ConfirmCleanUp]->setChecked(settings.CleanUp != 0);
    miS[SetupMenu::SaveOnExit]->setChecked(settings.SaveOnExit != 0);
}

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
            Txt,           Clk,           exitTimeOut_.Timer(),
            mnF,           mnO,           mnS,
            mnH,           mnPop,         miF,
            miO,           miS,           miH,
            Pop1,          CurrentFile,   CurrentFileStamp,
            ReminderCount, ShownPosition, EventFileFilter,
            RangeDays};
}

void frmMain::LoadWithoutDialog(const QString& path) {
    CurrentFile = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    loadWithoutDialog_ = true;
    FileCommand(FileMenu::Load);
}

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
        const FileDialogResult chosen =
            dialogs_.FileDialog(EventFileDialog(QStringLiteral("Load"), CurrentFile));
        if (chosen.outcome == DialogOutcome::Cancelled)
            return;
        if (chosen.outcome == DialogOutcome::Failed) {
            // Nothing was chosen: say why and change nothing, as after a cancel.
            dialogs_.Message({chosen.error, MsgButtons::Ok, MsgIcon::Critical, {}, 0});
            return;
        }
        path = chosen.path;
        name = chosen.fileTitle;
    }
    const QString previous = CurrentFile;
    CurrentFile = path;
    if (!ScanIntoList(name)) {
        CurrentFile = previous;
        return;
    }
    if (ReminderCount > 0) {
        ShownPosition = static_cast<qint16>(Lst->currentRow() + 1);
        // The scan has shown this reminder when it selected it; the load shows it once more, as
        // the window's design asks, and one that cannot be read keeps the file out of the
        // recent files.
        if (!engine_.ShowReminder(ShownPosition))
            return;
    }
    AddToRecentFiles(path);
}

bool frmMain::ScanIntoList(const QString& name) {
    const ScanResult scan =
        engine_.ScanEventFile(CurrentFile, ScanMode::Load, CurrentScanSettings());
    if (scan.outcome != ScanOutcome::Loaded) {
        setWindowTitle(AppTitle());
        return false;
    }
    CurrentFileStamp = scan.stamp;
    ReminderCount = static_cast<qint16>(std::clamp(scan.count, 0, 32767));
    setWindowTitle(AppTitle() + QStringLiteral(" [") + name + QLatin1Char(']'));
    if (ReminderCount > 0) {
        Clk->start();
        SetBannerOpaque(true);
    }
    return true;
}

void frmMain::RangeCommand() {
    InputBoxRequest request;
    request.prompt = QStringLiteral("Enter number of days from today to scan for:\n"
                                    "Enter zero or click on Cancel to disable scanning.");
    request.title = QStringLiteral("Range");
    request.defaultAnswer = QStringLiteral("30");
    request.helpTopic = kRangeHelpTopic;
    const QString answer = dialogs_.Input(request);
    if (LeadingNumber(answer) > 0) {
        RangeDays = TrimSpaces(answer);
        RangeScan();
    } else {
        // No range: the file last loaded comes back with the events' own warning windows.
        FileCommand(FileMenu::FirstRecent);
    }
    // A range is good for one scan only.
    RangeDays.clear();
}

void frmMain::RangeScan() {
    if (ScanIntoList(FileNamePart(CurrentFile)) && ReminderCount > 0)
        engine_.ShowReminder(Lst->currentRow() + 1);
}

void frmMain::PrintCommand() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.title = QStringLiteral("Print to File");
    request.initialName = QStringLiteral("REPORT.TXT");
    request.filter = QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    request.defaultExtension = QStringLiteral("TXT");
    request.pathMustExist = true;
    request.confirmOverwrite = true;
    request.hideReadOnly = true;
    const FileDialogResult chosen = dialogs_.FileDialog(request);
    if (chosen.outcome == DialogOutcome::Cancelled)
        return;
    if (chosen.outcome == DialogOutcome::Failed) {
        dialogs_.Message({chosen.error, MsgButtons::Ok, MsgIcon::Critical, {}, 0});
        return;
    }

    const QString caption = windowTitle();
    setWindowTitle(QStringLiteral("Printing To ") + chosen.path + QStringLiteral("..."));
    dialogs_.SetPointer(Pointer::Busy);
    const int selected = Lst->currentRow();
    const QString banner = Lbl[3]->text();
    const QString message = Txt->toPlainText();

    QString error;
    const bool written = WriteReportFile(chosen.path, error);

    setWindowTitle(caption);
    if (selected >= 0) {
        SelectListLine(selected);
    } else {
        // Nothing was selected: put back what the banner and the message box showed.
        selectingLine_ = true;
        Lst->setCurrentRow(-1);
        selectingLine_ = false;
        Lbl[3]->setText(banner);
        Txt->setPlainText(message);
    }
    dialogs_.SetPointer(Pointer::Normal);
    if (!written)
        dialogs_.Message({error, MsgButtons::Ok, MsgIcon::Critical, {}, 0});
}

bool frmMain::WriteReportFile(const QString& path, QString& error) {
    // The report reaches its name only when it is whole: a failure leaves an earlier file of
    // that name as it was and no part of the new one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    std::unique_ptr<QIODevice> channel;
    if (services_.reportDevice)
        channel = services_.reportDevice(file);
    QIODevice& out = channel ? *channel : static_cast<QIODevice&>(file);
    // The same report as the command-line tool's, written from the list file. The walk selects
    // each entry in turn as it is written; showing each one too would refill the message box
    // thousands of times while the window cannot paint, so the banner and the message box show
    // the entry selected at the end, once.
    const bool ok = WriteReport(out, services_.scratch.ListFile.file, Lst->count(),
                                services_.clock.Today(), &error, [this](qint64 k) {
                                    selectingLine_ = true;
                                    Lst->setCurrentRow(static_cast<int>(k - 1));
                                    selectingLine_ = false;
                                    StopTmr();
                                });
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

ScanSettings frmMain::CurrentScanSettings() const {
    ScanSettings settings;
    settings.confirmCleanUp = services_.settings.CleanUp != 0;
    settings.sound = services_.settings.Sound != 0;
    settings.rangeDays = RangeDays;
    return settings;
}

void frmMain::AddToRecentFiles(const QString& path) {
    RecentFiles& list = services_.settings.MainRecentFiles;
    const int n = AddRecentFile(path, list);
    if (n > 0)
        miF[11]->setVisible(true);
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
        AutoLoadCommand(dialogs_, EventFileDialog(QStringLiteral("AutoLoad"), settings.AutoLoad),
                        settings.AutoLoad, autoLoadMarked_);
        break;
    case OptionsMenu::Font:
        FontCommand();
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
    default:
        break;
    }
    ShowCheckMarks();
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

FileDialogRequest frmMain::EventFileDialog(const QString& title, const QString& initialName) const {
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = title;
    request.initialName = initialName;
    request.filter = EventFileFilter;
    request.defaultExtension = QStringLiteral("TMS");
    request.fileMustExist = true;
    request.pathMustExist = true;
    request.hideReadOnly = true;
    return request;
}

void frmMain::FontCommand() {
    FontDialogRequest request;
    request.name = Txt->font().family();
    request.size = Txt->font().pointSizeF();
    request.smallest = kMinFontSize;
    request.largest = kMaxFontSize;
    const FontDialogResult chosen = dialogs_.FontDialog(request);
    if (chosen.outcome == DialogOutcome::Cancelled)
        return;
    if (chosen.outcome == DialogOutcome::Failed) {
        services_.beeper.Beep();
        dialogs_.Message({chosen.error, MsgButtons::Ok, MsgIcon::Exclamation, {}, 0});
        return;
    }
    // The message box takes the name and the size, the banner the name only; styles are not
    // taken.
    AppSettingsValues& settings = services_.settings;
    QFont text = Txt->font();
    text.setFamily(chosen.name);
    text.setPointSizeF(chosen.size);
    Txt->setFont(text);
    settings.FontName = chosen.name;
    settings.FontSize = static_cast<qint16>(std::clamp(RoundHalfEven(chosen.size), 0.0, 32767.0));
    QFont banner = Lbl[3]->font();
    banner.setFamily(chosen.name);
    Lbl[3]->setFont(banner);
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
    Lst->setFocus();
    FileCommand(fileEntry[i]);
}

void frmMain::StopTmr() {
    exitTimeOut_.Stop();
}

void frmMain::ListClick() {
    StopTmr();
    const int n = Lst->currentRow() + 1;
    if (!engine_.ShowReminder(n))
        services_.beeper.Beep();
}

void frmMain::ClkTick() {
    std::swap(bannerText_, bannerBack_);
    QPalette colours = Lbl[3]->palette();
    colours.setColor(QPalette::WindowText, bannerText_);
    colours.setColor(QPalette::Window, bannerBack_);
    Lbl[3]->setPalette(colours);
    Clk->setInterval(blink_.Tick());
}

void frmMain::TmrTick() {
    exitTimeOut_.Tick();
}

void frmMain::EndByTimeOut() {
    // No scan is running between two events, so every event file is whole; only the scratch
    // files are open. Nothing is saved and no close request runs.
    exitTimeOut_.Stop();
    Clk->stop();
    services_.scratch.WorkingCopy.file.Close();
    DeleteScratchFile(services_.scratch.ListFile);
    closed_ = true;
    services_.windows.EndProgram();
}

void frmMain::OnFocusWindowChanged(QWindow* now) {
    if (!now) {
        lastFocus_ = FocusSource::OtherApplication;
        return;
    }
    if (now != windowHandle()) {
        // A menu or a tool tip is part of this window, not another one.
        if (now->type() == Qt::Popup || now->type() == Qt::ToolTip)
            return;
        lastFocus_ = dialogs_.BoxOpen() ? FocusSource::Box : FocusSource::ProgramWindow;
        return;
    }
    // The first showing and every return from another window of the program run the check; a
    // return from one of the window's own boxes (the check's own question among them) or from
    // another application does not.
    const bool check = !activatedBefore_ || lastFocus_ == FocusSource::ProgramWindow;
    activatedBefore_ = true;
    lastFocus_ = FocusSource::ThisWindow;
    if (check)
        ChangedFileCheck();
}

void frmMain::ChangedFileCheck() {
    if (CurrentFileStamp.isEmpty() || CurrentFile.isEmpty())
        return;
    const QString stamp = FileStamp(CurrentFile);
    // A file that is gone has no contents to update: ask nothing and keep the list as it is.
    if (stamp.isEmpty() || stamp == CurrentFileStamp)
        return;
    const MsgAnswer answer = dialogs_.Message({QStringLiteral("Contents of ") + CurrentFile +
                                                   QStringLiteral(" have changed. Update now?"),
                                               MsgButtons::YesNo,
                                               MsgIcon::Question,
                                               {},
                                               0});
    if (answer != MsgAnswer::Yes || closed_)
        return;
    LoadWithoutDialog(CurrentFile);
}

// The design's sizes are the window's outer ones, its frame and title bar included. Once the
// window manager has reported its frame they are measured so; where no frame is known the inner
// size stands in for the outer one.
QSize frmMain::FrameExtent() const {
    return (frameGeometry().size() - size()).expandedTo(QSize(0, 0));
}

void frmMain::Layout() {
    if (isMinimized())
        return;
    const int minWidth = Px(7080);
    const int minHeight = Px(3960);
    const QSize frame = FrameExtent();
    int width = this->width() + frame.width();
    int height = this->height() + frame.height();
    if (width < minWidth || height < minHeight) {
        width = minWidth;
        height = minHeight;
        resize(width - frame.width(), height - frame.height());
    }
    const double w = PixelsToTwips(width);
    const double h = PixelsToTwips(height);
    const double lstLeft = w - 2760;
    PlaceTwips(Lst, lstLeft, 840, 2415, h - 1755);
    Lbl[0]->move(Px(lstLeft), Px(600));
    PlaceDateLabel(width);
    const double txtWidth = lstLeft - 585;
    PlaceTwips(Txt, 240, 1560, txtWidth, h - 2505);
    PlaceTwips(Lbl[3], 240, 720, txtWidth, 456);
}

void frmMain::PlaceDateLabel(int windowWidth) {
    // The date sizes itself to its text and keeps 350 twips from the right edge.
    Lbl[1]->adjustSize();
    Lbl[1]->move(Px(PixelsToTwips(windowWidth) - 350) - Lbl[1]->width(), Px(120));
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Layout();
}

void frmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    FrameReported();
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FrameReported();
}

// The window manager reports its frame as it shows and places the window; from then on the
// layout measures the outer size.
void frmMain::FrameReported() {
    const QSize frame = FrameExtent();
    if (frame == layoutFrame_)
        return;
    layoutFrame_ = frame;
    Layout();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->globalPosition().toPoint();
        // The exit time-out has seen the press already.
        if (mouse->button() == Qt::RightButton && OpensPopup(watched, at)) {
            mnPop->popup(at);
            return true;
        }
        break;
    }
    case QEvent::ContextMenu: {
        // The menu key opens the pop-up menu too, over the control that has the focus.
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        if (menu->reason() == QContextMenuEvent::Keyboard &&
            OpensPopup(watched, menu->globalPos())) {
            mnPop->popup(menu->globalPos());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool frmMain::OpensPopup(QObject* watched, const QPoint& globalPos) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // A press that a control left to its parent still belongs to the control under the pointer.
    QWidget* under = widget->childAt(widget->mapFromGlobal(globalPos));
    if (!under)
        under = widget;
    if (under == Txt || Txt->isAncestorOf(under))
        return false;
    if (under == centralWidget() || under == Lst || Lst->isAncestorOf(under))
        return true;
    return std::find(Cmd.begin(), Cmd.end(), under) != Cmd.end() ||
           std::find(Lbl.begin(), Lbl.end(), under) != Lbl.end();
}

bool frmMain::IsNormalState() const {
    return !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void frmMain::TakePlacement() {
    AppSettingsValues& settings = services_.settings;
    settings.MainHeight = TwipsSize(PixelsToTwips(height()));
    settings.MainWidth = TwipsSize(PixelsToTwips(width()));
    settings.MainLeft = TwipsPosition(PixelsToTwips(x()));
    settings.MainTop = TwipsPosition(PixelsToTwips(y()));
}

void frmMain::SaveSettings(bool full) {
    dialogs_.SetPointer(Pointer::Busy);
    SaveAllSettings(services_.store, services_.settings, full);
    // On the disk at once, not when the store is next flushed.
    services_.store.Sync();
    // Every save, full or not, brings the protection file to the state of the run.
    services_.protection.file.WriteProtectionFile(services_.protection.password);
    dialogs_.SetPointer(Pointer::Normal);
}

void frmMain::SaveSettingsNow() {
    if (IsNormalState())
        TakePlacement();
    SaveSettings(true);
}

bool frmMain::CloseSteps(CloseReason reason) {
    if (IsNormalState())
        TakePlacement();
    const AppSettingsValues& settings = services_.settings;
    if (reason == CloseReason::SessionEnd && ReminderCount > 0 && settings.ExitPopUp != 0) {
        // Due reminders must not go unseen at the end of the session.
        showNormal();
        raise();
        activateWindow();
        setFocus();
        if (settings.Sound != 0)
            services_.beeper.Beep();
        return false;
    }
    if (services_.keys.ShiftHeld()) {
        SaveSettingsNow();
        return false;
    }
    DeleteScratchFile(services_.scratch.ListFile);
    // Otherwise the editor goes on alone and saves the settings when it closes.
    if (!services_.windows.OtherWindowOpen())
        SaveSettings(settings.SaveOnExit != 0);
    Clk->stop();
    exitTimeOut_.Stop();
    closed_ = true;
    return true;
}

bool frmMain::RequestClose(CloseReason reason) {
    if (closed_)
        return true;
    if (!CloseSteps(reason))
        return false;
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
    PlaceDateLabel(width() + FrameExtent().width());
}

void frmMain::ClearList() {
    Lst->clear();
}

void frmMain::AddListLine(const QByteArray& line) {
    Lst->addItem(FromAnsi(line));
}

void frmMain::SelectListLine(int index) {
    // A line selected by the program runs the click handling exactly once, like a click.
    selectingLine_ = true;
    Lst->setCurrentRow(index);
    selectingLine_ = false;
    ListClick();
}

int frmMain::SelectedListLine() const {
    return Lst->currentRow();
}

void frmMain::SetMessageText(const QByteArray& text) {
    Txt->setPlainText(MessageBoxText(text));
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

void frmMain::EnablePrintAndRange() {
    miF[1]->setEnabled(true);
    miF[4]->setEnabled(true);
    Cmd[1]->setEnabled(true);
    Cmd[2]->setEnabled(true);
}
