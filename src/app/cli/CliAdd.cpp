/*
 * Describes the add command as one table entry: its words are parsed as a change of kind Append,
 * and the resulting request is carried out by RunChange.
 */
#include "CliAdd.h"

#include "CliChange.h"

// The entry names itself as a template argument, so that a usage error can print this very
// synopsis and name.
const CliCommand AddEventCommand = {
    "add",
    "add [FILE] --date DATE --message TEXT [--repeat WORD] [--warn N]\n"
    "                  [--backdated] [--cleanup] [--disabled] [--create]",
    "add     adds an event after the last of FILE (default: the AutoLoad file) and\n"
    "        prints its position. DATE in any form the editor's date box reads\n"
    "        (Jan 5, 2027-03-15, 3/15/27); TEXT with \\n for a line break, at most\n"
    "        1000 bytes in the file's code page (Windows-1252). WORD is yearly,\n"
    "        monthly, weekly, daily or once; N is 0 to 49 days. What is not given\n"
    "        comes from the editor's defaults for a new record, but the event is\n"
    "        enabled unless --disabled is given (set's --no-backdated and\n"
    "        --no-cleanup are taken too). A FILE that does not exist is made as a\n"
    "        new event file only with --create.\n",
    false, ParseThenRun<ParseChange<AddEventCommand, EventChange::Kind::Append>, RunChange>};
