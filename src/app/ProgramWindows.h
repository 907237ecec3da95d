#pragma once

#include "WindowRequests.h"

#include <QString>
#include <memory>

class Beeper;
class Clock;
class ModifierKeys;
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

private:
    ProgramServices services_;
    std::unique_ptr<frmMain> main_;
    std::unique_ptr<frmEdit> editor_;
};
