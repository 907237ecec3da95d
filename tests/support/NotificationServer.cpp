/*
 * Starts a private session bus, an X server and dunst as child processes, and reads back through
 * dunstctl what dunst showed. The constructor brings them up in that order, as each later one
 * needs those before it, and sets the bus address only once the chosen setup is ready. A failed
 * step leaves the address empty and the reason in problem_. The text format written to dunst's
 * configuration is what Urgency later takes apart. A second class takes the same service name on a
 * bus and answers Notify with an error or not at all.
 */
#include "NotificationServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

// Milliseconds allowed for each single wait, not for the whole start, so a constructor that fails
// late can take several times as long.
constexpr int StartMs = 10000;

// The condition is tested before the deadline, so it is tried at least once. The calling thread
// sleeps 20 ms between tries.
bool WaitFor(const std::function<bool()>& ready) {
    QDeadlineTimer deadline(StartMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Nothing expires by itself, nothing is merged with its like, the history keeps what was
// closed, and the text shown (the history's "message": the summary and the body as the server
// rendered them) begins with the urgency, which the history does not keep otherwise.
QByteArray DunstConfig() {
    QByteArray config = "[global]\n    history_length = 50\n    idle_threshold = 0\n"
                        "    stack_duplicates = false\n    markup = full\n";
    // Each urgency gets a section that turns its timeout off and a rule that puts its name before
    // the text. A critical "Anna" is kept as "critical: Anna", which Urgency relies on. The
    // doubled backslash leaves a backslash and an n in the file for dunst to read as a line break.
    for (const char* urgency : {"low", "normal", "critical"})
        config += QByteArray("[urgency_") + urgency + "]\n    timeout = 0\n[as_" + urgency +
                  "]\n    msg_urgency = " + urgency + "\n    format = \"" + urgency +
                  ": %s\\n%b\"\n";
    return config;
}

} // namespace

NotificationServer::NotificationServer(const QString& folder, Kind kind) : folder_(folder) {
    const QString empty = folder + QStringLiteral("/no-services");
    QDir().mkpath(empty);
    QProcessEnvironment busEnvironment = QProcessEnvironment::systemEnvironment();
    busEnvironment.insert(QStringLiteral("XDG_DATA_DIRS"), empty);
    busEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), empty);
    bus_.setProcessEnvironment(busEnvironment);
    // Without forking, the daemon stays the child that Stop can end. It prints its address on
    // standard output, where it is read below.
    if (!Start(bus_, QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")}))
        return;
    if (!bus_.waitForReadyRead(StartMs) || !bus_.canReadLine()) {
        problem_ = QStringLiteral("dbus-daemon gave no address");
        return;
    }
    // The line ends with a line break, which is not part of the address.
    const QString address = QString::fromUtf8(bus_.readLine()).trimmed();
    if (kind == Kind::NoServer) {
        address_ = address;
        return;
    }

    display_ = qEnvironmentVariable("TAMSEL_TEST_DISPLAY", QStringLiteral(":29"));
    // The display's number without its colon names the socket: ":29" gives /tmp/.X11-unix/X29.
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display_.mid(1);
    if (!Start(x_, QStringLiteral("Xvfb"),
               {display_, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")}))
        return;
    // A started process is not yet a usable display, so the socket has to appear before dunst is
    // started.
    if (!WaitFor([&] { return QFileInfo::exists(socket) || x_.state() != QProcess::Running; }) ||
        x_.state() != QProcess::Running) {
        problem_ = QStringLiteral("Xvfb did not start on ") + display_ + QStringLiteral(": ") +
                   QString::fromLocal8Bit(x_.readAllStandardError());
        return;
    }

    // dunst looks for dunst/dunstrc below XDG_CONFIG_HOME, so this folder keeps the user's own
    // configuration out of the test.
    const QString config = folder + QStringLiteral("/dunst-config");
    QDir().mkpath(config + QStringLiteral("/dunst"));
    QFile rc(config + QStringLiteral("/dunst/dunstrc"));
    if (!rc.open(QIODevice::WriteOnly) || rc.write(DunstConfig()) < 0) {
        problem_ = QStringLiteral("cannot write the dunstrc");
        return;
    }
    // Closing writes out what the file object still buffers, so dunst finds the whole
    // configuration when it starts.
    rc.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // With this variable left in, dunst could show its windows in the user's Wayland session and
    // not on the test's X server.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    dunst_.setProcessEnvironment(environment);
    if (!Start(dunst_, QStringLiteral("dunst"), {}))
        return;

    // Ready once it owns the name.
    const QString name = QStringLiteral("tamsel-test-server-check");
    bool owned = false;
    {
        // The block ends the connection object's life before disconnectFromBus closes the
        // connection by its name.
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        owned = WaitFor([&] {
                    return dunst_.state() != QProcess::Running ||
                           bus.interface()->isServiceRegistered(
                               QStringLiteral("org.freedesktop.Notifications"));
                }) &&
                dunst_.state() == QProcess::Running;
    }
    QDBusConnection::disconnectFromBus(name);
    if (!owned) {
        problem_ = QStringLiteral("dunst did not take the notification service: ") +
                   QString::fromLocal8Bit(dunst_.readAllStandardError());
        return;
    }
    // Set last, so that an address that is not empty means the service name is taken and calls can
    // be made.
    address_ = address;
}

// The reverse of the start: dunst goes first, as it uses the other two.
NotificationServer::~NotificationServer() {
    Stop(dunst_);
    Stop(x_);
    Stop(bus_);
}

// Waits only until the process runs. Whether it is ready for use is for the caller to find out.
bool NotificationServer::Start(QProcess& process, const QString& program,
                               const QStringList& arguments) {
    process.start(program, arguments);
    if (process.waitForStarted(StartMs))
        return true;
    problem_ = program + QStringLiteral(" could not be started: ") + process.errorString();
    return false;
}

// A process that was never started returns at once, so the destructor also works after a
// constructor that gave up early. One that ignores the polite request for three seconds is killed.
void NotificationServer::Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// Waits for dunstctl to end. If it cannot be run the output is empty, which the counts read as 0
// and the history as an empty array.
QByteArray NotificationServer::Dunstctl(const QStringList& arguments) const {
    QProcess ctl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    ctl.setProcessEnvironment(environment);
    ctl.start(QStringLiteral("dunstctl"), arguments);
    ctl.waitForFinished(StartMs);
    return ctl.readAllStandardOutput();
}

int NotificationServer::Displayed() const {
    return Dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).trimmed().toInt();
}

int NotificationServer::Held() const {
    return Displayed() +
           Dunstctl({QStringLiteral("count"), QStringLiteral("waiting")}).trimmed().toInt();
}

// The closing has to come first, since the history holds only what is no longer shown. dunst wraps
// its list in a further array, hence the step to element 0.
QJsonArray NotificationServer::CloseAllAndReadHistory() const {
    Dunstctl({QStringLiteral("close-all")});
    const QJsonObject history =
        QJsonDocument::fromJson(Dunstctl({QStringLiteral("history")})).object();
    return history.value(QStringLiteral("data")).toArray().at(0).toArray();
}

// The members are initialized in the order they are declared, so name_ is set before bus_ connects
// under it. The object is registered before the service name, so a caller that finds the name also
// finds the object.
FailingNotifications::FailingNotifications(const QString& busAddress, Failure failure)
    : failure_(failure), name_(QStringLiteral("tamsel-test-failing-server")),
      bus_(QDBusConnection::connectToBus(busAddress, name_)) {
    registered_ = bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                      QDBusConnection::ExportAllSlots) &&
                  bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FailingNotifications::~FailingNotifications() {
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(name_);
}

QStringList FailingNotifications::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

// The call is counted whichever failure is set. The delayed reply keeps Qt from sending the
// returned 0, so the caller gets the error sent here or, with NoAnswer, waits until its own time
// limit.
uint FailingNotifications::Notify(const QString&, uint, const QString&, const QString&,
                                  const QString&, const QStringList&, const QVariantMap&, int) {
    ++notifyCalls;
    setDelayedReply(true);
    if (failure_ == Failure::Error)
        connection().send(message().createErrorReply(QDBusError::InternalError,
                                                     QStringLiteral("out of bubbles")));
    return 0;
}

// Numbers such as an id become their decimal text. A field that is missing gives an empty string.
QString NotificationServer::Field(const QJsonValue& notification, const char* name) {
    const QJsonValue data =
        notification.toObject().value(QLatin1String(name)).toObject().value(QStringLiteral("data"));
    return data.isDouble() ? QString::number(data.toInteger()) : data.toString();
}

// Takes what stands before the first colon, so a colon in the summary or body does no harm: "low:
// Today: Anna" gives "low".
QString NotificationServer::Urgency(const QJsonValue& notification) {
    return Field(notification, "message").section(QLatin1Char(':'), 0, 0);
}

QStringList NotificationServer::Shown(const QJsonValue& notification) {
    return {Field(notification, "summary"), Field(notification, "body"), Urgency(notification)};
}
