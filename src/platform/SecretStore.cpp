/*
 * Reads and writes keychain entries by running a job against a timer, whichever ends first giving
 * the answer. The two Later functions build a job and hand it to RunJob with a callback that turns
 * the job's outcome into a value and a message. ReadSecret and StoreSecret wrap them in a local
 * event loop, so other events of the thread are still handled, and the caller can be re-entered,
 * while they wait.
 */
#include "SecretStore.h"

#include "AppId.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

const QString Service = QString::fromLatin1(AppId);

// Runs job, and hands its outcome (or the time-out) to done once. The job deletes itself when
// it ends; one that never ends is left to the service's own time-out.
void RunJob(QKeychain::Job* job, int timeoutMs, QObject* context,
            std::function<void(QKeychain::Job*, bool timedOut)> done) {
    // Shared by both lambdas, so the one that runs second sees the flag and does nothing.
    auto answered = std::make_shared<bool>(false);
    QPointer<QObject> alive(context);
    QObject::connect(job, &QKeychain::Job::finished, job, [=](QKeychain::Job* j) {
        // The job can outlive context, and done may refer to things that died with it.
        if (*answered || !alive)
            return;
        *answered = true;
        done(j, false);
    });
    // A timer of the context's: the job may never answer, nor be deleted.
    QTimer::singleShot(timeoutMs, context, [=] {
        if (*answered)
            return;
        *answered = true;
        done(job, true);
    });
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
}

QString NoAnswerText() {
    return QStringLiteral("the secret service did not answer.");
}

// Qt Keychain's text for a desktop without a secret service is bare.
QString FailureText(const QKeychain::Job* job) {
    const QString text = job->errorString();
    if (job->error() == QKeychain::NoBackendAvailable || text.isEmpty() ||
        text == QLatin1String("Unknown error"))
        return QStringLiteral("no secret service answers on this desktop.");
    return text.endsWith('.') ? text : text + '.';
}

} // namespace

void ReadSecretLater(const QString& key, int timeoutMs, QObject* context,
                     std::function<void(std::optional<QString>, QString)> done) {
    auto* job = new QKeychain::ReadPasswordJob(Service);
    job->setKey(key);
    RunJob(job, timeoutMs, context, [done](QKeychain::Job* j, bool timedOut) {
        // Tested first: at a time-out the job has not finished, so its error code says nothing
        // yet.
        if (timedOut)
            return done(std::nullopt, NoAnswerText());
        if (j->error() == QKeychain::NoError)
            return done(static_cast<QKeychain::ReadPasswordJob*>(j)->textData(), QString());
        if (j->error() == QKeychain::EntryNotFound)
            return done(std::nullopt, QStringLiteral("no password is kept for it."));
        done(std::nullopt, FailureText(j));
    });
}

void StoreSecretLater(const QString& key, const QString& secret, int timeoutMs, QObject* context,
                      std::function<void(bool, QString)> done) {
    auto* job = new QKeychain::WritePasswordJob(Service);
    job->setKey(key);
    job->setTextData(secret);
    RunJob(job, timeoutMs, context, [done](QKeychain::Job* j, bool timedOut) {
        if (timedOut)
            return done(false, NoAnswerText());
        done(j->error() == QKeychain::NoError, FailureText(j));
    });
}

std::optional<QString> ReadSecret(const QString& key, int timeoutMs, QString* error) {
    // Also the context of the request: once it is destroyed on return, a late answer cannot reach
    // the locals captured by reference.
    QEventLoop loop;
    // The outer optional tells whether done has run, the inner one whether a secret was found.
    std::optional<std::optional<QString>> answer;
    ReadSecretLater(key, timeoutMs, &loop, [&](std::optional<QString> secret, QString text) {
        answer = std::move(secret);
        if (error)
            *error = text;
        loop.quit();
    });
    // A quit() before exec() has no effect, so waiting after an answer that already came would
    // never end.
    if (!answer)
        loop.exec();
    return answer ? *answer : std::nullopt;
}

bool StoreSecret(const QString& key, const QString& secret, int timeoutMs, QString* error) {
    QEventLoop loop;
    std::optional<bool> stored;
    StoreSecretLater(key, secret, timeoutMs, &loop, [&](bool ok, QString text) {
        stored = ok;
        if (error)
            *error = text;
        loop.quit();
    });
    if (!stored)
        loop.exec();
    return stored.value_or(false);
}
