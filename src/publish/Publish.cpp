#include "Publish.h"

#include "DavClient.h"
#include "FileReplacement.h"
#include "ICalendar.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <map>
#include <set>

namespace {

constexpr char DavNs[] = "DAV:";
constexpr char CalDavNs[] = "urn:ietf:params:xml:ns:caldav";
// Requests at a time: enough to hide the round trips, few enough for a small server.
constexpr int InFlight = 4;
// Resources fetched by one calendar-multiget.
constexpr int FetchBatch = 100;

// A resource as we put it: its body, and the digest of what it says (DTSTAMP, the moment of
// the export, left out, so an unchanged event gives the same digest at every run).
struct Resource {
    QByteArray body;
    QByteArray digest;
};

QByteArray DigestOf(const QByteArray& body) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qsizetype at = 0; at < body.size();) {
        qsizetype end = body.indexOf('\n', at);
        end = end < 0 ? body.size() : end + 1;
        const QByteArrayView line(body.constData() + at, end - at);
        if (!line.startsWith("DTSTAMP:"))
            hash.addData(line);
        at = end;
    }
    return hash.result().toHex().first(32);
}

QByteArray BodyOf(QByteArrayView vevent) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:" + CalendarProdId() +
           "\r\nCALSCALE:GREGORIAN\r\n" + vevent.toByteArray() + "END:VCALENDAR\r\n";
}

// A calendar resource holds the VEVENTs of one UID only, so an event written a year at a time
// becomes one resource a year, each named by its VEVENT's UID (without "@" and the program's
// id): the VEVENTs of the event with those names.
std::vector<std::pair<QString, QByteArrayView>> VEventsByUid(const CalendarEvent& event) {
    std::vector<std::pair<QString, QByteArrayView>> parts;
    const QByteArray& text = event.vevents;
    constexpr QByteArrayView begin = "BEGIN:VEVENT\r\n";
    for (qsizetype at = text.indexOf(begin); at >= 0;) {
        const qsizetype next = text.indexOf(begin, at + begin.size());
        const QByteArrayView vevent =
            QByteArrayView(text).sliced(at, (next < 0 ? text.size() : next) - at);
        const qsizetype uid = vevent.indexOf("\r\nUID:");
        const qsizetype end = uid < 0 ? -1 : vevent.indexOf('@', uid);
        const QByteArray name =
            uid < 0 || end < 0 ? event.uid : vevent.sliced(uid + 6, end - uid - 6).toByteArray();
        parts.emplace_back(QString::fromLatin1(name) + QStringLiteral(".ics"), vevent);
        at = next;
    }
    return parts;
}

// The names our resources have: a UID of the export (its stem, the number of an identical
// event, the year) and ".ics".
bool OurName(const QString& name) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}(-[0-9]+)*\\.ics$"));
    return form.match(name).hasMatch();
}

// Whether a resource's body was written by us: its PRODID is ours (lines unfolded first, as a
// server may fold them anew).
bool OurBody(QByteArray body) {
    body.replace("\r\n ", "").replace("\r\n\t", "").replace("\n ", "").replace("\n\t", "");
    return body.contains("\nPRODID:" + CalendarProdId() + "\r\n") ||
           body.contains("\nPRODID:" + CalendarProdId() + "\n");
}

// What this machine last put at a collection: each resource's ETag and digest.
struct KnownResource {
    QByteArray etag;
    QByteArray digest;
    bool operator==(const KnownResource&) const = default;
};
using KnownResources = std::map<QString, KnownResource>;

constexpr char StateHeader[] = "tamsel publish state 1";

QString StatePath(const PublishTarget& target) {
    const QByteArray key =
        target.collection.toString(QUrl::FullyEncoded).toUtf8() + '\n' + target.user.toUtf8();
    return target.stateFolder + '/' +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().first(32)) +
           QStringLiteral(".state");
}

// The state is a help, never required: a file that cannot be read is as none.
KnownResources ReadState(const PublishTarget& target) {
    KnownResources known;
    QFile file(StatePath(target));
    if (!file.open(QIODevice::ReadOnly))
        return known;
    if (file.readLine().trimmed() != StateHeader ||
        file.readLine().trimmed() != target.collection.toString(QUrl::FullyEncoded).toUtf8())
        return known;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().chopped(1).split('\t');
        if (fields.size() == 3 && OurName(QString::fromLatin1(fields[0])))
            known[QString::fromLatin1(fields[0])] = {fields[1], fields[2]};
    }
    return known;
}

