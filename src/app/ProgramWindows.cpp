#include "ProgramWindows.h"

#include "AppSettings.h"
#include "QtDialogs.h"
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
    // A log-off or shut-down asks the main window to close; the exit pop-up may refuse it.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, main_.get(),
                     [this](QSessionManager& manager) {
                         if (main_->RequestClose(CloseReason::SessionEnd))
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

void ProgramWindows::OpenEditor() {
    // The editor window frmEdit plugs in here.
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
    // The editor's window answers here once it exists.
    return false;
}

void ProgramWindows::EndProgram() {
    QCoreApplication::exit(0);
}
