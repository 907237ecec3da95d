#include "Publish.h"

#include "CodePage.h"
#include "DateText.h"
#include "DavClient.h"
#include "DavCollection.h"
#include "DavParts.h"
#include "FileIo.h"
#include "HeldFile.h"
#include "ICalendar.h"
#include "StateFile.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

// Requests at a time: enough to hide the round trips, few enough for a small server.
constexpr int InFlight = 4;

// A resource as we put it: its body, and the digest of what it says (DTSTAMP, the moment of
// the export, left out, so an unchanged event gives the same digest at every run).
struct Resource {
    // The whole VCALENDAR as it is sent in the PUT.
    QByteArray body;
    QByteArray digest;
};

// What this machine last put at a collection: each resource's ETag and digest.
struct KnownResource {
    // Empty when the server gave none with its answer to the PUT; the next run then asks for it.
    QByteArray etag;
    // Empty when the resource is known to be ours but not what it said when put; it then differs
    // from the digest wanted and the resource is put again.
    QByteArray digest;
    bool operator==(const KnownResource&) const = default;
};
using KnownResources = std::map<QString, KnownResource>;

struct PublishState {
    BoundFile file;
    KnownResources resources;
    bool operator==(const PublishState&) const = default;
};

// Version 1 had no file line; such a state is read as one of no file.
constexpr char StateHeaderV1[] = "tamsel publish state 1";
constexpr char StateHeader[] = "tamsel publish state 2";

QString StatePath(const PublishTarget& target) {
    return CollectionStatePath(target, QStringLiteral(".state"));
}

// The state as the file has it; nullopt when it is none of ours for this collection. What a
// server could have forged into it (an ETag that would break a header) is not taken.
std::optional<PublishState> ParseState(QByteArrayView bytes, const PublishTarget& target) {
    PublishState state;
    QList<QByteArray> lines = bytes.toByteArray().split('\n');
    if (lines.size() < 2 || !lines.back().isEmpty())
        return std::nullopt;
    lines.removeLast();
    const QByteArray header = lines[0];
    if ((header != StateHeader && header != StateHeaderV1) ||
        lines[1] != target.collection.toString(QUrl::FullyEncoded).toUtf8())
        return std::nullopt;
    qsizetype at = 2;
    if (header == StateHeader) {
        const auto file = ParseBoundFileLine(lines.value(at++));
        if (!file)
            return std::nullopt;
        state.file = *file;
    }
    for (; at < lines.size(); ++at) {
        const QList<QByteArray> fields = lines[at].split('\t');
        if (fields.size() == 3 && OurName(QString::fromLatin1(fields[0])) &&
            (fields[1].isEmpty() || ValidEtag(fields[1])))
            state.resources[QString::fromLatin1(fields[0])] = {fields[1], fields[2]};
    }
    return state;
}

// The state is a help, never required: one that cannot be used is moved aside (said in
// notice) and taken as none.
PublishState ReadState(const PublishTarget& target, QString* notice) {
    const auto bytes = ReadStateFile(
        StatePath(target),
        [&](QByteArrayView read) { return ParseState(read, target).has_value(); }, notice);
    return bytes ? ParseState(*bytes, target).value_or(PublishState{}) : PublishState{};
}

bool WriteState(const PublishTarget& target, const PublishState& state, QString* error) {
    QByteArray text = QByteArray(StateHeader) + '\n' +
                      target.collection.toString(QUrl::FullyEncoded).toUtf8() + '\n' +
                      BoundFileLine(state.file);
    for (const auto& [name, resource] : state.resources) {
        // Only an ETag of a valid form is kept; it cannot break the lines.
        if (!resource.etag.isEmpty() && !ValidEtag(resource.etag))
            continue;
        text += name.toLatin1() + '\t' + resource.etag + '\t' + resource.digest + '\n';
    }
    return WriteStateFile(StatePath(target), text, error);
}

// A resource as the server holds it now, as far as a run needs to know.
struct ServerResource {
    QByteArray etag; // empty when the server gave none of a valid form
    QByteArray digest;
    bool ours = false;
    bool tooLong = false;
};

// What the file wants at the collection, and which event each resource comes from.
struct Wanted {
    std::map<QString, Resource> resources;
    std::map<QString, QString> events; // resource name -> "Mar 15, 2027 'Dentist'"
};

class Run {
public:
    Run(const PublishTarget& target, PublishOutcome& outcome)
        : target_(target), outcome_(outcome),
          dav_(target, outcome.error, outcome.loginRefused, outcome.loggedIn) {}

