#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <memory>

// Publishing the events of an event file to a calendar collection on a CalDAV server: each
// event the export writes becomes one resource "<UID stem>.ics" holding its VEVENTs. A run puts
// what is missing, replaces what changed and deletes what it put there before for events no
// longer in the file; nothing else in the collection is touched. What it put there is known by
// the resource's name (the form of the export's UIDs) and its PRODID.
//
// Which ETag and content each resource had when this machine last put it is kept in a state
// file per collection and user, so an unchanged run asks the server for its ETags only and a
// resource changed there since is never overwritten (If-Match). Without that file (lost, or
// another machine publishing) the server's resources are fetched to tell which are ours, and
// those that differ from the file are put once more. A resource whose ETag moved (a put whose
// answer was lost, a 412) is fetched: when it holds what this file put or would put, its ETag
// is taken and the run goes on; only a change made elsewhere is kept.
//
// The state also records which event file the collection mirrors (its absolute path and which
// file it is); another file is refused unless it is to replace it. A collection without a state
// is taken over by the file published to it.

struct PublishTarget {
    QUrl collection;
    QString user;
    QString password;
    int timeoutMs = 30000;
    QString stateFolder; // where the state files live
    // Set from another thread, it ends the run at once (as a failure).
    std::shared_ptr<const std::atomic<bool>> stop;
    // The collection is to mirror this file even when another file was published to it.
    bool replace = false;
};

struct PublishOutcome {
    bool published = false; // everything is as the file has it
    int events = 0;
    int resources = 0; // the events' VEVENTs, one resource each
    int created = 0, changed = 0, deleted = 0, unchanged = 0;
    int requests = 0;
    bool loggedIn = false;     // the server took the login and showed the collection
    bool loginRefused = false; // the server refused the user or the password
    QStringList kept;          // each resource left as it was, with the reason
    QString error;             // why the run failed as a whole
    // Refused: the collection mirrors this other event file; nothing was sent. Publishing with
    // PublishTarget::replace makes it mirror the file given instead.
    QString otherFile;
    QString replacedFile; // the file whose events the collection held before this run
    // Why what this run put could not be kept in the state (the run itself may have done all).
    QString stateError;
    QString stateNotice; // the state found could not be used and was moved aside: where
};

PublishOutcome PublishEvents(const QString& eventFile, const QDateTime& now,
                             const PublishTarget& target);

// "1 event", "2 events".
QString Counted(qsizetype count, const QString& thing);

// The outcome in one line: the counts when it published, else the reason.
QString PublishSummary(const PublishOutcome& outcome, const QUrl& collection);

// The secret service's key of a collection's password: the user at the collection's address.
QString PublishSecretKey(const QUrl& collection, const QString& user);
