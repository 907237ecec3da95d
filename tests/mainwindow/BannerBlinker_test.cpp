/*
 * Checks a blinking label without waiting in real time: the timers are stepped by hand, and after
 * each step the label's palette is compared with the colours due then.
 */
#include "BannerBlinker.h"

#include "SteppedTimers.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Once started, the banner swaps its colours 100 ms on, then 150 ms swapped and 1000 ms in its
// own colours, again and again, on the timer alone.
TEST(BannerBlinker, SwapsTheColoursAtTheBlinksIntervals) {
    QLabel banner;
    QPalette own = banner.palette();
    own.setColor(QPalette::WindowText, Qt::red);
    banner.setPalette(own);
    SteppedTimers timers;
    BannerBlinker blinker(&banner, nullptr, timers);
    const auto swapped = [&banner] {
        const QPalette now = banner.palette();
        // Whatever is not red on white must be the exact swap, so a half-changed palette fails
        // instead of passing for either state.
        if (now.color(QPalette::WindowText) == Qt::red && now.color(QPalette::Window) == Qt::white)
            return false;
        EXPECT_EQ(now.color(QPalette::WindowText), Qt::white);
        EXPECT_EQ(now.color(QPalette::Window), Qt::red);
        return true;
    };
    EXPECT_FALSE(swapped());
    blinker.Timer().Start();
    // The sums are 99, 100, 249, 250, 1249, 1250, 1400 and 2400 ms.
    const struct {
        std::chrono::milliseconds after;
        bool swapped;
    } steps[] = {{99ms, false},  {1ms, true}, {149ms, true},  {1ms, false},
                 {999ms, false}, {1ms, true}, {150ms, false}, {1000ms, true}};
    std::chrono::milliseconds at{0};
    for (const auto& step : steps) {
        timers.Advance(step.after);
        at += step.after;
        EXPECT_EQ(swapped(), step.swapped) << at.count() << " ms";
    }
    // Stopped at 2400 ms while swapped; stopping leaves the colours as they are.
    blinker.Timer().Stop();
    timers.Advance(10s);
    EXPECT_TRUE(swapped());
}
