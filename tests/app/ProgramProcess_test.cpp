// The program run as a process, for what reaches it from outside its window.

#include "EventFiles.h"
#include "HiddenTexts.h"
#include "OsFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>

namespace {

class ProgramProcessTest : public IsolatedTest {
protected:
    QStringList ScratchFiles() const {
        return QDir(TempFolderPath()).entryList({QStringLiteral("~tm*")}, QDir::Files);
    }
    // Starts the program on path and waits until its list file exists.
    bool Start(QProcess& process, const QString& path) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TAMSEL_PATH), {path});
        if (!process.waitForStarted(10000))
            return false;
        for (int i = 0; i < 200 && ScratchFiles().isEmpty(); ++i)
            QThread::msleep(25);
        QThread::msleep(300); // the start-up goes on to the load
        return !ScratchFiles().isEmpty();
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
        ASSERT_TRUE(Start(process, path));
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
    ASSERT_TRUE(Start(process, path));
    QThread::msleep(500); // the question is open by now
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_TRUE(ScratchFiles().isEmpty());
    EXPECT_TRUE(QDir(PathOf({})).entryList({QStringLiteral("*.TMP")}, QDir::Files).isEmpty());
}

} // namespace
