#pragma once

#include <QDate>
#include <QDateTime>

// Today's date and the time of day, local time. Everything that asks "what day is it" takes a
// Clock, so tests can pin the date.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
    QDate Today() const { return Now().date(); }
};

class SystemClock final : public Clock {
public:
    QDateTime Now() const override;
};

// A clock that stands still until it is set again.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime now) : now_(now) {}
    explicit FixedClock(QDate today) : now_(today, QTime(12, 0)) {}
    QDateTime Now() const override { return now_; }
    void Set(QDateTime now) { now_ = now; }
    void Set(QDate today) { now_ = QDateTime(today, QTime(12, 0)); }

private:
    QDateTime now_;
};
