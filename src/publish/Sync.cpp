/*
 * Brings one event file and one CalDAV collection into step in both directions, by comparing each
 * of them with a state saved at the last sync. SyncEvents takes a lock for the collection and
 * hands over to SyncRun::Run, which reads the state, the file and the server's list of ETags and
 * fetches the bodies it needs. The digests in the state tell which side changed; from that Run
 * plans edits of the file and requests to the server. The file is written first, then the requests
 * are sent, then the new state is saved. Converter turns a resource into a record for the file,
 * and MergedBody carries a change made here into a resource another client wrote.
 */
#include "Sync.h"

#include "AppId.h"
#include "CalendarImport.h"
#include "DavClient.h"
#include "DavCollection.h"
#include "DavParts.h"
#include "EventChange.h"
#include "EventIdentities.h"
#include "FileIo.h"
#include "ForeignImport.h"
#include "HeldFile.h"
#include "RecordFile.h"
#include "RecordRuns.h"
#include "StateFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryFile>
#include <QUuid>
#include <libical/ical.h>
#include <map>
#include <set>

namespace {

// For the batch of PUT and DELETE at the end of Run; the sync report goes out alone, as its answer
// decides what is fetched.
constexpr int InFlight = 4;

// What the last sync saw of one resource: the server's ETag and content, and the event of the
// file it belongs to as the file held it then.
struct Entry {
    // Empty when a put was answered without one. The server's ETag then differs from it as soon as
    // it is reported, so the resource is fetched and its ETag learnt.
    QByteArray etag;
    // Digest of the body last put or fetched. A fetched body that still has it counts as
    // unchanged, though its ETag moved.
    QByteArray serverDigest;
    // The identity in its text form, the key into positionOf. Several resources can carry the same
    // one, when the export writes an event in parts.
    QByteArray eventId;
    // RecordDigest of the event's record at the last sync; another digest now means the event was
    // changed in the file.
    QByteArray eventDigest;
    // The server holds what this program put there; else another client's version, which a
    // change here edits rather than replaces.
    bool ours = true;
    // Lets Run tell at its end whether the state has to be written at all.
    bool operator==(const Entry&) const = default;
};

// Run keeps two of these: the one read, to compare with, and a copy that it changes as it goes and
// saves.
struct SyncState {
    // An empty path means that no file is bound to the collection yet.
    BoundFile file;
    QByteArray token; // the collection's sync token as of the last sync; empty: none
    // By resource name, the last part of its path, without a slash.
    std::map<QString, Entry> resources;
    bool operator==(const SyncState&) const = default;
};

// The first line of a state file; ParseState takes no other.
constexpr char StateHeader[] = "tamsel sync state 1";

// The suffix differs from the one the publishing side uses, so the two states of one collection
// lie side by side. SyncEvents puts its lock next to this path.
QString StatePath(const SyncTarget& target) {
    return CollectionStatePath(target.server, QStringLiteral(".sync"));
}

// Lower case only, as QByteArray::number writes it: "1f" passes, "1F" does not.
bool HexText(QByteArrayView text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    // Empty text passes too, which an entry without a digest relies on.
    return true;
}

// All or nothing: a single malformed line gives nullopt for the whole state, and Run then starts
// from an empty one, as at a first sync.
std::optional<SyncState> ParseState(QByteArrayView bytes, const QUrl& collection) {
    SyncState state;
    QList<QByteArray> lines = bytes.toByteArray().split('\n');
    // The text ends with a line break, so the last piece must be empty; a file cut off within a
    // line fails here. Four pieces leave three lines, enough for lines[0] to lines[2].
    if (lines.size() < 4 || !lines.back().isEmpty())
        return std::nullopt;
    lines.removeLast();
    if (lines[0] != StateHeader || lines[1] != collection.toString(QUrl::FullyEncoded).toUtf8())
        return std::nullopt;
    const auto file = ParseBoundFileLine(lines[2]);
    if (!file)
        return std::nullopt;
    state.file = *file;
    // Read with value(), as the fourth line may be missing. A state without a token still has the
    // line "token" and a tab, which splits into two fields, the second empty.
    const QList<QByteArray> token = lines.value(3).split('\t');
    if (token.size() != 2 || token[0] != "token")
        return std::nullopt;
    // The server chooses the token, so it is kept percent-encoded: a tab or a line break in it
    // would otherwise break the fields.
    state.token = QByteArray::fromPercentEncoding(token[1]);
    for (qsizetype at = 4; at < lines.size(); ++at) {
        const QList<QByteArray> f = lines[at].split('\t');
        if (f.size() != 6 || (f[5] != "ours" && f[5] != "theirs"))
            return std::nullopt;
        // Encoded for the same reason as the token. A decoded name with a slash is refused below,
        // since a member of the collection is one path segment.
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(f[0]));
        // What a server could have forged (an ETag that would break a header) is not taken.
        if (name.isEmpty() || name.contains('/') || (!f[1].isEmpty() && !ValidEtag(f[1])) ||
            !HexText(f[2]) || !EventIdentity::FromText(f[3]) || !HexText(f[4]))
            return std::nullopt;
        // Should a name occur twice, the later line holds.
        state.resources[name] = {f[1], f[2], f[3], f[4], f[5] == "ours"};
    }
    return state;
}

// The counterpart of ParseState: the order of the fields and the two encodings have to be changed
// in both together.
QByteArray StateText(const SyncState& state, const QUrl& collection) {
    QByteArray text =
        QByteArray(StateHeader) + '\n' + collection.toString(QUrl::FullyEncoded).toUtf8() + '\n' +
        BoundFileLine(state.file) + "token\t" + state.token.toPercentEncoding() + '\n';
    for (const auto& [name, e] : state.resources)
        text += name.toUtf8().toPercentEncoding() + '\t' + e.etag + '\t' + e.serverDigest + '\t' +
                e.eventId + '\t' + e.eventDigest + '\t' + (e.ours ? "ours" : "theirs") + '\n';
    return text;
}

