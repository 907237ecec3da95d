#pragma once

#include "Timers.h"

#include <QObject>
#include <functional>
#include <memory>

class QTimer;

// The idle exit time-out: a one-second timer that ends the program after the set number of
// ticks, stopped for good by the first interaction. Every control it watches reports a mouse
// press or a key that types something to it.
class ExitTimeOut final : public QObject {
public:
    // seconds is read at every tick, so it is the setting itself.
    ExitTimeOut(const qint16& seconds, std::function<void()> expired, QObject* parent = nullptr,
                TimerSource& timers = QtTimers());

    void Start();
    void Stop();
    bool IsActive() const;
    // Counts one second; the one that reaches the time-out calls expired.
    void Tick();
    // The object's presses and typed keys stop the time-out.
    void Watch(QObject* control);
    // The one-second timer; QtTimer() is the window's control Tmr.
    ::Timer& Timer() const { return *timer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const qint16& seconds_;
    std::function<void()> expired_;
    std::unique_ptr<::Timer> timer_;
    qint16 ticks_ = 0;
};
