/*
 * Gives each test a temporary folder of its own and points the environment at it, so that the code
 * under test and the programs it starts keep their files there. SetUp has to run before anything
 * reads those variables. The free functions help with tests that block on pipes or depend on a
 * file's age.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

void IsolatedTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    for (const char* sub : {"config", "data", "runtime", "temp", "state"})
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QString::fromLatin1(sub)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path() + "/data"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path() + "/runtime"));
    qputenv("TEMP", QFile::encodeName(dir_.path() + "/temp"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir_.path() + "/state"));
    // No test, and no program a test starts, reaches the desktop's own bus: a test that wants
    // one starts its own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName("unix:path=" + dir_.path() + "/no-bus"));
    // A TMPDIR inherited from the caller would otherwise reach the test and the programs it
    // starts.
    qunsetenv("TMPDIR");
}

void IsolatedTest::TearDown() {
    // Tests may leave read-only files behind; make them removable.
    QDir(dir_.path()).removeRecursively();
}

QString IsolatedTest::PathOf(const QString& name) const {
    return dir_.path() + '/' + name;
}

QString IsolatedTest::WriteFile(const QString& name, const QByteArray& bytes) const {
    const QString path = PathOf(name);
    QFile file(path);
    // A failure is recorded against the test, but the path is returned all the same and the test
    // goes on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QByteArray IsolatedTest::ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so a test that must tell the two apart has to
    // check that the file exists.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool EndsWithin(int ms, const std::function<void()>& work, const std::function<void()>& release) {
    std::promise<void> ended;
    std::future<void> done = ended.get_future();
    std::thread runner([&] {
        work();
        ended.set_value();
    });
    // The result is fixed before release() is called, so work that ends only because it was let go
    // still counts as late.
    const bool inTime = done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    if (!inTime && release)
        release();
    // The thread uses this function's locals by reference, so it has to be joined before the
    // return. Work that neither ends nor is released blocks here.
    runner.join();
    return inTime;
}

void ReleasePipeReader(const QString& path) {
    // With O_NONBLOCK, opening a pipe that has no reader fails at once instead of blocking. With a
    // reader waiting it succeeds, and the close then shows that reader the end of the file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

bool AgeFile(const QString& path, int seconds) {
    struct timespec times[2] = {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    // The first entry is the access time and the second the modification time. With 120 seconds,
    // both end up two minutes before now.
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}
