#include "frmMain.h"

#include "Clock.h"
#include "CodePage.h"
#include "DateText.h"
#include "Desktop.h"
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

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cerrno>

namespace {

// The window's design places everything in twips.
int Px(double twips) {
    return TwipsToPixels(twips);
}

void Place(QWidget* widget, double left, double top, double width, double height) {
    widget->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

// The window was designed in "MS Sans Serif"; where that face is missing the desktop's own sans
// serif face takes its place, at the same sizes.
QString WindowFontFamily() {
    static const QString designed = QStringLiteral("MS Sans Serif");
    if (QFontDatabase::hasFamily(designed))
        return designed;
    return QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
}

QFont BoldFont(double pointSize) {
    QFont font(WindowFontFamily());
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

// A recent-file caption as the menu shows it: Qt reads every "&" as an access key marker, so
// the ones inside the path are doubled; the caption itself keeps the path as it is.
QString MenuText(const QString& caption) {
    QString path = caption.mid(3);
    path.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return caption.left(3) + path;
}

// Message texts break lines with CR LF; the text box wants LF.
QString MessageBoxText(const QByteArray& text) {
    QString shown = FromAnsi(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// Qt flips a checkable entry's mark before its command runs. The commands set the mark from the
// setting themselves, so the menu puts Qt's flip back first: a command then finds the mark as
// the user saw it, whether it comes from the menu, a shortcut or a direct call.
void UndoAutomaticFlip(QAction* entry) {
    if (entry->isCheckable())
        entry->setChecked(!entry->isChecked());
}

constexpr int kRangeHelpTopic = 5;

// Without leading and trailing spaces; other blanks stay.
QString TrimmedSpaces(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// Hands the report on to its file. A test's probe may refuse any write, as a full disk would.
class ReportDevice final : public QIODevice {
public:
    ReportDevice(QIODevice& file, const std::function<bool(qint64)>& probe)
        : file_(file), probe_(probe) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (probe_ && !probe_(written_)) {
            setErrorString(qt_error_string(ENOSPC));
            return -1;
        }
        const qint64 n = file_.write(data, size);
        if (n != size) {
            setErrorString(file_.errorString());
            return -1;
        }
        written_ += n;
        return n;
    }

private:
    QIODevice& file_;
    const std::function<bool(qint64)>& probe_;
    qint64 written_ = 0;
};

} // namespace

frmMain::frmMain(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)), dialogs_(services_.dialogs),
      engine_(services_.clock, dialogs_, services_.beeper, *this, services_.scratch) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(QIcon(QStringLiteral(":/tamsel.xpm")));
    BuildControls();
    BuildMenus();

    // Coarse timers may fire up to 5% early, which would end the program before its time.
    Clk = new QTimer(this);
    Clk->setTimerType(Qt::PreciseTimer);
    Clk->setInterval(BannerBlink::FirstInterval);
    connect(Clk, &QTimer::timeout, this, &frmMain::ClkTick);
    Tmr = new QTimer(this);
    Tmr->setTimerType(Qt::PreciseTimer);
    Tmr->setInterval(1000);
    connect(Tmr, &QTimer::timeout, this, &frmMain::TmrTick);

    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &frmMain::OnFocusWindowChanged);

    // The designed place and size; start-up replaces them with the stored placement.
    move(Px(2235), Px(2505));
    resize(Px(6960), Px(3270));
}

frmMain::~frmMain() = default;

void frmMain::BuildControls() {
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("background"));
    background->setFont(BoldFont(8.25));
    setCentralWidget(background);

    const std::array<const char*, 4> captions{"Editor...", "Range...", "Print...", "&Quit"};
    const std::array<double, 4> lefts{240, 1200, 2280, 3120};
    const std::array<double, 4> widths{972, 972, 852, 852};
    for (int i = 0; i < 4; ++i) {
        Cmd[i] = new QPushButton(QString::fromLatin1(captions[i]), background);
        Place(Cmd[i], lefts[i], 120, widths[i], 372);
        connect(Cmd[i], &QPushButton::clicked, this, [this, i] { ButtonClick(i); });
    }
    Cmd[1]->setEnabled(false);
    Cmd[2]->setEnabled(false);

