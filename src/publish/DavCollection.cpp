/*
 * Talks to one calendar collection and keeps the small pieces of state that tie it to a local
 * event file. List asks for the members and their ETags, and Fetch then gets the bodies of chosen
 * members in batches. Both share collection_, which ends in a slash and which List may move to
 * where a redirect led, so UrlOf and MemberName give the new place from then on. Failures come
 * back as false with the words already in the caller's error string.
 */
#include "DavCollection.h"

#include "FileIo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

QString CollectionStatePath(const PublishTarget& target, const QString& suffix) {
    // The newline keeps URL and user apart, as an encoded URL holds none. The URL is the target's
    // own, not one a redirect led to, so the state file keeps its name when List follows a moved
    // collection.
    const QByteArray key =
        target.collection.toString(QUrl::FullyEncoded).toUtf8() + '\n' + target.user.toUtf8();
    return target.stateFolder + '/' +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().first(32)) +
           suffix;
}

BoundFile BoundFileOf(const QString& eventFile) {
    BoundFile bound{QDir::cleanPath(QFileInfo(eventFile).absoluteFilePath()), {}};
    QFile file;
    // A file that can't be opened keeps the zero id, which SameBoundFile takes as unknown.
    if (OpenRegularFileForReading(file, eventFile))
        bound.id = IdOfOpenFile(file).value_or(FileId{});
    return bound;
}

bool SameBoundFile(const BoundFile& a, const BoundFile& b) {
    // An equal path is enough, even with another inode, as after a save that replaces the file.
    // Inode 0 never matches by id, or two unreadable files would pass for one.
    return a.path == b.path || (a.id.inode != 0 && a.id == b.id);
}

// Percent-encoding turns a tab or newline in the path into %09 or %0A, so the line still splits
// into three fields. Device 5, inode 12 and "/home/a b.ics" give "file", "5:12" and
// "/home/a%20b.ics".
QByteArray BoundFileLine(const BoundFile& file) {
    return "file\t" + QByteArray::number(file.id.device) + ':' + QByteArray::number(file.id.inode) +
           '\t' + file.path.toUtf8().toPercentEncoding("/") + '\n';
}

// Expects the line without its newline, which would otherwise end up in the path. An id that is no
// number reads as 0, so the file is then matched by path alone.
std::optional<BoundFile> ParseBoundFileLine(const QByteArray& line) {
    const QList<QByteArray> fields = line.split('\t');
    const QList<QByteArray> id = fields.value(1).split(':');
    if (fields.size() != 3 || fields[0] != "file" || id.size() != 2)
        return std::nullopt;
    return BoundFile{QString::fromUtf8(QByteArray::fromPercentEncoding(fields[2])),
                     {id[0].toULongLong(), id[1].toULongLong()}};
}

DavCollection::DavCollection(const PublishTarget& target, QString& error, bool& loginRefused,
                             bool& loggedIn)
    : target_(target), error_(error), loginRefused_(loginRefused), loggedIn_(loggedIn),
      client_(target.user, target.password, target.timeoutMs, target.stop) {
    collection_ = target.collection;
    // Without the slash, resolving "a.ics" against "/dav/cal" would give "/dav/a.ics", and
    // "/dav/cal2/a.ics" would pass the prefix test in MemberName.
    collection_.setPath(WithSlash(collection_.path()));
}

QUrl DavCollection::UrlOf(const QString& name) const {
    QUrl url = collection_;
    url.setPath(collection_.path() + name);
    return url;
}

// With the collection at "/dav/cal/", the href "/dav/cal/a.ics" gives "a.ics", while "/dav/cal/"
// itself and "/dav/cal/sub/" give an empty name.
QString DavCollection::MemberName(const QByteArray& href) const {
    const QUrl url = collection_.resolved(QUrl::fromEncoded(href));
    if (!url.isValid() || !SameOrigin(url, collection_))
        return {};
    const QString path = url.path();
    const QString base = collection_.path();
    if (!path.startsWith(base))
        return {};
    const QString name = path.mid(base.size());
    return name.contains('/') ? QString() : name;
}

bool DavCollection::FailAnswer(const DavResponse& response, const QString& doing) {
    const QString shown = Shown();
    if (response.status == 401 || response.status == 403) {
        // Both statuses are worded as a refused login, but only 401 sets the flag.
        loginRefused_ = response.status == 401;
        return Fail(QStringLiteral("the server refused the login") +
                    (target_.user.isEmpty() ? QString() : QStringLiteral(" of ") + target_.user) +
                    QStringLiteral(" at ") + shown + QStringLiteral(" (") + response.StatusText() +
                    ')' +
                    (target_.user.isEmpty() ? QStringLiteral("; a user (--user) may be needed.")
                                            : QStringLiteral(".")));
    }
    if (response.status == 404)
        return Fail(QStringLiteral("there is no calendar collection at ") + shown +
                    QStringLiteral(" (404 Not Found)."));
    if (response.status == 0)
        return Fail(shown + QStringLiteral(": ") +
                    (doing.isEmpty() ? QString() : doing + QStringLiteral(": ")) + response.error +
                    '.');
    return Fail(shown + QStringLiteral(": ") + doing + QStringLiteral(" failed (") +
                response.StatusText() + QStringLiteral(")."));
}

