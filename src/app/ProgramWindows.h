#pragma once

#include "HelpService.h"
#include "Protection.h"
#include "WindowRequests.h"

#include <QString>
#include <memory>

class Beeper;
class Clock;
class ModifierKeys;
class Notifier;
class QtDialogService;
class SettingsStore;
class frmEdit;
class frmMain;
struct AppSettingsValues;
struct ScratchFiles;

// What the program's windows share: the services and the process-wide state.
struct ProgramServices {
    const Clock& clock;
    QtDialogService& dialogs;
    Beeper& beeper;
    ModifierKeys& keys;
    SettingsStore& store;
    ScratchFiles& scratch;
    AppSettingsValues& settings;
    QString commandLine;
    QString programFolder;
    Notifier* notifier = nullptr; // the desktop's notifications; null: none
};

// The owner of the program's windows: it creates the main window at start-up and every other
// window on first use, answers whether another window is open, and lets the program end when its
// last window closes. A window that needs another asks through WindowRequests.
class ProgramWindows final : public WindowRequests {
public:
    explicit ProgramWindows(ProgramServices services);
    ~ProgramWindows() override;

    // Creates the main window and runs its start-up. false: the program ends at once.
    bool Start();
    frmMain* MainWindow() const { return main_.get(); }
    HelpService& Help() { return help_; }
    Protection& ProtectionState() { return protection_; }
    // The editor while it is open or after it closed; null before its first opening.
    frmEdit* Editor() const { return editor_.get(); }

    void OpenEditor() override;
    void OpenProtection() override;
    void ShowHelp(int topic) override;
    void ShowAbout() override;
    bool OtherWindowOpen() const override;

    void EndProgram() override;

    // The end of the desktop session: the editor closes first, then the main window. false when
    // either stayed open, which cancels the end of the session.
    bool RequestSessionEnd();

    // A signal to end (SIGTERM, SIGINT, SIGHUP, SIGQUIT) ends the program as the end of the
    // session does, the editor first, but asks nothing: the editor keeps its unsaved changes for
    // its next start, and the main window closes as the task manager closes it. A box open at
    // that moment is cancelled first, which changes nothing, and the end waits until the work
    // that asked it has ended and the program's own event loop runs.
    void EndOnSignal();
    // The program's own event loop runs.
    void LoopRuns() { loopRuns_ = true; }

private:
    ProgramServices services_;
    // Process-wide: the password lock of the run, and the help window kept for the run.
    Protection protection_;
    HelpService help_;
    std::unique_ptr<frmMain> main_;
    std::unique_ptr<frmEdit> editor_;
    bool loopRuns_ = false;
};
