/*
 * Checks that the last day shown, the notification, a Later moment and Done entries survive a
 * round trip through one JSON file on disk, keyed by the path of the event file they belong to.
 * Record writes an entry and Of reads it back; the tests also place damaged content at the same
 * path by hand to see how both react. Damage to the whole file moves it aside with a notice, while
 * damage inside one entry costs just that entry. A write that fails must return false and give a
 * reason.
 */
#include "ShownDays.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <unistd.h>

namespace {

class ShownDaysTest : public IsolatedTest {
protected:
    // DefaultPath must name this same file, or the content written by hand below would not be what
    // Of and Record meet.
    QString StatePath() const { return PathOf(QStringLiteral("state/tamsel/shown.json")); }
};

TEST_F(ShownDaysTest, EachFileKeepsItsOwnDayAndNotificationInTheStateFolder) {
    EXPECT_EQ(ShownDays::DefaultPath(), StatePath());
    const QString a = WriteFile(QStringLiteral("a.tms"), "a");
    const QString b = WriteFile(QStringLiteral("b.tms"), "b");
    const ShownDays days;
    EXPECT_FALSE(days.Of(a).lastDay.isValid()) << "never shown";
    // 4294967295 is the largest 32-bit unsigned value; an id stored through a signed 32-bit
    // integer would come back as something else.
    ASSERT_TRUE(days.Record(a, {QDate(1996, 1, 8), {QStringLiteral("bus/:1.4"), 4294967295u}}));
    ASSERT_TRUE(days.Record(b, {QDate(1996, 1, 9), {}}));
    // Another spelling of the same file's path names the same state.
    const ShownState ofA = days.Of(PathOf(QStringLiteral("state/../a.tms")));
    EXPECT_EQ(ofA.lastDay, QDate(1996, 1, 8));
    EXPECT_EQ(ofA.notification.server, QStringLiteral("bus/:1.4"));
    EXPECT_EQ(ofA.notification.id, 4294967295u);
    EXPECT_EQ(days.Of(b).lastDay, QDate(1996, 1, 9));
    // Recorded with an empty notification, the entry reads back with id 0, the same value as for a
    // file with no entry.
    EXPECT_EQ(days.Of(b).notification.id, 0u);

    // A file that is gone is dropped at the next write.
    ASSERT_TRUE(QFile::remove(b));
    // The write is for a, yet it is b's entry that must go: a write prunes the whole state, not
    // just the entry it was called for.
    ASSERT_TRUE(days.Record(a, {QDate(1996, 1, 15), {}}));
    EXPECT_FALSE(ReadFile(StatePath()).contains("b.tms"));
    EXPECT_EQ(days.Of(a).lastDay, QDate(1996, 1, 15));
}

// Later's moment and Done's reminders read back; a Done whose day can no more be told is dropped.
TEST_F(ShownDaysTest, LaterAndDoneAreKeptUntilTheyAreOver) {
    const QString a = WriteFile(QStringLiteral("a.tms"), "a");
    const ShownDays days;
    ShownState state;
    // With this as the last day, the entry of the 11th (four days back) is gone on reading while
    // that of the 12th (three days back) stays, as does one still ahead in February.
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

TEST_F(ShownDaysTest, AStateThatCannotBeUsedIsMovedAsideAndWrittenAnew) {
    const QString events = WriteFile(QStringLiteral("e.tms"), "e");
    // The path goes into the JSON text unescaped, so it must hold no quote or backslash.
    const QByteArray key = QFile::encodeName(events);
    // A well-formed state for the same event file: if the link to it were followed, Of would
    // return a valid day and the case would fail.
    const QString elsewhere = WriteFile(QStringLiteral("elsewhere.json"),
                                        "{\"" + key + "\": {\"lastShown\": \"1996-01-08\"}}");
    const struct {
        const char* what;
        std::function<void()> make;
        bool movedAside;
    } cases[] = {
        {"missing", [] {}, false},
        {"not JSON", [&] { WriteFile("state/tamsel/shown.json", "{\"" + key + "\": {\"last"); },
         true},
        {"not an object", [&] { WriteFile("state/tamsel/shown.json", "[1, 2]"); }, true},
        {"not ours", [&] { WriteFile("state/tamsel/shown.json", "{\"a\": 1}"); }, true},
        {"a link",
         [&] {
             // A fatal assertion in a lambda returns from the lambda only; the test itself goes
             // on.
             ASSERT_EQ(::symlink(QFile::encodeName(elsewhere), QFile::encodeName(StatePath())), 0);
         },
         true},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(StatePath())); }, true},
        // Damage inside one file's state is that file's alone: no state for it, nothing moved.
        {"a day that is no date",
         [&] {
             // The text has the form of a date, but February has no 30th, so the day must come
             // back invalid.
             WriteFile("state/tamsel/shown.json",
                       "{\"" + key + "\": {\"lastShown\": \"1996-02-30\"}}");
         },
         false},
        {"an id that is no notification's",
         [&] {
             WriteFile("state/tamsel/shown.json", "{\"" + key + "\": {\"notificationId\": -3}}");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("state/tamsel"))));
        c.make();
        QString notice;
        const ShownState state = ShownDays().Of(events, &notice);
        EXPECT_FALSE(state.lastDay.isValid());
        EXPECT_EQ(state.notification.id, 0u);
        // A notice is due exactly when something was moved aside; a missing state and a damaged
        // entry are passed over in silence.
        EXPECT_EQ(notice.isEmpty(), !c.movedAside) << notice.toStdString();
        // AllEntries counts folders as well as files, which the case with a folder at the state's
        // name needs.
        EXPECT_EQ(
            QDir(PathOf("state/tamsel")).entryList({"shown.json.bad-*"}, QDir::AllEntries).size(),
            c.movedAside ? 1 : 0);
        // The next write makes it whole again, and never through the link.
        QString error;
        EXPECT_TRUE(ShownDays().Record(events, {QDate(1996, 1, 15), {}}, &notice, &error))
            << error.toStdString();
        EXPECT_EQ(ShownDays().Of(events).lastDay, QDate(1996, 1, 15));
        EXPECT_TRUE(ReadFile(elsewhere).contains("1996-01-08"));
        // Takes the moved-aside files away too, so the count of the next case starts at zero.
        ASSERT_TRUE(QDir(PathOf(QStringLiteral("state"))).removeRecursively());
    }
}

TEST_F(ShownDaysTest, AStateThatCannotBeKeptIsSaid) {
    const QString events = WriteFile(QStringLiteral("e.tms"), "e");
    // A file in the folder's place stops root too.
    ASSERT_TRUE(QDir(PathOf(QStringLiteral("state"))).removeRecursively());
    WriteFile(QStringLiteral("state"), "not a folder");
    QString error;
    // The notice may be null; the reason for the failure comes through the error alone.
    EXPECT_FALSE(ShownDays().Record(events, {QDate(1996, 1, 15), {}}, nullptr, &error));
    EXPECT_TRUE(error.startsWith("The reminders shown are not remembered: "))
        << error.toStdString();
    EXPECT_TRUE(error.contains(StatePath())) << error.toStdString();
    EXPECT_EQ(ReadFile(PathOf("state")), "not a folder");
    EXPECT_FALSE(ShownDays().Of(events).lastDay.isValid());
}

} // namespace
