/*
 * Defines set as a change of kind Replace: ParseChange, given this command and that kind, reads
 * the words, and RunChange carries them out.
 */
#include "CliSet.h"

#include "CliChange.h"

const CliCommand SetEventCommand = {
    "set",
    "set N [FILE] [--date DATE] [--message TEXT] [--repeat WORD] [--warn N]\n"
    "                  [--backdated|--no-backdated] [--cleanup|--no-cleanup]\n"
    "                  [--enabled|--disabled]",
    "set     changes the fields given of event N of FILE, as add reads them; the\n"
    "        others stay as they are.\n",
    false, ParseThenRun<ParseChange<SetEventCommand, EventChange::Kind::Replace>, RunChange>};
