#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

// Output kept back until all of it is known, so that a command that fails half way writes
// nothing: up to a bound in memory, beyond it in an unnamed scratch file of the folder given
// (gone with the run, however the run ends), so a long output costs no more memory than the bound.
class DeferredOutput {
public:
    DeferredOutput(QString folder, qsizetype bound);
    ~DeferredOutput();
    DeferredOutput(const DeferredOutput&) = delete;
    DeferredOutput& operator=(const DeferredOutput&) = delete;

    // false when the scratch file could not take what the bound did not (ErrorText says why);
    // everything appended after that is dropped.
    bool Append(QByteArrayView bytes);
    // Writes everything appended to device, in order; false when device did not take it all
    // (the device's error) or the scratch file could not be read back (ErrorText).
    bool WriteTo(QIODevice& device);

    bool Failed() const { return !error_.isEmpty(); }
    // The scratch file's failure, its folder named.
    const QString& ErrorText() const { return error_; }

private:
    bool Spill();

    QString folder_;
    qsizetype bound_;
    QByteArray buffer_;
    int fd_ = -1;
    qint64 spilled_ = 0;
    QString error_;
};
