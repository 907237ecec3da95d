/*
 * Checks the desktop entry that turns starting at login on and off, from writing it to reading its
 * state and removing it. The tests derive the file's path from the id, then look at the file
 * itself as well as at what the functions answer. They also pin how a program path is escaped for
 * the Exec line, both against fixed texts and against the desktop's own validator.
 */
#include "Autostart.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <sys/stat.h>

namespace {

class AutostartTest : public IsolatedTest {};

TEST_F(AutostartTest, OnWritesAnEntryThatStartsTheProgramAndOffRemovesIt) {
    const QString id = QStringLiteral("org.example.Test");
    EXPECT_FALSE(AutostartEnabled(id));
    EXPECT_TRUE(RemoveAutostartEntry(id)); // nothing to remove is no failure

    QString error;
    ASSERT_TRUE(WriteAutostartEntry(id, QStringLiteral("Test 1.00"),
                                    QStringLiteral("/opt/my apps/bin/tamsel"), &error))
        << error.toStdString();
    const QString path = AutostartEntryPath(id);
    EXPECT_EQ(path, qEnvironmentVariable("XDG_CONFIG_HOME") +
                        QStringLiteral("/autostart/org.example.Test.desktop"));
    EXPECT_TRUE(AutostartEnabled(id));
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Test 1.00"));
    // Compared as raw bytes, because QSettings strips quotes and undoes backslashes when it reads
    // a value. The blank in the folder name is what calls for the quotes.
    EXPECT_TRUE(ReadFile(path).contains("\nExec=\"/opt/my apps/bin/tamsel\"\n"));

    // A desktop's own switch turns the entry off without removing it.
    QFile file(path);
    // An appended key belongs to the last group of the file, so this step relies on Desktop Entry
    // being last and on the text before it ending with a line break.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    EXPECT_FALSE(AutostartEnabled(id));

    ASSERT_TRUE(RemoveAutostartEntry(id, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(AutostartEnabled(id));
}

TEST(AutostartExec, QuotesWhatTheShellOrTheEntryWouldRead) {
    // Two escapes stack up here: inside quotes a $ gets a backslash, and the entry's string format
    // doubles that backslash, so the file holds two before the $. A backslash in the path becomes
    // four in the same way. A percent sign is doubled because it starts a field code, but calls
    // for no quotes by itself.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/tamsel", "/usr/bin/tamsel"},
        {"/home/a b/tamsel", "\"/home/a b/tamsel\""},
        {"/home/$x/t`a\"m\\s", "\"/home/\\\\$x/t\\\\`a\\\\\"m\\\\\\\\s\""},
        {"/home/it's/tamsel", "\"/home/it's/tamsel\""},
        {"/home/100%/tamsel", "/home/100%%/tamsel"},
        {"/home/50% off/%f", "\"/home/50%% off/%%f\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

TEST_F(AutostartTest, TheEntryForAnyFolderPassesTheDesktopsValidator) {
    const QString id = QStringLiteral("org.example.Test");
    for (const char* program :
         {"/opt/100%/bin/tamsel", "/opt/my apps/50% $off/t`a\"m\\s/tamsel", "/opt/%f %U/tamsel"}) {
        SCOPED_TRACE(program);
        QString error;
        ASSERT_TRUE(WriteAutostartEntry(id, QStringLiteral("Test 1.00"), QString::fromUtf8(program),
                                        &error))
            << error.toStdString();
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {AutostartEntryPath(id)});
        ASSERT_TRUE(validate.waitForFinished(30000));
        // The validator can print remarks and still exit with 0, so the output has to be empty as
        // well.
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
        EXPECT_TRUE(validate.readAllStandardOutput().isEmpty());
    }
}

TEST_F(AutostartTest, APipeInTheEntrysPlaceIsNoEntryAndDoesNotHang) {
    const QString id = QStringLiteral("org.example.Test");
    const QString path = AutostartEntryPath(id);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    // Opening a pipe for reading blocks until somebody opens it for writing, so a plain open and
    // read would never return here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Starts as true so that the check below passes only if the call really came back with false.
    bool on = true;
    EXPECT_TRUE(EndsWithin(
        5000, [&] { on = AutostartEnabled(id); }, [&] { ReleasePipeReader(path); }));
    EXPECT_FALSE(on);
    // On puts a real entry in its place.
    ASSERT_TRUE(WriteAutostartEntry(id, QStringLiteral("Test 1.00"), QStringLiteral("/t")));
    EXPECT_TRUE(AutostartEnabled(id));
}

} // namespace
