/*
 * Describes the add command as a table entry: its name, usage line, help text and the handler that
 * parses the words, then runs the change.
 */
#include "CliAdd.h"

#include "CliChange.h"

// The handler is the shared change code, set to append by EventChange::Kind::Append. The command
// names itself as a template argument inside its own initializer, which works because only its
// identity is needed there, not its finished value.
const CliCommand AddEventCommand = {
    "add",
    "add [FILE] --date DATE --message TEXT [--repeat WORD] [--warn N]\n"
    "                  [--backdated] [--cleanup] [--disabled] [--create]",
    "add     adds an event after the last of FILE (default: the AutoLoad file) and\n"
    "        prints its position. DATE in any form the editor's date box reads\n"
    "        (Jan 5, 2027-03-15, 3/15/27), or today, tomorrow, yesterday, +N or -N\n"
    "        days, a weekday (the next one, never today) or next WEEKDAY; TEXT not\n"
    "        empty, with \\n for a line break, at most 1000 bytes in the file's\n"
    "        code page (Windows-1252). WORD is yearly, monthly, weekly, daily or\n"
    "        once; N is 0 to 49 days. What is not given comes from the editor's\n"
    "        defaults for a new record, but the event is enabled unless --disabled\n"
    "        is given (set's --no-backdated and --no-cleanup are taken too). A FILE\n"
    "        that does not exist is made as a new event file only with --create.\n",
    false, ParseThenRun<ParseChange<AddEventCommand, EventChange::Kind::Append>, RunChange>};
