#include "RadicaleServer.h"

#include "CliProcess.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// A port that nothing listens on now.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

RadicaleServer::RadicaleServer(QString folder) : folder_(std::move(folder)) {
    QDir().mkpath(folder_);
}

RadicaleServer::~RadicaleServer() {
    Stop();
}

bool RadicaleServer::Start() {
    QFile password(folder_ + QStringLiteral("/password"));
    if (!password.open(QIODevice::WriteOnly) || password.write("unused\n") != 7)
        return false;
    password.close();
    // The calendar collection, made in the server's own storage: without logins there is no
    // principal for a client to make it under.
    const QString collection =
        folder_ + QStringLiteral("/collections/collection-root/alice/reminders");
    QFile props(collection + QStringLiteral("/.Radicale.props"));
    if (!QDir().mkpath(collection) || !props.open(QIODevice::WriteOnly) ||
        props.write(R"({"tag": "VCALENDAR"})") != 20)
        return false;
    props.close();
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        QFile config(folder_ + QStringLiteral("/radicale.conf"));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        config.write(QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n"
                                    "[auth]\ntype = none\n"
                                    "[storage]\nfilesystem_folder = %2/collections\n"
                                    "[rights]\ntype = authenticated\n"
                                    "[logging]\nlevel = info\n")
                         .arg(port_)
                         .arg(folder_)
                         .toUtf8());
        config.close();
        server_.setStandardErrorFile(folder_ + QStringLiteral("/radicale.log"), QIODevice::Append);
        server_.start(QStringLiteral(TAMSEL_DEBIAN_PYTHON),
                      {"-m", "radicale", "--config", config.fileName()});
        if (!server_.waitForStarted(10000))
            return false;
        const bool up = QTest::qWaitFor(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port_);
                return socket.waitForConnected(200) || server_.state() == QProcess::NotRunning;
            },
            15000);
        if (up && server_.state() == QProcess::Running)
            return true;
        Stop(); // the port was taken meanwhile: another one
    }
    problem_ = QStringLiteral("Radicale did not start");
    return false;
}

void RadicaleServer::Stop() {
    if (server_.state() == QProcess::NotRunning)
        return;
    server_.terminate();
    if (!server_.waitForFinished(10000)) {
        server_.kill();
        server_.waitForFinished();
    }
}

QString RadicaleServer::Url() const {
    return QStringLiteral("http://127.0.0.1:%1/alice/reminders/").arg(port_);
}

bool RadicaleServer::Probe(const QStringList& command, QByteArray* out) const {
    const CliRun run = RunProgram(QStringLiteral(TAMSEL_DEBIAN_PYTHON),
                                  QStringList{QStringLiteral(TAMSEL_CALDAV_PROBE), Url(), "alice",
                                              folder_ + QStringLiteral("/password")} +
                                      command);
    if (run.status != 0) {
        problem_ = QString::fromUtf8(run.err);
        return false;
    }
    if (out)
        *out = run.out;
    return true;
}

std::map<QString, QString> RadicaleServer::Collection() const {
    std::map<QString, QString> etags;
    QByteArray out;
    if (!Probe({"state"}, &out))
        return etags;
    for (const QByteArray& line : out.split('\n'))
        if (const QList<QByteArray> f = line.split('\t'); f.size() == 3)
            etags[QString::fromUtf8(f[0])] = QString::fromUtf8(f[1]);
    return etags;
}

int RadicaleServer::Requests(const char* method) const {
    QFile log(folder_ + QStringLiteral("/radicale.log"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count(QByteArray(method) + " request for"));
}