    Lst = new QListWidget(background);
    Place(Lst, 4320, 840, 2415, 2205);
    connect(Lst, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!selectingLine_ && row >= 0)
            ListClick();
    });

    Txt = new QPlainTextEdit(background);
    Place(Txt, 240, 1560, 3735, 1455);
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
    Place(Lbl[3], 240, 720, 3732, 456);
    Lbl[3]->setAlignment(Qt::AlignCenter);
    Lbl[3]->setFrameStyle(QFrame::Box | QFrame::Plain);
    Lbl[3]->setLineWidth(1);
    Lbl[3]->setFont(BoldFont(13.5));
    bannerText_ = Lbl[3]->palette().color(QPalette::WindowText);
    bannerBack_ = Qt::white;
    QPalette bannerColours = Lbl[3]->palette();
    bannerColours.setColor(QPalette::WindowText, bannerText_);
    bannerColours.setColor(QPalette::Window, bannerBack_);
    Lbl[3]->setPalette(bannerColours);
    Lbl[3]->setAutoFillBackground(true);

    // The window sees each key and click before its controls do: every one of them stops the
    // exit time-out.
    installEventFilter(this);
    background->installEventFilter(this);
    for (QLabel* label : Lbl)
        label->installEventFilter(this);
    for (QPushButton* button : Cmd)
        button->installEventFilter(this);
    Lst->installEventFilter(this);
    Lst->viewport()->installEventFilter(this);
    Txt->installEventFilter(this);
    Txt->viewport()->installEventFilter(this);
}

void frmMain::BuildMenus() {
    auto entry = [](QMenu* menu, const char* caption, QKeySequence shortcut = {}) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setShortcut(shortcut);
        return action;
    };
    // Each entry of the Options and Setup menus runs that menu's command with its index, once
    // Qt's flip of a checkable entry is undone.
    auto connectCommands = [this](const std::array<QAction*, 7>& items,
                                  void (frmMain::*command)(int)) {
        for (int i = 0; i < static_cast<int>(items.size()); ++i)
            if (!items[i]->isSeparator())
                connect(items[i], &QAction::triggered, this, [this, action = items[i], command, i] {
                    UndoAutomaticFlip(action);
                    (this->*command)(i);
                });
    };

    mnF = menuBar()->addMenu(QStringLiteral("&File"));
    miF[0] = entry(mnF, "&Load...", QKeySequence(Qt::CTRL | Qt::Key_L));
    miF[1] = entry(mnF, "&Print to File...", QKeySequence(Qt::CTRL | Qt::Key_P));
    miF[2] = entry(mnF, "&Editor...", QKeySequence(Qt::CTRL | Qt::Key_E));
    miF[3] = mnF->addSeparator();
    miF[4] = entry(mnF, "&Range...", QKeySequence(Qt::CTRL | Qt::Key_R));
    miF[6] = mnF->addSeparator();
    for (int n = 7; n <= 10; ++n) {
        miF[n] = mnF->addAction(QString());
        miF[n]->setVisible(false);
    }
    miF[11] = mnF->addSeparator();
    miF[11]->setVisible(false);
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
        if (services_.quit)
            services_.quit();
        return false;
    }

    ApplySettings();

    // The protection state is read at this point once the program has password protection;
    // until then the window is never locked.

    if (!CreateScratchFile(services_.scratch, true, TempFolder(services_.programFolder),
                           dialogs_)) {
        if (services_.quit)
            services_.quit();
        return false;
    }

    AddToRecentFiles(QString());

    const AppSettingsValues& settings = services_.settings;
    move(Px(settings.MainLeft), Px(settings.MainTop));
    resize(Px(settings.MainWidth), Px(settings.MainHeight));
    Layout();

    Txt->setReadOnly(true);
    Txt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    if (!services_.commandLine.isEmpty() && !Locked()) {
        show();
        CurrentFile = QLatin1Char('+') + services_.commandLine;
        FileCommand(0);
    } else if (!settings.AutoLoad.isEmpty()) {
        show();
        miO[0]->setChecked(true);
        CurrentFile = QLatin1Char('+') + settings.AutoLoad;
        FileCommand(0);
    }

    if (ReminderCount == 0) {
        if (miS[0]->isChecked())
            setWindowState(windowState() | Qt::WindowMinimized);
        if (settings.TimeOut > 0)
            Tmr->start();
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

    miO[2]->setChecked(settings.Sound != 0);
    miO[6]->setChecked(settings.ExitPopUp != 0);
    if (settings.TimeOut > 0) {
        miS[1]->setChecked(true);
        Tmr->start();
    }
    miS[0]->setChecked(settings.IdleMin != 0);
    miS[5]->setChecked(settings.SaveOnExit != 0);
    miS[3]->setChecked(settings.CleanUp != 0);
}

bool frmMain::Locked() const {
    return miO[4]->isChecked();
}

void frmMain::FileCommand(int n) {
    StopTmr();
    switch (n) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 10:
        LoadCommand(n);
        break;
    case 1:
        PrintCommand();
        break;
    case 4:
        RangeCommand();
        break;
    case 12:
        close();
        break;
    default:
        // Editor... (2) is carried out by the editor window, which the program does not have yet.
        break;
    }
}

