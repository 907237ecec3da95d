/*
 * Rewrites an event file record by record into a replacement that one Commit puts in its place.
 * Both public functions go through the same steps: Begin, the write check, reading through the
 * replacement's own descriptor, finding the identities, copying the records, Commit, and only then
 * the identities' side file. The lists of marks and identities are changed along with the records,
 * so that index i of both stays the event written at that place. A step that fails returns at
 * once, before Commit.
 */
#include "EventChange.h"

#include "EventIdentities.h"
#include "FileTexts.h"
#include "RecordRuns.h"

#include <cerrno>
#include <set>

namespace {

// Takes the outcome by value, so what was filled in so far (events, position, before) reaches the
// caller with the error.
ChangeOutcome Failure(ChangeOutcome outcome, const QString& error, bool contended = false) {
    outcome.result = contended ? ChangeOutcome::Result::Busy : ChangeOutcome::Result::Failed;
    outcome.error = error;
    return outcome;
}

} // namespace

ChangeOutcome ChangeEventFile(const QString& path, const EventChange& change, bool create,
                              FileWriter& writer) {
    ChangeOutcome outcome;
    FileReplacement out(writer);
    QString error;
    const auto target =
        create ? FileReplacement::Target::MayBeNew : FileReplacement::Target::MustExist;
    if (!out.Begin(path, target, &error))
        return Failure(outcome, error, out.Contended());
    if (!out.TargetWritable())
        return Failure(outcome, SystemErrorText(EACCES));

    qint64 records = 1; // the header
    RecordFile source(EventRecordSize);
    if (out.TargetExisted()) {
        if (out.ReadDescriptor() < 0 || !source.OpenDescriptor(out.ReadDescriptor(), path))
            return Failure(outcome,
                           out.ReadDescriptor() < 0 ? SystemErrorText(EACCES) : source.ErrorText());
        // An empty file counts as one record, so the number of events below is 0 and not -1.
        records = qMax<qint64>(source.Count(), 1);
    }
    outcome.events = records - 1;
    const bool atEvent = change.kind != EventChange::Kind::Append;
    // The header makes the record count one more than the events: a file of 5 events has 6
    // records, and the appended event is number 6.
    outcome.position = atEvent ? change.position : records;
    if (atEvent && (change.position < 1 || change.position > outcome.events)) {
        outcome.result = ChangeOutcome::Result::NoSuchEvent;
        return outcome;
    }

    // The events' identities follow the change: the one changed keeps its own, a new one gets one.
    StoredIdentities identities;
    if (!out.TargetExisted()) {
        if (!out.Write(HeaderRecord().ToBytes(), &error))
            return Failure(outcome, error);
    } else {
        // Marks and identities both land in identities; the returned list serves only to tell
        // success from failure.
        const auto ids =
            IdentitiesOfFile(source.File(), records, path, EnabledEvent, &identities, &error);
        if (!ids)
            return Failure(outcome, error);
        RecordRunReader reader(source, records);
        for (qint64 r = 1; r <= records; ++r) {
            const auto bytes = reader.Next();
            if (!bytes)
                return Failure(outcome, reader.ErrorText());
            QByteArray changed;
            // Event p is record p + 1, after the header, and index p - 1 in the lists: position 3
            // is record 4 and index 2.
            if (atEvent && r == change.position + 1) {
                outcome.before = EventRecord::FromBytes(*bytes);
                const auto at = static_cast<std::size_t>(change.position - 1);
                if (change.kind == EventChange::Kind::Remove) {
                    // Mark and identity go together; erasing only one would give every later event
                    // its neighbour's identity.
                    identities.marks.erase(identities.marks.begin() + qsizetype(at));
                    identities.ids.erase(identities.ids.begin() + qsizetype(at));
                    continue;
                }
                changed = change.edit(outcome.before).ToBytes();
                // Only the mark is renewed. The identity stays, even where the edit changes the
                // text its stem was made from.
                identities.marks[at] = MarkOf(changed);
            }
            // An empty changed means this record is not the one edited and is copied as it was
            // read.
            if (!out.Write(changed.isEmpty() ? *bytes : QByteArrayView(changed), &error))
                return Failure(outcome, error);
        }
    }
    if (change.kind == EventChange::Kind::Append) {
        const QByteArray added = change.edit(EventRecord{}).ToBytes();
        if (!out.Write(added, &error))
            return Failure(outcome, error);
        identities.marks.push_back(MarkOf(added));
        identities.ids.emplace_back();
        // Only the entry just added is still unknown, so the function is asked for that record
        // alone and can ignore the index.
        FillNewIdentities(identities.ids, [&](qsizetype) { return std::optional(added); });
    }
    // Commit comes before the side file, which would otherwise describe events the file does not
    // hold if the replacement failed.
    if (!out.Commit(&error))
        return Failure(outcome, error, out.Contended());
    outcome.result = ChangeOutcome::Result::Done;
    // The file is changed; identities that could not be written are found again next time.
    WriteIdentities(path, identities);
    return outcome;
}

