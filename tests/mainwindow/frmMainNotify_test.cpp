// What the main window tells after a load beyond its list: the desktop notification, sent to a
// real server, and the box of the reminders missed since the file was last shown.

#include "DesktopNotifier.h"
#include "EventFiles.h"
#include "NotificationServer.h"
#include "ProgramTest.h"
#include "ShownDays.h"

#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// How long a notification server's answer may take: long on a loaded machine, and a test
// waits only as long as the answer takes.
constexpr int AnswerMs = 20000;

// The real notifier, counting what the window sends and the answers it has had: a test waits
// for the answer itself instead of for a time.
class CountingNotifier final : public Notifier {
public:
    explicit CountingNotifier(Notifier& real) : real_(real) {}
    void Send(const DesktopNotification& notification, const SentNotification& previous,
              std::function<void(SentNotification)> done) override {
        ++sent;
        real_.Send(notification, previous, [this, done = std::move(done)](SentNotification shown) {
            done(shown);
            ++answered;
        });
    }
    void Withdraw(const SentNotification& shown, std::function<void()> done = {}) override {
        real_.Withdraw(shown, std::move(done));
    }

    int sent = 0;
    int answered = 0;

private:
    Notifier& real_;
};

class MainWindowNotifyTest : public ProgramTest {
protected:
    // Monday, 15 January 1996: two reminders today, one tomorrow, one in a week.
    QString Events() {
        return WriteFile(QStringLiteral("events.tms"),
                         FileOf({Event("Jan221990", Yearly, 7, "in a week"),
                                 Event("Jan151970", Yearly, 0, "Anna's birthday\r\nCall her."),
                                 Event("Jan161996", Once, 2, "Bob's party"),
                                 Event("Jan151996", Once, 0, "Dentist")}));
    }
    // folder: the server's own, below the test's folder.
    void StartServer(const QString& folder = QStringLiteral("server")) {
        counting.reset();
        notifier.reset();
        server_.reset();
        server_ = std::make_unique<NotificationServer>(PathOf(folder));
        ASSERT_FALSE(server_->BusAddress().isEmpty()) << server_->Problem().toStdString();
        // The server's answer may be slow here (see AnswerMs); an answer not waited for would
        // look like no server at all.
        notifier = std::make_unique<DesktopNotifier>(AppTitle(), QString(), server_->BusAddress(),
                                                     AnswerMs);
        notifier_ = notifier.get();
    }
    // The same, the window's notifications counted (its Show action is not passed on).
    void StartCountedServer() {
        ASSERT_NO_FATAL_FAILURE(StartServer());
        counting = std::make_unique<CountingNotifier>(*notifier);
        notifier_ = counting.get();
    }
    bool Answered(int n) {
        return QTest::qWaitFor([&] { return counting->answered == n; }, AnswerMs);
    }
    void TearDown() override {
        program_.reset();
        counting.reset();
        notifier.reset();
        server_.reset();
        ProgramTest::TearDown();
    }
    bool Shown(int n) {
        return QTest::qWaitFor([&] { return server_->Displayed() == n; }, AnswerMs);
    }

    std::unique_ptr<NotificationServer> server_;
    std::unique_ptr<DesktopNotifier> notifier;
    std::unique_ptr<CountingNotifier> counting;
};

TEST_F(MainWindowNotifyTest, ALoadNotifiesAndTheNextLoadReplacesIt) {
    ASSERT_NO_FATAL_FAILURE(StartCountedServer());
    const QString events = Events();
    frmMain& w = Start(events);
    // The server's answer is in: the next load knows what to replace.
    ASSERT_TRUE(Answered(1));
    const quint32 first = ShownDays().Of(events).notification.id;
    ASSERT_NE(first, 0u);
    ASSERT_EQ(server_->Displayed(), 1);
    w.LoadWithoutDialog(events);
    // The server has taken the second one once it has answered it.
    ASSERT_TRUE(Answered(2));
    EXPECT_EQ(counting->sent, 2);
    EXPECT_EQ(ShownDays().Of(events).notification.id, first);
    EXPECT_EQ(server_->Held(), 1) << "replaced, not stacked";
    const QJsonArray history = server_->CloseAllAndReadHistory();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(
        NotificationServer::Shown(history[0]),
        (QStringList{"Today: Anna's birthday (26)",
                     "Call her.\nToday: Dentist\nTomorrow: Bob's party\nIn 7 days: in a week (6)",
                     "normal"}));
    EXPECT_EQ(NotificationServer::Field(history[0], "appname"), AppTitle());
}