// Unpadded hexadecimal, so a digest of 255 becomes "ff"; digests are compared as text. The form
// has to stay what HexText takes.
QByteArray RecordDigest(QByteArrayView record) {
    return QByteArray::number(MarkOf(record).digest, 16);
}

// One event of the file as the sync read it.
struct FileEvent {
    // The raw bytes, kept so that a change from the server can be laid over them and a message can
    // name the event.
    QByteArray record;
    QByteArray id;
    QByteArray digest;
};

// A resource as the server gave it.
struct Fetched {
    // Empty when the server gave none of a valid form.
    QByteArray etag;
    QByteArray body;
    // Empty for a body that was too long. It then equals no digest of a known body, so such a
    // resource counts as changed on the server.
    QByteArray digest;
    bool tooLong = false;
};

// The event an iCalendar resource says, made over base as the calendar import makes it:
// through a scratch file of records, which the import writes.
class Converter {
public:
    // Gives nullopt when the scratch file cannot be made or the body yields no event. The scratch
    // file is opened at the first call and used again by later ones.
    std::optional<QByteArray> Record(const QByteArray& body, const EventRecord& base) {
        if (!scratch_.IsOpen()) {
            if (!temp_.open())
                return std::nullopt;
            if (!scratch_.Open(temp_.fileName(), RecordFile::Mode::ReadWrite))
                return std::nullopt;
        }
        // A copy, because QBuffer works on an array it may modify.
        QByteArray text = body;
        QBuffer in(&text);
        in.open(QIODevice::ReadOnly);
        ForeignEventWriter writer(base, scratch_);
        ReadCalendar(in, writer);
        if (!writer.Finish() || writer.Count() < 1)
            return std::nullopt;
        // Record 1 is not an event, as in the loop of Run that reads the file; the first event is
        // record 2, and further ones in the body are not taken.
        return scratch_.Read(2);
    }

private:
    // Declared before scratch_, so it is destroyed after it: the records are closed before the
    // temporary file is removed.
    QTemporaryFile temp_;
    RecordFile scratch_{EventRecordSize};
};

// Freeing a libical component frees what it contains, so only the root of a tree is held this way;
// pointers to its parts end with it.
struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// The VEVENT without a RECURRENCE-ID is the event or series itself; one with it replaces a single
// occurrence. Null when there is none. The pointer belongs to calendar.
icalcomponent* MainEvent(icalcomponent* calendar) {
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        if (!icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY))
            return e;
    return nullptr;
}

// Decides what MergedBody replaces. DTEND and DURATION are both listed since an event carries one
// or the other: if the server's has DURATION and ours DTEND, leaving one out of the list would put
// both into the merged event.
bool RecordsProperty(icalproperty* p) {
    switch (icalproperty_isa(p)) {
    case ICAL_DTSTART_PROPERTY:
    case ICAL_DTEND_PROPERTY:
    case ICAL_DURATION_PROPERTY:
    case ICAL_RRULE_PROPERTY:
    case ICAL_SUMMARY_PROPERTY:
    case ICAL_DESCRIPTION_PROPERTY:
        return true;
    case ICAL_X_PROPERTY: {
        // Nine characters are compared, the length of the prefix, without regard to case, as
        // property names in iCalendar have none.
        const char* name = icalproperty_get_x_name(p);
        return name && qstrnicmp(name, "X-TAMSEL-", 9) == 0;
    }
    default:
        return false;
    }
}

