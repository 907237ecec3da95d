#pragma once

#include <QProcess>
#include <QString>
#include <map>

// A Radicale of the test's own on a free port of 127.0.0.1, without logins (anyone may read and
// write), its collections and log in folder; stopped when it goes. Looked at through a second
// client, python3-caldav.
class RadicaleServer {
public:
    explicit RadicaleServer(QString folder);
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    // The calendar collection Url() made, the server started and answering; false when not.
    bool Start();
    QString Url() const; // the collection's address
    // Each resource's name and ETag, as the second client sees them; empty after a failure.
    std::map<QString, QString> Collection() const;
    // The requests of a method the server has been sent so far.
    int Requests(const char* method) const;
    QString Problem() const { return problem_; }

private:
    bool Probe(const QStringList& command, QByteArray* out) const;
    void Stop();

    QString folder_;
    QProcess server_;
    quint16 port_ = 0;
    mutable QString problem_;
};
