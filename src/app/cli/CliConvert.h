#pragma once

#include "CliCommand.h"

// convert SRC DEST: opens SRC as the editor's Open does and saves it as the new event file DEST
// as the editor's Save does.
struct ConvertRequest {
    QString source;
    QString dest;
};

Parsed<ConvertRequest> ParseConvert(const CliWords& words);
ExitStatus RunConvert(const ConvertRequest& request, CliContext& context);

extern const CliCommand ConvertCommand;