void frmMain::LoadCommand(int n) {
    Clk->stop();
    const QString previous = CurrentFile;
    QString path;
    QString name;
    if (n >= 7) {
        path = RecentFileFromCaption(miF[n]->data().toString());
        name = FileNamePart(path);
    } else if (CurrentFile.startsWith(QLatin1Char('+'))) {
        path = CurrentFile.mid(1);
        name = FileNamePart(path);
    } else {
        FileDialogRequest request;
        request.kind = FileDialogKind::Open;
        request.title = QStringLiteral("Load");
        request.initialName = CurrentFile;
        request.filter = EventFileFilter;
        request.defaultExtension = QStringLiteral("TMS");
        request.fileMustExist = true;
        request.pathMustExist = true;
        request.hideReadOnly = true;
        const FileDialogResult chosen = dialogs_.FileDialog(request);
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
    CurrentFile = path;

    const ScanResult scan = engine_.ScanEventFile(CurrentFile, true, CurrentScanSettings());
    if (scan.result < 1) {
        CurrentFile = previous.startsWith(QLatin1Char('+')) ? previous.mid(1) : previous;
        setWindowTitle(AppTitle());
        return;
    }
    CurrentFileStamp = scan.stamp;
    ReminderCount = static_cast<qint16>(std::clamp(scan.count, 0, 32767));
    setWindowTitle(AppTitle() + QStringLiteral(" [") + name + QLatin1Char(']'));
    if (ReminderCount > 0) {
        Clk->start();
        SetBannerOpaque(true);
        ShownPosition = static_cast<qint16>(Lst->currentRow() + 1);
        if (!engine_.ShowReminder(ShownPosition))
            return;
    }
    AddToRecentFiles(path);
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
        RangeDays = TrimmedSpaces(answer);
        RangeScan();
    } else {
        // No range: the file last loaded comes back with the events' own warning windows.
        FileCommand(7);
    }
    // A range is good for one scan only.
    RangeDays.clear();
}

void frmMain::RangeScan() {
    const ScanResult scan = engine_.ScanEventFile(CurrentFile, true, CurrentScanSettings());
    if (scan.result < 1) {
        setWindowTitle(AppTitle());
        return;
    }
    CurrentFileStamp = scan.stamp;
    ReminderCount = static_cast<qint16>(std::clamp(scan.count, 0, 32767));
    setWindowTitle(AppTitle() + QStringLiteral(" [") + FileNamePart(CurrentFile) +
                   QLatin1Char(']'));
    if (ReminderCount > 0) {
        Clk->start();
        SetBannerOpaque(true);
        engine_.ShowReminder(Lst->currentRow() + 1);
    }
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
    ReportDevice out(file, reportProbe_);
    // The texts come from the same writer as the command-line tool's report; the walk shows
    // each entry in the window as it is written.
    ReportWriter report(out, services_.clock.Today());
    bool ok = report.WriteHeading();
    for (int i = 0; ok && i < Lst->count(); ++i) {
        SelectListLine(i);
        // Showing an entry puts the normal pointer back.
        dialogs_.SetPointer(Pointer::Busy);
        const auto entry = services_.scratch.ListFile.file.Read(i + 1);
        if (!entry) {
            error = services_.scratch.ListFile.file.ErrorText();
            file.cancelWriting();
            return false;
        }
        ok = report.WriteEntry(ListEntry::FromBytes(*entry));
    }
    if (!ok) {
        error = report.ErrorText();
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
    settings.confirmCleanUp = miS[3]->isChecked();
    settings.sound = miO[2]->isChecked();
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
        recent->setText(MenuText(caption));
        recent->setVisible(true);
    }
}

void frmMain::OptionsCommand(int i) {
    StopTmr();
    AppSettingsValues& settings = services_.settings;
    switch (i) {
    case 0:
        AutoLoadCommand();
        break;
    case 1:
        FontCommand();
        break;
    case 2:
        ToggleSetting(miO[2], settings.Sound);
        break;
    case 6:
        settings.ExitPopUp = ComplementFlag(settings.ExitPopUp);
        miO[6]->setChecked(settings.ExitPopUp != 0);
        break;
    default:
        // Protection... (4) comes with the password protection.
        break;
    }
}

void frmMain::SetupCommand(int i) {
    StopTmr();
    AppSettingsValues& settings = services_.settings;
    switch (i) {
    case 0:
        ToggleSetting(miS[0], settings.IdleMin);
        break;
    case 1:
        TimeOutCommand();
        break;
    case 3:
        ToggleSetting(miS[3], settings.CleanUp);
        break;
    case 5:
        ToggleSetting(miS[5], settings.SaveOnExit);
        break;
    case 6:
        SaveSettingsNow();
        break;
    default:
        break;
    }
}

void frmMain::ToggleSetting(QAction* entry, qint16& flag) {
    flag = FlagFromCheck(!entry->isChecked());
    entry->setChecked(flag != 0);
}

