/*
 * Adds a search text to the list command: ParseFind takes TEXT from the first word and leaves the
 * rest to ParseListWords, and RunList then prints only the matching events.
 */
#include "CliFind.h"

#include "CliList.h"
#include "CliShared.h"
#include "TerminalText.h"

namespace {

Parsed<ListRequest> ParseFind(const CliWords& words) {
    const std::vector<QByteArray>& args = words.bytes;
    if (args.empty() || args.front().isEmpty() || IsOptionWord(args.front()))
        return UsageError(words.command,
                          args.empty() || args.front().isEmpty()
                              ? QStringLiteral("find needs the TEXT to look for.")
                              : ShownName(args.front()) +
                                    QStringLiteral(": TEXT comes first, before any option."));
    // Starts at 1 to pass over TEXT. A usage error comes back as an ExitStatus, for which get_if
    // gives null, and is returned unchanged.
    auto parsed = ParseListWords(args, 1, words.command);
    if (ListRequest* request = std::get_if<ListRequest>(&parsed))
        request->findText = QString::fromLocal8Bit(args.front());
    return parsed;
}

} // namespace

const CliCommand FindTextCommand = {
    "find", "find TEXT [--json] [--full] [FILE]",
    "find    prints the events of FILE whose message holds TEXT, as list does.\n"
    "        As the editor's Find, letter case and the blanks around TEXT do not\n"
    "        count.\n",
    false, ParseThenRun<ParseFind, RunList>};
