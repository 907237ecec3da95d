#pragma once

#include "CliCommand.h"

#include <optional>

// report [--range DAYS] [FILE]: loads the file as the main window's Load command does (the
// rewrite and the clean-up included) and prints the report that Print to File writes.
struct ReportRequest {
    std::optional<QString> file;  // none: the AutoLoad file of the settings
    std::optional<QString> range; // the --range answer, as given
};

Parsed<ReportRequest> ParseReport(const CliWords& words);
ExitStatus RunReport(const ReportRequest& request, CliContext& context);

extern const CliCommand ReportCommand;
