/*
 * Builds the services of one run as members of a single object and lends them to the windows
 * through For.
 */
#pragma once

#include "AppId.h"
#include "AppSettings.h"
#include "Clock.h"
#include "DesktopNotifier.h"
#include "HiddenTexts.h"
#include "ProgramWindows.h"
#include "QtDialogs.h"
#include "Scratch.h"
#include "SettingsStore.h"
#include "UserFolders.h"

#include <QCoreApplication>

// The system's own services and the process-wide state of one run of the program.
struct SystemServices {
    SystemClock clock;
    QtDialogService dialogs{AppTitle()};
    QtBeeper beeper;
    QtModifierKeys keys;
    IniSettingsStore store{SettingsFilePath(AppTitle())};
    ScratchFiles scratch;
    AppSettingsValues settings;
    DesktopNotifier notifier{AppTitle(), QString::fromLatin1(AppId)};

    // Apart from the two strings, the result refers to the members, so this object must outlive
    // it. applicationDirPath needs the application object to exist already.
    ProgramServices For(const QString& commandLine) {
        return {clock,    dialogs,     beeper,
                keys,     store,       scratch,
                settings, commandLine, QCoreApplication::applicationDirPath(),
                &notifier};
    }
};
