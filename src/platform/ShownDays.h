#pragma once

#include "Notification.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// What the program remembers of an event file between runs: the last day its reminders were
// shown, and the notification that showed them.
struct ShownState {
    QDate lastDay; // null: never
    SentNotification notification;
    // The notification is the window's, which answers its Show while it runs and takes it back
    // when it ends.
    bool notificationOfWindow = false;
    // Later: not to be told again before this moment (null: no wait).
    QDateTime laterUntil{};
    // Done: the reminders not to be told again (DoneKey), each of the day it fell on.
    QStringList done{};
};

// The state of every event file, by its absolute path, in one small JSON file under the state
// folder (a StateFile). The state is never needed: a file that cannot be used (damaged, not
// ours, a link, not a file) is no state and is moved aside, which *notice tells; one that
// cannot be written is left as it is, which *error tells, for the caller to say.
class ShownDays {
public:
    explicit ShownDays(QString statePath = DefaultPath());

    static QString DefaultPath();

    ShownState Of(const QString& eventFile, QString* notice = nullptr) const;
    // Replaces the file's state in one step, under a lock, so two runs do not lose each other's
    // files. Files that are gone are dropped. false when it could not be written, the reason in
    // *error as one sentence.
    bool Record(const QString& eventFile, const ShownState& state, QString* notice = nullptr,
                QString* error = nullptr) const;

private:
    QString path_;
};
