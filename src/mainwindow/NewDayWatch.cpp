#include "NewDayWatch.h"

#include "Clock.h"

#include <QTimer>
#include <algorithm>

namespace {
// How soon a new day waited with is tried again: soon after the box has closed.
constexpr int RetryMs = 250;
} // namespace

NewDayWatch::NewDayWatch(const Clock& clock, std::chrono::milliseconds interval,
                         std::function<bool()> ready, std::function<void(QDate)> newDay,
                         QObject* parent)
    : QObject(parent), clock_(clock), ready_(std::move(ready)), newDay_(std::move(newDay)),
      midnight_(new QTimer(this)), periodic_(new QTimer(this)), retry_(new QTimer(this)) {
    // A coarse timer may fire minutes early on an interval of hours.
    midnight_->setTimerType(Qt::PreciseTimer);
    midnight_->setSingleShot(true);
    connect(midnight_, &QTimer::timeout, this, [this] {
        Check();
        ArmMidnight();
    });
    periodic_->setInterval(interval);
    connect(periodic_, &QTimer::timeout, this, &NewDayWatch::Check);
    retry_->setSingleShot(true);
    retry_->setInterval(RetryMs);
    connect(retry_, &QTimer::timeout, this, &NewDayWatch::Check);
}

void NewDayWatch::Start(QDate day) {
    day_ = day;
    periodic_->start();
    ArmMidnight();
}

void NewDayWatch::Stop() {
    midnight_->stop();
    periodic_->stop();
    retry_->stop();
}

bool NewDayWatch::IsActive() const {
    return periodic_->isActive();
}

void NewDayWatch::Check() {
    if (!IsActive())
        return;
    const QDate today = clock_.Today();
    if (today == day_)
        return;
    if (ready_ && !ready_()) {
        retry_->start();
        return;
    }
    retry_->stop();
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
    midnight_->start(static_cast<int>(ms));
}