// A resource of another client's changed here: what the record says (the days, the rule, the
// message, the first alarm) taken from ours, the rest (its UID, other alarms, categories, ...)
// kept as the server has it. Ours as it is when the server's cannot be read.
QByteArray MergedBody(const QByteArray& server, const QByteArray& ours) {
    // libical can be set to abort the process on an error. The server's text may be malformed, and
    // that has to end in the fallback below instead.
    icalerror_set_errors_are_fatal(0);
    const Component theirs(icalcomponent_new_from_string(server.constData()));
    const Component mine(icalcomponent_new_from_string(ours.constData()));
    // Only the main event is merged. VEVENTs for single occurrences stay in the server's tree as
    // they are.
    icalcomponent* target = theirs ? MainEvent(theirs.get()) : nullptr;
    icalcomponent* source = mine ? MainEvent(mine.get()) : nullptr;
    if (!target || !source)
        return ours;
    // Gathered first and removed afterwards: the component keeps the position of the walk itself,
    // and removing a property during it would upset the next step.
    std::vector<icalproperty*> drop;
    for (icalproperty* p = icalcomponent_get_first_property(target, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(target, ICAL_ANY_PROPERTY))
        if (RecordsProperty(p))
            drop.push_back(p);
    for (icalproperty* p : drop) {
        // Removing only detaches the property; from then on it is ours to free.
        icalcomponent_remove_property(target, p);
        icalproperty_free(p);
    }
    // Clones are added, since the originals belong to mine and are freed with it when the function
    // returns.
    for (icalproperty* p = icalcomponent_get_first_property(source, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(source, ICAL_ANY_PROPERTY))
        if (RecordsProperty(p))
            icalcomponent_add_property(target, icalproperty_new_clone(p));
    // The warning is the first alarm whole days before the start: that one is ours, the others
    // stay.
    for (icalcomponent* alarm = icalcomponent_get_first_component(target, ICAL_VALARM_COMPONENT);
         alarm; alarm = icalcomponent_get_next_component(target, ICAL_VALARM_COMPONENT)) {
        // An alarm without a trigger cannot be judged, so it stays.
        icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!trigger)
            continue;
        const icaltriggertype when = icalproperty_get_trigger(trigger);
        // A trigger of -P3D gives -259200 seconds, a whole number of days, and is taken for the
        // warning; -PT15M gives -900, leaves a remainder and stays. Zero, at the start itself,
        // counts as whole days too. An alarm at a fixed time has a non-null time and stays.
        const int seconds = icaldurationtype_as_int(when.duration);
        if (!icaltime_is_null_time(when.time) || seconds > 0 || seconds % (24 * 60 * 60) != 0)
            continue;
        // The walk cannot go on from a removed alarm; the break below ends it, which also limits
        // the removal to one.
        icalcomponent_remove_component(target, alarm);
        icalcomponent_free(alarm);
        break;
    }
    // When ours has no alarm none is added, though the server's was removed above: a warning taken
    // away here goes there as well.
    if (icalcomponent* alarm = icalcomponent_get_first_component(source, ICAL_VALARM_COMPONENT))
        icalcomponent_add_component(target, icalcomponent_new_clone(alarm));
    // The _r form hands over a buffer that the caller frees; QByteArray has copied it before that.
    char* text = icalcomponent_as_ical_string_r(theirs.get());
    QByteArray merged(text);
    icalmemory_free_buffer(text);
    return merged;
}

// Our body with the UID of the resource it goes to: a resource keeps its UID, and two of one
// collection never share one.
QByteArray WithUid(QByteArray body, const QString& name) {
    QString stem = name;
    if (stem.endsWith(QStringLiteral(".ics")))
        stem.chop(4);
    // The line break is part of the search so that only a line beginning with UID matches, not one
    // such as X-UID. The end is looked for from at + 2, past that same break. A body without a
    // whole UID line is returned unchanged.
    const qsizetype at = body.indexOf("\r\nUID:");
    const qsizetype end = at < 0 ? -1 : body.indexOf("\r\n", at + 2);
    if (end < 0)
        return body;
    // at + 6 skips the line break and "UID:". For the name "abc.ics" the line becomes "UID:abc@"
    // followed by AppId.
    return body.replace(at + 6, end - at - 6, stem.toUtf8() + '@' + AppId);
}

// One run of a sync. It keeps references to target and outcome, which must outlive it, and dav_
// reports errors and the state of the login straight into outcome.
class SyncRun {
public:
    SyncRun(const SyncTarget& target, SyncOutcome& outcome)
        : target_(target), outcome_(outcome),
          dav_(target.server, outcome.error, outcome.loginRefused, outcome.loggedIn) {}
    // True when every request succeeded and nothing was kept back or in conflict. On false the
    // reason is in outcome.error, outcome.kept or outcome.conflicts.
    bool Run(const QString& eventFile, const QDateTime& now);
    int RequestCount() const { return dav_.RequestCount(); }

private:
    bool Fail(const QString& text) { return dav_.Fail(text); }
    QString Shown() const { return dav_.Shown(); }
    bool FailAnswer(const DavResponse& response, const QString& doing) {
        return dav_.FailAnswer(response, doing);
    }
    // For a run stopped by a rule rather than by an error. It is used before the file is written
    // and before any request that changes the server.
    bool Refuse(const QString& text) {
        outcome_.refused = true;
        return Fail(text);
    }
    QUrl UrlOf(const QString& name) const { return dav_.UrlOf(name); }
    QString MemberName(const QByteArray& href) const { return dav_.MemberName(href); }
    bool List(std::map<QString, QByteArray>& etags, std::set<QString>& unusable, QByteArray& token);
    // What changed since token (RFC 6578), applied to etags; false when the server did not
    // answer it as a sync report (no such report, a token it no longer takes).
    bool Changes(const QByteArray& token, std::map<QString, QByteArray>& etags,
                 std::set<QString>& unusable, QByteArray& next);
    // A name absent from got afterwards was not given by the server; Run takes a known one for
    // gone.
    bool Fetch(const std::vector<QString>& names, std::map<QString, Fetched>& got);
    QString NameOfRecord(QByteArrayView record) const;

    const SyncTarget& target_;
    SyncOutcome& outcome_;
    DavCollection dav_;
    // Set at the start of Run, before NameOfRecord needs it.
    QDate today_;
};

bool SyncRun::Changes(const QByteArray& token, std::map<QString, QByteArray>& etags,
                      std::set<QString>& unusable, QByteArray& next) {
    // The entries are gathered and applied only after the whole report was read, so a broken or
    // cut-off one leaves etags and unusable untouched.
    std::vector<DavEntry> entries;
    MultistatusReader reader(ResourceLimit,
                             [&](DavEntry&& entry) { entries.push_back(std::move(entry)); });
    QByteArray escaped = token;
    // The ampersand goes first; after the others it would escape theirs again and turn "&lt;" into
    // "&amp;lt;".
    escaped.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    const DavResponse response =
        dav_.Client().Send({"REPORT",
                            dav_.Url(),
                            {{"Content-Type", "application/xml; charset=utf-8"}},
                            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>" +
                                escaped +
                                "</D:sync-token><D:sync-level>1</D:sync-level>"
                                "<D:prop><D:getetag/></D:prop></D:sync-collection>\n",
                            ListingLimit(std::size_t(outcome_.events))});
    // An incomplete report cannot be used: a change missing from it would pass for a resource left
    // unchanged. Without a new token there would be nothing to start from next time.
    if (response.status != 207 || !reader.Feed(response.body) || !reader.Complete() ||
        reader.SyncToken().isEmpty())
        return false;
    for (const DavEntry& entry : entries) {
        const QString name = MemberName(entry.href);
        if (name.isEmpty())
            continue;
        // A report names a deleted member too, marked as gone, since silence about a resource
        // means that it did not change.
        if (entry.gone) {
            etags.erase(name);
        } else if (ValidEtag(entry.etag)) {
            etags[name] = entry.etag;
        } else {
            etags.erase(name);
            unusable.insert(name);
        }
    }
    next = reader.SyncToken();
    // Set here because a run that gets its answer this way does not call List.
    outcome_.loggedIn = true;
    return true;
}

// The way without a token, or when Changes failed; it also brings the token that the next sync can
// start from.
bool SyncRun::List(std::map<QString, QByteArray>& etags, std::set<QString>& unusable,
                   QByteArray& token) {
    CollectionListing listing;
    if (!dav_.List(true, std::size_t(outcome_.events), QString(), listing))
        return false;
    for (const auto& [name, etag] : listing.etags)
        etags[name] = etag;
    unusable.merge(listing.unusable);
    token = listing.token;
    return true;
}

bool SyncRun::Fetch(const std::vector<QString>& names, std::map<QString, Fetched>& got) {
    return dav_.Fetch(names, [&](const QString& name, DavEntry&& entry) {
        if (entry.data.isEmpty() && !entry.dataTooLong)
            return; // one gone meanwhile is answered without data
        Fetched& resource = got[name];
        resource.etag = ValidEtag(entry.etag) ? entry.etag : QByteArray();
        resource.tooLong = entry.dataTooLong;
        resource.body = entry.dataTooLong ? QByteArray() : entry.data;
        resource.digest = entry.dataTooLong ? QByteArray() : DigestOf(entry.data);
    });
}

// Fills in the date and message alone, which are enough to name the event in a message to the
// user.
QString SyncRun::NameOfRecord(QByteArrayView record) const {
    const EventRecord r = EventRecord::FromBytes(record);
    CalendarEvent event;
    event.date = r.Date;
    event.message = r.Message.trimmed();
    return EventName(event, today_);
}

// Everything is decided into edits, added and steps before anything is written, so a return ahead
// of EditEventFile leaves the file and the server as they were.
bool SyncRun::Run(const QString& eventFile, const QDateTime& now) {
    today_ = now.date();
    const QUrl& collection = target_.server.collection;
    const QString statePath = StatePath(target_);
    const auto stateBytes = ReadStateFile(
        statePath, [&](QByteArrayView read) { return ParseState(read, collection).has_value(); },
        &outcome_.stateNotice);
    // Without a usable state all events and resources count as new; they are matched by name and
    // content further down.
    const SyncState stored =
        stateBytes ? ParseState(*stateBytes, collection).value_or(SyncState{}) : SyncState{};
    SyncState state = stored;
    const BoundFile file = BoundFileOf(eventFile);
    if (!stored.file.path.isEmpty() && !SameBoundFile(stored.file, file))
        return Refuse(Shown() + QStringLiteral(" is synced with ") + stored.file.path +
                      QStringLiteral("; ") + file.path +
                      QStringLiteral(" is not synced with it, so that the events of both stay "
                                     "apart."));

    // The file as it is now: its events, their identities, and what the export makes of them.
    RecordFile source(EventRecordSize);
    if (!source.Open(eventFile, RecordFile::Mode::Read))
        return Fail(eventFile + QStringLiteral(": ") + source.ErrorText());
    const qint64 n = qMax<qint64>(source.Count(), 1);
    StoredIdentities read;
    QString error;
    if (!IdentitiesOfFile(source.File(), n, eventFile, EnabledEvent, &read, &error))
        return Fail(error);
    std::vector<FileEvent> events;
    std::map<QByteArray, std::size_t> positionOf; // identity -> index in events
    {
        RecordRunReader reader(source, n);
        for (qint64 r = 1; r <= n; ++r) {
            const auto bytes = reader.Next();
            if (!bytes)
                return Fail(reader.ErrorText());
            // Record 1 is not an event. Record r becomes events[r - 2] with the identity
            // read.ids[r - 2], and its position for edits is r - 1: record 5 is events[3],
            // position 4.
            if (r == 1)
                continue;
            const QByteArray id = read.ids[std::size_t(r - 2)].Text();
            positionOf[id] = events.size();
            events.push_back({bytes->toByteArray(), id, RecordDigest(*bytes)});
        }
    }
    source.Close();
    // Needed before the first request: List and Changes pass it on for the limit on the size of
    // the listing.
    outcome_.events = int(events.size());
    // By identity, the name and body of each resource the export makes of an event. An event the
    // export leaves out, such as a disabled one, has no entry.
    std::map<QByteArray, std::vector<std::pair<QString, QByteArray>>> exported;
    if (!ForEachCalendarEvent(
            eventFile, now,
            [&](const CalendarEvent& event) {
                auto& parts = exported[event.uid];
                for (const auto& [name, vevent] : VEventsByUid(event))
                    parts.emplace_back(name, BodyOf(vevent));
                return true;
            },
            &error))
        return Fail(error);

    // What is on the server: what changed since the last sync's token where the server keeps
    // one, else the whole listing.
    std::map<QString, QByteArray> listed;
    std::set<QString> unusable;
    bool changesOnly = false;
    if (!stored.token.isEmpty()) {
        // The report tells differences only, so the listing starts from what was known; a resource
        // it does not mention keeps its old ETag and is not fetched for it.
        for (const auto& [name, entry] : stored.resources)
            listed[name] = entry.etag;
        changesOnly = Changes(stored.token, listed, unusable, state.token);
        if (!changesOnly) {
            // The old entries must go: left in, a resource deleted on the server would still seem
            // to be there, as List adds to the map and removes nothing.
            listed.clear();
            unusable.clear();
        }
    }
    if (!changesOnly && !List(listed, unusable, state.token))
        return false;
    for (const QString& name : unusable)
        outcome_.kept << name + QStringLiteral(": the server gives it an ETag of no valid form; "
                                               "left as it is.");
    // A collection emptied (deleted and made anew, another account) is not taken for every
    // event deleted there.
    if (listed.empty() && !stored.resources.empty() && !target_.force)
        return Refuse(Shown() + QStringLiteral(" holds no events, though it held %1 at the last "
                                               "sync; nothing was changed. Give --force to "
                                               "delete them in the file too.")
                                    .arg(Counted(qsizetype(stored.resources.size()),
                                                 QStringLiteral("resource"))));

    // A reference into state: what is changed in known from here on is what gets saved.
    auto& known = state.resources;
    std::vector<QString> fetch;
    for (const auto& [name, etag] : listed) {
        const auto k = known.find(name);
        if (k == known.end() || k->second.etag != etag)
            fetch.push_back(name);
        else if (!k->second.ours) {
            // Another client's version, to be edited when the event changed here.
            const auto p = positionOf.find(k->second.eventId);
            if (p != positionOf.end() && events[p->second].digest != k->second.eventDigest)
                fetch.push_back(name);
        }
    }
    std::map<QString, Fetched> got;
    if (!Fetch(fetch, got))
        return false;

    std::set<QString> gone, changedThere;
    for (const auto& [name, entry] : known) {
        // Say the state has ETag "a" and the server now lists "b". A fetched body with the stored
        // digest brings just the new ETag; one with another digest is a change there; no body at
        // all means that the resource is gone. Assigning through known[name] is possible during
        // the walk, as the key exists.
        const auto g = got.find(name);
        if (!listed.count(name) || (listed.at(name) != entry.etag && g == got.end()))
            gone.insert(name);
        else if (g != got.end() && g->second.digest == entry.serverDigest)
            known[name].etag = g->second.etag; // the ETag moved, the content did not
        else if (g != got.end())
            changedThere.insert(name);
    }
    // Built before the planning below and not altered by it, so entries can be erased from known
    // while these names are walked.
    std::map<QByteArray, std::vector<QString>> namesOf; // event identity -> its resources
    for (const auto& [name, entry] : known)
        namesOf[entry.eventId].push_back(name);

    // What the sync does: to the file ...
    std::map<qint64, std::optional<QByteArray>> edits; // position from 1 -> new record or removal
    struct Added {
        QByteArray record;
        // A default one where the resource brings no usable identity; the one the event really
        // gets comes back from EditEventFile.
        EventIdentity id;
        QString name; // the resource it comes from
    };
    std::vector<Added> added;
    // ... and to the server.
    enum class Kind { Create, Change, Delete };
    struct Step {
        Kind kind;
        QString name;
        QByteArray body;
        QByteArray etag;
        // Empty for a Delete, so that a refused deletion is reported under the resource's path and
        // not as an event of the file.
        QByteArray eventId;
        QByteArray eventDigest;
        bool ours = true; // false: another client's version edited
    };
    std::vector<Step> steps;
    Converter converter;
    auto conflict = [&](QByteArrayView record, const QString& what) {
        outcome_.conflicts << NameOfRecord(record) + QStringLiteral(": ") + what;
    };
    // The export's resources of an event changed here, put where the event's resources are.
    auto put = [&](const FileEvent& event, const std::vector<QString>& names) {
        const auto x = exported.find(event.id);
        std::set<QString> stay;
        if (x != exported.end()) {
            // One resource on each side: it stays where it is, even when another client named it,
            // and takes our content under its own UID. Otherwise the export's names count: an
            // event that had parts A and B and now has B and C gets B changed, C created and A
            // deleted.
            const bool single = names.size() == 1 && x->second.size() == 1;
            for (const auto& [exportName, made] : x->second) {
                const QString name = single ? names.front() : exportName;
                const QByteArray body = single ? WithUid(made, name) : made;
                stay.insert(name);
                const auto k = known.find(name);
                const auto g = got.find(name);
                // Needs the server's body, which the fetch above asked for when such an event
                // changed here. The result still counts as the other client's, so the next change
                // is merged as well.
                const bool edit = single && k != known.end() && !k->second.ours && g != got.end();
                // A resource gone from the server has to be created again; a change with If-Match
                // would fail there.
                if (k != known.end() && !gone.count(name))
                    steps.push_back({Kind::Change, name,
                                     edit ? MergedBody(g->second.body, body) : body, k->second.etag,
                                     event.id, event.digest, !edit});
                else
                    steps.push_back({Kind::Create, name, body, {}, event.id, event.digest});
            }
        }
        // A disabled event, or a year no longer written, leaves the server.
        for (const QString& name : names) {
            if (stay.count(name))
                continue;
            if (gone.count(name))
                known.erase(name);
            else
                steps.push_back({Kind::Delete, name, {}, known.at(name).etag, {}, {}});
        }
    };

    // For each event two questions choose the case: did the record change since the last sync, and
    // did a resource? When neither did, no branch applies and nothing is done.
    for (const auto& [id, names] : namesOf) {
        const auto p = positionOf.find(id);
        if (p == positionOf.end()) { // deleted here
            for (const QString& name : names) {
                if (changedThere.count(name)) {
                    // Made over the defaults, since the file no longer has a record of this event
                    // to start from.
                    const auto record = converter.Record(got.at(name).body, target_.defaults);
                    if (!record)
                        continue;
                    conflict(*record, QStringLiteral("deleted here and changed on the server "
                                                     "since the last sync; the server's version "
                                                     "is added to the file again."));
                    // The event returns under its old identity, so the entry below still belongs
                    // to it. FromText cannot fail here: ParseState took no identity that it does
                    // not accept.
                    added.push_back({*record, *EventIdentity::FromText(id), name});
                    known[name] = {got.at(name).etag, got.at(name).digest, id,
                                   RecordDigest(*record), false};
                } else if (gone.count(name)) {
                    known.erase(name);
                } else {
                    steps.push_back({Kind::Delete, name, {}, known.at(name).etag, {}, {}});
                }
            }
            continue;
        }
        const FileEvent& event = events[p->second];
        const qint64 position = qint64(p->second) + 1;
        // Compared with the record of the last sync, not with the server: this tells a change here
        // from one there.
        const bool changedHere = known.at(names.front()).eventDigest != event.digest;
        const auto there = std::find_if(names.begin(), names.end(), [&](const QString& name) {
            return changedThere.count(name);
        });
        const bool anyGone = std::any_of(names.begin(), names.end(),
                                         [&](const QString& name) { return gone.count(name); });
        // One missing resource is enough. If an event of three resources loses one on the server
        // and was not changed here, the event leaves the file, that entry is dropped and the other
        // two are deleted.
        if (!changedHere && anyGone) {
            edits[position] = std::nullopt;
            for (const QString& name : names)
                if (gone.count(name))
                    known.erase(name);
                else
                    steps.push_back({Kind::Delete, name, {}, known.at(name).etag, {}, {}});
        } else if (!changedHere && there != names.end()) {
            // Made over the event's own record, so what the resource does not say stays as the
            // file has it.
            const auto record =
                converter.Record(got.at(*there).body, EventRecord::FromBytes(event.record));
            if (!record) {
                outcome_.kept << NameOfRecord(event.record) +
                                     QStringLiteral(": changed on the server into what is no "
                                                    "event this program can read; the file's "
                                                    "version kept.");
                continue;
            }
            edits[position] = *record;
            ++outcome_.broughtIn;
            // Stored for all the event's resources; with the old digest the next sync would take
            // the change just brought in for one made here and send it back.
            const QByteArray digest = RecordDigest(*record);
            for (const QString& name : names)
                known[name].eventDigest = digest;
            known[*there].etag = got.at(*there).etag;
            known[*there].serverDigest = got.at(*there).digest;
            // From now on a change made here is merged into the other client's version and does
            // not replace it.
            known[*there].ours = false;
        } else if (changedHere && there != names.end() && names.size() == 1 &&
                   exported.count(event.id) && exported.at(event.id).size() == 1) {
            // Both kept: the server's version stays where it is and comes into the file as an
            // event of its own; the file's goes to the server as a new resource.
            const auto record = converter.Record(got.at(*there).body, target_.defaults);
            if (!record) {
                conflict(event.record, QStringLiteral("changed here and on the server since the "
                                                      "last sync; the file's version kept here, "
                                                      "the server's there."));
                continue;
            }
            outcome_.conflicts << QStringLiteral("Kept both versions of ") +
                                      NameOfRecord(event.record) + QStringLiteral(" and ") +
                                      NameOfRecord(*record) +
                                      QStringLiteral(": changed here and on the server since the "
                                                     "last sync, the file's is put on the server "
                                                     "as a new event, the server's added to the "
                                                     "file.");
            ++outcome_.bothKept;
            // The file's event keeps its identity, so the server's version enters the file with a
            // default one.
            added.push_back({*record, EventIdentity{}, *there});
            known[*there] = {
                got.at(*there).etag, got.at(*there).digest, {}, RecordDigest(*record), false};
            // Sixteen random bytes as 32 hexadecimal digits. The old name remains with the
            // server's version, so the file's needs one of its own, and WithUid gives it the UID
            // to match.
            const QString copy = QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex()) +
                                 QStringLiteral(".ics");
            steps.push_back({Kind::Create,
                             copy,
                             WithUid(exported.at(event.id).front().second, copy),
                             {},
                             event.id,
                             event.digest});
        } else if (changedHere && there != names.end()) {
            // Reached when the event has several resources or the export no longer writes it; one
            // version cannot then be set beside the other, and neither side is changed.
            conflict(event.record, QStringLiteral("changed here and on the server since the "
                                                  "last sync; the file's version kept here, the "
                                                  "server's there."));
        } else if (changedHere) {
            // Also the case when the event was changed here and deleted on the server: the change
            // prevails and put creates the resource again.
            put(event, names);
        }
    }

    // Events of the file the server has not had from this sync: new here, or a first sync.
    std::set<QString> claimed;
    for (const FileEvent& event : events) {
        if (namesOf.count(event.id))
            continue;
        const auto x = exported.find(event.id);
        if (x == exported.end())
            continue;
        for (const auto& [name, body] : x->second) {
            claimed.insert(name);
            const auto g = got.find(name);
            // A name free on the server is created. One with the same content is adopted without a
            // request, as after a lost state. One with other content that OurBody accepts is
            // overwritten, tied to its ETag. Anything else stays as it is.
            if (!listed.count(name)) {
                steps.push_back({Kind::Create, name, body, {}, event.id, event.digest});
            } else if (g != got.end() && g->second.digest == DigestOf(body)) {
                known[name] = {g->second.etag, g->second.digest, event.id, event.digest};
            } else if (g != got.end() && OurBody(g->second.body)) {
                steps.push_back({Kind::Change, name, body, g->second.etag, event.id, event.digest});
            } else {
                outcome_.kept << NameOfRecord(event.record) +
                                     QStringLiteral(": a resource of its name that was not put "
                                                    "there from here is on the server; kept as "
                                                    "it is (") +
                                     UrlOf(name).path() + QStringLiteral(").");
            }
        }
    }
    // Events new on the server: another client's, or ours from a file this state never saw.
    for (const auto& [name, resource] : got) {
        // What is left belongs to no event handled so far: neither the state nor an export of the
        // file has the name.
        if (known.count(name) || claimed.count(name))
            continue;
        const auto record =
            resource.tooLong ? std::nullopt : converter.Record(resource.body, target_.defaults);
        if (!record) {
            outcome_.kept << UrlOf(name).path() +
                                 QStringLiteral(": no event this program can read; left as "
                                                "it is on the server.");
            continue;
        }
        // Its UID is the event's identity where it has that form, so it keeps its name.
        QString stem = name;
        if (stem.endsWith(QStringLiteral(".ics")))
            stem.chop(4);
        added.push_back(
            {*record, EventIdentity::FromText(stem.toLatin1()).value_or(EventIdentity{}), name});
        // The eventId stays empty until the file is written and the event has its identity.
        known[name] = {resource.etag, resource.digest, {}, RecordDigest(*record), false};
    }

    // A sync that would empty most of the file asks first.
    const auto removals =
        std::count_if(edits.begin(), edits.end(), [](const auto& e) { return !e.second; });
    // Of 10 events, 5 removals go through, as 10 is not more than 10; 6 need force or the consent
    // of allowDeletions. Where that function is not set, the answer is no.
    if (removals * 2 > qsizetype(events.size()) && !target_.force &&
        !(target_.allowDeletions && target_.allowDeletions(removals, qsizetype(events.size()))))
        return Refuse(QStringLiteral("the sync would delete %1 of the %2 in %3; nothing was "
                                     "changed. Give --force to delete them.")
                          .arg(removals)
                          .arg(Counted(qsizetype(events.size()), QStringLiteral("event")))
                          .arg(eventFile));

    if (!edits.empty() || !added.empty()) {
        EventEdits change;
        // The positions in edits hold for the file as it was read. Had it changed since, they
        // could point at other events, so its marks and identities are compared once more.
        change.check = [&](const StoredIdentities& found) {
            return found.marks == read.marks && found.ids == read.ids;
        };
        // An empty array stands for an event the sync has no edit for, nullopt for one to be
        // removed, anything else for the new record.
        change.edit = [&](qint64 position, QByteArrayView) -> std::optional<QByteArray> {
            const auto e = edits.find(position);
            return e == edits.end() ? std::optional(QByteArray()) : e->second;
        };
        for (const Added& a : added)
            change.added.emplace_back(a.record, a.id);
        std::vector<EventIdentity> ids;
        // Before any request: if the file cannot be written, the server is still as it was and the
        // saved state still fits both.
        const ChangeOutcome changed = EditEventFile(eventFile, change, &ids);
        if (changed.result != ChangeOutcome::Result::Done)
            return Fail(changed.error + QStringLiteral(" Nothing was sent to the server; sync "
                                                       "again."));
        outcome_.fileWritten = true;
        // ids follows the order of change.added, which is that of added. This fills the eventId
        // left empty above, without which the next sync could not tie the resource to its event.
        for (std::size_t i = 0; i < added.size() && i < ids.size(); ++i)
            known[added[i].name].eventId = ids[i].Text();
        outcome_.added = int(added.size());
        outcome_.removed = int(removals);
        outcome_.events += outcome_.added - outcome_.removed;
    }

    QString firstFailure;
    std::vector<DavRequest> requests;
    const QByteArray type = "text/calendar; charset=utf-8";
    // requests, steps and answers share one index. If-None-Match with "*" makes a create fail when
    // the name has been taken meanwhile, and If-Match makes a change or deletion fail when the
    // resource moved on; both come back as 412.
    for (const Step& step : steps) {
        if (step.kind == Kind::Delete)
            requests.push_back({"DELETE", UrlOf(step.name), {{"If-Match", step.etag}}, {}});
        else
            requests.push_back(
                {"PUT",
                 UrlOf(step.name),
                 {{step.kind == Kind::Create ? QByteArray("If-None-Match") : QByteArray("If-Match"),
                   step.kind == Kind::Create ? QByteArray("*") : step.etag},
                  {"Content-Type", type}},
                 step.body});
    }
    // A failure does not undo the others. A failed step alters nothing in known, so the next sync
    // still finds the difference.
    const std::vector<DavResponse> answers = dav_.Client().Send(requests, InFlight);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const DavResponse& answer = answers[i];
        if (answer.Succeeded()) {
            if (step.kind == Kind::Delete) {
                known.erase(step.name);
                ++outcome_.deleted;
            } else {
                // Without an ETag the next sync asks for it and finds the content unchanged.
                known[step.name] = {answer.etag, DigestOf(step.body), step.eventId,
                                    step.eventDigest, step.ours};
                ++(step.kind == Kind::Create ? outcome_.created : outcome_.changed);
            }
        } else if (answer.status == 412 || (answer.status == 404 && step.kind == Kind::Delete)) {
            // Changed there meanwhile: the next sync sees it changed on both sides, or gone.
            const auto p = positionOf.find(step.eventId);
            // Deletions carry no eventId and so pass on to the branches below, where a 404 means
            // that the resource is gone already and its entry is dropped.
            if (p != positionOf.end())
                conflict(events[p->second].record,
                         QStringLiteral("changed on the server meanwhile (") + answer.StatusText() +
                             QStringLiteral("); sync again."));
            else if (answer.status == 412)
                outcome_.kept << UrlOf(step.name).path() +
                                     QStringLiteral(": changed on the server meanwhile; kept as "
                                                    "it is.");
            else
                known.erase(step.name);
        } else if (firstFailure.isEmpty()) {
            if (answer.status == 401 || answer.status == 403 || answer.status == 0) {
                FailAnswer(answer, QString::fromLatin1(requests[i].method));
                // Copied from where FailAnswer put it, since outcome_.error is set from
                // firstFailure at the end. Later failures are not told.
                firstFailure = outcome_.error;
            } else {
                firstFailure = UrlOf(step.name).path() + QStringLiteral(": ") +
                               QString::fromLatin1(requests[i].method) +
                               QStringLiteral(" failed (") + answer.StatusText() + ')';
            }
        }
    }
    // With 10 known resources after 1 was created and 2 changed, 7 remain. Those whose change was
    // brought into the file are among them.
    outcome_.unchanged = int(known.size()) - outcome_.created - outcome_.changed;
    // The token after this sync's own changes, when they are all that changed since.
    if (!state.token.isEmpty() && outcome_.created + outcome_.changed + outcome_.deleted > 0) {
        // The token at hand is older than this run's own requests, so the report is asked for
        // again and applied to what known now says. Our own puts bring ETags already there and
        // alter nothing. A change by another client, or a put answered without an ETag, makes seen
        // differ; the older token is then kept, so that the next sync is told of it.
        std::map<QString, QByteArray> after;
        for (const auto& [name, entry] : known)
            after[name] = entry.etag;
        std::map<QString, QByteArray> seen = after;
        std::set<QString> odd;
        QByteArray next;
        if (Changes(state.token, seen, odd, next) && odd.empty() && seen == after)
            state.token = next;
    }
    // The file as the sync leaves it: a replacement is a new file of the same name.
    state.file = outcome_.fileWritten ? BoundFileOf(eventFile) : file;
    // Saved even when a request failed, because those that succeeded have to be known next time. A
    // failure to save is told in stateError and does not make the sync itself fail.
    if (state != stored) {
        if (!WriteStateFile(statePath, StateText(state, collection), &error))
            outcome_.stateError = error;
    }
    outcome_.error = firstFailure;
    return firstFailure.isEmpty() && outcome_.kept.isEmpty() && outcome_.conflicts.isEmpty();
}

} // namespace

