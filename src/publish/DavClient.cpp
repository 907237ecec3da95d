/*
 * Sends batches of HTTP requests to a WebDAV server and gives back one response for each, with
 * checks on addresses, ETags, redirects, size and time. Send blocks its caller in a local event
 * loop while startNext keeps up to inFlight requests going; each finished reply fills its response
 * and starts the next. The handlers of a reply share small flags that record why it was aborted,
 * and the finished handler turns them into status 0 and a sentence in error. The free functions
 * judge addresses and ETags without any network access.
 */
#include "DavClient.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <algorithm>
#include <deque>

namespace {

// Judges the text alone, with no name lookup: "localhost" in any case or a literal loopback IP
// address. Another name that happens to resolve to this machine does not count.
bool IsLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// What a redirect may lead to: the same host, and no step down from HTTPS.
bool RedirectAllowed(const QUrl& from, const QUrl& to) {
    return to.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
           (to.scheme() == QLatin1String("https") || from.scheme() == QLatin1String("http"));
}

// Rounds up, so a short time-out is not told as 0 seconds: 1500 ms gives (1500 + 999) / 1000 = 2
// seconds, and 1000 ms gives 1 second.
QString Seconds(int ms) {
    const int seconds = (ms + 999) / 1000;
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

// From 1 MB (1 << 20 bytes) on it rounds down to whole megabytes; below that it rounds up to whole
// kilobytes, so 1500 bytes read as 2 KB.
QString SizeText(qint64 bytes) {
    return bytes >= (1 << 20) ? QStringLiteral("%1 MB").arg(bytes >> 20)
                              : QStringLiteral("%1 KB").arg((bytes + 1023) >> 10);
}

} // namespace

// nullopt means the address is accepted; otherwise the result is a sentence for the user. The host
// and scheme are checked first, so the later tests can rely on both.
std::optional<QString> RefusedCollectionUrl(const QUrl& url) {
    // The message repeats the address, so a user or password typed into it is taken out first.
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return shown + QStringLiteral(" is not an http:// or https:// address of a server.");
    if (!url.userInfo().isEmpty())
        return shown + QStringLiteral(": the user goes in --user, the password never in the "
                                      "address.");
    if (url.scheme() == QLatin1String("http") && !IsLoopback(url.host()))
        return shown + QStringLiteral(": plain http:// is only for a server on this machine; "
                                      "use https://.");
    return std::nullopt;
}

// Accepts strong and weak tags: for W/"a1" the prefix is dropped and "a1" is checked with its
// quotes. An empty tag, two quotes with nothing between them, passes; a missing quote or a space
// inside does not. At least two characters are asked for, since a lone quote would otherwise count
// as both the opening and the closing one.
bool ValidEtag(QByteArrayView etag) {
    if (etag.startsWith("W/"))
        etag = etag.sliced(2);
    if (etag.size() < 2 || !etag.startsWith('"') || !etag.endsWith('"'))
        return false;
    // etagc: 0x21, 0x23 to 0x7E and 0x80 to 0xFF; no control character, space or quote.
    for (const char c : etag.sliced(1, etag.size() - 2)) {
        // Compared as unsigned, since a plain char may be signed and the bytes from 0x80 up would
        // then be negative and fail the first test.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u == 0x22 || u == 0x7F)
            return false;
    }
    return true;
}

// Scheme, host and port must all agree. A port left out counts as the scheme's default, so an
// https address with port 443 written out matches the same one without it.
bool SameOrigin(const QUrl& url, const QUrl& origin) {
    const auto defaultPort = [](const QUrl& u) {
        return u.port(u.scheme() == QLatin1String("https") ? 443 : 80);
    };
    return url.scheme() == origin.scheme() &&
           url.host().compare(origin.host(), Qt::CaseInsensitive) == 0 &&
           defaultPort(url) == defaultPort(origin);
}

// With an HTTP status this is the number and the server's phrase, such as "404 Not Found", or the
// number alone when there is no phrase. Status 0 means there is no answer to use, and the error
// text stands in.
QString DavResponse::StatusText() const {
    if (status == 0)
        return error;
    return QString::number(status) +
           (reason.isEmpty() ? QString() : ' ' + QString::fromUtf8(reason));
}

DavClient::DavClient(const QString& user, const QString& password, int timeoutMs,
                     std::shared_ptr<const std::atomic<bool>> stop)
    : network_(std::make_unique<QNetworkAccessManager>()), timeoutMs_(timeoutMs),
      stop_(std::move(stop)) {
    // The header is built once and goes with each request from the start, rather than after a 401
    // challenge. Without a user no such header is sent.
    if (!user.isEmpty())
        authorization_ = "Basic " + (user + ':' + password).toUtf8().toBase64();
    // Nothing is kept between runs: no cookies, no cache, no credentials of Qt's own.
    network_->setCookieJar(nullptr);
    // With this policy Qt holds each redirect until redirectAllowed is emitted, which gives Send's
    // redirected handler the decision.
    network_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

DavClient::~DavClient() = default;

// Responses are in the order of the requests, whatever order the replies end in. The calling
// thread handles its other events while it waits here.
std::vector<DavResponse> DavClient::Send(const std::vector<DavRequest>& requests, int inFlight) {
    // Sized in full at the start and not resized, so the handlers can write to their own index at
    // any time.
    std::vector<DavResponse> responses(requests.size());
    if (requests.empty())
        return responses;
    QEventLoop loop;
    // next is the first request not yet sent; done counts those with a final response, including
    // those given up unsent. The loop ends when done reaches the number of requests.
    std::size_t next = 0, done = 0;
    int running = 0;
    auto stopped = [this] { return stop_ && stop_->load(); };
    // A stop is looked for now and then: the replies of the run are aborted, the rest not sent.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (!stopped())
            return;
        // Replies are children of the manager, so this finds the ones under way. An aborted
        // reply's finished handler calls startNext, which sends nothing more once the stop is set.
        for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>())
            reply->abort();
    });
    watch.start(100);
    std::function<void()> startNext;
    startNext = [&] {
        // At least one request is let through: with inFlight at 0 or below, nothing would be sent
        // and the event loop would wait for ever.
        while (running < std::max(1, inFlight) && next < requests.size()) {
            if (stopped()) {
                // The unsent requests count as done at once. With 10 requests, 3 finished and 2
                // running, the other 5 bring done to 8, and the 2 running replies bring it to 10
                // and end the loop.
                for (; next < requests.size(); ++next, ++done)
                    responses[next].error = QStringLiteral("the publish was stopped");
                if (done == requests.size() && running == 0)
                    loop.quit();
                return;
            }
            // Kept by value for the handlers, since next has moved on by the time the reply ends.
            const std::size_t index = next++;
            const DavRequest& request = requests[index];
            QNetworkRequest http(request.url);
            http.setTransferTimeout(timeoutMs_);
            http.setMaximumRedirectsAllowed(5);
            http.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                              QNetworkRequest::AlwaysNetwork);
            if (!authorization_.isEmpty())
                http.setRawHeader("Authorization", authorization_);
            // Set after Authorization, so a header of the same name in the request takes its
            // place.
            for (const auto& [name, value] : request.headers)
                http.setRawHeader(name, value);
            QNetworkReply* reply = network_->sendCustomRequest(http, request.method, request.body);
            // Asks Qt to read no further ahead than this; it does not always hold to it, so
            // what is received is only copied as it comes (see DavRequest::bodyLimit).
            reply->setReadBufferSize(1 << 16);
            ++sent_;
            ++running;
            // These outlive this turn of the loop: the reply's handlers hold them together. A flag
            // is set before abort(), because abort() can run the finished handler at once, and
            // that handler reads the flags.
            auto refused = std::make_shared<QString>();
            auto certificate = std::make_shared<QString>();
            auto timedOut = std::make_shared<bool>(false);
            auto tooLong = std::make_shared<bool>(false);
            auto received = std::make_shared<qint64>(0);
            // The transfer time-out restarts with every byte; this one bounds the whole request,
            // redirects included.
            auto* deadline = new QTimer(reply);
            deadline->setSingleShot(true);
            QObject::connect(deadline, &QTimer::timeout, reply, [=] {
                *timedOut = true;
                reply->abort();
            });
            deadline->start(timeoutMs_);
            // The body as it comes, within the limit: the memory a run takes is not the server's
            // to choose.
            auto take = [=, &responses, req = &request] {
                const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                DavResponse& response = responses[index];
                while (!*tooLong && reply->bytesAvailable() > 0) {
                    // Asks for one byte more than the limit still allows, to tell a full body from
                    // one too long. With a limit of 100 and 90 received it reads up to 11 bytes:
                    // 10 make exactly 100 and pass, 11 make 101 and are refused.
                    const QByteArray piece =
                        reply->read(std::min<qint64>(req->bodyLimit - *received + 1, 1 << 16));
                    // A redirect's body is dropped; only the final answer's counts.
                    if (code >= 300 && code < 400)
                        continue;
                    *received += piece.size();
                    if (*received > req->bodyLimit) {
                        *tooLong = true;
                        // The finished handler may call take again from here; the flag set above
                        // keeps it from reading more.
                        reply->abort();
                        return;
                    }
                    response.body += piece;
                }
            };
            QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
            // Qt reads ahead of what is taken; what it has received counts too, and an answer that
            // says it is longer than the limit is not waited for.
            auto over = [=, req = &request](qint64 bytes) {
                const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (*tooLong || bytes <= req->bodyLimit || (code >= 300 && code < 400))
                    return;
                *tooLong = true;
                *received = bytes;
                reply->abort();
            };
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                             [=](qint64 bytes, qint64) { over(bytes); });
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [=] {
                // An answer without a Content-Length gives 0 here and passes; its length is then
                // judged by the bytes as they come.
                over(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
            });
            QObject::connect(reply, &QNetworkReply::redirected, reply, [=](const QUrl& to) {
                // Each hop is compared with the address first asked for, not with the hop before
                // it, so a request begun over https stays on https through the whole chain.
                if (RedirectAllowed(request.url, to)) {
                    emit reply->redirectAllowed();
                    return;
                }
                *refused = QStringLiteral("the server sent the request on to ") +
                           to.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) +
                           QStringLiteral(", another host or a less safe connection; not "
                                          "followed");
                reply->abort();
            });
            QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                             [=](const QList<QSslError>& errors) {
                                 // The errors are only noted for the message. As they are not
                                 // ignored, Qt itself ends the connection, and no abort is needed.
                                 QStringList texts;
                                 for (const QSslError& e : errors)
                                     texts << e.errorString();
                                 *certificate = texts.join(QStringLiteral("; "));
                             });
            QObject::connect(
                reply, &QNetworkReply::finished, &loop,
                [&, reply, index, refused, certificate, timedOut, tooLong, received, deadline,
                 take] {
                    // The reply lives on until deleteLater takes effect, and its deadline must not
                    // fire in that time.
                    deadline->stop();
                    DavResponse& response = responses[index];
                    // What is left unread is taken as the rest was, within the limit.
                    if (reply->isOpen())
                        take();
                    response.status =
                        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    response.reason =
                        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
                    // An ETag goes back to the server in a header: only one of a valid form.
                    const QByteArray etag = reply->rawHeader("ETag");
                    response.etag = ValidEtag(etag) ? etag : QByteArray();
                    // After redirects this is the address that answered in the end, which can
                    // differ from the one in the request.
                    response.url = reply->url();
                    // The recorded reasons come before Qt's own error text, which would only speak
                    // of a cancelled request. The status is set to 0 because the headers may have
                    // arrived before the abort: a 207 whose body runs over the limit must not pass
                    // for a success.
                    if (*tooLong) {
                        response.status = 0;
                        response.bodyRefused = true;
                        response.body.clear();
                        response.error = QStringLiteral("the server's answer is longer than %1, "
                                                        "more than such an answer needs; not read")
                                             .arg(SizeText(requests[index].bodyLimit));
                    } else if (*timedOut) {
                        response.status = 0;
                        response.body.clear();
                        response.error = QStringLiteral("the server did not answer within %1")
                                             .arg(Seconds(timeoutMs_));
                    } else if (!refused->isEmpty()) {
                        response.status = 0;
                        response.error = *refused;
                    } else if (!certificate->isEmpty()) {
                        response.status = 0;
                        response.error =
                            QStringLiteral("the server's certificate does not verify (") +
                            *certificate + ')';
                    } else if (response.status == 0) {
                        const auto error = reply->error();
                        if (error == QNetworkReply::OperationCanceledError ||
                            error == QNetworkReply::TimeoutError)
                            response.error = QStringLiteral("the server did not answer within %1")
                                                 .arg(Seconds(timeoutMs_));
                        else
                            response.error = reply->errorString();
                    }
                    // Deleted later, not here, because this code runs inside one of the reply's
                    // own signals.
                    reply->deleteLater();
                    // Lowered before startNext, which then sees the free place: with 4 allowed and
                    // one just ended, running is 3 and one more request goes out.
                    --running;
                    if (++done == requests.size())
                        loop.quit();
                    else
                        startNext();
                });
        }
    };
    startNext();
    // When a stop was already set, startNext has marked all the requests done and no reply will
    // come. A quit() before exec() has no effect, so entering the loop then would never end.
    if (done < requests.size())
        loop.exec();
    return responses;
}
