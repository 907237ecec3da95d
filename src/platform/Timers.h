#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

// One timer of the program: after its interval it calls what it was made with, once or every
// interval. The program's are Qt's timers; a test's run on a time it moves by hand
// (tests/support/SteppedTimers), so the behaviour of a timer is tested without waiting for it.
class Timer {
public:
    virtual ~Timer() = default;
    // Starts the timer anew: the interval counts from now.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    // An active timer starts anew with it, as a Qt timer does.
    virtual void SetInterval(std::chrono::milliseconds interval) = 0;
    virtual std::chrono::milliseconds Interval() const = 0;
    // The Qt timer behind it, for the window's controls; null when there is none.
    virtual QTimer* QtTimer() { return nullptr; }
};

class TimerSource {
public:
    enum class Shots { One, Repeating };
    virtual ~TimerSource() = default;
    // A stopped timer. A precise one never fires early (a coarse one may, by up to 5%).
    virtual std::unique_ptr<Timer> Make(Shots shots, bool precise,
                                        std::function<void()> timeout) = 0;
};

// Qt's timers, on the event loop of the thread that makes them.
TimerSource& QtTimers();