SyncOutcome SyncEvents(const QString& eventFile, const QDateTime& now, const SyncTarget& target) {
    SyncOutcome outcome;
    if (const auto refused = RefusedCollectionUrl(target.server.collection)) {
        outcome.error = *refused;
        return outcome;
    }
    // Two syncs of one collection at once would each take the other's changes for the server's
    // or the file's: the second waits for the first, and gives up after a while.
    const QString statePath = StatePath(target);
    // The lock file lies beside the state, so its folder must exist first. It is closed to other
    // users when it is made here; the permissions of an existing one are left alone.
    const QString folder = QFileInfo(statePath).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Held until this function returns, when its destructor releases it; that covers reading the
    // state as well as saving it.
    QLockFile lock(statePath + QStringLiteral(".lock"));
    // Waits as long as the server's timeout, 30 seconds unless the target says otherwise.
    if (!lock.tryLock(target.server.timeoutMs)) {
        // LockFailedError means that somebody else holds the lock; other errors, such as a folder
        // that cannot be written, would not pass by waiting.
        outcome.error = lock.error() == QLockFile::LockFailedError
                            ? QStringLiteral("another sync of this collection is running; "
                                             "nothing was changed. Sync again when it has ended.")
                            : statePath + QStringLiteral(".lock: the sync's lock cannot be made; "
                                                         "nothing was changed.");
        return outcome;
    }
    SyncRun run(target, outcome);
    outcome.synced = run.Run(eventFile, now);
    outcome.requests = run.RequestCount();
    return outcome;
}