bool WriteState(const PublishTarget& target, const KnownResources& known, QString* error) {
    if (!QDir().mkpath(target.stateFolder)) {
        *error = target.stateFolder + QStringLiteral(": the folder cannot be made.");
        return false;
    }
    QFile::setPermissions(target.stateFolder,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray text = QByteArray(StateHeader) + '\n' +
                      target.collection.toString(QUrl::FullyEncoded).toUtf8() + '\n';
    for (const auto& [name, resource] : known) {
        // An ETag is a quoted string; one that could break the lines is not kept.
        if (resource.etag.contains('\t') || resource.etag.contains('\n'))
            continue;
        text += name.toLatin1() + '\t' + resource.etag + '\t' + resource.digest + '\n';
    }
    FileReplacement replacement;
    return replacement.Begin(StatePath(target), FileReplacement::Target::MayBeNew, error) &&
           replacement.Write(text, error) && replacement.Commit(error);
}

// One resource of a multistatus answer.
struct DavEntry {
    QString path; // decoded
    QByteArray etag;
    bool calendar = false;
    QByteArray data;
};

std::vector<DavEntry> ReadMultistatus(const QByteArray& body, const QUrl& base, bool* ok) {
    std::vector<DavEntry> entries;
    QXmlStreamReader xml(body);
    DavEntry entry;
    bool inResponse = false, propstatOk = true;
    DavEntry props;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto ns = xml.namespaceUri();
        const auto name = xml.name();
        if (xml.isStartElement()) {
            if (ns == QLatin1String(DavNs) && name == QLatin1String("response")) {
                inResponse = true;
                entry = {};
            } else if (!inResponse) {
                continue;
            } else if (ns == QLatin1String(DavNs) && name == QLatin1String("href")) {
                entry.path = base.resolved(QUrl(xml.readElementText().trimmed())).path();
            } else if (ns == QLatin1String(DavNs) && name == QLatin1String("propstat")) {
                props = {};
                propstatOk = true;
            } else if (ns == QLatin1String(DavNs) && name == QLatin1String("status")) {
                propstatOk = xml.readElementText().contains(QLatin1String(" 200"));
            } else if (ns == QLatin1String(DavNs) && name == QLatin1String("getetag")) {
                props.etag = xml.readElementText().trimmed().toUtf8();
            } else if (ns == QLatin1String(CalDavNs) && name == QLatin1String("calendar")) {
                props.calendar = true;
            } else if (ns == QLatin1String(CalDavNs) && name == QLatin1String("calendar-data")) {
                props.data = xml.readElementText().toUtf8();
            }
        } else if (xml.isEndElement() && inResponse) {
            if (ns == QLatin1String(DavNs) && name == QLatin1String("propstat") && propstatOk) {
                entry.etag = props.etag.isEmpty() ? entry.etag : props.etag;
                entry.calendar = entry.calendar || props.calendar;
                entry.data = props.data.isEmpty() ? entry.data : props.data;
            } else if (ns == QLatin1String(DavNs) && name == QLatin1String("response")) {
                entries.push_back(entry);
                inResponse = false;
            }
        }
    }
    *ok = !xml.hasError();
    return entries;
}

QString WithSlash(QString path) {
    return path.endsWith('/') ? path : path + '/';
}

class Run {
public:
    Run(const PublishTarget& target, PublishOutcome& outcome)
        : target_(target), outcome_(outcome),
          client_(target.user, target.password, target.timeoutMs, target.stop) {
        collection_ = target.collection;
        collection_.setPath(WithSlash(collection_.path()));
    }

    bool Publish(std::map<QString, Resource> wanted);
    int RequestCount() const { return client_.RequestCount(); }

private:
    bool Fail(const QString& text) {
        outcome_.error = text;
        return false;
    }
    // A failed answer of the collection's: the reason in words of the user's.
    bool FailAnswer(const DavResponse& response, const QString& doing);
    QUrl UrlOf(const QString& name) const {
        QUrl url = collection_;
        url.setPath(collection_.path() + name);
        return url;
    }
    bool ListCollection(std::map<QString, QByteArray>& etags);
    bool FetchOwnership(const std::vector<QString>& names, KnownResources& known,
                        std::set<QString>& foreign);

    const PublishTarget& target_;
    PublishOutcome& outcome_;
    DavClient client_;
    QUrl collection_;
};

