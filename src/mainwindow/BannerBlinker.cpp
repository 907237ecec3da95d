#include "BannerBlinker.h"

#include <QLabel>

BannerBlinker::BannerBlinker(QLabel* banner, QObject* parent, TimerSource& timers)
    : QObject(parent), banner_(banner),
      // Coarse timers may fire up to 5% early, which would end the program before its time.
      timer_(timers.Make(TimerSource::Shots::Repeating, true, [this] { Tick(); })),
      text_(banner->palette().color(QPalette::WindowText)) {
    Paint();
    timer_->SetInterval(std::chrono::milliseconds(BannerBlink::FirstInterval));
}

void BannerBlinker::Tick() {
    std::swap(text_, back_);
    Paint();
    timer_->SetInterval(std::chrono::milliseconds(blink_.Tick()));
}

void BannerBlinker::Paint() {
    QPalette colours = banner_->palette();
    colours.setColor(QPalette::WindowText, text_);
    colours.setColor(QPalette::Window, back_);
    banner_->setPalette(colours);
}
