#include "ExitTimeOut.h"

#include <QEvent>
#include <QKeyEvent>

ExitTimeOut::ExitTimeOut(const qint16& seconds, std::function<void()> expired, QObject* parent,
                         TimerSource& timers)
    : QObject(parent), seconds_(seconds), expired_(std::move(expired)),
      // Coarse timers may fire up to 5% early, which would end the program before its time.
      timer_(timers.Make(TimerSource::Shots::Repeating, true, [this] { Tick(); })) {
    timer_->SetInterval(std::chrono::seconds(1));
}

void ExitTimeOut::Start() {
    timer_->Start();
}

void ExitTimeOut::Stop() {
    timer_->Stop();
}

bool ExitTimeOut::IsActive() const {
    return timer_->IsActive();
}

void ExitTimeOut::Tick() {
    ++ticks_;
    if (ticks_ == seconds_ && expired_)
        expired_();
}

void ExitTimeOut::Watch(QObject* control) {
    control->installEventFilter(this);
}

bool ExitTimeOut::eventFilter(QObject* watched, QEvent* event) {
    // A click with any button is an interaction, the one that opens the pop-up menu too; a key
    // only when it types something.
    if (event->type() == QEvent::MouseButtonPress ||
        (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->text().isEmpty()))
        Stop();
    return QObject::eventFilter(watched, event);
}
