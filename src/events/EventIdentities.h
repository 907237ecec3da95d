#pragma once

#include "EventRecord.h"
#include "FileReplacement.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileDevice;

// Every event of a file has an identity of its own, which the record has no room for: it is kept
// beside the file, under the state folder, keyed by the file's path, with what recognises each
// event (a digest of its record and its date text). The side file is a help only: losing it
// loses the identities, never an event, and one that does not describe the file as it is now
// (another program changed it, a run ended between the two renames) is matched to it again.
//
// An identity has the form of the export's UIDs: 32 hex digits, "-" and a number added where
// the digits are taken. A new one is the hash of the event's date, repetition and message, so a
// file that never had a side file keeps the names its events were always published by.

// What recognises one event.
struct EventMark {
    quint64 digest = 0; // of the record's bytes
    std::array<char, DateLength> date{};
    bool operator==(const EventMark&) const = default;
};

EventMark MarkOf(QByteArrayView record);

// An identity, held as its 16 bytes and its number, so a large file's cost little memory.
struct EventIdentity {
    std::array<char, 16> stem{};
    quint32 number = 0; // "-number" after the digits; 0 for none
    bool known = false; // false: none yet
    bool operator==(const EventIdentity&) const = default;

    // "<32 hex digits>" or "<32 hex digits>-<number>"; empty for none.
    QByteArray Text() const;
    // nullopt for a text of another form.
    static std::optional<EventIdentity> FromText(QByteArrayView text);
};

// What a side file holds: the marks and identities of the events, in the file's order.
struct StoredIdentities {
    std::vector<EventMark> marks;
    std::vector<EventIdentity> ids;
};

// The digest of a file's events that a side file's header holds: their marks' digests folded in
// their order, from EventsDigestStart, so a load can tell whether the side file describes the
// file without holding its entries.
inline constexpr quint64 EventsDigestStart = 0;
quint64 FoldEventsDigest(quint64 folded, quint64 markDigest);

// A whole side file, its entries read where they lie: a large file's identities need not all be
// in memory at once.
class IdentityFileReader {
public:
    // nullopt when there is none, or it is damaged or another file's.
    static std::optional<IdentityFileReader> Open(const QString& eventFile);
    quint64 Count() const { return count_; }
    quint64 EventsDigest() const { return digest_; }
    bool Describes(quint64 count, quint64 eventsDigest) const {
        return count_ == count && digest_ == eventsDigest;
    }
    // Appends entries first to first + count - 1 (counted from 0) to out; false when they cannot
    // be read. Threads may read at once.
    bool Read(quint64 first, quint64 count, StoredIdentities& out) const;

private:
    std::shared_ptr<QFileDevice> file_;
    quint64 count_ = 0, digest_ = 0;
    qint64 entriesAt_ = 0;
};

// A side file written an entry at a time, replacing the old one only at Commit.
class IdentityFileWriter {
public:
    // count entries will follow, of events whose digest is eventsDigest.
    bool Begin(const QString& eventFile, quint64 count, quint64 eventsDigest,
               QString* error = nullptr);
    bool Add(const EventMark& mark, const EventIdentity& id, QString* error = nullptr);
    bool Commit(QString* error = nullptr);

private:
    bool Flush(QString* error);
    FileReplacement out_;
    QString path_;
    QByteArray buffer_;
    quint64 count_ = 0, added_ = 0, checksum_ = 0;
};

// The side file of the event file at path.
QString IdentityFilePath(const QString& eventFile);
// nullopt when there is none or it is damaged.
std::optional<StoredIdentities> ReadIdentities(const QString& eventFile);
// Written in one step; a link where the side file belongs is never written through.
bool WriteIdentities(const QString& eventFile, const StoredIdentities& identities,
                     QString* error = nullptr);

// The identities of the events marked now, from what was stored: every event whose record is
// unchanged keeps its identity (identical records matched in their order), and so does one
// changed in place, at the same position with the same date. The others are left empty.
std::vector<EventIdentity> MatchIdentities(const StoredIdentities* stored,
                                           const std::vector<EventMark>& now);

// Whether an event counts for the export's numbering of identical events.
using CountedEvent = std::function<bool(QByteArrayView record)>;
bool EnabledEvent(QByteArrayView record);

// Gives every empty identity a new one, unique in the list: the hash of the record (recordOf
// gives the bytes of event i, counted from 0; nullopt when it cannot be read), the n-th
// identical counted event "-n" added, as the export has always named them; the counted events
// first, so a file whose identities are all new is named exactly as the export named it.
void FillNewIdentities(std::vector<EventIdentity>& ids,
                       const std::function<std::optional<QByteArray>(qsizetype)>& recordOf,
                       const CountedEvent& counted = EnabledEvent);

// New identities for the events of a file that has none, as FillNewIdentities gives them, without
// one held for every event: a look over the file finds the few events whose stem another may
// share, and numbers only those; every other event is its stem alone, made when it is asked for.
class NewIdentities {
public:
    // Of the events of records 2 to n of file; false when one cannot be read. With have, the
    // events that have an identity there get none, and no new one takes theirs.
    bool Prepare(QFileDevice& file, qint64 n, const CountedEvent& counted = EnabledEvent,
                 const std::vector<EventIdentity>* have = nullptr);
    // The number of event i (counted from 0), 0 for none. Threads may ask at once.
    quint32 NumberOf(qint64 i) const;
    // The identity of event i, whose record is given.
    EventIdentity Of(qint64 i, QByteArrayView record) const;

private:
    std::vector<std::pair<qint64, quint32>> numbered_; // by event, those with a number
};

// The hash part of a new identity: the first 16 bytes of the SHA-256 of the record's date,
// repetition and trimmed message, in hex.
QByteArray IdentityStem(QByteArrayView record);

// Event i (counted from 0) of a file of fixed records, for FillNewIdentities: read in runs of
// records, so the events asked for in their order cost few reads.
std::function<std::optional<QByteArray>(qsizetype)> EventsOfFile(QFileDevice& file);

// The marks of records 2 to n of a file (its events), read in runs; nullopt, with the reason in
// error, when a read fails.
std::optional<std::vector<EventMark>> MarksOfFile(QFileDevice& file, qint64 n,
                                                  QString* error = nullptr);
// The digest of those events as FoldEventsDigest makes it; nullopt when a read fails.
std::optional<quint64> EventsDigestOfFile(QFileDevice& file, qint64 n);

// The identities of the events of the event file eventFile, whose n records (header included)
// file reads: what its side file says where that describes it, else matched and filled. stored,
// when given, receives them with their marks. With partial, a file whose later records cannot
// be read gives those of the events before them (error saying why).
std::optional<std::vector<EventIdentity>>
IdentitiesOfFile(QFileDevice& file, qint64 n, const QString& eventFile,
                 const CountedEvent& counted = EnabledEvent, StoredIdentities* stored = nullptr,
                 QString* error = nullptr, bool partial = false);
