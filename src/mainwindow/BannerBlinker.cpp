#include "BannerBlinker.h"

#include <QLabel>
#include <QTimer>

BannerBlinker::BannerBlinker(QLabel* banner, QObject* parent)
    : QObject(parent), banner_(banner), timer_(new QTimer(this)),
      text_(banner->palette().color(QPalette::WindowText)) {
    Paint();
    // Coarse timers may fire up to 5% early, which would end the program before its time.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(BannerBlink::FirstInterval);
    connect(timer_, &QTimer::timeout, this, &BannerBlinker::Tick);
}

void BannerBlinker::Tick() {
    std::swap(text_, back_);
    Paint();
    timer_->setInterval(blink_.Tick());
}

void BannerBlinker::Paint() {
    QPalette colours = banner_->palette();
    colours.setColor(QPalette::WindowText, text_);
    colours.setColor(QPalette::Window, back_);
    banner_->setPalette(colours);
}
