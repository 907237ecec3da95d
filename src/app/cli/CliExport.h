#pragma once

#include "CliCommand.h"

// export FILE: the enabled events of FILE as an iCalendar calendar on standard output.
struct ExportRequest {
    QString file;
};

Parsed<ExportRequest> ParseExport(const CliWords& words);
ExitStatus RunExport(const ExportRequest& request, CliContext& context);

extern const CliCommand ExportCommand;
