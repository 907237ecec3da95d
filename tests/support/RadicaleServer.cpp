/*
 * Runs a real Radicale process for tests and reads its state back through the probe and the
 * server's log. Start() writes the login files and configuration, picks a port and waits until the
 * server takes connections; Url(), Probe() and Collection() then use that port. Everything on disk
 * lies under folder_, apart from a password file the caller names, so a stop and a new start keep
 * the collections and the log. A failed Collection() leaves its reason in problem_.
 */
#include "RadicaleServer.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

quint16 FreePort() {
    // Port 0 lets the system choose a free port. The probe socket closes on return, so another
    // process can take the port before the server does; Start() therefore tries more than once.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool ServerAnswers(QProcess& server, quint16 port) {
    // The wait also ends when the process ends, so a server that fails at once does not cost the
    // full 15 seconds. The state is checked again afterwards because a connection alone may have
    // reached some other process on that port.
    const bool up = QTest::qWaitFor(
        [&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(200) || server.state() == QProcess::NotRunning;
        },
        15000);
    return up && server.state() == QProcess::Running;
}

void StopServer(QProcess& server) {
    // Nothing happens for a process that is not running, so Stop() may be called repeatedly and
    // again by the destructor.
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished();
    }
}

RadicaleServer::RadicaleServer(QString folder)
    : folder_(std::move(folder)), user_(QStringLiteral("alice")),
      passwordFile_(folder_ + QStringLiteral("/password")), login_(false) {
    QDir().mkpath(folder_);
}

RadicaleServer::RadicaleServer(QString folder, QString user, QString passwordFile)
    : folder_(std::move(folder)), user_(std::move(user)), passwordFile_(std::move(passwordFile)),
      login_(true) {
    QDir().mkpath(folder_);
}

RadicaleServer::~RadicaleServer() {
    // Stopping here lets the server end on request; the destructor of QProcess would kill it.
    Stop();
}

void RadicaleServer::ServeTls(const QString& certificate, const QString& key) {
    // These lines are only kept until Start() writes them into the configuration. Their presence
    // also switches Url() from http to https.
    tls_ =
        QStringLiteral("ssl = True\ncertificate = %1\nkey = %2\n").arg(certificate, key).toUtf8();
}

bool RadicaleServer::Start() {
    QByteArray auth;
    if (login_) {
        QFile password(passwordFile_), users(UsersFile());
        if (!password.open(QIODevice::ReadOnly) || !users.open(QIODevice::WriteOnly)) {
            problem_ = QStringLiteral("the login's files cannot be used");
            return false;
        }
        // Only the first line of the file counts as the password, without its newline: for user
        // alice, a file holding "abc\n" gives the users line "alice:abc\n".
        QByteArray secret = password.readLine();
        if (secret.endsWith('\n'))
            secret.chop(1);
        const QByteArray line = user_.toUtf8() + ':' + secret + '\n';
        if (users.write(line) != line.size()) {
            problem_ = QStringLiteral("the users file cannot be written");
            return false;
        }
        // Both files close at the end of this block, which puts the buffered users line on disk
        // before the server is started below.
        auth = QStringLiteral("[auth]\ntype = htpasswd\nhtpasswd_filename = %1\n"
                              "htpasswd_encryption = plain\n"
                              "[storage]\nfilesystem_folder = %2/collections\n"
                              "[rights]\ntype = owner_only\n")
                   .arg(UsersFile(), folder_)
                   .toUtf8();
    } else {
        // The probe takes a password file in every case, so one is written here although this
        // server asks for no login.
        QFile password(passwordFile_);
        if (!password.open(QIODevice::WriteOnly) || password.write("unused\n") != 7)
            return false;
        password.close();
        // The calendar collection, made in the server's own storage: without logins there is
        // no principal for a client to make it under.
        const QString collection =
            folder_ + QStringLiteral("/collections/collection-root/") + user_ + "/reminders";
        QFile props(collection + QStringLiteral("/.Radicale.props"));
        // 20 is the length in bytes of the JSON text, so a short write counts as a failure.
        if (!QDir().mkpath(collection) || !props.open(QIODevice::WriteOnly) ||
            props.write(R"({"tag": "VCALENDAR"})") != 20)
            return false;
        props.close();
        auth = QStringLiteral("[auth]\ntype = none\n"
                              "[storage]\nfilesystem_folder = %1/collections\n"
                              "[rights]\ntype = authenticated\n")
                   .arg(folder_)
                   .toUtf8();
    }
    // Each of up to five attempts takes a new port and rewrites the configuration, since the port
    // stands in it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        QFile config(folder_ + QStringLiteral("/radicale.conf"));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // The lines of tls_ have to come straight after hosts, while the [server] section is still
        // open; auth begins with a section of its own.
        config.write(QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n").arg(port_).toUtf8() + tls_ +
                     auth + "[logging]\nlevel = info\n");
        // Closing flushes the file, so the server finds the whole configuration when it starts.
        config.close();
        // Appending keeps the log of earlier attempts and runs, so Requests() counts across
        // restarts.
        server_.setStandardErrorFile(folder_ + QStringLiteral("/radicale.log"), QIODevice::Append);
        server_.start(QStringLiteral(TAMSEL_DEBIAN_PYTHON),
                      {"-m", "radicale", "--config", config.fileName()});
        if (!server_.waitForStarted(10000))
            return false;
        if (ServerAnswers(server_, port_))
            return true;
        // A server that still runs but never answered has to end as well, because QProcess does
        // not start a second process while one is running.
        Stop(); // the port was taken meanwhile: another one
    }
    problem_ = QStringLiteral("Radicale did not start");
    return false;
}

void RadicaleServer::Stop() {
    StopServer(server_);
}

QString RadicaleServer::Url() const {
    return QStringLiteral("%1://127.0.0.1:%2/%3/reminders/")
        .arg(tls_.isEmpty() ? "http" : "https")
        .arg(port_)
        .arg(user_);
}

CliRun RadicaleServer::Probe(const QStringList& command) const {
    return RunProgram(
        QStringLiteral(TAMSEL_DEBIAN_PYTHON),
        QStringList{QStringLiteral(TAMSEL_CALDAV_PROBE), Url(), user_, passwordFile_} + command);
}

std::map<QString, QString> RadicaleServer::Collection() const {
    std::map<QString, QString> etags;
    // The state command's output is read as lines of three fields separated by tabs: the first
    // becomes the key, the second the ETag, and the third is ignored. Lines of another shape, such
    // as the empty piece after the last newline, are skipped.
    const CliRun run = Probe({"state"});
    if (run.status != 0) {
        problem_ = QStringLiteral("the probe's state ended with %1: %2")
                       .arg(run.status)
                       .arg(QString::fromUtf8(run.err));
        return etags;
    }
    problem_.clear();
    for (const QByteArray& line : run.out.split('\n'))
        if (const QList<QByteArray> f = line.split('\t'); f.size() == 3)
            etags[QString::fromUtf8(f[0])] = QString::fromUtf8(f[1]);
    return etags;
}

int RadicaleServer::Requests(const char* method) const {
    QFile log(folder_ + QStringLiteral("/radicale.log"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    // Counts the text "PUT request for", say, in the whole log since the folder's first start. A
    // test of one step compares the counts before and after it.
    return int(log.readAll().count(QByteArray(method) + " request for"));
}
