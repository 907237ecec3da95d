#include "ProgramWindows.h"

#include "AppSettings.h"
#include "HelpTopics.h"
#include "QtDialogs.h"
#include "frmMain.h"
#include "frmProt.h"

#include <QApplication>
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
        else if (front && front->inherits("frmEdit"))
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
    // The editor's window answers here once it exists.
    return false;
}

void ProgramWindows::EndProgram() {
    QCoreApplication::exit(0);
}
