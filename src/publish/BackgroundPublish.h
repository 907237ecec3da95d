#pragma once

#include "Publish.h"
#include "Sync.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QThread;

// A publish, or a sync, that runs beside the window: the password from the secret service (asked
// without waiting), then the run in a thread of its own, its outcome handed back on the caller's
// thread. A run asked for while one runs follows it, the latest request only, so neither a
// slow server nor a failing one holds up a load.
class BackgroundPublish final : public QObject {
public:
    // eventFile: the file of the run that ended, as Start was given it.
    using Done = std::function<void(const QString& eventFile, const PublishOutcome&)>;
    // The run itself, on the thread: PublishEvents, or a stand-in for an outcome that a real
    // server cannot give.
    using Run = std::function<PublishOutcome(const QString& eventFile, const QDateTime& now,
                                             const PublishTarget& target)>;
    using SyncDone = std::function<void(const QString& eventFile, const SyncOutcome&)>;
    using SyncRun = std::function<SyncOutcome(const QString& eventFile, const QDateTime& now,
                                              const SyncTarget& target)>;
    explicit BackgroundPublish(Done done, QObject* parent = nullptr, Run run = PublishEvents);
    // Stops a run in progress and waits for it to end.
    ~BackgroundPublish() override;

    // target's password is taken from the secret service when it is empty and a user is set.
    void Start(const QString& eventFile, const QDateTime& now, const PublishTarget& target);
    // The same for a sync, its outcome to done; target.allowDeletions runs on the run's thread.
    void StartSync(const QString& eventFile, const QDateTime& now, const SyncTarget& target,
                   SyncDone done, SyncRun run = SyncEvents);
    bool Busy() const { return running_; }

private:
    struct Job {
        QString eventFile;
        QDateTime now;
        PublishTarget target; // a sync's server too
        // A sync's run and its outcome's receiver; a publish has none.
        SyncRun syncRun;
        SyncDone syncDone;
        SyncTarget sync;
    };
    void RunJob(Job job);
    void Finished(const QString& eventFile, const PublishOutcome& outcome);
    void SyncFinished(Job job, const SyncOutcome& outcome);
    void Next();

    Done done_;
    const Run run_;
    bool running_ = false;
    std::optional<Job> next_;
    QThread* thread_ = nullptr;
    const std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
};
