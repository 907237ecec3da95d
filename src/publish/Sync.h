#pragma once

#include "EventRecord.h"
#include "Publish.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// Two-way sync of an event file with a calendar collection: what changed on the server since
// the last sync comes into the file, what changed in the file goes to the server. The state of
// the last sync (each resource's href, ETag, the digest of what the server held and of the
// event as the file held it) tells which side changed; an ETag that moved with the same content
// is no change. The file is changed through the change path of the tool's add, set and delete,
// in one replacement, every identity kept; a sync with nothing changed on either side asks the
// server once and writes nothing.

struct SyncTarget {
    PublishTarget server; // its replace is not used: a sync never takes another file's place
    EventRecord defaults; // what an event new from the server gets beside what it says
    bool force = false;   // past the guards against a server emptied and mass deletions
    // Asked when the sync would delete more than half the file's events; false refuses.
    std::function<bool(qsizetype deletions, qsizetype events)> allowDeletions;
};

struct SyncOutcome {
    bool synced = false;                                      // both sides hold the same events
    int events = 0;                                           // the file's, after the sync
    int broughtIn = 0, added = 0, removed = 0;                // in the file: changed, new, deleted
    int created = 0, changed = 0, deleted = 0, unchanged = 0; // on the server
    int requests = 0;
    int bothKept = 0; // events changed on both sides, kept in both versions on both sides
    bool fileWritten = false;
    bool loggedIn = false, loginRefused = false;
    QStringList conflicts; // events changed on both sides, each named with what became of it
    QStringList kept;      // resources left as they are, with the reason
    QString error;         // why the sync failed as a whole
    bool refused = false;  // by a guard or the collection's file: the user has to decide
    QString stateError, stateNotice;
};

SyncOutcome SyncEvents(const QString& eventFile, const QDateTime& now, const SyncTarget& target);

// The outcome in one line: the counts when it synced, else the reason.
QString SyncSummary(const SyncOutcome& outcome, const QUrl& collection);
