#pragma once

#include "AppSettings.h"
#include "Clock.h"
#include "Doubles.h"
#include "Protection.h"
#include "RecordedWindows.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "SettingsStore.h"
#include "frmMain.h"

#include <QByteArray>
#include <QDate>
#include <QTemporaryDir>

// Folders of the benchmark's own, which the settings, the runtime and the scratch files go to.
struct BenchFolders {
    BenchFolders();
    QTemporaryDir dir;
};

// The real main window (offscreen) on the tests' doubles, given an event file of the bytes
// given, not started yet; the clock stands at today.
struct BenchProgram {
    BenchProgram(QDate today, const QByteArray& eventFile);
    ~BenchProgram();

    BenchFolders folders;
    QString path; // the event file, the window's command line
    FixedClock clock;
    ScriptedDialogs dialogs;
    SilentBeeper beeper;
    FixedModifierKeys keys;
    RecordedWindows windows;
    IniSettingsStore store;
    ScratchFiles scratch;
    AppSettingsValues settings;
    Protection protection;
    frmMain window;
};
