#pragma once

#include "Notification.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

class QDBusMessage;

// org.freedesktop.Notifications over D-Bus. Every call is asynchronous with a short time-out, so
// a missing or stuck server holds nothing up.
class DesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT

public:
    static constexpr int DefaultTimeOutMs = 5000;

    // On the desktop's session bus; busAddress, when given, names another bus. A call that has
    // no answer after timeOutMs has failed.
    DesktopNotifier(QString appName, QString icon, const QString& busAddress = {},
                    int timeOutMs = DefaultTimeOutMs);
    ~DesktopNotifier() override;

    void Send(const DesktopNotification& notification, const SentNotification& previous,
              std::function<void(SentNotification)> done) override;
    void Withdraw(const SentNotification& shown, std::function<void()> done = {}) override;

private slots:
    void ActionInvoked(uint id, const QString& action);

private:
    // The call's reply (an error message on failure or time-out) goes to then.
    void Call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> then);
    // The name by which this bus and its notification server are known now; empty when no
    // server is there.
    void Server(std::function<void(QString)> then);

    QString appName_;
    QString icon_;
    int timeOutMs_;
    QString connectionName_; // of a bus of our own; empty on the session bus
    QDBusConnection bus_;
    QString busId_;
};