QString SyncSummary(const SyncOutcome& outcome, const QUrl& collection) {
    // Without the user part of the address, which does not belong in a message.
    const QString shown = collection.toDisplayString(QUrl::RemoveUserInfo);
    // A run that ended with conflicts or kept resources but no error goes on to the counts, under
    // "Not all synced:".
    if (!outcome.synced && !outcome.error.isEmpty())
        return QStringLiteral("Not synced with ") + shown + QStringLiteral(": ") + outcome.error;
    // Each arg fills the lowest number still open, so the order of the calls has to follow the
    // numbers in the text.
    QString text =
        QStringLiteral("%1 %2 with %3: in the file %4 changed, %5 added, %6 deleted; "
                       "on the server %7 created, %8 changed, %9 deleted")
            .arg(outcome.synced ? QStringLiteral("Synced") : QStringLiteral("Not all synced:"))
            .arg(Counted(outcome.events, QStringLiteral("event")))
            .arg(shown)
            .arg(outcome.broughtIn)
            .arg(outcome.added)
            .arg(outcome.removed)
            .arg(outcome.created)
            .arg(outcome.changed)
            .arg(outcome.deleted);
    if (!outcome.conflicts.isEmpty())
        text += QStringLiteral(", %1 changed on both sides")
                    .arg(Counted(outcome.conflicts.size(), QStringLiteral("event")));
    if (!outcome.kept.isEmpty())
        text += QStringLiteral(", %1 left as it is on the server")
                    .arg(Counted(outcome.kept.size(), QStringLiteral("resource")));
    return text +
           QStringLiteral(" (%1).").arg(Counted(outcome.requests, QStringLiteral("request")));
}
