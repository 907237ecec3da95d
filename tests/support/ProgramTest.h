#pragma once

#include "AppSettings.h"
#include "Clock.h"
#include "Doubles.h"
#include "FailingDevice.h"
#include "HiddenTexts.h"
#include "RecordedWindows.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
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
            WindowRequests& windows, const QString& commandLine,
            std::function<std::unique_ptr<QIODevice>(QIODevice&)> reportDevice,
            Notifier* notifier = nullptr);

    IniSettingsStore store;
    Protection protection;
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
    // A new run in place of the last one, started; the window has become active.
    frmMain& Start(const QString& commandLine = {}, DialogService* dialogs = nullptr);
    frmMain& Window() { return program_->window; }
    AppSettingsValues& Settings() { return program_->settings; }

    FixedClock clock_{QDate(1996, 1, 15)};
    ScriptedDialogs dialogs_{AppTitle()};
    CountingBeeper beeper_;
    FixedModifierKeys keys_;
    RecordedWindows windows_; // ends counts the program's ends; editorOpen is what it answers
    // Print to File writes through a FailingDevice: it fails once this many bytes are written
    // (never when negative), and runs beforeReportWrite_ before every write.
    qint64 reportFailAfter_ = -1;
    std::function<void()> beforeReportWrite_;
    Notifier* notifier_ = nullptr; // the desktop notifications of the next run; null: none
    std::unique_ptr<Program> program_;
};