    bool Publish(const QString& eventFile, Wanted wanted);
    int RequestCount() const { return dav_.RequestCount(); }

private:
    bool Fail(const QString& text) { return dav_.Fail(text); }
    bool FailAnswer(const DavResponse& response, const QString& doing) {
        return dav_.FailAnswer(response, doing);
    }
    QUrl UrlOf(const QString& name) const { return dav_.UrlOf(name); }
    // A resource named for the user: its event's date and first line, then what happened,
    // the resource's href only as a detail.
    QString Named(const QString& name, QString what) const {
        const auto event = wanted_.events.find(name);
        if (what.endsWith('.'))
            what.chop(1);
        return (event != wanted_.events.end() ? event->second
                                              : QStringLiteral("An event no longer in the file")) +
               QStringLiteral(": ") + what + QStringLiteral(" (") + UrlOf(name).path() +
               QStringLiteral(").");
    }
    void Keep(const QString& name, const QString& why) { outcome_.kept << Named(name, why); }
    bool ListCollection(std::map<QString, QByteArray>& etags, std::set<QString>& unusable);
    bool Fetch(const std::vector<QString>& names, std::map<QString, ServerResource>& got);

    const PublishTarget& target_;
    PublishOutcome& outcome_;
    DavCollection dav_;
    Wanted wanted_;
};

bool Run::ListCollection(std::map<QString, QByteArray>& etags, std::set<QString>& unusable) {
    CollectionListing listing;
    const std::size_t count = wanted_.resources.size();
    if (!dav_.List(false, count,
                   QStringLiteral(", more than a collection for %1 needs")
                       .arg(Counted(count, QStringLiteral("resource"))),
                   listing))
        return false;
    for (const auto& [name, etag] : listing.etags)
        etags[name] = etag;
    // Only a resource of our names whose ETag is of no valid form is of concern.
    for (const QString& name : listing.unusable)
        if (OurName(name))
            unusable.insert(name);
    return true;
}

bool Run::Fetch(const std::vector<QString>& names, std::map<QString, ServerResource>& got) {
    return dav_.Fetch(names, [&](const QString& name, DavEntry&& entry) {
        ServerResource& resource = got[name];
        resource.etag = ValidEtag(entry.etag) ? entry.etag : QByteArray();
        resource.tooLong = entry.dataTooLong;
        resource.ours = !entry.dataTooLong && OurBody(entry.data);
        resource.digest = resource.ours ? DigestOf(entry.data) : QByteArray();
    });
}

