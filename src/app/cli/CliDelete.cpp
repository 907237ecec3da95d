/*
 * Defines delete from the shared change code: the command hands itself and Kind::Remove to
 * ParseChange as template arguments, and RunChange carries the request out.
 */
#include "CliDelete.h"

#include "CliChange.h"

const CliCommand DeleteEventCommand = {
    "delete", "delete N [FILE]",
    "delete  removes event N of FILE; those after it move up one place, as after\n"
    "        the editor's Delete. add, set and delete save FILE as the editor's Save\n"
    "        does (in one step, never over a change made meanwhile by another run);\n"
    "        N is the position list prints.\n",
    false, ParseThenRun<ParseChange<DeleteEventCommand, EventChange::Kind::Remove>, RunChange>};
