#pragma once

#include "CliProcess.h"
#include "EventRecord.h"
#include "RadicaleServer.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <vector>

// The tool's publish of an event file to a Radicale of the test's own with the login of alice,
// its calendar collection made by the probe, and no secret service.
class PublishCliTest : public IsolatedTest {
protected:
    static inline const QByteArray Password = "pw-7Gq2zX9kLm";

    void SetUp() override;
    void TearDown() override;

    // The tool's publish of events_ to url (else the collection) with the password file.
    CliRun Publish(QStringList extra = {}, const QString& url = {}) const;
    CliRun Probe(const QStringList& command) const { return server_->Probe(command); }
    // Each resource's name and ETag, as the second client sees them.
    std::map<QString, QString> Collection() const;
    // The export made now against the collection's events, day by day.
    void ExpectCollectionIsExport() const;
    int Requests(const char* method) const { return server_->Requests(method); }
    void WriteEvents(const std::vector<EventRecord>& events);
    // Every kind of repetition, one written a year at a time (weekly), an identical pair, and
    // one switched off.
    static std::vector<EventRecord> Mixed();

    std::unique_ptr<RadicaleServer> server_;
    QString url_, passwordFile_, events_;
};
