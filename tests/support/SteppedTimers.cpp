/*
 * Drives timers on a simulated time that stands still between calls of Advance. Each timer enters
 * itself in its source's list and, when started, notes the moment it falls due and a running
 * number. Advance repeatedly picks the earliest active timer, moves the time to that moment and
 * calls its timeout, until none is due within the span.
 */
#include "SteppedTimers.h"

#include "Clock.h"

#include <algorithm>

class SteppedTimers::SteppedTimer final : public Timer {
public:
    SteppedTimer(SteppedTimers& source, Shots shots, std::function<void()> timeout)
        : source_(&source), repeats_(shots == Shots::Repeating), timeout_(std::move(timeout)) {
        source_->timers_.push_back(this);
    }
    ~SteppedTimer() override {
        // The source may be gone already; its destructor has then cleared source_ and there is no
        // list to leave.
        if (source_)
            std::erase(source_->timers_, this);
    }
    void Start() override {
        active_ = true;
        // Starting a running timer begins its interval afresh and puts it behind others due at the
        // same moment.
        due_ = source_->now_ + interval_;
        order_ = ++source_->starts_;
    }
    void Stop() override { active_ = false; }
    bool IsActive() const override { return active_; }
    void SetInterval(std::chrono::milliseconds interval) override {
        interval_ = interval;
        if (active_)
            Start();
    }
    std::chrono::milliseconds Interval() const override { return interval_; }

    SteppedTimers* source_;
    const bool repeats_;
    std::function<void()> timeout_;
    std::chrono::milliseconds interval_{0};
    std::chrono::milliseconds due_{0};
    quint64 order_ = 0;
    bool active_ = false;
};

SteppedTimers::~SteppedTimers() {
    // The timers belong to the callers of Make and may outlive the source. They can then still be
    // destroyed, but not started, as Start() reads the source's time.
    for (SteppedTimer* timer : timers_)
        timer->source_ = nullptr;
}

std::unique_ptr<Timer> SteppedTimers::Make(Shots shots, bool, std::function<void()> timeout) {
    return std::make_unique<SteppedTimer>(*this, shots, std::move(timeout));
}

void SteppedTimers::Advance(std::chrono::milliseconds span, ClockMoves clockMoves) {
    const auto moveTo = [this, clockMoves](std::chrono::milliseconds to) {
        // The clock moves by the difference, so this has to come before now_ changes. An offset
        // between clock and timer time is kept.
        if (clock_ && clockMoves == ClockMoves::Along)
            clock_->Set(clock_->Now().addMSecs((to - now_).count()));
        now_ = to;
    };
    const std::chrono::milliseconds end = now_ + span;
    // The search starts over after each firing, because a timeout may start, stop, make or destroy
    // timers. For example, a repeating timer of 40 ms started at 0 fires at 40 and 80 during
    // Advance(100), stays due at 120, and the time ends at 100.
    for (;;) {
        SteppedTimer* next = nullptr;
        for (SteppedTimer* timer : timers_)
            if (timer->active_ && timer->due_ <= end &&
                (!next ||
                 std::pair(timer->due_, timer->order_) < std::pair(next->due_, next->order_)))
                next = timer;
        if (!next)
            break;
        moveTo(next->due_);
        // The timer's state is settled before its timeout runs, so a Stop() or Start() made inside
        // the timeout has the last word.
        if (next->repeats_) {
            // A timer of no interval fires once for each moment, as Qt's does once a loop.
            next->due_ += std::max(next->interval_, std::chrono::milliseconds(1));
            next->order_ = ++starts_;
        } else {
            next->active_ = false;
        }
        ++fired_;
        next->timeout_();
    }
    moveTo(end);
}
