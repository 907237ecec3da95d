#pragma once

#include "CliCommand.h"

// sample FILE: writes a new event file of example events around today.
Parsed<FileRequest> ParseSample(const CliWords& words);
ExitStatus RunSample(const FileRequest& request, CliContext& context);

extern const CliCommand SampleCommand;
