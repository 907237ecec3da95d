#pragma once

#include "CliCommand.h"

#include <span>

// The commands of the desktop tool (CliDesktopTool.h): publish and notify as tamsel-cli tells
// them, with the runs that do their work.
std::span<const CliCommand* const> DesktopCommands();
