#pragma once

#include "AppSettings.h"
#include "Clock.h"
#include "Desktop.h"
#include "DialogService.h"
#include "HiddenTexts.h"
#include "Scratch.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "frmMain.h"

#include <QString>
#include <functional>
#include <memory>
#include <ostream>

// Readable failures: a QString shows as its text.
void PrintTo(const QString& text, std::ostream* out);

// One run of the program: its settings store, scratch files, settings and main window.
struct Program {
    Program(const Clock& clock, DialogService& dialogs, Beeper& beeper, ModifierKeys& keys,
            const QString& commandLine, std::function<void()> quit,
            std::function<bool()> otherWindowOpen);

    IniSettingsStore store;
    ScratchFiles scratch;
    AppSettingsValues settings;
    frmMain window;
};

// Base fixture of the main window's tests: the program runs on the test's doubles, on
// Monday, 15 January 1996.
class ProgramTest : public IsolatedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A setting the next program starts with.
    void Store(const QString& section, const QString& key, const QString& value);
    QString IniPath() const;

    // A new run of the program, not started; dialogs replaces the test's own when given.
    std::unique_ptr<Program> Launch(const QString& commandLine = {},
                                    DialogService* dialogs = nullptr);

    FixedClock clock_{QDate(1996, 1, 15)};
    ScriptedDialogs dialogs_{AppTitle()};
    CountingBeeper beeper_;
    FixedModifierKeys keys_;
    int quits_ = 0;
    bool editorOpen_ = false; // what the window asks about the editor
    std::unique_ptr<Program> program_;
};
