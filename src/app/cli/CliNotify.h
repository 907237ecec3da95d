#pragma once

#include "CliCommand.h"

#include <optional>

// notify [FILE]: loads the file as report does and sends the desktop notification of what is due
// today and tomorrow and what was missed, as the window does after a load.
struct NotifyRequest {
    std::optional<QString> file; // none: the AutoLoad file of the settings
};

Parsed<NotifyRequest> ParseNotify(const CliWords& words);
ExitStatus RunNotify(const NotifyRequest& request, CliContext& context);
