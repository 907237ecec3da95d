// The tool's notify, report --missed and autostart on --notify, run as a process against a real
// notification server on a private bus.

#include "AppId.h"
#include "Autostart.h"
#include "CliProcess.h"
#include "DateText.h"
#include "DesktopNotifier.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "NotificationServer.h"
#include "ShownDays.h"
#include "SingleInstance.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTest>
#include <unistd.h>

namespace {

// Runs the tool's notify, report --missed and autostart commands against a notification server on
// a private bus and checks what was displayed, what was printed and what was remembered. Run takes
// the current day, has the test build its event file for that day, writes it and starts the tool
// with it. The test process then reads the remembered state through ShownDays, the same class it
// uses to plant an earlier state. Tests that need a bus put its address into the environment
// before they start the tool.
QString CliPath() {
    return QStringLiteral(TAMSEL_CLI_PATH);
}

class CliNotifyTest : public IsolatedTest {
protected:
    // The tool reads the real date: a run that crossed midnight is run again.
    CliRun Run(const QStringList& args, const std::function<QByteArray()>& file) {
        // The file comes as a function because its dates depend on today, which is set just before
        // the call. A repeated attempt calls it again, so the file and whatever else the function
        // prepares fit the new day. The path goes last, after the command and its options.
        for (int attempt = 0;; ++attempt) {
            today = QDate::currentDate();
            events = WriteFile(QStringLiteral("events.tms"), file());
            CliRun run = RunProgram(CliPath(), args + QStringList{events});
            if (QDate::currentDate() == today || attempt == 1)
                return run;
        }
    }
    QByteArray DueFile() const {
        // All three are due: the birthday and the appointment today, the party tomorrow within its
        // 1 warning day. The birth date lies 30 years back, which gives the "(30)" in the expected
        // texts. The party stands before the appointment here but after it in the notification, so
        // the order shown is by day and not by place in the file.
        return FileOf({Event(today.addYears(-30), Yearly, 0, "Anna's birthday"),
                       Event(today.addDays(1), Once, 1, "Bob's party"),
                       Event(today, Once, 0, "Dentist")});
    }