// Monthly, weekly and daily events are told on the day they fall on, and a yearly one inside its
// warning with its days to go, though the list keeps each on the month and day of its own date.
TEST_F(MainWindowNotifyTest, EveryRepetitionAndEveryWarningIsNotifiedOnItsDay) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const QString events = WriteFile(
        QStringLiteral("events.tms"),
        FileOf({Event("Jun151990", Monthly, 0, "rent"), Event("Feb121990", Weekly, 0, "bins"),
                Event("Mar011990", Daily, 0, "pills"),
                Event("Jan201990", Yearly, 10, "Wedding anniversary")}));
    Start(events);
    ASSERT_TRUE(Shown(1));
    const QJsonArray history = server_->CloseAllAndReadHistory();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(
        NotificationServer::Shown(history[0]),
        (QStringList{"Today: bins", "Today: pills\nToday: rent\nIn 5 days: Wedding anniversary (6)",
                     "normal"}));
}

TEST_F(MainWindowNotifyTest, ShowRaisesTheWindowWithThatReminderSelected) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const QString events = Events();
    frmMain& w = Start(events);
    // The server's answer is in: the window knows its notification.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ShownDays().Of(events).notification.id != 0; }, AnswerMs));
    ASSERT_TRUE(Shown(1));
    const int anna = 0; // the list: Anna, Dentist, Bob, the one in a week
    ASSERT_EQ(w.Controls().Lst->item(anna)->text(), QStringLiteral("Mon, Jan 15, (1970)"));
    w.Controls().Lst->setCurrentRow(3);
    w.showMinimized();
    server_->Dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Controls().Lst->currentRow() == anna; }, AnswerMs));
    EXPECT_FALSE(w.isMinimized());
    EXPECT_EQ(w.Controls().Txt->toPlainText(), QStringLiteral("Anna's birthday\nCall her."));
}

TEST_F(MainWindowNotifyTest, DesktopNotificationsOffSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(StartCountedServer());
    frmMain& w = Start();
    QAction* entry = w.Controls().miO[OptionsMenu::Notifications];
    EXPECT_EQ(entry->text(), QStringLiteral("Desktop &Notifications"));
    EXPECT_TRUE(entry->isCheckable());
    EXPECT_TRUE(entry->isChecked());
    entry->trigger();
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(Settings().Notify, 0);
    w.LoadWithoutDialog(Events());
    ASSERT_EQ(w.Controls().ReminderCount, 4);
    // On again: the next load sends it, the first thing the server was sent.
    entry->trigger();
    EXPECT_EQ(Settings().Notify, -1);
    w.LoadWithoutDialog(Events());
    ASSERT_TRUE(Answered(1));
    EXPECT_EQ(counting->sent, 1);
    EXPECT_TRUE(Shown(1));
    EXPECT_EQ(server_->CloseAllAndReadHistory().size(), 1);
}

// A week without the program: what fell in it is listed once, in a box and in the notification.
TEST_F(MainWindowNotifyTest, WhatWasMissedSinceAWeekAgoIsToldOnce) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const QString events = WriteFile(
        QStringLiteral("events.tms"),
        FileOf({Event("Jan121996", Once, 0, "Dentist"), Event("Jan101960", Yearly, 0, "Carl"),
                Event("Jan111990", Monthly, 0, "monthly chore"),
                Event("Jan141990", Yearly, 0, "listed as yesterday", {.BackDated = 1}),
                Event("Jan111990", Yearly, 0, "switched off", {.Enabled = 0}),
                Event("Jan081990", Yearly, 0, "on the last day shown")}));
    ASSERT_TRUE(ShownDays().Record(events, {QDate(1996, 1, 8), {}}));

    Start(events);
    const auto boxes = dialogs_.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message.text, QStringLiteral("While Tamsl 4.00 was not running:\r\n"
                                                    "Jan 10, 1996  Carl\r\n"
                                                    "Jan 12, 1996  Dentist"));
    ASSERT_TRUE(Shown(1));
    const QJsonArray history = server_->CloseAllAndReadHistory();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(NotificationServer::Shown(history[0]),
              (QStringList{"Yesterday: listed as yesterday (6)",
                           "While Tamsl 4.00 was not running: Carl on Jan 10, 1996; Dentist on "
                           "Jan 12, 1996",
                           "normal"}));

    EXPECT_EQ(ShownDays().Of(events).lastDay, QDate(1996, 1, 15));
    dialogs_.ClearCalls();
    Start(events);
    EXPECT_TRUE(dialogs_.Messages().empty());
}

