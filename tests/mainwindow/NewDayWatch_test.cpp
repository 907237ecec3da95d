#include "NewDayWatch.h"

#include "Clock.h"
#include "SteppedTimers.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

const QDate Monday(1996, 1, 15);

QDateTime At(QDate day, int h, int m, int s, int ms = 0) {
    return {day, QTime(h, m, s, ms)};
}

// A watch on a clock the test moves, from Monday, that records the days it tells; its timers
// run on the test's time, which moves the clock along.
struct Watched {
    explicit Watched(QDateTime now, std::chrono::milliseconds interval = 1h) : clock(now) {
        watch = std::make_unique<NewDayWatch>(
            clock, interval, [this] { return ready; }, [this](QDate day) { told.push_back(day); },
            nullptr, timers);
        watch->Start(Monday);
    }
    FixedClock clock;
    SteppedTimers timers{&clock};
    bool ready = true;
    std::vector<QDate> told;
    std::unique_ptr<NewDayWatch> watch;
};

TEST(NewDayWatch, TellsEachDateChangeOnceWhateverWayTheClockWent) {
    const struct {
        const char* name;
        QDateTime to;
        bool told;
    } cases[] = {
        {"later the same day", At(Monday, 23, 59, 59, 999), false},
        {"just past midnight", At(Monday.addDays(1), 0, 0, 0), true},
        {"resumed days later", At(Monday.addDays(9), 7, 30, 0), true},
        {"set back a day", At(Monday.addDays(-1), 22, 0, 0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watched w(At(Monday, 12, 0, 0));
        w.clock.Set(c.to);
        w.watch->Check();
        // The second check finds the same date as the first and must not report it again.
        w.watch->Check();
        ASSERT_EQ(w.told.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(w.told[0], c.to.date());
            EXPECT_EQ(w.watch->Day(), c.to.date());
        }
    }
}

TEST(NewDayWatch, ItsTimerFiresAtMidnightByTheClock) {
    // The once-an-interval check is an hour away: only the midnight timer can see the change.
    Watched w(At(Monday, 23, 59, 59, 700));
    // Past the midnight it was armed for, but the clock has stood still: no new day, and the
    // timer is armed again for what the clock says is left.
    w.timers.Advance(400ms, SteppedTimers::ClockMoves::Not);
    EXPECT_EQ(w.timers.Fired(), 1);
    EXPECT_TRUE(w.told.empty());
    w.timers.Advance(299ms);
    EXPECT_TRUE(w.told.empty());
    w.timers.Advance(1ms);
    EXPECT_EQ(w.told, std::vector<QDate>{Monday.addDays(1)});
    EXPECT_EQ(w.clock.Now(), At(Monday.addDays(1), 0, 0, 0));
    // And the next midnight a day later.
    w.timers.Advance(24h - 1ms);
    EXPECT_EQ(w.told.size(), 1u);
    w.timers.Advance(1ms);
    EXPECT_EQ(w.told, (std::vector<QDate>{Monday.addDays(1), Monday.addDays(2)}));
}

TEST(NewDayWatch, TheRegularCheckCatchesAJumpOfDays) {
    Watched w(At(Monday, 9, 0, 0), 20ms);
    w.clock.Set(At(Monday.addDays(4), 9, 0, 5));
    w.timers.Advance(19ms);
    EXPECT_TRUE(w.told.empty());
    w.timers.Advance(1ms);
    EXPECT_EQ(w.told, std::vector<QDate>{Monday.addDays(4)});
    // A clock set back is caught the same way, and each change once.
    w.clock.Set(At(Monday.addDays(1), 9, 0, 0));
    w.timers.Advance(100ms);
    EXPECT_EQ(w.told, (std::vector<QDate>{Monday.addDays(4), Monday.addDays(1)}));
}

TEST(NewDayWatch, ANewDayWhileNotReadyIsToldOnceReady) {
    Watched w(At(Monday, 23, 0, 0));
    w.ready = false;
    w.clock.Set(At(Monday.addDays(1), 0, 1, 0));
    w.watch->Check();
    // Tried again every quarter of a second while a box is open.
    w.timers.Advance(1000ms);
    EXPECT_TRUE(w.told.empty());
    EXPECT_GE(w.timers.Fired(), 4);
    w.ready = true;
    w.timers.Advance(250ms);
    EXPECT_EQ(w.told, std::vector<QDate>{Monday.addDays(1)});
    // Told once: the tries end with it.
    const int fired = w.timers.Fired();
    w.timers.Advance(1000ms);
    EXPECT_EQ(w.timers.Fired(), fired);
    EXPECT_EQ(w.told, std::vector<QDate>{Monday.addDays(1)});
}

TEST(NewDayWatch, AStoppedWatchTellsNothing) {
    Watched w(At(Monday, 23, 59, 59, 900), 20ms);
    w.ready = false;
    w.clock.Set(At(Monday.addDays(2), 0, 1, 0));
    w.watch->Check(); // waits for ready
    w.watch->Stop();
    w.ready = true;
    w.watch->Check();
    w.timers.Advance(48h);
    EXPECT_EQ(w.timers.Fired(), 0);
    EXPECT_TRUE(w.told.empty());
    EXPECT_FALSE(w.watch->IsActive());
}

} // namespace
