#include "ProgramWindows.h"

#include "AppSettings.h"
#include "OsFiles.h"
#include "QtDialogs.h"
#include "frmEdit.h"
#include "frmMain.h"

#include <QApplication>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

ProgramWindows::ProgramWindows(ProgramServices services) : services_(std::move(services)) {}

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
                                                         services_.commandLine,
                                                         services_.programFolder,
                                                         {}});
    services_.dialogs.SetParentWindow(main_.get());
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
                       [this] { return main_ ? main_->Controls().CurrentFile : QString(); }},
        services_.store,
        [this] { return main_ && main_->isVisible(); },
        [this] { ShowHelp(0); },
        [this] { ShowAbout(); },
        {}});
    editor_->Load(currentFile);
}

void ProgramWindows::OpenProtection() {
    // The protection dialog frmProt plugs in here.
}

void ProgramWindows::ShowHelp(int) {
    // The help window plugs in here; Start then hands ShowHelp to the dialog service as its help
    // handler, which gives the boxes that name a topic their Help button and F1.
}

void ProgramWindows::ShowAbout() {
    // The About box plugs in here.
}

bool ProgramWindows::OtherWindowOpen() const {
    return editor_ && !editor_->IsClosed();
}

void ProgramWindows::EndProgram() {
    QCoreApplication::exit(0);
}
