#include "DavParts.h"

#include "CodePage.h"
#include "DateText.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <algorithm>

// The lines of a calendar as they mean the same to a server: unfolded, and within each
// component its properties and its components in one order, so that a body a server stored
// and gives back re-ordered or folded anew reads as the one put. The digest of that, DTSTAMP
// (the moment of the export) left out: an unchanged event gives the same digest at every run.
QByteArray DigestOf(QByteArray body) {
    body.replace("\r\n ", "").replace("\r\n\t", "").replace("\n ", "").replace("\n\t", "");
    struct Component {
        QByteArray begin;
        std::vector<QByteArray> parts;
    };
    std::vector<Component> open{{}};
    for (QByteArray line : body.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith("DTSTAMP:"))
            continue;
        // A server may write an alarm at the moment itself anew: -P0D as PT0S.
        if (line.startsWith("TRIGGER")) {
            static const QRegularExpression zero(QStringLiteral("^[+-]?P[0WDTHMS]+$"));
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && zero.match(QString::fromLatin1(line.mid(colon + 1))).hasMatch())
                line = line.first(colon + 1) + "PT0S";
        }
        // A server may write a rule's parts anew in another order.
        if (line.startsWith("RRULE:")) {
            QList<QByteArray> parts = line.mid(6).split(';');
            std::sort(parts.begin(), parts.end());
            line = "RRULE:" + parts.join(';');
        }
        if (line.startsWith("BEGIN:")) {
            open.push_back({line, {}});
        } else if (line.startsWith("END:") && open.size() > 1) {
            Component done = std::move(open.back());
            open.pop_back();
            std::sort(done.parts.begin(), done.parts.end());
            QByteArray text = done.begin + '\n';
            for (const QByteArray& part : done.parts)
                text += part + '\n';
            open.back().parts.push_back(text + line);
        } else {
            open.back().parts.push_back(line);
        }
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Component& component : open)
        for (const QByteArray& part : component.parts)
            hash.addData(part + '\n');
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

QString WithSlash(QString path) {
    return path.endsWith('/') ? path : path + '/';
}

// The most of a listing taken: a few MB a thousand resources, the file's and other clients'.
qint64 ListingLimit(std::size_t resources) {
    return (qint64(8) << 20) + qint64(resources) * 4096;
}

// "Mar 15, 2027 'Dentist'": the event as the user knows it.
QString EventName(const CalendarEvent& event, QDate today) {
    const QString date = FromAnsi(DisplayDate(event.date, today).value_or(event.date)).trimmed();
    const QString message = FromAnsi(event.message);
    const QString first = message.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
    return date + QStringLiteral(" '") + first.trimmed() + '\'';
}