bool Run::Publish(const QString& eventFile, Wanted wanted) {
    wanted_ = std::move(wanted);
    const auto& resources = wanted_.resources;
    const PublishState stored = ReadState(target_, &outcome_.stateNotice);
    PublishState state = stored;
    // A collection mirrors one event file; another is refused unless it is to take over.
    const BoundFile file = BoundFileOf(eventFile);
    if (!stored.file.path.isEmpty() && !SameBoundFile(stored.file, file)) {
        if (!target_.replace) {
            outcome_.otherFile = stored.file.path;
            return Fail(dav_.Shown() + QStringLiteral(" holds the events of ") + stored.file.path +
                        QStringLiteral(", published from there; ") + file.path +
                        QStringLiteral(" is not published to it, so that those stay."));
        }
        outcome_.replacedFile = stored.file.path;
    }
    state.file = file;

    std::map<QString, QByteArray> onServer;
    std::set<QString> unusable;
    if (!ListCollection(onServer, unusable))
        return false;
    KnownResources& known = state.resources;
    // What is no longer there is no longer ours to compare with.
    for (auto it = known.begin(); it != known.end();)
        it = onServer.count(it->first) ? std::next(it) : known.erase(it);
    for (const QString& name : unusable)
        Keep(name, QStringLiteral("the server gives it an ETag of no valid form; left as it is."));

    // Resources of our names that this machine did not put (or whose ETag it never learnt):
    // their bodies tell whether they are ours. And ours whose ETag moved since this machine
    // put them, when there is something to write: a change elsewhere, or a put whose answer
    // was lost.
    std::vector<QString> unsure, moved;
    for (const auto& [name, etag] : onServer) {
        const auto k = known.find(name);
        const auto w = resources.find(name);
        if (!OurName(name))
            continue;
        if (k == known.end() || k->second.etag.isEmpty())
            unsure.push_back(name);
        else if (k->second.etag != etag &&
                 (w == resources.end() || w->second.digest != k->second.digest))
            moved.push_back(name);
    }
    std::map<QString, ServerResource> got;
    std::vector<QString> fetch = unsure;
    fetch.insert(fetch.end(), moved.begin(), moved.end());
    if (!Fetch(fetch, got))
        return false;
    // Whether what the server holds is what this file put there, or would put now.
    auto heals = [&](const QString& name, const ServerResource& resource) {
        const auto k = known.find(name);
        const auto w = resources.find(name);
        return resource.ours && !resource.etag.isEmpty() &&
               ((k != known.end() && resource.digest == k->second.digest) ||
                (w != resources.end() && resource.digest == w->second.digest));
    };
    std::set<QString> foreign, changedThere;
    for (const QString& name : unsure) {
        const auto g = got.find(name);
        if (g != got.end() && g->second.ours && !g->second.etag.isEmpty()) {
            known[name] = {g->second.etag, g->second.digest};
        } else if (g != got.end() && g->second.tooLong) {
            unusable.insert(name);
            Keep(name, QStringLiteral("the server gives it as more than %1 KB, far more than an "
                                      "event of ours; left as it is.")
                           .arg(ResourceLimit / 1024));
        } else {
            foreign.insert(name); // what the server did not give is not taken for ours
        }
    }
    for (const QString& name : moved) {
        const auto g = got.find(name);
        if (g != got.end() && heals(name, g->second))
            known[name] = {g->second.etag, g->second.digest};
        else
            changedThere.insert(name);
    }

    enum class Kind { Create, Change, Delete };
    struct Step {
        Kind kind;
        QString name;
    };
    auto requestOf = [&](const Step& step) -> DavRequest {
        const QByteArray type = "text/calendar; charset=utf-8";
        switch (step.kind) {
        case Kind::Create:
            return {"PUT",
                    UrlOf(step.name),
                    {{"If-None-Match", "*"}, {"Content-Type", type}},
                    resources.at(step.name).body,
                    DavRequest::DefaultBodyLimit};
        case Kind::Change:
            return {"PUT",
                    UrlOf(step.name),
                    {{"If-Match", known.at(step.name).etag}, {"Content-Type", type}},
                    resources.at(step.name).body,
                    DavRequest::DefaultBodyLimit};
        case Kind::Delete:
            break;
        }
        return {"DELETE",
                UrlOf(step.name),
                {{"If-Match", known.at(step.name).etag}},
                {},
                DavRequest::DefaultBodyLimit};
    };
    std::vector<Step> steps;
    for (const auto& [name, resource] : resources) {
        const auto k = known.find(name);
        if (unusable.count(name)) {
        } else if (foreign.count(name)) {
            Keep(name, QStringLiteral("a resource of that name that was not published from here "
                                      "is on the server; kept as it is."));
        } else if (changedThere.count(name)) {
            Keep(name, QStringLiteral("changed on the server since the last publish; kept as it "
                                      "is, until it is deleted there."));
        } else if (!onServer.count(name)) {
            steps.push_back({Kind::Create, name});
        } else if (k != known.end() && k->second.digest == resource.digest) {
            ++outcome_.unchanged;
        } else if (k != known.end()) {
            steps.push_back({Kind::Change, name});
        }
    }
    for (const auto& [name, resource] : known) {
        if (resources.count(name))
            continue;
        if (changedThere.count(name))
            Keep(name, QStringLiteral("changed on the server since the last publish; kept as it "
                                      "is, until it is deleted there."));
        else
            steps.push_back({Kind::Delete, name});
    }

    QString firstFailure;
    // A 412 is looked into once: when the resource holds what this file put or would put,
    // its ETag is taken and the step sent again; only a change by another client is kept.
    for (int round = 0; round < 2 && !steps.empty(); ++round) {
        std::vector<DavRequest> requests;
        for (const Step& step : steps)
            requests.push_back(requestOf(step));
        const std::vector<DavResponse> answers = dav_.Client().Send(requests, InFlight);
        std::vector<Step> again;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            const DavResponse& answer = answers[i];
            if (answer.Succeeded()) {
                if (step.kind == Kind::Delete) {
                    known.erase(step.name);
                    ++outcome_.deleted;
                } else {
                    // Without an ETag (or one of no valid form) the next run asks for it.
                    known[step.name] = {answer.etag, resources.at(step.name).digest};
                    ++(step.kind == Kind::Create ? outcome_.created : outcome_.changed);
                }
            } else if (answer.status == 412 && round == 0) {
                again.push_back(step);
            } else if (answer.status == 412) {
                Keep(step.name, QStringLiteral("changed on the server by someone else meanwhile "
                                               "(412 Precondition Failed); kept as it is."));
            } else if (firstFailure.isEmpty()) {
                if (answer.status == 401 || answer.status == 403 || answer.status == 0) {
                    FailAnswer(answer, QString());
                    firstFailure = Named(step.name, outcome_.error);
                } else {
                    firstFailure = Named(step.name, QString::fromLatin1(requests[i].method) +
                                                        QStringLiteral(" failed (") +
                                                        answer.StatusText() + ')');
                }
            }
        }
        steps.clear();
        if (again.empty())
            break;
        std::vector<QString> names;
        for (const Step& step : again)
            names.push_back(step.name);
        got.clear();
        if (!Fetch(names, got)) {
            firstFailure = firstFailure.isEmpty() ? outcome_.error : firstFailure;
            break;
        }
        for (const Step& step : again) {
            const auto g = got.find(step.name);
            const auto w = resources.find(step.name);
            if (g == got.end() && step.kind == Kind::Delete) {
                known.erase(step.name); // gone already
                ++outcome_.deleted;
            } else if (g == got.end() || !heals(step.name, g->second) ||
                       (step.kind == Kind::Create &&
                        (w == resources.end() || g->second.digest != w->second.digest))) {
                Keep(step.name,
                     step.kind == Kind::Create
                         ? QStringLiteral("put on the server by someone else meanwhile (412 "
                                          "Precondition Failed); kept as it is, until it is "
                                          "deleted there.")
                         : QStringLiteral("changed on the server by someone else since the last "
                                          "publish (412 Precondition Failed); kept as it is, "
                                          "until it is deleted there."));
            } else if (w != resources.end() && g->second.digest == w->second.digest) {
                // What the lost answer of an earlier put would have told.
                known[step.name] = {g->second.etag, g->second.digest};
                ++(step.kind == Kind::Create ? outcome_.created : outcome_.changed);
            } else {
                known[step.name] = {g->second.etag, known[step.name].digest};
                steps.push_back({step.kind == Kind::Create ? Kind::Change : step.kind, step.name});
            }
        }
    }
    // The collection is as it is whether or not this is kept; the next run, without it, tells
    // its resources by their content.
    if (state != stored)
        WriteState(target_, state, &outcome_.stateError);
    outcome_.error = firstFailure;
    return firstFailure.isEmpty() && outcome_.kept.isEmpty();
}

} // namespace

