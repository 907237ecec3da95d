// tamsel-cli: the work of the date reminder that needs no window, on the same code as the
// window. Its commands are the units of cli/, one each; this only sets up the run.

#include "CliCommands.h"
#include "Clock.h"
#include "HiddenTexts.h"
#include "LeftScratchCleanup.h"
#include "ProcessStart.h"
#include "SignalCleanup.h"
#include "TerminalDialogs.h"
#include "UserFolders.h"

#include <QCoreApplication>
#include <unistd.h>

int main(int argc, char** argv) {
    // Before anything is opened: no file of ours may become standard input, output or error.
    const bool standardOutputClosed = (OpenClosedStandardDescriptors() & (1 << STDOUT_FILENO)) != 0;
    InstallTerminationCleanup();
    QCoreApplication app(argc, argv);
    RemoveScratchOfKilledRuns(TempFolder(QCoreApplication::applicationDirPath()),
                              UserDataFolderPath(AppTitle()));
    const SystemClock clock;
    TerminalAnswers answers;
    CliContext context{clock, answers, QCoreApplication::applicationDirPath(),
                       standardOutputClosed};
    // The words as the bytes they are: a file name need not be valid text.
    const std::vector<QByteArray> args(argv + std::min(argc, 1), argv + argc);
    return static_cast<int>(RunCommandLine(args, context));
}
