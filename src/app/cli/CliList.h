#pragma once

#include "CliCommand.h"

#include <QString>
#include <optional>

// What list and find print: the events of a file, as the editor numbers them.
struct ListRequest {
    std::optional<QString> file; // none: the AutoLoad file
    bool json = false;
    bool full = false;
    std::optional<QString> findText; // find: only the events whose message holds it
};

// Prints the events of the request's file, read only; the lock, the file's kind and every read
// checked first.
ExitStatus RunList(const ListRequest& request, CliContext& context);

// list [--json] [--full] [FILE].
Parsed<ListRequest> ParseList(const CliWords& words);

// Reads [FILE] [--json] [--full] from the words after first; a usage error names command.
Parsed<ListRequest> ParseListWords(const std::vector<QByteArray>& args, std::size_t first,
                                   const CliCommand* command);

extern const CliCommand ListCommand;
