#pragma once

#include "CliCommand.h"

// export FILE: the enabled events of FILE as an iCalendar calendar on standard output.
Parsed<FileRequest> ParseExport(const CliWords& words);
ExitStatus RunExport(const FileRequest& request, CliContext& context);

extern const CliCommand ExportCommand;