void frmMain::AutoLoadCommand() {
    QString& autoLoad = services_.settings.AutoLoad;
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = QStringLiteral("AutoLoad");
    request.initialName = autoLoad;
    request.filter = EventFileFilter;
    request.defaultExtension = QStringLiteral("TMS");
    request.fileMustExist = true;
    request.pathMustExist = true;
    request.hideReadOnly = true;
    const FileDialogResult chosen = dialogs_.FileDialog(request);
    if (chosen.outcome == DialogOutcome::Chosen) {
        // Loaded at the next start-up, not now.
        autoLoad = chosen.path;
        miO[0]->setChecked(true);
        return;
    }
    if (chosen.outcome != DialogOutcome::Cancelled || autoLoad.isEmpty())
        return;
    if (dialogs_.Message(RemoveAutoLoadQuestion()) == MsgAnswer::Yes) {
        autoLoad.clear();
        miO[0]->setChecked(false);
    } else {
        miO[0]->setChecked(true);
    }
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

void frmMain::TimeOutCommand() {
    AppSettingsValues& settings = services_.settings;
    const auto timeOut = TimeOutFromAnswer(dialogs_.Input(TimeOutRequest(settings.TimeOut)));
    if (!timeOut) {
        dialogs_.Message(InvalidTimeOutMessage());
        return;
    }
    // The timer stays stopped: the new time-out applies from the next start-up.
    settings.TimeOut = *timeOut;
    miS[1]->setChecked(TimeOutChecked(settings.TimeOut));
}

void frmMain::HelpCommand(int) {
    StopTmr();
    // Contents and About... come with the help window.
}

void frmMain::PopupCommand(int i) {
    // A choice that is not allowed at this moment does nothing.
    switch (i) {
    case 0:
        if (miF[0]->isEnabled())
            FileCommand(0);
        break;
    case 1:
        if (miF[2]->isEnabled())
            FileCommand(2);
        break;
    case 2:
        if (miF[4]->isEnabled())
            FileCommand(4);
        break;
    case 4:
        SaveSettings(true);
        break;
    default:
        break;
    }
}

void frmMain::ButtonClick(int i) {
    static constexpr std::array<int, 4> fileEntry{2, 4, 1, 12};
    StopTmr();
    Lst->setFocus();
    FileCommand(fileEntry[i]);
}

void frmMain::StopTmr() {
    Tmr->stop();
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
    ++tmrTicks_;
    if (tmrTicks_ == services_.settings.TimeOut)
        EndByTimeOut();
}

void frmMain::EndByTimeOut() {
    // No scan is running between two events, so every event file is whole; only the scratch
    // files are open. Nothing is saved and no close request runs.
    Tmr->stop();
    Clk->stop();
    services_.scratch.WorkingCopy.file.Close();
    DeleteScratchFile(services_.scratch.ListFile);
    closed_ = true;
    if (services_.quit)
        services_.quit();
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
    CurrentFile = QLatin1Char('+') + CurrentFile;
    FileCommand(0);
}

void frmMain::Layout() {
    if (isMinimized())
        return;
    const int minWidth = Px(7080);
    const int minHeight = Px(3960);
    int width = this->width();
    int height = this->height();
    if (width < minWidth || height < minHeight) {
        width = minWidth;
        height = minHeight;
        resize(width, height);
    }
    const double w = PixelsToTwips(width);
    const double h = PixelsToTwips(height);
    const double lstLeft = w - 2760;
    Place(Lst, lstLeft, 840, 2415, h - 1755);
    Lbl[0]->move(Px(lstLeft), Px(600));
    PlaceDateLabel(width);
    const double txtWidth = lstLeft - 585;
    Place(Txt, 240, 1560, txtWidth, h - 2505);
    Place(Lbl[3], 240, 720, txtWidth, 456);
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

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->globalPosition().toPoint();
        // A click with any button is an interaction, the one that opens the pop-up menu too.
        StopTmr();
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
    case QEvent::KeyPress:
        if (!static_cast<QKeyEvent*>(event)->text().isEmpty())
            StopTmr();
        break;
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
    // The protection file is rewritten at this point once the program has password protection.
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
    if (reason == CloseReason::SessionEnd && ReminderCount > 0 && miO[6]->isChecked()) {
        // Due reminders must not go unseen at the end of the session.
        showNormal();
        raise();
        activateWindow();
        setFocus();
        if (miO[2]->isChecked())
            services_.beeper.Beep();
        return false;
    }
    if (services_.keys.ShiftHeld()) {
        SaveSettingsNow();
        return false;
    }
    DeleteScratchFile(services_.scratch.ListFile);
    const bool lastWindow = !services_.otherWindowOpen || !services_.otherWindowOpen();
    // Otherwise the editor goes on alone and saves the settings when it closes.
    if (lastWindow)
        SaveSettings(services_.settings.SaveOnExit != 0);
    Clk->stop();
    Tmr->stop();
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
    PlaceDateLabel(width());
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
