/*
 * Builds the desktop tool's command table: WithRun copies the texts of each command and swaps in a
 * run that parses the words and does the work in this process.
 */
#include "CliDesktopCommands.h"

#include "CliDesktopTool.h"
#include "CliNotify.h"
#include "CliPublish.h"
#include "CliSync.h"

namespace {

constexpr CliCommand WithRun(const CliCommand& told,
                             ExitStatus (*run)(const CliWords&, CliContext&)) {
    return {told.name, told.synopsis, told.description, told.exactText, run};
}

const CliCommand Publish = WithRun(PublishCommand, ParseThenRun<ParsePublish, RunPublish>);
const CliCommand Sync = WithRun(SyncCommand, ParseThenRun<ParseSync, RunSync>);
const CliCommand Notify = WithRun(NotifyCommand, ParseThenRun<ParseNotify, RunNotify>);
// Holds pointers, so the three commands need static storage.
constexpr const CliCommand* Commands[] = {&Publish, &Sync, &Notify};

} // namespace

std::span<const CliCommand* const> DesktopCommands() {
    return Commands;
}
