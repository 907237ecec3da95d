#pragma once

#include "CliCommand.h"

// autostart on|off|status: starts the program beside this tool at every login, or not.
enum class AutostartRequest { On, Off, Status };

Parsed<AutostartRequest> ParseAutostart(const CliWords& words);
ExitStatus RunAutostart(const AutostartRequest& request, CliContext& context);

extern const CliCommand AutostartCommand;
