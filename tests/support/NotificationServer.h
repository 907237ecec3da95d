#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QJsonArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

// A real notification server for one test: a private D-Bus session bus, an X server and dunst
// on both, started here and stopped at the end. Without dunst the bus has no notification
// service at all (the bus's own look-up of services is pointed at an empty folder, so nothing
// is started on demand either).
class NotificationServer {
public:
    enum class Kind { Dunst, NoServer };

    // Its files go to folder. The X server takes the display of TAMSEL_TEST_DISPLAY, else :29.
    NotificationServer(const QString& folder, Kind kind = Kind::Dunst);
    ~NotificationServer();

    // Empty when something could not be started; why is in Problem().
    const QString& BusAddress() const { return address_; }
    const QString& Problem() const { return problem_; }

    // dunstctl on this bus: its standard output.
    QByteArray Dunstctl(const QStringList& arguments) const;
    // The notifications shown now.
    int Displayed() const;
    // Those and the ones waiting to be shown: once the server has answered a call, what it did
    // is counted here (dunst shows a new one a moment after its answer).
    int Held() const;
    // Closes every shown notification into the history and returns the history, newest first:
    // each an object of dunst's fields (summary, body, urgency, id, appname...), each field's
    // value under "data".
    QJsonArray CloseAllAndReadHistory() const;
    // A field of a notification of the history, as text.
    static QString Field(const QJsonValue& notification, const char* name);
    // The urgency a notification of the history was shown with: "low", "normal" or "critical".
    static QString Urgency(const QJsonValue& notification);
    // Its summary, body and urgency.
    static QStringList Shown(const QJsonValue& notification);

private:
    bool Start(QProcess& process, const QString& program, const QStringList& arguments);
    void Stop(QProcess& process);

    QString folder_;
    QString display_;
    QString address_;
    QString problem_;
    QProcess bus_, x_, dunst_;
};

// A notification service that a real server cannot be made to be: it takes the name on a bus
// and lists its capabilities, but Notify fails with an error, or is never answered.
class FailingNotifications final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    enum class Failure { Error, NoAnswer };
    FailingNotifications(const QString& busAddress, Failure failure);
    ~FailingNotifications() override;
    bool Registered() const { return registered_; }
    int notifyCalls = 0;

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout);

private:
    Failure failure_;
    QString name_;
    QDBusConnection bus_;
    bool registered_ = false;
};
