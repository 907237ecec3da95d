/*
 * Runs one publish or sync at a time on a worker thread and reports its outcome on the thread this
 * object lives on. Start and StartSync pack the request into a Job; RunJob looks up a missing
 * password first, then starts the thread, whose finished signal leads to Finished or SyncFinished
 * and from there to Next. running_ covers both the password lookup and the thread, and next_ holds
 * the one request that waits.
 */
#include "BackgroundPublish.h"

#include "SecretStore.h"

#include <QThread>

namespace {

constexpr int SecretTimeoutMs = 10000;

} // namespace

BackgroundPublish::BackgroundPublish(Done done, QObject* parent, Run run)
    : QObject(parent), done_(std::move(done)), run_(std::move(run)) {}

BackgroundPublish::~BackgroundPublish() {
    // Setting the flag before waiting lets a run that watches it end early. A finished signal
    // still queued is dropped with this object, so no callback comes after destruction.
    stop_->store(true);
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void BackgroundPublish::Start(const QString& eventFile, const QDateTime& now,
                              const PublishTarget& target) {
    Job job{eventFile, now, target, {}, {}, {}};
    if (running_) {
        // Publishes and syncs share this one slot: with A running, asking for B and then C drops B
        // without a callback, and C follows A.
        next_ = std::move(job);
        return;
    }
    RunJob(std::move(job));
}

void BackgroundPublish::StartSync(const QString& eventFile, const QDateTime& now,
                                  const SyncTarget& target, SyncDone done, SyncRun run) {
    Job job{eventFile, now, target.server, std::move(run), std::move(done), target};
    if (running_) {
        next_ = std::move(job);
        return;
    }
    RunJob(std::move(job));
}

void BackgroundPublish::RunJob(Job job) {
    running_ = true;
    // Every job carries the same flag, which the destructor sets.
    job.target.stop = stop_;
    if (job.target.password.isEmpty() && !job.target.user.isEmpty()) {
        const QString key = PublishSecretKey(job.target.collection, job.target.user);
        ReadSecretLater(key, SecretTimeoutMs, this,
                        [this, job](std::optional<QString> password, QString error) mutable {
                            if (!password) {
                                const QString why =
                                    QStringLiteral("no password for ") + job.target.user +
                                    QStringLiteral(" from the secret service: ") + error;
                                if (job.syncRun) {
                                    SyncOutcome outcome;
                                    outcome.error = why;
                                    return SyncFinished(job, outcome);
                                }
                                PublishOutcome outcome;
                                outcome.error = why;
                                return Finished(job.eventFile, outcome);
                            }
                            job.target.password = *password;
                            // Goes through RunJob again, now with the password filled in, so the
                            // lookup is passed over and the thread starts.
                            RunJob(std::move(job));
                        });
        return;
    }
    if (thread_) {
        // The finished signal is emitted from the thread while it is still winding down, and a
        // QThread must not be deleted before it has ended.
        thread_->wait();
        delete thread_;
    }
    if (job.syncRun) {
        // Shared by the thread, which writes it, and the finished handler, which reads it only
        // after the run has returned; so it needs no lock.
        auto outcome = std::make_shared<SyncOutcome>();
        job.sync.server = job.target;
        thread_ = QThread::create(
            [job, outcome] { *outcome = job.syncRun(job.eventFile, job.now, job.sync); });
        connect(thread_, &QThread::finished, this,
                [this, outcome, job] { SyncFinished(job, *outcome); });
        thread_->start(QThread::LowPriority);
        return;
    }
    auto outcome = std::make_shared<PublishOutcome>();
    // run_ and the job are copied into the thread's function, so the thread does not touch this
    // object's members.
    thread_ = QThread::create(
        [run = run_, job, outcome] { *outcome = run(job.eventFile, job.now, job.target); });
    connect(thread_, &QThread::finished, this,
            [this, outcome, file = job.eventFile] { Finished(file, *outcome); });
    thread_->start(QThread::LowPriority);
}

void BackgroundPublish::Finished(const QString& eventFile, const PublishOutcome& outcome) {
    // Cleared before the callback, so Busy() is already false inside it.
    running_ = false;
    if (done_)
        done_(eventFile, outcome);
    Next();
}

void BackgroundPublish::SyncFinished(Job job, const SyncOutcome& outcome) {
    running_ = false;
    if (job.syncDone)
        job.syncDone(job.eventFile, outcome);
    Next();
}

void BackgroundPublish::Next() {
    if (next_) {
        Job job = std::move(*next_);
        // Emptied before the job starts, so the same job is not run again and the slot is free for
        // the next request.
        next_.reset();
        RunJob(std::move(job));
    }
}
