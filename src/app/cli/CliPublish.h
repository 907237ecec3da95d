#pragma once

#include "CliCommand.h"
#include "Publish.h"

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
    bool force = false;   // sync: past its guards
    int timeoutSeconds = 30;
};

Parsed<PublishRequest> ParsePublish(const CliWords& words);
// The words of publish, or of sync (--force in place of --replace).
Parsed<PublishRequest> ParseServerRequest(const CliWords& words, bool sync);
// The event file and the server of a request, its password read; the exit status when there
// is none to take (said on standard error).
std::optional<ExitStatus> ServerTargetOf(const PublishRequest& request, CliContext& context,
                                         const char* command, QString& path, PublishTarget& target);
ExitStatus RunPublish(const PublishRequest& request, CliContext& context);
