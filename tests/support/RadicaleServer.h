#pragma once

#include "CliProcess.h"

#include <QProcess>
#include <QString>
#include <map>

// A port that nothing listens on now.
quint16 FreePort();
// Whether a server just started comes to take connections on port of 127.0.0.1 and still
// runs then.
bool ServerAnswers(QProcess& server, quint16 port);
// Ends a server: asked to first, then killed.
void StopServer(QProcess& server);

// A Radicale of the test's own on a free port of 127.0.0.1, its configuration, collections and
// log in folder; stopped when it goes. Looked at through a second client, python3-caldav (the
// probe).
class RadicaleServer {
public:
    // Without logins: anyone may read and write, and Start() makes the calendar collection of
    // Url() in the server's own storage.
    explicit RadicaleServer(QString folder);
    // With the login of user and the password that passwordFile holds (plain, in an htpasswd
    // file): each user reaches their own collections only, and Probe({"make"}) makes Url().
    RadicaleServer(QString folder, QString user, QString passwordFile);
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    // Served over HTTPS with this certificate and key from the next Start() on.
    void ServeTls(const QString& certificate, const QString& key);
    // The server started on a new port and answering; false when not. Again after Stop(), with
    // the same storage and log.
    bool Start();
    void Stop();

    quint16 Port() const { return port_; }
    QString Url() const; // the calendar collection's address
    QString UsersFile() const { return folder_ + QStringLiteral("/users"); }
    // The probe's command (see caldav_probe.py) on Url() with the server's login, run to its end.
    CliRun Probe(const QStringList& command) const;
    // Each resource's name and ETag, as the probe sees them; empty after a failure, which
    // Problem() then says.
    std::map<QString, QString> Collection() const;
    // The requests of a method the server has been sent so far.
    int Requests(const char* method) const;
    QString Problem() const { return problem_; }

private:
    QString folder_, user_, passwordFile_;
    bool login_;
    QByteArray tls_; // the lines of the [server] section that serve HTTPS
    QProcess server_;
    quint16 port_ = 0;
    mutable QString problem_;
};
