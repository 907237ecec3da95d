#pragma once

#include "DavClient.h"
#include "DavParts.h"
#include "HeldFile.h"
#include "Publish.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

// What publishing and syncing share of talking to one collection and of the state kept of it.

// The state file of a collection for its user in the target's state folder, ending in suffix.
QString CollectionStatePath(const PublishTarget& target, const QString& suffix);

// The event file a collection mirrors: its absolute path and which file it is.
struct BoundFile {
    QString path; // empty: none recorded
    FileId id;
    bool operator==(const BoundFile&) const = default;
};
BoundFile BoundFileOf(const QString& eventFile);
// One file however it is named now: by its path, or by its device and inode when it was
// renamed.
bool SameBoundFile(const BoundFile& a, const BoundFile& b);
// The state's line of the bound file, and back; nullopt for a line of no such form.
QByteArray BoundFileLine(const BoundFile& file);
std::optional<BoundFile> ParseBoundFileLine(const QByteArray& line);

// What a listing of the collection found.
struct CollectionListing {
    std::map<QString, QByteArray> etags; // member -> ETag of a valid form
    std::set<QString> unusable;          // members whose ETag has no valid form
    QByteArray token;                    // the sync token, when asked for and given
};

// The collection of a run and its client: a failure is said in error (and a refused login in
// loginRefused), a listing the server answered sets loggedIn.
class DavCollection {
public:
    DavCollection(const PublishTarget& target, QString& error, bool& loginRefused, bool& loggedIn);

    DavClient& Client() { return client_; }
    int RequestCount() const { return client_.RequestCount(); }
    const QUrl& Url() const { return collection_; }
    QString Shown() const { return collection_.toDisplayString(QUrl::RemoveUserInfo); }
    QUrl UrlOf(const QString& name) const;
    // The member of the collection an href names, or empty when it is none: another origin,
    // another path, or the collection itself.
    QString MemberName(const QByteArray& href) const;

    bool Fail(const QString& text) {
        error_ = text;
        return false;
    }
    // A failed answer of the collection's: the reason in words of the user's.
    bool FailAnswer(const DavResponse& response, const QString& doing);

    // Lists the members and their ETags (and the sync token, withToken), for a collection of
    // about resources; one that has moved is used where it is now. tooLongWhy follows the
    // limit in the words for a listing too long.
    bool List(bool withToken, std::size_t resources, const QString& tooLongWhy,
              CollectionListing& listing);
    // Fetches the resources named, a batch at a time; take is given each one asked for as it
    // comes.
    bool Fetch(const std::vector<QString>& names,
               const std::function<void(const QString&, DavEntry&&)>& take);

private:
    const PublishTarget& target_;
    QString& error_;
    bool& loginRefused_;
    bool& loggedIn_;
    DavClient client_;
    QUrl collection_;
};