    // Invalid until the first call of Run, as events is empty until then. DueFile and the other
    // file functions need it set, so they are passed to Run rather than called beforehand.
    QDate today;
    QString events;
};

TEST_F(CliNotifyTest, NotifySendsOneNotificationAndReplacesItTheNextTime) {
    const NotificationServer server(PathOf(QStringLiteral("server")));
    ASSERT_FALSE(server.BusAddress().isEmpty()) << server.Problem().toStdString();
    // The tool started later inherits this address and so talks to the test's server instead of
    // the one of the desktop session.
    qputenv("DBUS_SESSION_BUS_ADDRESS", server.BusAddress().toUtf8());
    // The count must be 1 after both runs: a second run that sent a new notification without
    // replacing the first would leave 2 on display.
    for (int run = 1; run <= 2; ++run) {
        const CliRun notify = Run({QStringLiteral("notify")}, [&] { return DueFile(); });
        EXPECT_EQ(notify.status, 0) << notify.err.toStdString();
        EXPECT_EQ(server.Displayed(), 1) << "run " << run;
    }
    EXPECT_EQ(ShownDays().Of(events).lastDay, today);
    // Comes after the counts above, since it closes what is displayed. The single entry shows that
    // the second run replaced the first one's notification.
    const QJsonArray history = server.CloseAllAndReadHistory();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(NotificationServer::Shown(history[0]),
              (QStringList{"Today: Anna's birthday (30)", "Today: Dentist\nTomorrow: Bob's party",
                           "normal"}));
}

TEST_F(CliNotifyTest, NotifySaysWhenItsStateCannotBeKept) {
    const NotificationServer server(PathOf(QStringLiteral("server")));
    ASSERT_FALSE(server.BusAddress().isEmpty()) << server.Problem().toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", server.BusAddress().toUtf8());
    // Puts a plain file where the state folder belongs, so that no state can be saved below it.
    ASSERT_TRUE(QDir(PathOf(QStringLiteral("state"))).removeRecursively());
    WriteFile(QStringLiteral("state"), "not a folder");
    const CliRun notify = Run({QStringLiteral("notify")}, [&] { return DueFile(); });
    // The notification was shown, so the run counts as a success; the lost state is only reported
    // on standard error.
    EXPECT_EQ(notify.status, 0) << notify.err.toStdString();
    EXPECT_EQ(server.Displayed(), 1);
    EXPECT_TRUE(notify.err.contains("The reminders shown are not remembered: "))
        << notify.err.toStdString();
    EXPECT_EQ(ReadFile(PathOf(QStringLiteral("state"))), "not a folder");
}

TEST_F(CliNotifyTest, NotifyWithoutAServerFailsAndKeepsTheLastDay) {
    // This bus is reachable but has no notification service on it, which is a different failure
    // from having no bus.
    const NotificationServer bus(PathOf(QStringLiteral("bus")), NotificationServer::Kind::NoServer);
    ASSERT_FALSE(bus.BusAddress().isEmpty()) << bus.Problem().toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.BusAddress().toUtf8());
    const CliRun notify = Run({QStringLiteral("notify")}, [&] { return DueFile(); });
    EXPECT_EQ(notify.status, 1);
    EXPECT_TRUE(notify.err.contains("no desktop notification service")) << notify.err.toStdString();
    // A day recorded here would make reminders that nobody saw count as shown, and a later run
    // would not report them as missed.
    EXPECT_FALSE(ShownDays().Of(events).lastDay.isValid());
    // Nothing due and nothing missed: nothing to send, and that is no failure.
    const CliRun nothing = Run({QStringLiteral("notify")}, [&] {
        return FileOf({Event(today.addDays(10), Once, 0, "later")});
    });
    EXPECT_EQ(nothing.status, 0) << nothing.err.toStdString();
    // The quiet day counts as shown, so a later run tells what goes by from now on.
    EXPECT_EQ(ShownDays().Of(events).lastDay, today);
}

// The window's notification of the file, which only the window answers: while the window runs,
// notify leaves it alone and its Show works; after a window that did not take it back, notify
// replaces it.
TEST_F(CliNotifyTest, NotifyLeavesTheNotificationOfTheRunningWindowAlone) {
    const NotificationServer server(PathOf(QStringLiteral("server")));
    ASSERT_FALSE(server.BusAddress().isEmpty()) << server.Problem().toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", server.BusAddress().toUtf8());
    // Plays the part of the window: a second client on the same bus, with the same title, that
    // sends a notification and listens for its action.
    DesktopNotifier window(AppTitle(), QString(), server.BusAddress());
    std::vector<quint32> shown;
    window.OnShow([&](quint32 id) { shown.push_back(id); });
    const SentNotification sent =
        SendAndWait(window, {QStringLiteral("Today: Anna's birthday"), {}, true}, {});
    // The notification service never gives out 0 as an id, so 0 means that nothing was sent.
    ASSERT_NE(sent.id, 0u);
    // Holding the instance makes the tool believe the window is running, until it is released
    // further down.
    auto running = std::make_unique<SingleInstance>(AppTitle());
    ASSERT_TRUE(running->IsFirst());
    // Run calls this before it writes the file itself, so the file is written here first and the
    // record is made for a path that exists. The record names the window's notification and marks
    // it as the window's. Both runs below start from it.
    const auto file = [&] {
        const QByteArray bytes = DueFile();
        WriteFile(QStringLiteral("events.tms"), bytes);
        EXPECT_TRUE(ShownDays().Record(PathOf(QStringLiteral("events.tms")), {{}, sent, true}));
        return bytes;
    };
    const CliRun notify = Run({QStringLiteral("notify")}, file);
    ASSERT_EQ(notify.status, 0) << notify.err.toStdString();
    EXPECT_EQ(server.Displayed(), 1);
    // The same id and the unchanged mark show that the tool neither replaced the notification nor
    // took it over.
    EXPECT_EQ(ShownDays().Of(events).notification.id, sent.id);
    EXPECT_TRUE(ShownDays().Of(events).notificationOfWindow);
    // Triggers the notification's action. The wait that follows runs the event loop, without which
    // the signal would not reach the handler in this process.
    server.Dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == std::vector<quint32>{sent.id}; }, 5000));

    // Gives up the instance, so for the next run no window is running although the record still
    // names its notification.
    running.reset();
    const CliRun alone = Run({QStringLiteral("notify")}, file);
    ASSERT_EQ(alone.status, 0) << alone.err.toStdString();
    EXPECT_EQ(server.Displayed(), 1) << "replaced";
    EXPECT_FALSE(ShownDays().Of(events).notificationOfWindow);
    const QJsonArray history = server.CloseAllAndReadHistory();
    ASSERT_EQ(history.size(), 1);
    // The window's own text had no "(30)", so this summary can only come from the tool's
    // replacement.
    EXPECT_EQ(NotificationServer::Field(history[0], "summary"),
              QStringLiteral("Today: Anna's birthday (30)"));
    EXPECT_EQ(NotificationServer::Field(history[0], "body"),
              QStringLiteral("Today: Dentist\nTomorrow: Bob's party"));
}

