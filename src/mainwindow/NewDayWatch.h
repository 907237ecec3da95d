#pragma once

#include "Timers.h"

#include <QDate>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

class Clock;

// Notices that the local date has moved on while the program runs: at the next local midnight,
// at every Check() (each activation of the window) and once every interval, so that a resume
// from suspend or a clock set forward or back is seen within one interval. A new day found while
// ready() says no (a box is open) is told once ready() says yes again. Its timers come from
// timers: Qt's in the program, a test's on the test's own time.
class NewDayWatch final : public QObject {
public:
    NewDayWatch(const Clock& clock, std::chrono::milliseconds interval, std::function<bool()> ready,
                std::function<void(QDate)> newDay, QObject* parent = nullptr,
                TimerSource& timers = QtTimers());

    // Watches from day, the day the window shows.
    void Start(QDate day);
    // For good: a stopped watch tells nothing, even from a check it was waiting with.
    void Stop();
    bool IsActive() const;
    // Compares the clock's date with the day shown; a different one becomes the day shown and is
    // told, or waited with while ready() says no.
    void Check();
    QDate Day() const { return day_; }

private:
    void ArmMidnight();

    const Clock& clock_;
    std::function<bool()> ready_;
    std::function<void(QDate)> newDay_;
    std::unique_ptr<Timer> midnight_;
    std::unique_ptr<Timer> periodic_;
    std::unique_ptr<Timer> retry_;
    QDate day_;
};
