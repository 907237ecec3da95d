#pragma once

#include "CliCommand.h"

#include <span>

// Every command of the tool, in the order of its usage.
std::span<const CliCommand* const> CliCommands();

// The command of that name (among commands); nullptr when there is none.
const CliCommand* FindCommand(const QByteArray& name,
                              std::span<const CliCommand* const> commands = CliCommands());

// The command whose name word is most likely a typing error of (two letters swapped, or at most
// two letters wrong, left out or added); nullptr when none is that near.
const CliCommand* NearestCommand(const QByteArray& word,
                                 std::span<const CliCommand* const> commands = CliCommands());

// The words after the program's name, as the bytes they are: --help and --version, or a
// command's name (one of commands) and its words. The status to exit with.
ExitStatus RunCommandLine(const std::vector<QByteArray>& args, CliContext& context,
                          std::span<const CliCommand* const> commands = CliCommands());
