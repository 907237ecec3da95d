#pragma once

#include "ICalendar.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QXmlStreamReader>
#include <functional>
#include <utility>
#include <vector>

// What publishing and syncing share of the form of a collection's resources and answers.

inline constexpr char DavNs[] = "DAV:";
inline constexpr char CalDavNs[] = "urn:ietf:params:xml:ns:caldav";

// The lines of a calendar as they mean the same to a server (unfolded, each component's parts
// in one order, DTSTAMP left out): the digest of that, so a body a server gives back re-ordered
// or folded anew reads as the one put.
QByteArray DigestOf(QByteArray body);

// One VEVENT of ours in a calendar of its own.
QByteArray BodyOf(QByteArrayView vevent);

// A calendar resource holds the VEVENTs of one UID only, so an event written a year at a time
// becomes one resource a year, each named by its VEVENT's UID (without "@" and the program's
// id): the VEVENTs of the event with those names.
std::vector<std::pair<QString, QByteArrayView>> VEventsByUid(const CalendarEvent& event);

// The names our resources have: a UID of the export (its stem, the number of an identical
// event, the year) and ".ics".
bool OurName(const QString& name);

// Whether a resource's body was written by us: its PRODID is ours.
bool OurBody(QByteArray body);

QString WithSlash(QString path);

// The most of a listing taken: a few MB a thousand resources, the file's and other clients'.
qint64 ListingLimit(std::size_t resources);
// The most of one resource's data: far above any event of ours (a weekly one a year at a time
// is a few KB).
inline constexpr qsizetype ResourceLimit = 64 * 1024;

// "Mar 15, 2027 'Dentist'": the event as the user knows it.
QString EventName(const CalendarEvent& event, QDate today);

// One resource of a multistatus answer, as the server gave it.
struct DavEntry {
    QByteArray href;
    QByteArray etag;
    bool calendar = false;
    QByteArray data;
    bool dataTooLong = false;
    bool gone = false; // a sync report's member removed since its token (status 404)
};

// A multistatus answer read as a stream: each response is handed over once it is complete, so
// what is held besides the answer is one response, its texts within limits.
class MultistatusReader {
public:
    MultistatusReader(qsizetype dataLimit, std::function<void(DavEntry&&)> take)
        : dataLimit_(dataLimit), take_(std::move(take)) {}

    bool Feed(QByteArrayView piece) {
        xml_.addData(piece.toByteArray());
        return Read();
    }
    // Whether the whole answer came and was a well-formed document.
    bool Complete() {
        Read();
        return !xml_.hasError() && ended_;
    }

    // The collection's sync token (RFC 6578): of its properties, or of a sync report's answer.
    const QByteArray& SyncToken() const { return token_; }

private:
    enum class Text { None, Href, Status, Etag, Data, Token };
    bool Read() {
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement())
                Start();
            else if (xml_.isCharacters())
                Characters(xml_.text());
            else if (xml_.isEndElement())
                End();
            else if (xml_.isEndDocument())
                ended_ = true;
        }
        return !xml_.hasError() || xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    }
    void Start() {
        const auto ns = xml_.namespaceUri();
        const auto name = xml_.name();
        text_ = Text::None;
        collected_.clear();
        if (ns == QLatin1String(DavNs) && name == QLatin1String("sync-token")) {
            text_ = Text::Token;
        } else if (ns == QLatin1String(DavNs) && name == QLatin1String("response")) {
            inResponse_ = true;
            entry_ = {};
        } else if (!inResponse_) {
        } else if (ns == QLatin1String(DavNs) && name == QLatin1String("href")) {
            text_ = Text::Href;
        } else if (ns == QLatin1String(DavNs) && name == QLatin1String("propstat")) {
            props_ = {};
            propstatOk_ = true;
            inPropstat_ = true;
        } else if (ns == QLatin1String(DavNs) && name == QLatin1String("status")) {
            text_ = Text::Status;
        } else if (ns == QLatin1String(DavNs) && name == QLatin1String("getetag")) {
            text_ = Text::Etag;
        } else if (ns == QLatin1String(CalDavNs) && name == QLatin1String("calendar")) {
            props_.calendar = true;
        } else if (ns == QLatin1String(CalDavNs) && name == QLatin1String("calendar-data")) {
            text_ = Text::Data;
        }
    }
    void Characters(QStringView text) {
        if (text_ == Text::None)
            return;
        // A name, a status or an ETag is short; only a resource's data may be long.
        const qsizetype limit = text_ == Text::Data ? dataLimit_ : 8192;
        if (collected_.size() + text.size() > limit) {
            if (text_ == Text::Data)
                props_.dataTooLong = true;
            text_ = Text::None;
            collected_.clear();
            return;
        }
        collected_ += text;
    }
    void End() {
        const auto ns = xml_.namespaceUri();
        const auto name = xml_.name();
        const Text text = std::exchange(text_, Text::None);
        if (text == Text::Token && !collected_.trimmed().isEmpty())
            token_ = collected_.trimmed().toUtf8();
        if (!inResponse_ || (ns != QLatin1String(DavNs) && ns != QLatin1String(CalDavNs)))
            return;
        if (text == Text::Href)
            entry_.href = collected_.trimmed().toUtf8();
        else if (text == Text::Status && inPropstat_)
            propstatOk_ = collected_.contains(QLatin1String(" 200"));
        else if (text == Text::Status)
            entry_.gone = collected_.contains(QLatin1String(" 404"));
        else if (text == Text::Etag)
            props_.etag = collected_.trimmed().toUtf8();
        else if (text == Text::Data)
            props_.data = collected_.toUtf8();
        collected_.clear();
        if (ns == QLatin1String(DavNs) && name == QLatin1String("propstat"))
            inPropstat_ = false;
        if (ns == QLatin1String(DavNs) && name == QLatin1String("propstat") && propstatOk_) {
            entry_.etag = props_.etag.isEmpty() ? entry_.etag : props_.etag;
            entry_.calendar = entry_.calendar || props_.calendar;
            entry_.data = props_.data.isEmpty() ? entry_.data : props_.data;
            entry_.dataTooLong = entry_.dataTooLong || props_.dataTooLong;
        } else if (ns == QLatin1String(DavNs) && name == QLatin1String("response")) {
            take_(std::move(entry_));
            entry_ = {};
            inResponse_ = false;
        }
    }

    QXmlStreamReader xml_;
    const qsizetype dataLimit_;
    std::function<void(DavEntry&&)> take_;
    DavEntry entry_, props_;
    bool inResponse_ = false, inPropstat_ = false, propstatOk_ = true, ended_ = false;
    QByteArray token_;
    Text text_ = Text::None;
    QString collected_;
};
