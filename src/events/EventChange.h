#pragma once

#include "EventIdentities.h"
#include "EventRecord.h"
#include "FileReplacement.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// One change to the events of an event file, as the editor's Records commands make it: a new
// event after the last, an event changed in its place, or an event removed (those after it move
// up one place). Positions are counted from 1 as the editor and the tool's list count them.
struct EventChange {
    enum class Kind { Append, Replace, Remove };
    Kind kind = Kind::Append;
    qint64 position = 0; // Replace, Remove: the event
    // Append: the new event (given an empty record); Replace: the event made from the old one.
    std::function<EventRecord(const EventRecord& old)> edit;
};

struct ChangeOutcome {
    enum class Result {
        Done,
        NoSuchEvent, // the position names no event of the file; nothing was written
        Busy,        // another run holds the file or changed it meanwhile; nothing was written, and
                     // the same change made again later may go through
        Failed, // nothing was written, or (see error) the file was left as someone else made it
    };
    Result result = Result::Failed;
    qint64 position = 0; // the event added, changed or removed
    qint64 events = 0;   // the file's events before the change
    EventRecord before;  // Replace, Remove: the event as it was
    QString error;       // Failed: the system's text, or a sentence that names the file
};

// Makes the change to the event file at path on the replacement the editor's Save uses: the
// file is locked from the first read to the rename, read through the locked descriptor, and the
// new content put in its place in one step, only when nobody changed the file meanwhile, so a
// change from elsewhere is never overwritten and the file holds its old content or the whole new
// one at every moment. A file that does not exist is made as a new event file (header and the
// appended event) only when create is set. A file this user may not write is refused, as Save
// refuses it.
ChangeOutcome ChangeEventFile(const QString& path, const EventChange& change, bool create,
                              FileWriter& writer = FileWriter::System());

// Many changes in one replacement, as a sync makes them. check sees the file's events as they
// are now (marks and identities) and refuses, returning false, when they are not those the
// changes were worked out from: nothing is written then (Busy). Each event is then given to
// edit (its position from 1 and its record), which returns its new record, an empty one to keep
// it, or nullopt to remove it; the added records come after the last, each with the identity
// given where that is free, else a new one. addedIds (when given) receives theirs.
struct EventEdits {
    std::function<bool(const StoredIdentities& now)> check;
    std::function<std::optional<QByteArray>(qint64 position, QByteArrayView record)> edit;
    std::vector<std::pair<QByteArray, EventIdentity>> added;
};
ChangeOutcome EditEventFile(const QString& path, const EventEdits& edits,
                            std::vector<EventIdentity>* addedIds = nullptr,
                            FileWriter& writer = FileWriter::System());
