#pragma once

#include "Publish.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QThread;

// A publish that runs beside the window: the password from the secret service (asked without
// waiting), then the run in a thread of its own, its outcome handed back on the caller's
// thread. A publish asked for while one runs follows it, the latest request only, so neither a
// slow server nor a failing one holds up a load.
class BackgroundPublish final : public QObject {
public:
    // eventFile: the file of the run that ended, as Start was given it.
    using Done = std::function<void(const QString& eventFile, const PublishOutcome&)>;
    // The run itself, on the thread: PublishEvents, or a stand-in for an outcome that a real
    // server cannot give.
    using Run = std::function<PublishOutcome(const QString& eventFile, const QDateTime& now,
                                             const PublishTarget& target)>;
    explicit BackgroundPublish(Done done, QObject* parent = nullptr, Run run = PublishEvents);
    // Stops a run in progress and waits for it to end.
    ~BackgroundPublish() override;

    // target's password is taken from the secret service when it is empty and a user is set.
    void Start(const QString& eventFile, const QDateTime& now, const PublishTarget& target);
    bool Busy() const { return running_; }

private:
    struct Job {
        QString eventFile;
        QDateTime now;
        PublishTarget target;
    };
    void RunJob(Job job);
    void Finished(const QString& eventFile, const PublishOutcome& outcome);

    Done done_;
    const Run run_;
    bool running_ = false;
    std::optional<Job> next_;
    QThread* thread_ = nullptr;
    const std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
};