bool Run::FailAnswer(const DavResponse& response, const QString& doing) {
    const QString shown = collection_.toDisplayString(QUrl::RemoveUserInfo);
    if (response.status == 401 || response.status == 403) {
        outcome_.loginRefused = response.status == 401;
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
        return Fail(shown + QStringLiteral(": ") + response.error + '.');
    return Fail(shown + QStringLiteral(": ") + doing + QStringLiteral(" failed (") +
                response.StatusText() + QStringLiteral(")."));
}

bool Run::ListCollection(std::map<QString, QByteArray>& etags) {
    DavRequest request{"PROPFIND",
                       collection_,
                       {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}},
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                       "<D:prop><D:resourcetype/><D:getetag/></D:prop></D:propfind>\n"};
    const DavResponse response = client_.Send(request);
    if (response.status != 207)
        return FailAnswer(response, QStringLiteral("listing the collection"));
    // A collection that has moved is used where it is now.
    if (response.url.isValid() && response.url != collection_) {
        collection_ = response.url;
        collection_.setPath(WithSlash(collection_.path()));
    }
    bool ok = false;
    const std::vector<DavEntry> entries = ReadMultistatus(response.body, collection_, &ok);
    if (!ok)
        return Fail(collection_.toDisplayString(QUrl::RemoveUserInfo) +
                    QStringLiteral(": the server's answer is not a WebDAV listing."));
    const QString base = collection_.path();
    bool isCalendar = false;
    for (const DavEntry& entry : entries) {
        if (WithSlash(entry.path) == base) {
            isCalendar = entry.calendar;
        } else if (entry.path.startsWith(base)) {
            const QString name = entry.path.mid(base.size());
            if (!name.isEmpty() && !name.contains('/'))
                etags[name] = entry.etag;
        }
    }
    outcome_.loggedIn = true;
    if (!isCalendar)
        return Fail(collection_.toDisplayString(QUrl::RemoveUserInfo) +
                    QStringLiteral(" is not a calendar collection."));
    return true;
}

bool Run::FetchOwnership(const std::vector<QString>& names, KnownResources& known,
                         std::set<QString>& foreign) {
    for (std::size_t from = 0; from < names.size(); from += FetchBatch) {
        QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<C:calendar-multiget xmlns:D=\"DAV:\" "
                          "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                          "<D:prop><D:getetag/><C:calendar-data/></D:prop>";
        std::set<QString> asked;
        for (std::size_t i = from; i < std::min(names.size(), from + FetchBatch); ++i) {
            body += "<D:href>" + UrlOf(names[i]).path(QUrl::FullyEncoded).toUtf8() + "</D:href>";
            asked.insert(names[i]);
        }
        body += "</C:calendar-multiget>\n";
        const DavResponse response =
            client_.Send({"REPORT",
                          collection_,
                          {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}},
                          body});
        if (response.status != 207)
            return FailAnswer(response, QStringLiteral("fetching its resources"));
        bool ok = false;
        for (const DavEntry& entry : ReadMultistatus(response.body, collection_, &ok)) {
            const QString name = entry.path.mid(collection_.path().size());
            if (!asked.erase(name))
                continue;
            if (OurBody(entry.data)) {
                // The digest of what this machine put, when it knew that much.
                const auto k = known.find(name);
                known[name] = {entry.etag, k == known.end() ? QByteArray() : k->second.digest};
            } else {
                foreign.insert(name);
            }
        }
        // What the server did not give is not taken for ours.
        foreign.insert(asked.begin(), asked.end());
    }
    return true;
}

