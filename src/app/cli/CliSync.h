#pragma once

#include "CliCommand.h"
#include "CliPublish.h"

// sync [FILE] --url URL [--user NAME] [--password-file PATH] [--remember] [--timeout SECONDS]
//      [--force]: the events of FILE and of a calendar collection made the same both ways.
Parsed<PublishRequest> ParseSync(const CliWords& words);
ExitStatus RunSync(const PublishRequest& request, CliContext& context);
