#pragma once

#include <QIODevice>
#include <functional>

// Passes writes on to a target device and fails, as a full disk would, the first write that
// finds failAfter bytes or more already written (never when failAfter is negative). beforeWrite
// runs before every write, so a test can look at the program at that moment.
class FailingDevice final : public QIODevice {
public:
    FailingDevice(QIODevice& target, qint64 failAfter, std::function<void()> beforeWrite = {});

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice& target_;
    qint64 failAfter_;
    std::function<void()> beforeWrite_;
    qint64 written_ = 0;
};
