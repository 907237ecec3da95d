// The program run as a process, for what reaches it from outside its window.

#include "EventFiles.h"
#include "HiddenTexts.h"
#include "LeftScratch.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

// What the running program is doing, as the system shows it.
bool HoldsOpen(qint64 pid, const QString& path) {
    const QString fds = QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/fd");
    for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == path)
            return true;
    return false;
}

// Its main thread waits for something (an event, at a question: no work of its own).
bool MainThreadWaits(qint64 pid) {
    QFile stat(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) == "S";
}

quint64 InodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class ProgramProcessTest : public IsolatedTest {
protected:
    QStringList ScratchFiles() const {
        return QDir(TempFolderPath()).entryList({QStringLiteral("~tm*")}, QDir::Files);
    }
    // Starts the program on path and waits until its list file exists and ready() holds.
    bool Start(QProcess& process, const QString& path, const std::function<bool()>& ready) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TAMSEL_PATH), {path});
        return process.waitForStarted(10000) &&
               QTest::qWaitFor([&] { return !ScratchFiles().isEmpty() && ready(); }, 10000);
    }
};

TEST_F(ProgramProcessTest, ASignalToEndIsACloseRequest) {
    const QDate today = QDate::currentDate();
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        const QString path =
            WriteFile(QStringLiteral("events.tms"), FileOf({Event(today, Daily, 0, "daily")}));
        QFile::remove(SettingsFilePath(AppTitle()));
        QProcess process;
        // Loaded: the file has been rewritten (a new file in its place) and let go.
        const quint64 before = InodeOf(path);
        ASSERT_TRUE(Start(process, path, [&] {
            return InodeOf(path) != before && !HoldsOpen(process.processId(), path);
        }));
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(ScratchFiles().isEmpty()) << "the list file is deleted";
        // The close request saves the settings; the Setup keys are always written.
        EXPECT_TRUE(ReadFile(SettingsFilePath(AppTitle())).contains("[Setup]"));
    }
}

TEST_F(ProgramProcessTest, ASignalDuringACleanUpQuestionRemovesNothing) {
    const QByteArray bytes =
        FileOf({Event(QDate::currentDate(), Once, 0, "asked", {.CleanUp = 1})});
    const QString path = WriteFile(QStringLiteral("events.tms"), bytes);
    QProcess process;
    // The question is open: the scan holds the file, and the program waits for an answer.
    ASSERT_TRUE(Start(process, path, [&] {
        return HoldsOpen(process.processId(), path) && MainThreadWaits(process.processId());
    }));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_TRUE(ScratchFiles().isEmpty());
    EXPECT_TRUE(QDir(PathOf({})).entryList({QStringLiteral("*.TMP")}, QDir::Files).isEmpty());
}

// The program's start removes what killed runs left in the temporary folder, and its own list
// file, sorted and in use, is held against the next start's clean-up.
TEST_F(ProgramProcessTest, TheStartRemovesScratchFilesOfKilledRunsAndHoldsItsOwn) {
    WriteFile(QStringLiteral("temp/~tm7.TMP"), "left by a kill");
    ASSERT_TRUE(AgeFile(TempFolderPath() + QStringLiteral("~tm7.TMP")));
    const QDate today = QDate::currentDate();
    // Out of order, so the list is sorted.
    const QString path = WriteFile(QStringLiteral("events.tms"),
                                   FileOf({Event(today.addDays(3), Once, 5, "third"),
                                           Event(today.addDays(1), Once, 5, "first"),
                                           Event(today.addDays(2), Once, 5, "second")}));
    QProcess process;
    const quint64 before = InodeOf(path);
    ASSERT_TRUE(Start(process, path, [&] {
        return InodeOf(path) != before && !HoldsOpen(process.processId(), path) &&
               !ScratchFiles().contains(QStringLiteral("~tm7.TMP"));
    }));
    const QStringList own = ScratchFiles();
    ASSERT_EQ(own.size(), 1);
    ASSERT_TRUE(AgeFile(TempFolderPath() + own[0]));
    EXPECT_EQ(RemoveLeftScratchFiles(TempFolderPath(), {}), 0);
    EXPECT_EQ(ScratchFiles(), own);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_TRUE(ScratchFiles().isEmpty());
}

} // namespace
