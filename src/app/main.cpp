#include "AppId.h"
#include "AppSettings.h"
#include "Clock.h"
#include "HiddenTexts.h"
#include "OsFiles.h"
#include "ProgramWindows.h"
#include "QtDialogs.h"
#include "Scratch.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The desktop matches the window with its desktop entry, and so with its icon, by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(AppId));

    // The whole command line after the program's name is the path of one event file, however
    // the shell has split it into words.
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QFile::decodeName(argv[i]);
    const QString commandLine = words.join(QLatin1Char(' '));

    SystemClock clock;
    QtDialogService dialogs(AppTitle());
    QtBeeper beeper;
    QtModifierKeys keys;
    IniSettingsStore store(SettingsFilePath(AppTitle()));
    ScratchFiles scratch;
    AppSettingsValues settings;

    ProgramWindows windows({clock, dialogs, beeper, keys, store, scratch, settings, commandLine,
                            QCoreApplication::applicationDirPath()});
    if (!windows.Start())
        return 0;
    return app.exec();
}
