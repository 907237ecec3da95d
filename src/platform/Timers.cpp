/*
 * Wraps QTimer behind the Timer interface and hands such timers out through one shared source. A
 * caller asks QtTimers() for a timer, gets it stopped, and must call Start before the callback can
 * run on the event loop.
 */
#include "Timers.h"

#include <QTimer>

namespace {

class QtBackedTimer final : public Timer {
public:
    QtBackedTimer(TimerSource::Shots shots, bool precise, std::function<void()> timeout) {
        timer_.setSingleShot(shots == TimerSource::Shots::One);
        timer_.setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer);
        // The timer is its own context object, so the connection, and the callback with it, goes
        // when the timer is destroyed.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(timeout));
    }
    void Start() override { timer_.start(); }
    void Stop() override { timer_.stop(); }
    bool IsActive() const override { return timer_.isActive(); }
    void SetInterval(std::chrono::milliseconds interval) override { timer_.setInterval(interval); }
    std::chrono::milliseconds Interval() const override { return timer_.intervalAsDuration(); }
    QTimer* QtTimer() override { return &timer_; }

private:
    QTimer timer_;
};

class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<Timer> Make(Shots shots, bool precise, std::function<void()> timeout) override {
        return std::make_unique<QtBackedTimer>(shots, precise, std::move(timeout));
    }
};

} // namespace

TimerSource& QtTimers() {
    static QtTimerSource source;
    return source;
}
