#pragma once

#include "CliCommand.h"

#include <QString>

// publish and notify talk to a calendar server and to the desktop's notification and secret
// services: Qt Network, Qt D-Bus and the keychain, which cost every start of a program that links
// them. So they are run by a tool of their own, tamsel-cli-desktop, installed beside this one in
// the library folder of helper programs; tamsel-cli runs it in its own place (the same process,
// so the same exit status, signals and descriptors) with the command's words and what it knows
// of the run. Their usage is told here, as for every other command.
extern const CliCommand PublishCommand;
extern const CliCommand SyncCommand;
extern const CliCommand NotifyCommand;

// The desktop tool beside a tamsel-cli in programFolder.
QString DesktopToolPath(const QString& programFolder);

// The words that come before the command's own on the desktop tool's command line.
inline constexpr char ProgramFolderWord[] = "--program-folder"; // then tamsel-cli's folder
inline constexpr char StandardOutputClosedWord[] = "--standard-output-closed";
