#include "AppSettings.h"
#include "Clock.h"
#include "HiddenTexts.h"
#include "OsFiles.h"
#include "QtDialogs.h"
#include "Scratch.h"
#include "SettingsStore.h"
#include "frmMain.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

int main(int argc, char** argv) {
    // Before anything is opened: no file of ours may become standard input, output or error.
    OpenClosedStandardDescriptors();
    QApplication app(argc, argv);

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

    SystemClock clock;
    QtDialogService dialogs(AppTitle());
    QtBeeper beeper;
    QtModifierKeys keys;
    IniSettingsStore store(SettingsFilePath(AppTitle()));
    ScratchFiles scratch;
    AppSettingsValues settings;

    frmMain window({clock,
                    dialogs,
                    beeper,
                    keys,
                    store,
                    scratch,
                    settings,
                    commandLine,
                    QCoreApplication::applicationDirPath(),
                    [] { QCoreApplication::exit(0); },
                    {}});
    dialogs.SetParentWindow(&window);
    if (!exact)
        dialogs.Message({QStringLiteral("The file name on the command line is not valid text in "
                                        "this system's encoding (UTF-8). Rename the file and "
                                        "load it again."),
                         MsgButtons::Ok, MsgIcon::Critical, AppTitle(), 0});

#if QT_CONFIG(sessionmanager)
    // A log-off or shut-down asks the window to close; the exit pop-up may refuse it.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager& manager) {
                         if (window.RequestClose(CloseReason::SessionEnd))
                             return;
                         if (manager.allowsInteraction()) {
                             manager.cancel();
                             manager.release();
                         }
                     });
#endif

    if (!window.StartUp())
        return 0;
    return app.exec();
}