// A state that cannot be used or kept changes nothing else of the load, and is said once a run
// in the status bar.
TEST_F(MainWindowNotifyTest, AStateThatCannotBeKeptStopsNothingAndIsSaidOnce) {
    const struct {
        const char* what;
        std::function<void()> make;
        const char* said;
    } cases[] = {
        {"a file in the folder's place",
         [&] {
             ASSERT_TRUE(QDir(PathOf(QStringLiteral("state"))).removeRecursively());
             WriteFile(QStringLiteral("state"), "not a folder");
         },
         "The reminders shown are not remembered: "},
        {"not JSON",
         [&] {
             ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("state/tamsel"))));
             WriteFile(QStringLiteral("state/tamsel/shown.json"), "{\"");
         },
         "is no usable state (it is not one the program wrote); it was moved to "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A server of its own for each case: nothing of the last case's notifications is left
        // to answer or to close.
        program_.reset();
        ASSERT_NO_FATAL_FAILURE(StartServer(QStringLiteral("server ") + c.what));
        c.make();
        frmMain& w = Start(Events());
        EXPECT_EQ(w.Controls().ReminderCount, 4);
        EXPECT_EQ(w.windowTitle(), AppTitle() + QStringLiteral(" [events.tms]"));
        EXPECT_TRUE(Shown(1));
        EXPECT_TRUE(dialogs_.Messages().empty());
        // The notification's answer records the state once more; the next load again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server_->Displayed() == 1; }, AnswerMs));
        c.make();
        w.LoadWithoutDialog(Events());
        const QList<QLabel*> told = w.findChildren<QLabel*>(QStringLiteral("stateStatus"));
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0]->text().contains(c.said)) << told[0]->text().toStdString();
        EXPECT_TRUE(told[0]->isVisible());
        server_->CloseAllAndReadHistory();
        QFile::remove(PathOf(QStringLiteral("state")));
        ASSERT_TRUE(QDir(PathOf(QStringLiteral("state"))).removeRecursively());
    }
}

// Its Show needs the window: closed, or ended by its time-out, the window takes its notification
// back, from the desktop and from the state.
TEST_F(MainWindowNotifyTest, TheWindowTakesItsNotificationBackWhenItEnds) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const QString events = Events();
    for (const bool timeOut : {false, true}) {
        SCOPED_TRACE(timeOut ? "time-out" : "close");
        Store("Setup", "TimeOut", timeOut ? "1" : "0");
        frmMain& w = Start(events);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ShownDays().Of(events).notification.id != 0; }, AnswerMs));
        ASSERT_TRUE(Shown(1));
        EXPECT_TRUE(ShownDays().Of(events).notificationOfWindow);
        if (timeOut)
            w.TmrTick(); // the one second of the time-out
        else
            EXPECT_TRUE(w.close());
        EXPECT_EQ(server_->Displayed(), 0);
        EXPECT_EQ(ShownDays().Of(events).notification.id, 0u);
        EXPECT_EQ(ShownDays().Of(events).lastDay, QDate(1996, 1, 15));
    }
}

// Later takes the notification away for an hour, also over a restart of the window within it;
// Done takes it away for good, across restarts, and next year's comes.
TEST_F(MainWindowNotifyTest, LaterBringsItBackAfterTheHourAndDoneSilencesIt) {
    // Counted: what the window does not send is seen at once, without waiting for the server.
    ASSERT_NO_FATAL_FAILURE(StartCountedServer());
    const QString events = Events();
    const QDate monday(1996, 1, 15);
    const auto notified = [&] {
        return QTest::qWaitFor([&] { return ShownDays().Of(events).notification.id != 0; },
                               AnswerMs);
    };
    clock_.Set(QDateTime(monday, QTime(9, 0)));
    frmMain& first = Start(events);
    ASSERT_TRUE(notified());
    ASSERT_TRUE(Shown(1));
    first.LaterOrDone(ShownDays().Of(events).notification.id, false);
    ASSERT_TRUE(Shown(0));
    EXPECT_EQ(ShownDays().Of(events).laterUntil, QDateTime(monday, QTime(10, 0)));

    clock_.Set(QDateTime(monday, QTime(9, 30)));
    int sent = counting->sent;
    frmMain& second = Start(events);
    second.LaterTick();
    EXPECT_EQ(counting->sent, sent) << "not within the hour";
    EXPECT_EQ(server_->Displayed(), 0);
    clock_.Set(QDateTime(monday, QTime(10, 1)));
    second.LaterTick();
    ASSERT_TRUE(notified());
    ASSERT_TRUE(Shown(1));
    EXPECT_FALSE(ShownDays().Of(events).laterUntil.isValid());

    second.LaterOrDone(ShownDays().Of(events).notification.id, true);
    ASSERT_TRUE(Shown(0));
    sent = counting->sent;
    Start(events);
    EXPECT_EQ(counting->sent, sent) << "done, also after a restart";
    EXPECT_EQ(server_->Displayed(), 0);
    clock_.Set(QDateTime(monday.addYears(1), QTime(9, 0)));
    Start(events);
    ASSERT_TRUE(Shown(1)) << "next year's";
    const QJsonArray history = server_->CloseAllAndReadHistory();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(NotificationServer::Field(history[0], "summary"),
              QStringLiteral("Today: Anna's birthday (27)"));
}

} // namespace