TEST_F(CliNotifyTest, ReportMissedPrintsWhatWentByAndOnlyOnce) {
    // Seen from a last day one week ago, the appointment 5 days back and the birthday 3 days back
    // have gone by. The monthly chore of the same day as the birthday is not reported as missed,
    // and the event of today belongs to the ordinary report.
    const auto file = [&] {
        return FileOf({Event(today.addDays(-3).addYears(-20), Yearly, 0, "Carl's birthday"),
                       Event(today.addDays(-5), Once, 0, "Dentist"),
                       Event(today.addDays(-3), Monthly, 0, "monthly chore"),
                       Event(today, Once, 0, "today")});
    };
    // Plants a last day 7 days back, before the oldest of the events, so that both expected ones
    // lie after it.
    const auto weekAgo = [&] {
        ASSERT_TRUE(ShownDays().Record(PathOf(QStringLiteral("events.tms")),
                                       {QDate::currentDate().addDays(-7), {}}));
    };
    // Without --missed the report is the plain one and the state stays.
    WriteFile(QStringLiteral("events.tms"), {});
    weekAgo();
    const CliRun plain = Run({QStringLiteral("report")}, file);
    ASSERT_EQ(plain.status, 0) << plain.err.toStdString();
    EXPECT_EQ(ShownDays().Of(events).lastDay, today.addDays(-7));

    const CliRun missed = Run({QStringLiteral("report"), QStringLiteral("--missed")}, file);
    ASSERT_EQ(missed.status, 0) << missed.err.toStdString();
    // Missed events come by date, the one of 5 days ago before the one of 3 days ago, although the
    // file holds them the other way round.
    const QByteArray after = "\nWhile Tamsl 4.00 was not running:\n" +
                             FormatDisplayDate(today.addDays(-5)) + "  Dentist\n" +
                             FormatDisplayDate(today.addDays(-3)) + "  Carl's birthday\n";
    // The missed part is appended to the plain report, which itself stays the same to the byte.
    EXPECT_EQ(missed.out, plain.out + after);
    // Printing moved the last day to today, which is why the run below has nothing more to tell.
    EXPECT_EQ(ShownDays().Of(events).lastDay, today);
    const CliRun again = Run({QStringLiteral("report"), QStringLiteral("--missed")}, file);
    EXPECT_EQ(again.out, plain.out);

    // The two options exclude each other, so this is a usage error. It does not depend on the day
    // and reuses the file of the last Run.
    const CliRun both = RunProgram(CliPath(), {QStringLiteral("report"), QStringLiteral("--missed"),
                                               QStringLiteral("--json"), events});
    EXPECT_EQ(both.status, 2);
}