QString Counted(qsizetype count, const QString& thing) {
    return QString::number(count) + ' ' + (count == 1 ? thing : thing + 's');
}

PublishOutcome PublishEvents(const QString& eventFile, const QDateTime& now,
                             const PublishTarget& target) {
    PublishOutcome outcome;
    if (const auto refused = RefusedCollectionUrl(target.collection)) {
        outcome.error = *refused;
        return outcome;
    }
    Wanted wanted;
    QString error;
    const bool read = ForEachCalendarEvent(
        eventFile, now,
        [&](const CalendarEvent& event) {
            ++outcome.events;
            const QString named = EventName(event, now.date());
            for (const auto& [name, vevent] : VEventsByUid(event)) {
                const QByteArray body = BodyOf(vevent);
                wanted.resources[name] = {body, DigestOf(body)};
                wanted.events[name] = named;
            }
            return true;
        },
        &error);
    if (!read) {
        outcome.error = error;
        return outcome;
    }
    outcome.resources = static_cast<int>(wanted.resources.size());
    Run run(target, outcome);
    outcome.published = run.Publish(eventFile, std::move(wanted));
    outcome.requests = run.RequestCount();
    return outcome;
}

QString PublishSummary(const PublishOutcome& outcome, const QUrl& collection) {
    const QString shown = collection.toDisplayString(QUrl::RemoveUserInfo);
    if (!outcome.published && !outcome.error.isEmpty())
        return QStringLiteral("Not published to ") + shown + QStringLiteral(": ") + outcome.error;
    // The counts are of resources: an event written a year at a time is one a year.
    QString text = QStringLiteral("%1 %2 to %3 as %4: %5 created, %6 changed, %7 deleted, %8 "
                                  "unchanged")
                       .arg(outcome.published ? QStringLiteral("Published")
                                              : QStringLiteral("Not all published:"))
                       .arg(Counted(outcome.events, QStringLiteral("event")))
                       .arg(shown)
                       .arg(Counted(outcome.resources, QStringLiteral("resource")))
                       .arg(outcome.created)
                       .arg(outcome.changed)
                       .arg(outcome.deleted)
                       .arg(outcome.unchanged);
    if (!outcome.kept.isEmpty())
        text +=
            outcome.kept.size() == 1
                ? QStringLiteral(", 1 kept as it is on the server")
                : QStringLiteral(", %1 kept as they are on the server").arg(outcome.kept.size());
    if (!outcome.replacedFile.isEmpty())
        text += QStringLiteral("; the collection mirrors this file now in place of ") +
                outcome.replacedFile + QStringLiteral(", whose events left it");
    return text +
           QStringLiteral(" (%1).").arg(Counted(outcome.requests, QStringLiteral("request")));
}

// Uses the address as given, without adding a slash, so storing and looking up a password need the
// same spelling of it.
QString PublishSecretKey(const QUrl& collection, const QString& user) {
    return user + '@' + collection.toString(QUrl::FullyEncoded);
}
