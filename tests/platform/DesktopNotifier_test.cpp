/*
 * Sends desktop notifications to servers that the tests start on buses of their own and checks
 * what those servers then show. SendAndWait returns the id together with the server that gave it;
 * passing that pair back lets the next notification replace the earlier one, and Withdraw takes
 * the same pair. An id of 0 means that nothing was shown, which is what the cases without a
 * working server expect.
 */
#include "DesktopNotifier.h"
#include "NotificationServer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

namespace {

class DesktopNotifierTest : public IsolatedTest {
protected:
    static DesktopNotification Notice(const QString& summary, const QString& body = {}) {
        return {summary, body, true};
    }
};

TEST_F(DesktopNotifierTest, TheServerShowsItAsSentAndTheNextReplacesIt) {
    const NotificationServer server(PathOf(QStringLiteral("server")));
    ASSERT_FALSE(server.BusAddress().isEmpty()) << server.Problem().toStdString();
    // Given the bus address of the test's own server, so the notifications go there.
    DesktopNotifier notifier(QStringLiteral("Tamsl 4.00"), QStringLiteral("org.tamsel.Tamsel"),
                             server.BusAddress());

    // The empty last argument means there is no earlier notification to replace.
    const SentNotification first =
        SendAndWait(notifier,
                    Notice(QStringLiteral("Today: Anna's birthday"),
                           QStringLiteral("and 2 more today, 1 tomorrow")),
                    {});
    ASSERT_NE(first.id, 0u);
    EXPECT_FALSE(first.server.isEmpty());
    // Passing the first one asks the server to replace it. The characters &, < and > are there on
    // purpose, to show below that text is not taken as markup.
    const SentNotification second = SendAndWait(
        notifier,
        Notice(QStringLiteral("Tomorrow: Bob & Eve <3"), QStringLiteral("a <b>b</b> & c")), first);
    ASSERT_NE(second.id, 0u);
    EXPECT_EQ(second.server, first.server);
    EXPECT_EQ(server.Displayed(), 1) << "replaced, not stacked";

    // Closing moves what is displayed into the history; a single entry confirms again that the
    // second took the first one's place.
    const QJsonArray history = server.CloseAllAndReadHistory();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(NotificationServer::Field(history[0], "summary"),
              QStringLiteral("Tomorrow: Bob & Eve <3"));
    // The server reads markup in the body: the markup it renders shows the text as given.
    EXPECT_EQ(NotificationServer::Field(history[0], "message").toStdString(),
              "normal: Tomorrow: Bob &amp; Eve &lt;3\na &lt;b&gt;b&lt;/b&gt; &amp; c");
    EXPECT_EQ(NotificationServer::Field(history[0], "appname"), QStringLiteral("Tamsl 4.00"));
    EXPECT_EQ(NotificationServer::Urgency(history[0]), QStringLiteral("normal"));
    EXPECT_EQ(NotificationServer::Field(history[0], "id"), QString::number(second.id));
}

// An id means something only on the server that gave it. The same number kept with another
// server's name must neither replace nor withdraw anything here.
TEST_F(DesktopNotifierTest, AnIdOfAnotherServerIsNotReplaced) {
    const NotificationServer server(PathOf(QStringLiteral("server")));
    ASSERT_FALSE(server.BusAddress().isEmpty()) << server.Problem().toStdString();
    DesktopNotifier notifier(QStringLiteral("Tamsl 4.00"), QString(), server.BusAddress());
    const SentNotification first = SendAndWait(notifier, Notice(QStringLiteral("one")), {});
    ASSERT_NE(first.id, 0u);
    // The same id as kept from another login: another program's notification here.
    SendAndWait(notifier, Notice(QStringLiteral("two")),
                {QStringLiteral("another-bus/:1.7"), first.id});
    EXPECT_EQ(server.Displayed(), 2);

    // Withdrawn only where the server is the one that showed it. The server takes the calls in
    // order, so once the next notification is answered, a withdraw sent before it has been done.
    notifier.Withdraw({QStringLiteral("another-bus/:1.7"), first.id});
    ASSERT_NE(SendAndWait(notifier, Notice(QStringLiteral("three")), {}).id, 0u);
    // Still one, two and three: the withdraw under the other server's name removed nothing.
    EXPECT_EQ(server.Held(), 3);
    notifier.Withdraw(first);
    // Withdraw gives no answer to wait for, so the server is asked again and again for up to five
    // seconds until one notification is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Held() == 2; }, 5000));
}

TEST_F(DesktopNotifierTest, ShowActionReachesTheProgram) {
    const NotificationServer server(PathOf(QStringLiteral("server")));
    ASSERT_FALSE(server.BusAddress().isEmpty()) << server.Problem().toStdString();
    DesktopNotifier notifier(QStringLiteral("Tamsl 4.00"), QString(), server.BusAddress());
    // 0 can serve as "not called yet" because a notification that was shown has an id other than
    // 0.
    quint32 shown = 0;
    notifier.OnShow([&](quint32 id) { shown = id; });
    const SentNotification sent = SendAndWait(notifier, Notice(QStringLiteral("Today: x")), {});
    ASSERT_NE(sent.id, 0u);
    // The user picks the default action of the notification on top.
    server.Dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    // Waiting this way keeps the event loop running, which the server's signal needs to reach the
    // callback.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown != 0; }, 5000));
    EXPECT_EQ(shown, sent.id);
}

// Nothing shown, nothing failing, and no wait beyond the time-out. A real bus without a server
// stands for a desktop without one; the servers that fail are doubles.
TEST_F(DesktopNotifierTest, WithoutAWorkingServerNothingIsShownAndNothingHangs) {
    // Says what the notifier meets in each case; only Error and NoAnswer put a double on the bus.
    enum class Serves { Nothing, Error, NoAnswer, NoBus };
    const struct {
        const char* what;
        Serves serves;
    } cases[] = {
        {"a bus with no notification server", Serves::Nothing},
        {"a server whose Notify fails", Serves::Error},
        {"a server that never answers Notify", Serves::NoAnswer},
        {"no bus at all", Serves::NoBus},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a fresh folder, bus1 to bus4, so nothing carries over. A bus is started
        // even for NoBus, which simply does not use its address.
        const NotificationServer bus(PathOf(QStringLiteral("bus") + QString::number(++n)),
                                     NotificationServer::Kind::NoServer);
        ASSERT_FALSE(bus.BusAddress().isEmpty()) << bus.Problem().toStdString();
        // Declared after the bus, so it is destroyed first, while its bus is still there.
        std::unique_ptr<FailingNotifications> server;
        if (c.serves == Serves::Error || c.serves == Serves::NoAnswer) {
            server = std::make_unique<FailingNotifications>(
                bus.BusAddress(), c.serves == Serves::Error
                                      ? FailingNotifications::Failure::Error
                                      : FailingNotifications::Failure::NoAnswer);
            ASSERT_TRUE(server->Registered()) << c.what;
        }
        // For NoBus the address names a socket path in the test's folder where nothing listens, so
        // connecting itself fails.
        const QString address = c.serves == Serves::NoBus
                                    ? QStringLiteral("unix:path=") + PathOf(QStringLiteral("none"))
                                    : bus.BusAddress();
        // The 500 is a short time-out for the server that never answers; the 3000 ms allowed below
        // leave room for a slow machine.
        DesktopNotifier notifier(QStringLiteral("Tamsl 4.00"), QString(), address, 500);
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(SendAndWait(notifier, Notice(QStringLiteral("x")), {}).id, 0u) << c.what;
        EXPECT_LT(took.elapsed(), 3000) << c.what;
        if (server) {
            // Exactly one call proves that the notifier did reach the double and did not try again
            // after the failure.
            EXPECT_EQ(server->notifyCalls, 1) << c.what;
        }
    }
}

} // namespace
