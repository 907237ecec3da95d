#include "SingleInstance.h"

#include "UserFolders.h"

#include <QDir>
#include <QSysInfo>
#include <cerrno>
#include <signal.h>

namespace {

QString LockPath(const QString& appTitle) {
    QString name = appTitle;
    name.replace(' ', '_');
    return RuntimeFolder() + name + QStringLiteral(".lock");
}

} // namespace

SingleInstance::SingleInstance(const QString& appTitle) {
    QDir().mkpath(RuntimeFolder());
    lock_ = std::make_unique<QLockFile>(LockPath(appTitle));
    // Never call a live copy's lock stale because of its age; a dead owner is still detected.
    lock_->setStaleLockTime(0);
    first_ = lock_->tryLock(0);
}

bool SingleInstance::Running(const QString& appTitle) {
    const QLockFile lock(LockPath(appTitle));
    qint64 pid = 0;
    QString host, application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0 ||
        host != QSysInfo::machineHostName())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
