#include "ProgramWindows.h"

#include "AppSettings.h"
#include "HelpTopics.h"
#include "HiddenTexts.h"
#include "QtDialogs.h"
#include "UserFolders.h"
#include "frmEdit.h"
#include "frmMain.h"
#include "frmProt.h"

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

ProgramWindows::ProgramWindows(ProgramServices services)
    : services_(std::move(services)), protection_{StoredPassword(),
                                                  ProtectionFile(ProtectionFilePath(),
                                                                 services_.dialogs)},
      help_(services_.dialogs) {}

ProgramWindows::~ProgramWindows() = default;

bool ProgramWindows::Start() {
    main_ = std::make_unique<frmMain>(MainWindowServices{services_.clock,
                                                         services_.dialogs,
                                                         services_.beeper,
                                                         services_.keys,
                                                         services_.store,
                                                         services_.scratch,
                                                         services_.settings,
                                                         *this,
                                                         protection_,
                                                         services_.commandLine,
                                                         services_.programFolder,
                                                         {}});
    services_.dialogs.SetParentWindow(main_.get());
    // F1 and the Help button of every box that names a topic.
    services_.dialogs.SetHelpHandler([this](int topic) { ShowHelp(topic); });
    // The program ends when its last window closes: with the editor still open, closing the
    // main window leaves it running.
    QApplication::setQuitOnLastWindowClosed(true);

#if QT_CONFIG(sessionmanager)
    // A log-off or shut-down asks the editor and then the main window to close; the editor's
    // unsaved changes and the main window's exit pop-up may refuse it.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, main_.get(),
                     [this](QSessionManager& manager) {
                         if (RequestSessionEnd())
                             return;
                         if (manager.allowsInteraction()) {
                             manager.cancel();
                             manager.release();
                         }
                     });
#endif
    return main_->StartUp();
}

// Each of the windows below is created here on first use and kept for the rest of the run.

bool ProgramWindows::RequestSessionEnd() {
    if (OtherWindowOpen() && !editor_->RequestClose())
        return false;
    return main_->RequestClose(CloseReason::SessionEnd);
}

void ProgramWindows::EndOnSignal() {
    QWidget* box = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QDialog*>(box))
        dialog->reject();
    else if (box)
        box->close();
    if (box || !loopRuns_ || QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(50, qApp, [this] { EndOnSignal(); });
        return;
    }
    if (OtherWindowOpen())
        editor_->CloseKeepingChanges();
    if (main_)
        main_->RequestClose(CloseReason::User);
}

void ProgramWindows::OpenEditor() {
    if (OtherWindowOpen()) {
        editor_->showNormal();
        editor_->raise();
        editor_->activateWindow();
        return;
    }
    // Each opening starts afresh: the editor's state went with its last window.
    const QString currentFile = main_ ? main_->Controls().CurrentFile : QString();
    editor_ = std::make_unique<frmEdit>(EditorWindowServices{
        EditorServices{services_.clock,
                       services_.dialogs,
                       services_.beeper,
                       services_.settings,
                       TempFolder(services_.programFolder),
                       {},
                       nullptr,
                       [this] { return main_ ? main_->Controls().CurrentFile : QString(); },
                       nullptr,
                       UserDataFolder(AppTitle()),
                       [this](const QString& path) {
                           if (main_)
                               main_->EventFileSaved(path);
                       }},
        services_.store,
        protection_,
        [this] { return main_ && main_->isVisible(); },
        [this] { ShowHelp(0); },
        [this] { ShowAbout(); },
        {}});
    editor_->Load(currentFile);
}

void ProgramWindows::OpenProtection() {
    DialogService& dialogs = services_.dialogs;
    dialogs.SetPointer(Pointer::Busy);
    frmProt dialog(protection_.password, dialogs, &protection_.file, main_.get());
    dialog.SetHelp([this](int topic) { ShowHelp(topic); });
    dialogs.SetPointer(Pointer::Normal);
    dialog.exec();
    dialogs.SetPointer(Pointer::Normal);
}

void ProgramWindows::ShowHelp(int topic) {
    // No particular topic (F1 or Help > Contents in a window): the topic of the window in front.
    if (topic <= 0) {
        const QWidget* front = QApplication::activeWindow();
        if (front && front == main_.get())
            topic = HelpTopics::MainWindow;
        else if (front && front == editor_.get())
            topic = HelpTopics::Editor;
        else
            topic = HelpTopics::Contents;
    }
    help_.ShowTopic(topic);
}

void ProgramWindows::ShowAbout() {
    QWidget* front = QApplication::activeWindow();
    help_.ShowAbout(front ? front : main_.get());
}

bool ProgramWindows::OtherWindowOpen() const {
    return editor_ && !editor_->IsClosed();
}

void ProgramWindows::EndProgram() {
    QCoreApplication::exit(0);
}
