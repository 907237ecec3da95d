#pragma once

#include "Timers.h"

#include <QDateTime>
#include <chrono>
#include <vector>

class FixedClock;

// Timers on a time that only Advance moves, for the tests of what a timer drives: each timer
// falls due its interval after it was started, and Advance fires them in the order they fall
// due, moving the test's clock (when given) along with the time, so what a timer reads from the
// clock is the moment it fires. Nothing waits and nothing depends on the machine's speed.
class SteppedTimers final : public TimerSource {
public:
    explicit SteppedTimers(FixedClock* clock = nullptr) : clock_(clock) {}
    ~SteppedTimers() override;

    std::unique_ptr<Timer> Make(Shots shots, bool precise, std::function<void()> timeout) override;

    enum class ClockMoves { Along, Not };
    // Moves the time on by span, firing each timer that falls due on the way; the clock stands
    // still with Not (the test sets it itself).
    void Advance(std::chrono::milliseconds span, ClockMoves clockMoves = ClockMoves::Along);
    // How often a timer has fired.
    int Fired() const { return fired_; }

private:
    class SteppedTimer;
    friend class SteppedTimer;

    FixedClock* clock_;
    std::chrono::milliseconds now_{0};
    std::vector<SteppedTimer*> timers_;
    int fired_ = 0;
    quint64 starts_ = 0; // orders timers that fall due at the same moment by their start
};
