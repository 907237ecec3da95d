#pragma once

#include "CliCommand.h"
#include "ReminderEngine.h"
#include "Scratch.h"

#include <QDate>
#include <functional>
#include <optional>

// report [--range DAYS] [--json | --missed | --print REPORT] [FILE]: loads the file as the main
// window's Load command does (the rewrite and the clean-up included) and prints the report that
// Print to File writes: as UTF-8 text on standard output, or its own bytes into REPORT.
struct ReportRequest {
    std::optional<QString> file;  // none: the AutoLoad file of the settings
    std::optional<QString> range; // the --range answer, as given
    bool json = false;            // the entries as one JSON array
    bool missed = false;          // and after the report, what was missed
    std::optional<QString> print; // the report file to write, as Print to File writes it
};

// A file loaded by the tool as report loads it.
struct ToolLoad {
    QString path; // absolute
    QDate today;  // the one moment of the run
    bool ranged;  // by --range
    RecordFile& list;
    qint64 count;
    std::shared_ptr<const SortedListWriter::Order> order; // the list's order (ReadListInOrder)
    const std::vector<EntryDay>& days;                    // of each entry, in the list's order

    // The list's entries in their sorted order.
    std::unique_ptr<RecordReader> Entries() const { return ReadListInOrder(list, count, order); }
};

// Loads the file named, or the AutoLoad file, as the main window's Load does, then runs then and
// ends with its status; NotDone or Usage when it was not loaded (the reason told).
ExitStatus LoadForTool(const std::optional<QString>& file, const std::optional<QString>& range,
                       CliContext& context, const std::function<ExitStatus(ToolLoad&)>& then);

Parsed<ReportRequest> ParseReport(const CliWords& words);
ExitStatus RunReport(const ReportRequest& request, CliContext& context);

extern const CliCommand ReportCommand;
