#include "NewDayWatch.h"

#include "Clock.h"

#include <algorithm>

namespace {
// How soon a new day waited with is tried again: soon after the box has closed.
constexpr std::chrono::milliseconds Retry(250);
} // namespace

NewDayWatch::NewDayWatch(const Clock& clock, std::chrono::milliseconds interval,
                         std::function<bool()> ready, std::function<void(QDate)> newDay,
                         QObject* parent, TimerSource& timers)
    : QObject(parent), clock_(clock), ready_(std::move(ready)), newDay_(std::move(newDay)),
      // A coarse timer may fire minutes early on an interval of hours.
      midnight_(timers.Make(TimerSource::Shots::One, true,
                            [this] {
                                Check();
                                ArmMidnight();
                            })),
      periodic_(timers.Make(TimerSource::Shots::Repeating, false, [this] { Check(); })),
      retry_(timers.Make(TimerSource::Shots::One, false, [this] { Check(); })) {
    periodic_->SetInterval(interval);
    retry_->SetInterval(Retry);
}

void NewDayWatch::Start(QDate day) {
    day_ = day;
    periodic_->Start();
    ArmMidnight();
}

void NewDayWatch::Stop() {
    midnight_->Stop();
    periodic_->Stop();
    retry_->Stop();
}

bool NewDayWatch::IsActive() const {
    return periodic_->IsActive();
}

void NewDayWatch::Check() {
    if (!IsActive())
        return;
    const QDate today = clock_.Today();
    if (today == day_)
        return;
    if (ready_ && !ready_()) {
        retry_->Start();
        return;
    }
    retry_->Stop();
    day_ = today;
    if (newDay_)
        newDay_(today);
    // The clock may have been set: midnight is somewhere else now.
    if (IsActive())
        ArmMidnight();
}

void NewDayWatch::ArmMidnight() {
    if (!IsActive())
        return;
    const QDateTime now = clock_.Now();
    const QDateTime next(now.date().addDays(1), QTime(0, 0));
    // A midnight that a change of summer time skips is found by the once-a-minute check; a
    // timer that fires a little early finds the same day and is armed again for what is left.
    const qint64 ms = std::clamp<qint64>(now.msecsTo(next), 1, 25 * 3600 * 1000LL);
    midnight_->SetInterval(std::chrono::milliseconds(ms));
    midnight_->Start();
}
