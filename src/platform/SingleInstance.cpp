#include "SingleInstance.h"

#include "UserFolders.h"

#include <QDir>

SingleInstance::SingleInstance(const QString& appTitle) {
    const QString folder = RuntimeFolder();
    QDir().mkpath(folder);
    QString name = appTitle;
    name.replace(' ', '_');
    lock_ = std::make_unique<QLockFile>(folder + name + QStringLiteral(".lock"));
    // Never call a live copy's lock stale because of its age; a dead owner is still detected.
    lock_->setStaleLockTime(0);
    first_ = lock_->tryLock(0);
}
