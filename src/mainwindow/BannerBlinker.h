#pragma once

#include "ReminderEngine.h"

#include <QColor>
#include <QObject>

class QLabel;
class QTimer;

// The banner's blink: a timer that swaps the banner's text and background colours at the
// intervals of BannerBlink. The banner starts in its own text colour on white.
class BannerBlinker final : public QObject {
public:
    explicit BannerBlinker(QLabel* banner, QObject* parent = nullptr);

    // Swaps the colours and sets the next interval.
    void Tick();
    QTimer* Timer() const { return timer_; }

private:
    void Paint();

    QLabel* banner_;
    QTimer* timer_;
    BannerBlink blink_;
    QColor text_;
    QColor back_ = Qt::white;
};
