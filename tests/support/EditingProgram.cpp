// The program as main() runs it, with the editor open on the file of the command line and
// unsaved changes in it: event 1's message changed and stored in the working copy, and event
// 2's message typed but not stored. Prints "ready" when it waits in its event loop, so a test can
// end it from outside as a signal or a kill would.

#include "SignalCleanup.h"
#include "SystemServices.h"
#include "frmEdit.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SystemServices system;
    ProgramWindows windows(system.For(QFile::decodeName(argv[1])));
    TerminationRequests termination([&windows](int) { windows.EndOnSignal(); });
    if (!windows.Start())
        return 1;
    QTimer::singleShot(0, qApp, [&windows] {
        windows.LoopRuns();
        windows.OpenEditor();
        EditorCore& editor = windows.Editor()->Core();
        editor.SetMessage(QStringLiteral("stored change"));
        editor.SetPosition(2);
        editor.SetMessage(QStringLiteral("typed change"));
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