ChangeOutcome EditEventFile(const QString& path, const EventEdits& edits,
                            std::vector<EventIdentity>* addedIds, FileWriter& writer) {
    ChangeOutcome outcome;
    FileReplacement out(writer);
    QString error;
    if (!out.Begin(path, FileReplacement::Target::MustExist, &error))
        return Failure(outcome, error, out.Contended());
    if (!out.TargetWritable())
        return Failure(outcome, SystemErrorText(EACCES));
    RecordFile source(EventRecordSize);
    if (out.ReadDescriptor() < 0 || !source.OpenDescriptor(out.ReadDescriptor(), path))
        return Failure(outcome,
                       out.ReadDescriptor() < 0 ? SystemErrorText(EACCES) : source.ErrorText());
    const qint64 records = qMax<qint64>(source.Count(), 1);
    outcome.events = records - 1;
    StoredIdentities identities;
    if (!IdentitiesOfFile(source.File(), records, path, EnabledEvent, &identities, &error))
        return Failure(outcome, error);
    // Asked after Begin and before the first write, so a refusal leaves nothing half done.
    if (edits.check && !edits.check(identities))
        return Failure(outcome, path + QStringLiteral(" was changed meanwhile."), true);

    StoredIdentities kept;
    std::vector<QByteArray> written; // the events, for the numbering of new identities
    RecordRunReader reader(source, records);
    for (qint64 r = 1; r <= records; ++r) {
        const auto bytes = reader.Next();
        if (!bytes)
            return Failure(outcome, reader.ErrorText());
        // The header is copied as it is and never handed to edit.
        if (r == 1) {
            if (!out.Write(*bytes, &error))
                return Failure(outcome, error);
            continue;
        }
        // Record 2 is event 1 at index 0; record 5 is event 4 at index 3.
        const auto at = static_cast<std::size_t>(r - 2);
        const auto changed = edits.edit(r - 1, *bytes);
        if (!changed)
            continue;
        const QByteArray record = changed->isEmpty() ? bytes->toByteArray() : *changed;
        if (!out.Write(record, &error))
            return Failure(outcome, error);
        // A kept record has the mark already worked out from these same bytes, so it is not hashed
        // again.
        kept.marks.push_back(changed->isEmpty() ? identities.marks[at] : MarkOf(record));
        kept.ids.push_back(identities.ids[at]);
        written.push_back(record);
    }
    // Holds only the identities of events that stay, so one freed by a removal in this same edit
    // can go to an added event.
    std::set<QByteArray> taken;
    for (const EventIdentity& id : kept.ids)
        taken.insert(id.Text());
    const std::size_t first = kept.ids.size();
    for (const auto& [record, id] : edits.added) {
        if (!out.Write(record, &error))
            return Failure(outcome, error);
        kept.marks.push_back(MarkOf(record));
        // The known test comes first, so the empty text of an unknown identity never enters the
        // set. The insert fails when a kept event or an earlier added one has the identity.
        const bool free = id.known && taken.insert(id.Text()).second;
        kept.ids.push_back(free ? id : EventIdentity{});
        written.push_back(record);
    }
    // written and kept.ids grow together, so an index into one is the same event in the other.
    FillNewIdentities(kept.ids, [&](qsizetype i) {
        return i < qsizetype(written.size()) ? std::optional(written[std::size_t(i)])
                                             : std::nullopt;
    });
    if (!out.Commit(&error))
        return Failure(outcome, error, out.Contended());
    outcome.result = ChangeOutcome::Result::Done;
    // Filled only after Commit; on a failure the caller's list is left untouched.
    if (addedIds)
        addedIds->assign(kept.ids.begin() + qsizetype(first), kept.ids.end());
    WriteIdentities(path, kept);
    return outcome;
}
