#pragma once

#include "CliCommand.h"

// autostart on|off|status: starts the program beside this tool at every login, or not.
// OnPublish: also runs tamsel-cli publish at every login, from an entry of its own.
enum class AutostartRequest { On, OnPublish, Off, Status };

Parsed<AutostartRequest> ParseAutostart(const CliWords& words);
ExitStatus RunAutostart(const AutostartRequest& request, CliContext& context);

extern const CliCommand AutostartCommand;