bool Run::Publish(std::map<QString, Resource> wanted) {
    std::map<QString, QByteArray> onServer;
    if (!ListCollection(onServer))
        return false;
    const KnownResources stored = ReadState(target_);
    KnownResources known = stored;
    // What is no longer there is no longer ours to compare with.
    for (auto it = known.begin(); it != known.end();)
        it = onServer.count(it->first) ? std::next(it) : known.erase(it);
    // Resources of our names that this machine did not put (or whose ETag it never learnt):
    // their bodies tell whether they are ours.
    std::vector<QString> unsure;
    for (const auto& [name, etag] : onServer)
        if (OurName(name) && (!known.count(name) || known[name].etag.isEmpty()))
            unsure.push_back(name);
    std::set<QString> foreign;
    if (!FetchOwnership(unsure, known, foreign))
        return false;

    enum class Kind { Create, Change, Delete };
    struct Step {
        Kind kind;
        QString name;
    };
    std::vector<Step> steps;
    std::vector<DavRequest> requests;
    for (const auto& [name, resource] : wanted) {
        const auto k = known.find(name);
        if (foreign.count(name)) {
            outcome_.kept << name + QStringLiteral(": a resource of that name that was not "
                                                   "published from here is on the server; kept "
                                                   "as it is.");
        } else if (!onServer.count(name)) {
            steps.push_back({Kind::Create, name});
            requests.push_back(
                {"PUT",
                 UrlOf(name),
                 {{"If-None-Match", "*"}, {"Content-Type", "text/calendar; charset=utf-8"}},
                 resource.body});
        } else if (k != known.end() && k->second.digest == resource.digest) {
            ++outcome_.unchanged;
        } else if (k != known.end()) {
            steps.push_back({Kind::Change, name});
            requests.push_back(
                {"PUT",
                 UrlOf(name),
                 {{"If-Match", k->second.etag}, {"Content-Type", "text/calendar; charset=utf-8"}},
                 resource.body});
        }
    }
    for (const auto& [name, resource] : known) {
        if (wanted.count(name))
            continue;
        steps.push_back({Kind::Delete, name});
        requests.push_back({"DELETE", UrlOf(name), {{"If-Match", resource.etag}}, {}});
    }

    const std::vector<DavResponse> answers = client_.Send(requests, InFlight);
    QString firstFailure;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const DavResponse& answer = answers[i];
        if (answer.Succeeded()) {
            if (step.kind == Kind::Delete) {
                known.erase(step.name);
                ++outcome_.deleted;
            } else {
                known[step.name] = {answer.etag, wanted[step.name].digest};
                ++(step.kind == Kind::Create ? outcome_.created : outcome_.changed);
            }
        } else if (answer.status == 412) {
            outcome_.kept << step.name +
                                 (step.kind == Kind::Create
                                      ? QStringLiteral(": put on the server by someone else "
                                                       "meanwhile")
                                      : QStringLiteral(": changed on the server by someone else "
                                                       "since the last publish")) +
                                 QStringLiteral(" (412 Precondition Failed); kept as it is, "
                                                "until it is deleted there.");
        } else if (firstFailure.isEmpty()) {
            if (answer.status == 401 || answer.status == 403 || answer.status == 0) {
                FailAnswer(answer, QString());
                firstFailure = outcome_.error;
            } else {
                firstFailure =
                    step.name + QStringLiteral(": ") + QString::fromLatin1(requests[i].method) +
                    QStringLiteral(" failed (") + answer.StatusText() + QStringLiteral(").");
            }
        }
    }
    QString stateError;
    if (known != stored && !WriteState(target_, known, &stateError) && firstFailure.isEmpty())
        firstFailure = stateError;
    outcome_.error = firstFailure;
    return firstFailure.isEmpty() && outcome_.kept.isEmpty();
}

} // namespace

PublishOutcome PublishEvents(const QString& eventFile, const QDateTime& now,
                             const PublishTarget& target) {
    PublishOutcome outcome;
    if (const auto refused = RefusedCollectionUrl(target.collection)) {
        outcome.error = *refused;
        return outcome;
    }
    std::map<QString, Resource> wanted;
    QString error;
    const bool read = ForEachCalendarEvent(
        eventFile, now,
        [&](const CalendarEvent& event) {
            ++outcome.events;
            for (const auto& [name, vevent] : VEventsByUid(event)) {
                const QByteArray body = BodyOf(vevent);
                wanted[name] = {body, DigestOf(body)};
            }
            return true;
        },
        &error);
    if (!read) {
        outcome.error = error;
        return outcome;
    }
    outcome.resources = static_cast<int>(wanted.size());
    Run run(target, outcome);
    outcome.published = run.Publish(std::move(wanted));
    outcome.requests = run.RequestCount();
    return outcome;
}

QString PublishSummary(const PublishOutcome& outcome, const QUrl& collection) {
    const QString shown = collection.toDisplayString(QUrl::RemoveUserInfo);
    if (!outcome.published && !outcome.error.isEmpty())
        return QStringLiteral("Not published to ") + shown + QStringLiteral(": ") + outcome.error;
    // The counts are of resources: an event written a year at a time is one a year.
    const auto counted = [](qint64 n, const char* one, const char* many) {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
    };
    QString text = QStringLiteral("%1 %2 to %3 as %4: %5 created, %6 changed, "
                                  "%7 deleted, %8 unchanged")
                       .arg(outcome.published ? QStringLiteral("Published")
                                              : QStringLiteral("Not all published:"))
                       .arg(counted(outcome.events, "event", "events"))
                       .arg(shown)
                       .arg(counted(outcome.resources, "resource", "resources"))
                       .arg(outcome.created)
                       .arg(outcome.changed)
                       .arg(outcome.deleted)
                       .arg(outcome.unchanged);
    if (!outcome.kept.isEmpty())
        text += QStringLiteral(", %1 kept as they are on the server").arg(outcome.kept.size());
    return text + QStringLiteral(" (%1).").arg(counted(outcome.requests, "request", "requests"));
}

QString PublishSecretKey(const QUrl& collection, const QString& user) {
    return user + '@' + collection.toString(QUrl::FullyEncoded);
}
