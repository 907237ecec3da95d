/*
 * Declares the delete command so that a command table can list it.
 */
#pragma once

#include "CliCommand.h"

extern const CliCommand DeleteEventCommand;
