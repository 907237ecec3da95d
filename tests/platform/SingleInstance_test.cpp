/*
 * Starts copies of SingleInstance in one process and checks which of them may call itself the
 * first, with a lock file in the runtime folder deciding. A copy holds the lock for as long as the
 * object lives, so scopes, reset() and temporaries set the order of events. The tests also age the
 * file, forge one from a dead process and take the runtime folder away.
 */
#include "SingleInstance.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

class SingleInstanceTest : public IsolatedTest {
protected:
    QString LockPath() const { return PathOf("runtime/Tamsl_4.00.lock"); }
};

TEST_F(SingleInstanceTest, ASecondCopyIsRefusedUntilTheFirstEnds) {
    // Held in an optional so that reset() can end the first copy in the middle of the test.
    std::optional<SingleInstance> first;
    first.emplace(QStringLiteral("Tamsl 4.00"));
    EXPECT_TRUE(first->IsFirst());
    EXPECT_TRUE(QFile::exists(LockPath())) << "the lock lives in the runtime folder";
    {
        SingleInstance second(QStringLiteral("Tamsl 4.00"));
        EXPECT_FALSE(second.IsFirst());
    }
    SingleInstance otherProgram(QStringLiteral("Other"));
    EXPECT_TRUE(otherProgram.IsFirst());
    first.reset();
    SingleInstance later(QStringLiteral("Tamsl 4.00"));
    EXPECT_TRUE(later.IsFirst());
}

TEST_F(SingleInstanceTest, AnOldLockOfALiveCopyIsNotStale) {
    SingleInstance first(QStringLiteral("Tamsl 4.00"));
    ASSERT_TRUE(first.IsFirst());
    QFile lock(LockPath());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    // QLockFile by default counts a lock older than 30 seconds as stale, so age alone would give
    // this one away although its owner lives.
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                 QFileDevice::FileModificationTime));
    lock.close();
    SingleInstance second(QStringLiteral("Tamsl 4.00"));
    EXPECT_FALSE(second.IsFirst());
}

TEST_F(SingleInstanceTest, ALockLeftByACopyThatDiedIsTakenOver) {
    // The lock as a copy writes it, but naming a process that is gone.
    QByteArray contents;
    {
        // The probe's destructor removes the lock file, so the contents have to be read inside
        // this scope.
        QLockFile probe(LockPath());
        ASSERT_TRUE(probe.tryLock(0));
        QFile file(LockPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        contents = file.readAll();
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    // Until it is waited for, an ended child stays a zombie whose process id still counts as
    // existing.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const qsizetype lineEnd = contents.indexOf('\n');
    ASSERT_GT(lineEnd, 0);
    // The first line is the process id. The lines after it stay as QLockFile wrote them, so the
    // lock still appears to come from this machine.
    contents.replace(0, lineEnd, QByteArray::number(child));
    WriteFile(QStringLiteral("runtime/Tamsl_4.00.lock"), contents);

    SingleInstance copy(QStringLiteral("Tamsl 4.00"));
    EXPECT_TRUE(copy.IsFirst());
    SingleInstance second(QStringLiteral("Tamsl 4.00"));
    EXPECT_FALSE(second.IsFirst()) << "and the taken-over lock holds";
}

TEST_F(SingleInstanceTest, AMissingRuntimeFolderIsNoneAndBothCopiesMeetInTheFallback) {
    qputenv("TMPDIR", QFile::encodeName(PathOf("shared")));
    ASSERT_TRUE(QDir().mkpath(PathOf("shared")));
    const QString fallback =
        PathOf("shared/tamsel-" + QString::number(::geteuid()) + "/Tamsl_4.00.lock");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(PathOf("runtime/gone")));
    SingleInstance first(QStringLiteral("Tamsl 4.00"));
    EXPECT_TRUE(first.IsFirst());
    EXPECT_TRUE(QFile::exists(fallback));
    EXPECT_FALSE(QFileInfo::exists(PathOf("runtime/gone")));
    // Started where the variable is not set at all, or names another missing folder.
    qunsetenv("XDG_RUNTIME_DIR");
    // The first copy still holds the fallback lock, so a temporary is enough to be refused.
    EXPECT_FALSE(SingleInstance(QStringLiteral("Tamsl 4.00")).IsFirst());
    qputenv("XDG_RUNTIME_DIR", "/nonexistent/runtime");
    EXPECT_FALSE(SingleInstance(QStringLiteral("Tamsl 4.00")).IsFirst());
}
