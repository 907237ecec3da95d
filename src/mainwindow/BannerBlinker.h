#pragma once

#include "ReminderEngine.h"
#include "Timers.h"

#include <QColor>
#include <QObject>
#include <memory>

class QLabel;

// The banner's blink: a timer that swaps the banner's text and background colours at the
// intervals of BannerBlink. The banner starts in its own text colour on white.
class BannerBlinker final : public QObject {
public:
    explicit BannerBlinker(QLabel* banner, QObject* parent = nullptr,
                           TimerSource& timers = QtTimers());

    // Swaps the colours and sets the next interval.
    void Tick();
    // The blink's timer; QtTimer() is the window's control Clk.
    ::Timer& Timer() const { return *timer_; }

private:
    void Paint();

    QLabel* banner_;
    std::unique_ptr<::Timer> timer_;
    BannerBlink blink_;
    QColor text_;
    QColor back_ = Qt::white;
};
