#include "ShownDays.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

namespace {

class ShownDaysTest : public IsolatedTest {
protected:
    QString StatePath() const { return PathOf(QStringLiteral("state/tamsel/shown.json")); }
};

TEST_F(ShownDaysTest, EachFileKeepsItsOwnDayAndNotificationInTheStateFolder) {
    EXPECT_EQ(ShownDays::DefaultPath(), StatePath());
    const QString a = WriteFile(QStringLiteral("a.tms"), "a");
    const QString b = WriteFile(QStringLiteral("b.tms"), "b");
    const ShownDays days;
    EXPECT_FALSE(days.Of(a).lastDay.isValid()) << "never shown";
    ASSERT_TRUE(days.Record(a, {QDate(1996, 1, 8), {QStringLiteral("bus/:1.4"), 4294967295u}}));
    ASSERT_TRUE(days.Record(b, {QDate(1996, 1, 9), {}}));
    // Another spelling of the same file's path names the same state.
    const ShownState ofA = days.Of(PathOf(QStringLiteral("state/../a.tms")));
    EXPECT_EQ(ofA.lastDay, QDate(1996, 1, 8));
    EXPECT_EQ(ofA.notification.server, QStringLiteral("bus/:1.4"));
    EXPECT_EQ(ofA.notification.id, 4294967295u);
    EXPECT_EQ(days.Of(b).lastDay, QDate(1996, 1, 9));
    EXPECT_EQ(days.Of(b).notification.id, 0u);

    // A file that is gone is dropped at the next write.
    ASSERT_TRUE(QFile::remove(b));
    ASSERT_TRUE(days.Record(a, {QDate(1996, 1, 15), {}}));
    EXPECT_FALSE(ReadFile(StatePath()).contains("b.tms"));
    EXPECT_EQ(days.Of(a).lastDay, QDate(1996, 1, 15));
}

// Later's moment and Done's reminders read back; a Done whose day can no more be told is dropped.
TEST_F(ShownDaysTest, LaterAndDoneAreKeptUntilTheyAreOver) {
    const QString a = WriteFile(QStringLiteral("a.tms"), "a");
    const ShownDays days;
    ShownState state;
    state.lastDay = QDate(1996, 1, 15);
    state.laterUntil = QDateTime(state.lastDay, QTime(10, 0));
    state.done = QStringList{QStringLiteral("1996-01-11 x"), QStringLiteral("1996-01-12 y"),
                             QStringLiteral("1996-02-20 z")};
    ASSERT_TRUE(days.Record(a, state));
    const ShownState read = days.Of(a);
    EXPECT_EQ(read.laterUntil, state.laterUntil);
    EXPECT_EQ(read.done,
              (QStringList{QStringLiteral("1996-01-12 y"), QStringLiteral("1996-02-20 z")}));
}

TEST_F(ShownDaysTest, AStateThatCannotBeReadOrWrittenIsPassedOver) {
    const QString events = WriteFile(QStringLiteral("e.tms"), "e");
    const QByteArray key = QFile::encodeName(events);
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("state/tamsel"))));
    const struct {
        const char* what;
        QByteArray content;
    } damaged[] = {
        {"not JSON", "{\"" + key + "\": {\"lastShown\": \"1996-01-"},
        {"not an object", "[1, 2]"},
        {"a day that is no date", "{\"" + key + "\": {\"lastShown\": \"1996-02-30\"}}"},
        {"an id that is no notification's", "{\"" + key + "\": {\"notificationId\": -3}}"},
    };
    for (const auto& c : damaged) {
        WriteFile(QStringLiteral("state/tamsel/shown.json"), c.content);
        const ShownState state = ShownDays().Of(events);
        EXPECT_FALSE(state.lastDay.isValid()) << c.what;
        EXPECT_EQ(state.notification.id, 0u) << c.what;
        // The next write makes it whole again.
        EXPECT_TRUE(ShownDays().Record(events, {QDate(1996, 1, 15), {}})) << c.what;
        EXPECT_EQ(ShownDays().Of(events).lastDay, QDate(1996, 1, 15)) << c.what;
    }

    // A folder in the file's place, and a file in the folder's.
    ASSERT_TRUE(QFile::remove(StatePath()));
    ASSERT_TRUE(QDir().mkpath(StatePath()));
    EXPECT_FALSE(ShownDays().Of(events).lastDay.isValid());
    EXPECT_FALSE(ShownDays().Record(events, {QDate(1996, 1, 15), {}}));
    ASSERT_TRUE(QDir(PathOf(QStringLiteral("state"))).removeRecursively());
    WriteFile(QStringLiteral("state"), "not a folder");
    EXPECT_FALSE(ShownDays().Record(events, {QDate(1996, 1, 15), {}}));
    EXPECT_FALSE(ShownDays().Of(events).lastDay.isValid());
}

} // namespace
