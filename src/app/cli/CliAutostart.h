#pragma once

#include "CliCommand.h"

// autostart on [--notify]|off|status: starts the program beside this tool at every login (or,
// with --notify, this tool's notify in its place), or not.
struct AutostartRequest {
    enum class Mode { On, Off, Status } mode;
    bool notify = false;
};

Parsed<AutostartRequest> ParseAutostart(const CliWords& words);
ExitStatus RunAutostart(const AutostartRequest& request, CliContext& context);

extern const CliCommand AutostartCommand;
