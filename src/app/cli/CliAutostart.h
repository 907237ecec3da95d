#pragma once

#include "CliCommand.h"

// autostart on|off|status: starts the program beside this tool at every login, or not.
// OnPublish: also runs tamsel-cli publish at every login, from an entry of its own; OnSync the
// same with tamsel-cli sync, from the same entry, so that one replaces the other.
// OnNotify: the entry runs tamsel-cli notify in place of the program, with no window.
enum class AutostartRequest { On, OnNotify, OnPublish, OnSync, Off, Status };

Parsed<AutostartRequest> ParseAutostart(const CliWords& words);
ExitStatus RunAutostart(const AutostartRequest& request, CliContext& context);

extern const CliCommand AutostartCommand;
