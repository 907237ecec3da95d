#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

// The HTTP side of a calendar server (WebDAV and CalDAV requests), with the rules for reaching
// it: HTTPS verified against the system's certificates, plain HTTP only to this machine,
// redirects only to the same host and never from HTTPS to HTTP, a time-out on the whole of
// every request, so a server that stops answering or answers a byte at a time ends the wait,
// and a limit on every answer's body.

// Why url cannot be a calendar collection to publish to; nullopt when it can.
std::optional<QString> RefusedCollectionUrl(const QUrl& url);

// Whether an entity tag has the form of RFC 7232 ("..." or W/"...", etag characters only), so
// that it can go back to the server in an If-Match header as it is.
bool ValidEtag(QByteArrayView etag);

// Whether url has the scheme, host and port of origin (the default port of the scheme when
// none is given).
bool SameOrigin(const QUrl& url, const QUrl& origin);

struct DavRequest {
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The most of an answer's body that is read; a longer one ends the request as failed. The
    // body is taken from Qt as it comes: Qt holds whatever the run has not taken yet, without
    // limit, so nothing slower than a copy is done until the answer is in.
    static constexpr qint64 DefaultBodyLimit = 1 << 20;
    qint64 bodyLimit = DefaultBodyLimit;
};

struct DavResponse {
    int status = 0; // 0: no answer came, the reason in error
    QByteArray reason;
    QByteArray etag;          // empty when the server sent none, or none of a valid form
    bool bodyRefused = false; // the body was longer than the limit
    QByteArray body;
    QUrl url; // where the answer came from, after the redirects followed
    QString error;
    bool Succeeded() const { return status >= 200 && status < 300; }
    // The status and its text ("404 Not Found"), or the reason none came.
    QString StatusText() const;
};

class DavClient {
public:
    // Requests go out with the user's name and password (HTTP Basic) when user is not empty.
    // Once stop is set (from any thread), what runs is aborted and nothing more is sent.
    DavClient(const QString& user, const QString& password, int timeoutMs,
              std::shared_ptr<const std::atomic<bool>> stop = {});
    ~DavClient();
    DavClient(const DavClient&) = delete;
    DavClient& operator=(const DavClient&) = delete;

    // Sends the requests, at most inFlight at a time, and waits for every answer in a local
    // event loop; the answers in the order of the requests.
    std::vector<DavResponse> Send(const std::vector<DavRequest>& requests, int inFlight = 1);
    DavResponse Send(const DavRequest& request) { return Send(std::vector{request}).front(); }

    // How many requests were sent so far, redirects not counted.
    int RequestCount() const { return sent_; }

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    QByteArray authorization_;
    int timeoutMs_;
    std::shared_ptr<const std::atomic<bool>> stop_;
    int sent_ = 0;
};
