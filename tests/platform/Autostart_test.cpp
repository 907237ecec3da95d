#include "Autostart.h"
#include "TestSupport.h"

#include <QFile>
#include <QSettings>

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
    EXPECT_TRUE(ReadFile(path).contains("\nExec=\"/opt/my apps/bin/tamsel\"\n"));

    // A desktop's own switch turns the entry off without removing it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    EXPECT_FALSE(AutostartEnabled(id));

    ASSERT_TRUE(RemoveAutostartEntry(id, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(AutostartEnabled(id));
}

TEST(AutostartExec, QuotesWhatTheShellOrTheEntryWouldRead) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/tamsel", "/usr/bin/tamsel"},
        {"/home/a b/tamsel", "\"/home/a b/tamsel\""},
        {"/home/$x/t`a\"m\\s", "\"/home/\\\\$x/t\\\\`a\\\\\"m\\\\\\\\s\""},
        {"/home/it's/tamsel", "\"/home/it's/tamsel\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

} // namespace
