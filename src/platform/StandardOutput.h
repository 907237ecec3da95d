#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <unistd.h>

// Standard output (or another descriptor the caller keeps open) written through a buffer of its
// own. A QFile over a descriptor loses errno when its buffer is taken only in part (a pipe whose
// reader goes away takes some and then fails) and tells "Unknown error"; here each write goes on
// to the end, and the first failure's own text is kept.
class StandardOutput final : public QIODevice {
public:
    explicit StandardOutput(int descriptor = STDOUT_FILENO) : descriptor_(descriptor) {}
    ~StandardOutput() override;

    // Opens for writing; false, with the system's text in errorString(), when the descriptor is
    // not open.
    bool Open();
    // Writes what is buffered; false once any write has failed.
    bool flush();
    // True after a write failed; errorString() tells why.
    bool Failed() const { return failed_; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    bool WriteOut(const char* data, qint64 length);

    int descriptor_;
    QByteArray buffer_;
    bool failed_ = false;
};
