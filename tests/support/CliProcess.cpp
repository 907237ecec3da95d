/*
 * Runs a program to its end and captures its output, writes the files such a run reads, and
 * compares a printed JSON list with the expected events. The file helpers belong before
 * RunProgram. Problems are reported as googletest failures, and the functions that return a value
 * still return one.
 */
#include "CliProcess.h"

#include "CodePage.h"
#include "HiddenTexts.h"
#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

CliRun RunProgram(const QString& program, const QStringList& args, const QByteArray& input) {
    QProcess process;
    process.start(program, args);
    CliRun run;
    // A program that does not start within 10 seconds gives the default CliRun, with status -1 and
    // no output.
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return run;
    }
    process.write(input);
    // Signals end of input once the written bytes are out; a program that reads to the end would
    // otherwise wait until the 60-second limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        process.kill();
        // Waits for the killed process to be gone before QProcess is destroyed. Its output is
        // dropped and the status stays -1.
        process.waitForFinished();
        return run;
    }
    // exitCode() means nothing after a crash, hence the check of exitStatus() first.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void WriteSettingsFile(const QByteArray& ini) {
    const QString path = SettingsFilePath(AppTitle());
    // Opening a file does not create its folders. The file itself is closed, and so flushed, when
    // the function returns.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ini);
}

QString TurnProtectionOn() {
    QFile protection(UserDataFolder(AppTitle()) + QString::fromLatin1(Texts().ProtectionFile));
    // EXPECT, because ASSERT cannot be used in a function that returns a value. The folder must
    // already exist, as it is not created here.
    EXPECT_TRUE(protection.open(QIODevice::WriteOnly));
    protection.write("pw\r\n");
    return protection.fileName();
}

QJsonArray JsonListOf(const QByteArray& json, const std::vector<EventRecord>& records) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(doc.isArray());
    const QJsonArray array = doc.array();
    EXPECT_EQ(array.size(), qsizetype(records.size()));
    const char* words[] = {"yearly", "monthly", "weekly", "daily", "once"};
    // A wrong count is reported above; the loop then stops at the shorter list, so neither side is
    // read past its end.
    for (qsizetype i = 0; i < qMin(array.size(), qsizetype(records.size())); ++i) {
        const EventRecord& e = records[std::size_t(i)];
        const QJsonObject o = array[i].toObject();
        EXPECT_EQ(o[QStringLiteral("position")].toInteger(), i + 1);
        // Activate is the index into words, so records must hold 0 (yearly) to 4 (once).
        EXPECT_EQ(o[QStringLiteral("repetition")].toString(), QLatin1String(words[e.Activate]));
        EXPECT_EQ(o[QStringLiteral("warning")].toInt(), e.Warn);
        EXPECT_EQ(o[QStringLiteral("enabled")].toBool(), e.Enabled != 0);
        EXPECT_EQ(o[QStringLiteral("backdated")].toBool(), e.BackDated != 0);
        EXPECT_EQ(o[QStringLiteral("cleanup")].toBool(), e.CleanUp != 0);
        EXPECT_EQ(o[QStringLiteral("message")].toString(),
                  FromAnsiWithLineFeeds(e.Message).trimmed());
    }
    return array;
}
