#pragma once

#include "CliCommand.h"

#include <optional>

// publish [FILE] --url URL [--user NAME] [--password-file PATH] [--remember] [--replace]
//         [--timeout SECONDS]:
// the events of FILE (default: the AutoLoad file) to a calendar collection on a CalDAV server.
struct PublishRequest {
    std::optional<QString> file;
    std::optional<QString> url; // default: the one of the settings
    std::optional<QString> user;
    std::optional<QString> passwordFile;
    bool remember = false;
    bool replace = false; // the collection may leave the file it mirrors for this one
    int timeoutSeconds = 30;
};

Parsed<PublishRequest> ParsePublish(const CliWords& words);
ExitStatus RunPublish(const PublishRequest& request, CliContext& context);
