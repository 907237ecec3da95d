#include "AppId.h"
#include "ErrorBox.h"
#include "HiddenTexts.h"
#include "LeftScratchCleanup.h"
#include "ProcessStart.h"
#include "ProgramWindows.h"
#include "SignalCleanup.h"
#include "SystemServices.h"
#include "UserFolders.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Before anything is opened: no file of ours may become standard input, output or error.
    OpenClosedStandardDescriptors();
    QApplication app(argc, argv);
    // The desktop matches the window with its desktop entry, and so with its icon, by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(AppId));
    RemoveScratchOfKilledRuns(TempFolder(QCoreApplication::applicationDirPath()),
                              UserDataFolderPath(AppTitle()));

    // The whole command line after the program's name is the path of one event file, however
    // the shell has split it into words. A name that is not valid text could only be taken
    // for another file's, so it is refused.
    QStringList words;
    bool exact = true;
    for (int i = 1; i < argc; ++i) {
        const auto word = FileNameOfBytes(QByteArray(argv[i]));
        exact = exact && word.has_value();
        words << word.value_or(QString());
    }
    const QString commandLine = exact ? words.join(QLatin1Char(' ')) : QString();

    int status = 0;
    {
        SystemServices system;
        if (!exact)
            system.dialogs.Message(
                ErrorBox(QStringLiteral("The file name on the command line is not valid text in "
                                        "this system's encoding (UTF-8). Rename the file and "
                                        "load it again.")));

        ProgramWindows windows(system.For(commandLine));
        TerminationRequests termination([&windows](int) { windows.EndOnSignal(); });
        if (windows.Start()) {
            // Posted only now, so no box of the start-up can run it.
            QTimer::singleShot(0, qApp, [&windows] { windows.LoopRuns(); });
            status = app.exec();
        }
    }
    // Every window, file and setting of ours is closed and saved by now. Qt's Wayland client
    // may wait for ever at its shutdown for its event thread, still reading from the
    // compositor, and leave a process behind that nobody sees; the program ends without it.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
