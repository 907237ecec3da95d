/*
 * Shows, replaces and withdraws desktop notifications through chains of asynchronous D-Bus calls,
 * each started from the reply to the one before. Send asks for the capabilities, then the server's
 * identity, then posts; Withdraw asks for the identity, then closes. The identity is kept beside
 * each notification's id, because an id means something only to the server that gave it. A failed
 * step cuts the chain short and still reports to the caller's callback. Button presses arrive
 * separately, as a signal.
 */
#include "DesktopNotifier.h"

#include "AppId.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUuid>
#include <QVariantMap>
#include <memory>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString ShowKey = QStringLiteral("show");
const QString DefaultKey = QStringLiteral("default");
const QString LaterKey = QStringLiteral("later");
const QString DoneKey = QStringLiteral("done");

QDBusMessage BusCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

// With an address, Qt registers the new connection under name; a name already in use would return
// that older connection instead.
QDBusConnection BusAt(const QString& address, const QString& name) {
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(address, name);
}

// An error or empty reply gives an invalid QVariant, which converts to an empty string, an empty
// list or 0, so callers test the value and not the message type.
QVariant FirstArgument(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst();
}

} // namespace

// bus_ is built from connectionName_, so connectionName_ must stay declared before it in the
// class. The UUID keeps two notifiers in one process on separate connections.
DesktopNotifier::DesktopNotifier(QString appName, QString icon, const QString& busAddress,
                                 int timeOutMs)
    : appName_(std::move(appName)), icon_(std::move(icon)), timeOutMs_(timeOutMs),
      connectionName_(busAddress.isEmpty()
                          ? QString()
                          : QStringLiteral("tamsel-notify-") + QUuid::createUuid().toString()),
      bus_(BusAt(busAddress, connectionName_)) {
    // Only the server's own signals: Qt follows who owns the name.
    bus_.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(ActionInvoked(uint, QString)));
}

DesktopNotifier::~DesktopNotifier() {
    bus_.disconnect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(ActionInvoked(uint, QString)));
    // The session connection is shared by the whole process, so only a connection opened here is
    // closed.
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
}

void DesktopNotifier::Call(const QDBusMessage& message,
                           std::function<void(const QDBusMessage&)> then) {
    // Here then runs before Call returns; otherwise it runs later, from the event loop.
    if (!bus_.isConnected()) {
        then(QDBusMessage::createError(QDBusError::Disconnected, QString()));
        return;
    }
    // The watcher is a child of this object, which is also the connection's context, so once the
    // notifier is destroyed no handler runs and a pending then is dropped uncalled.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, timeOutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then = std::move(then)] {
        // Deferred, since the watcher is still emitting its signal and its reply is read on the
        // next line.
        watcher->deleteLater();
        then(watcher->reply());
    });
}

// Gives "<bus id>/<unique name>", such as "<bus id>/:1.42". A restarted server gets a new unique
// name, so the owner is asked for each time, while the bus id stays the same for the connection
// and is asked for until one arrives.
void DesktopNotifier::Server(std::function<void(QString)> then) {
    QDBusMessage owner = BusCall(QStringLiteral("GetNameOwner"));
    owner << Service;
    Call(owner, [this, then = std::move(then)](const QDBusMessage& reply) {
        const QString name = FirstArgument(reply).toString();
        if (name.isEmpty())
            return then(QString());
        if (!busId_.isEmpty())
            return then(busId_ + QLatin1Char('/') + name);
        Call(BusCall(QStringLiteral("GetId")), [this, name, then](const QDBusMessage& id) {
            busId_ = FirstArgument(id).toString();
            then(busId_.isEmpty() ? QString() : busId_ + QLatin1Char('/') + name);
        });
    });
}

void DesktopNotifier::Send(const DesktopNotification& notification,
                           const SentNotification& previous,
                           std::function<void(SentNotification)> done) {
    // Asking for the capabilities starts a server that the desktop starts on demand.
    Call(
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities")),
        [this, notification, previous, done](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage)
                return done({});
            const QStringList capabilities = FirstArgument(reply).toStringList();
            Server([this, notification, previous, done, capabilities](const QString& server) {
                if (server.isEmpty())
                    return done({});
                // A flat list of key and label pairs: showAction alone gives default, Show, show,
                // Show. The default key is the one invoked by a click on the notification itself.
                QStringList actions;
                if (notification.showAction && capabilities.contains(QStringLiteral("actions")))
                    actions << DefaultKey << QStringLiteral("Show") << ShowKey
                            << QStringLiteral("Show");
                if (notification.laterAndDone && capabilities.contains(QStringLiteral("actions")))
                    actions << LaterKey << QStringLiteral("Later") << DoneKey
                            << QStringLiteral("Done");
                // A server with body-markup parses the body, so "a < b" must go out as "a &lt; b";
                // another server would show the escape literally.
                const QString body = capabilities.contains(QStringLiteral("body-markup"))
                                         ? notification.body.toHtmlEscaped()
                                         : notification.body;
                const QVariantMap hints{
                    {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))},
                    {QStringLiteral("desktop-entry"), QString::fromLatin1(AppId)},
                };
                QDBusMessage notify = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                                     QStringLiteral("Notify"));
                // The argument types must match Notify's signature, hence 0u and qint32. An id of
                // 0 asks for a new notification; the previous id is reused only on the same
                // server, as elsewhere it could name a different notification. -1 leaves the
                // expiry to the server.
                notify << appName_ << (previous.server == server ? previous.id : 0u) << icon_
                       << notification.summary << body << actions << hints << qint32(-1);
                Call(notify, [server, done](const QDBusMessage& sent) {
                    const quint32 id = FirstArgument(sent).toUInt();
                    done(id == 0 ? SentNotification{} : SentNotification{server, id});
                });
            });
        });
}

void DesktopNotifier::Withdraw(const SentNotification& shown, std::function<void()> done) {
    // Calling an empty std::function would throw.
    if (!done)
        done = [] {};
    if (shown.id == 0)
        return done();
    Server([this, shown, done](const QString& server) {
        // After a server restart the old id may belong to another notification, so nothing is
        // closed.
        if (server.isEmpty() || server != shown.server)
            return done();
        QDBusMessage close = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                            QStringLiteral("CloseNotification"));
        close << shown.id;
        Call(close, [done](const QDBusMessage&) { done(); });
    });
}

// The later key reaches onLaterOrDone_ with false, the done key with true; other keys, or a
// handler not set, do nothing.
void DesktopNotifier::ActionInvoked(uint id, const QString& action) {
    if ((action == ShowKey || action == DefaultKey) && onShow_)
        onShow_(id);
    else if ((action == LaterKey || action == DoneKey) && onLaterOrDone_)
        onLaterOrDone_(id, action == DoneKey);
}