// Adds to listing without clearing it, and may have filled it even when the result is false.
bool DavCollection::List(bool withToken, std::size_t resources, const QString& tooLongWhy,
                         CollectionListing& listing) {
    std::vector<DavEntry> entries;
    MultistatusReader reader(ResourceLimit,
                             [&](DavEntry&& entry) { entries.push_back(std::move(entry)); });
    DavRequest request{
        "PROPFIND",
        collection_,
        {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}},
        QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<D:propfind xmlns:D=\"DAV:\" "
                   "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                   "<D:prop><D:resourcetype/><D:getetag/>") +
            (withToken ? "<D:sync-token/></D:prop></D:propfind>\n" : "</D:prop></D:propfind>\n"),
        ListingLimit(resources)};
    const DavResponse response = client_.Send(request);
    // Tested before the status, so a listing cut off by the limit gets its own words. For 1000
    // resources the limit is 8388608 + 4096000 bytes, shown as 11 MB.
    if (response.bodyRefused)
        return Fail(Shown() +
                    QStringLiteral(": the server's listing of the collection is longer than %1 MB")
                        .arg(request.bodyLimit >> 20) +
                    tooLongWhy + QStringLiteral("; not read."));
    if (response.status != 207)
        return FailAnswer(response, QStringLiteral("listing the collection"));
    // A collection that has moved is used where it is now.
    if (response.url.isValid() && response.url != collection_) {
        // Has to come before the entries are read, since their hrefs are resolved and compared
        // against the new address.
        collection_ = response.url;
        collection_.setPath(WithSlash(collection_.path()));
    }
    if (!reader.Feed(response.body) || !reader.Complete())
        return Fail(Shown() + QStringLiteral(": the server's answer is not a WebDAV listing."));
    listing.token = reader.SyncToken();
    bool isCalendar = false;
    for (const DavEntry& entry : entries) {
        const QUrl url = collection_.resolved(QUrl::fromEncoded(entry.href));
        // The collection's own entry, which a server may name without the final slash.
        if (SameOrigin(url, collection_) && WithSlash(url.path()) == collection_.path()) {
            isCalendar = entry.calendar;
        } else if (const QString name = MemberName(entry.href); !name.isEmpty()) {
            // A member without a usable ETag is still recorded as present, but can't be named in
            // an If-Match header.
            if (ValidEtag(entry.etag))
                listing.etags[name] = entry.etag;
            else
                listing.unusable.insert(name);
        }
    }
    // Set before the calendar test, because the server accepted the request even if the address is
    // no calendar.
    loggedIn_ = true;
    if (!isCalendar)
        return Fail(Shown() + QStringLiteral(" is not a calendar collection."));
    return true;
}

// No names means no request and success. Batches are handled in turn, so take may already have
// been called when a later one fails. A resource the server leaves out is no failure: take is just
// not called for it.
bool DavCollection::Fetch(const std::vector<QString>& names,
                          const std::function<void(const QString&, DavEntry&&)>& take) {
    // Resources fetched by one calendar-multiget.
    constexpr std::size_t FetchBatch = 100;
    for (std::size_t from = 0; from < names.size(); from += FetchBatch) {
        QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<C:calendar-multiget xmlns:D=\"DAV:\" "
                          "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                          "<D:prop><D:getetag/><C:calendar-data/></D:prop>";
        std::set<QString> asked;
        for (std::size_t i = from; i < std::min(names.size(), from + FetchBatch); ++i) {
            // The href is the encoded path alone, without scheme or host.
            body += "<D:href>" + UrlOf(names[i]).path(QUrl::FullyEncoded).toUtf8() + "</D:href>";
            asked.insert(names[i]);
        }
        body += "</C:calendar-multiget>\n";
        // Each resource is taken in as it comes and only what is needed of it is kept.
        MultistatusReader reader(ResourceLimit, [&](DavEntry&& entry) {
            const QString name = MemberName(entry.href);
            // Erasing the name lets each one through once per batch, so a repeated or unrequested
            // resource is dropped. An entry can arrive with dataTooLong set and no data.
            if (asked.erase(name))
                take(name, std::move(entry));
        });
        const DavResponse response =
            client_.Send({"REPORT",
                          collection_,
                          {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}},
                          body,
                          qint64(FetchBatch) * ResourceLimit + (1 << 20)});
        if (response.status != 207)
            return FailAnswer(response, QStringLiteral("fetching its resources"));
        if (!reader.Feed(response.body) || !reader.Complete())
            return Fail(Shown() + QStringLiteral(": the server's answer to fetching resources is "
                                                 "not a WebDAV multistatus."));
    }
    return true;
}
