// tamsel-cli-desktop: publish and notify, the commands of tamsel-cli that talk to a calendar
// server and to the desktop's services. tamsel-cli runs it in its own place (cli/CliDesktopTool.h)
// with the folder it runs from and whether its standard output was closed, then the command.

#include "CliCommands.h"
#include "CliDesktopCommands.h"
#include "CliDesktopTool.h"
#include "Clock.h"
#include "ProcessStart.h"
#include "SignalCleanup.h"
#include "TerminalDialogs.h"
#include "TerminalText.h"

#include <QCoreApplication>
#include <QFile>
#include <unistd.h>

int main(int argc, char** argv) {
    bool standardOutputClosed = (OpenClosedStandardDescriptors() & (1 << STDOUT_FILENO)) != 0;
    InstallTerminationCleanup();
    QCoreApplication app(argc, argv);
    std::vector<QByteArray> args(argv + std::min(argc, 1), argv + argc);
    if (args.size() < 2 || args[0] != ProgramFolderWord) {
        PrintError(QStringLiteral("tamsel-cli-desktop is run by tamsel-cli: use tamsel-cli "
                                  "publish or tamsel-cli notify."));
        return static_cast<int>(ExitStatus::Usage);
    }
    const QString programFolder = QFile::decodeName(args[1]);
    args.erase(args.begin(), args.begin() + 2);
    if (!args.empty() && args.front() == StandardOutputClosedWord) {
        standardOutputClosed = true;
        args.erase(args.begin());
    }
    const SystemClock clock;
    TerminalAnswers answers;
    CliContext context{clock, answers, programFolder, standardOutputClosed};
    return static_cast<int>(RunCommandLine(args, context, DesktopCommands()));
}
