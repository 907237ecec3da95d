#pragma once

#include "CliCommand.h"
#include "EventChange.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What add, set and delete do to an event file: the words read into one change, every value
// checked before the file is touched, then the change made on the replacement of the editor's
// Save.

// The fields an add or a set names; each only when given, as the user wrote it where it needs
// the day of the run to be read (the date), otherwise already in its stored form.
struct EventFields {
    std::optional<QString> date;
    std::optional<QByteArray>
        message; // stored: CR LF line breaks, Windows-1252, 1000 bytes at most
    std::optional<qint16> activate;
    std::optional<qint16> warn;
    std::optional<qint16> enabled;
    std::optional<qint16> backDated;
    std::optional<qint16> cleanUp;
};

struct ChangeRequest {
    const CliCommand* command = nullptr; // for its usage line
    EventChange::Kind kind = EventChange::Kind::Append;
    qint64 position = 0;         // set, delete: the event
    std::optional<QString> file; // none: the AutoLoad file
    EventFields fields;
    bool create = false; // add: a missing file is made
};

// Reads the words of command: for set and delete the event's position first, then FILE and,
// for add and set, the field options. Usage, after naming what was wrong, when they do not make
// the command.
Parsed<ChangeRequest> ParseChangeWords(const CliCommand& command, EventChange::Kind kind,
                                       const CliWords& words);

// The Parse of a changing command.
template <const CliCommand& Command, EventChange::Kind Kind>
Parsed<ChangeRequest> ParseChange(const CliWords& words) {
    return ParseChangeWords(Command, Kind, words);
}

// Makes the change and says what was done: add the new event's position, set and delete one
// line.
ExitStatus RunChange(const ChangeRequest& request, CliContext& context);

// The stored form of a message typed on the command line, "\n" standing for a line break and
// "\\" for a backslash; nullopt, with the reason in problem, when the file's code page cannot
// hold one of its characters or it is longer than an event holds.
std::optional<QByteArray> StoredMessageOfWord(const QString& text, QString& problem);
