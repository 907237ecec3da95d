#pragma once

#include "CliCommand.h"

// sample FILE: writes a new event file of example events around today.
struct SampleRequest {
    QString file;
};

Parsed<SampleRequest> ParseSample(const CliWords& words);
ExitStatus RunSample(const SampleRequest& request, CliContext& context);

extern const CliCommand SampleCommand;
