// The scratch files of runs of the tool that were killed, and what the next start does with
// them: the tool run as a process.

#include "CliProcess.h"
#include "EditorRecovery.h"
#include "EventFiles.h"
#include "HiddenTexts.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString CliPath() {
    return QStringLiteral(TAMSEL_CLI_PATH);
}

class CliScratchTest : public IsolatedTest {
protected:
    void TearDown() override {
        for (int reader : readers_)
            ::close(reader);
        IsolatedTest::TearDown();
    }
    QStringList ScratchFiles() const {
        return QDir(TempFolderPath()).entryList({QStringLiteral("~tm*")}, QDir::Files);
    }
    // A report of a file of its own, far more report than a pipe holds, to a reader that reads
    // nothing: it stops at its output with its list file in use, for as long as the test likes.
    bool StartReport(QProcess& report) {
        const QString n = QString::number(readers_.size());
        std::vector<EventRecord> events;
        for (int i = 0; i < 4000; ++i)
            events.push_back(
                Event(QDate::currentDate(), Daily, 0, "chore " + QByteArray::number(i)));
        const QString file = WriteFile("big" + n + ".tms", FileOf(events));
        const QByteArray fifo = QFile::encodeName(PathOf("unread" + n));
        if (::mkfifo(fifo.constData(), 0600) != 0)
            return false;
        readers_.push_back(::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        report.setStandardOutputFile(QFile::decodeName(fifo));
        const QStringList before = ScratchFiles();
        report.start(CliPath(), {QStringLiteral("report"), file});
        return report.waitForStarted(10000) &&
               QTest::qWaitFor([&] { return ScratchFiles().size() > before.size(); }, 10000);
    }

    std::vector<int> readers_;
};

TEST_F(CliScratchTest, TheNextStartRemovesWhatAKilledReportLeftAndNothingInUse) {
    // A report that runs all along holds its list file, however old it looks.
    QProcess running;
    ASSERT_TRUE(StartReport(running));
    const QStringList inUse = ScratchFiles();
    ASSERT_EQ(inUse.size(), 1);

    QProcess killed;
    ASSERT_TRUE(StartReport(killed));
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    QStringList left = ScratchFiles();
    left.removeAll(inUse[0]);
    ASSERT_EQ(left.size(), 1) << "a kill leaves the list file";
    ASSERT_TRUE(AgeFile(TempFolderPath() + left[0]));
    ASSERT_TRUE(AgeFile(TempFolderPath() + inUse[0]));

    // A working copy that a recovery note still names stays for the editor's next start.
    const QString noted = WriteFile(QStringLiteral("temp/~tmABC.TMP"), "records");
    ASSERT_TRUE(AgeFile(noted));
    RecoveryState state;
    state.editorFile = PathOf(QStringLiteral("big0.tms"));
    state.unsaved = true;
    state.records = noted;
    state.recordsId = {1, 2};
    ASSERT_TRUE(QDir().mkpath(UserDataFolderPath(AppTitle())));
    WriteFile(QStringLiteral("data/") + AppTitle() + QStringLiteral("/editor-1-1.recovery"),
              RecoveryText(state));

    const CliRun next = RunProgram(CliPath(), {QStringLiteral("--version")});
    EXPECT_EQ(next.status, 0) << next.err.toStdString();
    QStringList kept{QStringLiteral("~tmABC.TMP"), inUse[0]};
    kept.sort();
    EXPECT_EQ(ScratchFiles(), kept);

    ::kill(static_cast<pid_t>(running.processId()), SIGKILL);
    ASSERT_TRUE(running.waitForFinished(10000));
}

} // namespace