TEST_F(CliNotifyTest, ReportMissedSaysWhatBecameOfAStateItCouldNotUseOrKeep) {
    const QString state = PathOf(QStringLiteral("state/tamsel/shown.json"));
    // The target of the link in the second case. It is compared after each case to show that the
    // tool never writes through the link.
    const QString elsewhere = WriteFile(QStringLiteral("elsewhere"), "{}");
    // The make step puts the state into the condition named by what, and said is the text expected
    // on standard error for it.
    const struct {
        const char* what;
        std::function<void()> make;
        const char* said; // on standard error; nullptr: nothing
    } cases[] = {
        {"missing", [] {}, nullptr},
        {"a link",
         [&] { ASSERT_EQ(::symlink(QFile::encodeName(elsewhere), QFile::encodeName(state)), 0); },
         "(it is a symbolic link); it was moved to "},
        {"not JSON", [&] { WriteFile(QStringLiteral("state/tamsel/shown.json"), "{\"a"); },
         "(it is not one the program wrote); it was moved to "},
        // A file in the folder's place: no state can be kept there, root or not.
        {"a folder that cannot be made",
         [&] {
             ASSERT_TRUE(QDir(PathOf(QStringLiteral("state/tamsel"))).removeRecursively());
             WriteFile(QStringLiteral("state/tamsel"), "a file");
         },
         "The reminders shown are not remembered: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty state folder, so nothing left by the case before it, such
        // as a file moved aside, can affect it. The make step has to come after this.
        ASSERT_TRUE(QDir(PathOf(QStringLiteral("state"))).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("state/tamsel"))));
        c.make();
        const CliRun missed =
            Run({QStringLiteral("report"), QStringLiteral("--missed")}, [&] { return DueFile(); });
        // An unusable state never fails the report itself: the status stays 0 and the events due
        // are still printed.
        EXPECT_EQ(missed.status, 0) << missed.err.toStdString();
        EXPECT_TRUE(missed.out.contains("Dentist"));
        if (c.said) {
            EXPECT_TRUE(missed.err.contains(c.said)) << missed.err.toStdString();
        } else {
            EXPECT_TRUE(missed.err.isEmpty()) << missed.err.toStdString();
        }
        EXPECT_EQ(ReadFile(elsewhere), "{}");
        // Skipped for the case where a plain file stands in the folder's place. In the others a
        // new state must have been saved, as a file and not as a link, with today as its last day.
        if (QFileInfo(PathOf(QStringLiteral("state/tamsel"))).isDir()) {
            EXPECT_FALSE(QFileInfo(state).isSymLink());
            EXPECT_EQ(ShownDays().Of(events).lastDay, today);
        }
    }
}

TEST_F(CliNotifyTest, AutostartNotifyRunsTheToolsNotifyAtLogin) {
    const CliRun on = RunProgram(
        CliPath(), {QStringLiteral("autostart"), QStringLiteral("on"), QStringLiteral("--notify")});
    ASSERT_EQ(on.status, 0) << on.err.toStdString();
    const QByteArray entry = ReadFile(AutostartEntryPath(QString::fromLatin1(AppId)));
    // The line feeds on both sides make this match the whole line, so an extra argument after
    // notify would be noticed.
    EXPECT_TRUE(entry.contains("\nExec=" + QFile::encodeName(CliPath()) + " notify\n"))
        << entry.toStdString();
    EXPECT_EQ(RunProgram(CliPath(), {QStringLiteral("autostart"), QStringLiteral("status")}).status,
              0);
    EXPECT_EQ(RunProgram(CliPath(), {QStringLiteral("autostart"), QStringLiteral("on"),
                                     QStringLiteral("--later")})
                  .status,
              2);
}

} // namespace
