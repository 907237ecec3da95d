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
// redirects only to the same host and never from HTTPS to HTTP, and a time-out on every
// request, so a server that stops answering ends the wait.

// Why url cannot be a calendar collection to publish to; nullopt when it can.
std::optional<QString> RefusedCollectionUrl(const QUrl& url);

struct DavRequest {
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

struct DavResponse {
    int status = 0; // 0: no answer came, the reason in error
    QByteArray reason;
    QByteArray etag;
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
