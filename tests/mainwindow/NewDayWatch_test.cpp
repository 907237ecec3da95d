/*
 * Checks a watch that reports when the date of its clock differs from the day it last knew. A
 * change is found by a direct Check(), by a timer set for midnight or by a regular check at a
 * given interval, and is held back while the ready callback returns false. The clock stands still
 * until a test sets it, so real waiting only lets the timers run.
 */
#include "NewDayWatch.h"

#include "Clock.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

const QDate Monday(1996, 1, 15);

QDateTime At(QDate day, int h, int m, int s, int ms = 0) {
    return {day, QTime(h, m, s, ms)};
}

// A watch on a clock the test moves, from Monday, that records the days it tells.
struct Watched {
    // With the default interval of an hour the regular check cannot fire during a test, which
    // leaves Check() and the midnight timer as the ways to notice a change.
    explicit Watched(QDateTime now, std::chrono::milliseconds interval = 1h) : clock(now) {
        watch = std::make_unique<NewDayWatch>(
            clock, interval, [this] { return ready; }, [this](QDate day) { told.push_back(day); });
        watch->Start(Monday);
    }
    FixedClock clock;
    bool ready = true;
    std::vector<QDate> told;
    // Declared last so that it is destroyed first: its callbacks use ready and told, and it was
    // given the clock.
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
    QTest::qWait(400); // past the midnight the clock was armed for, but the clock has stood still
    EXPECT_TRUE(w.told.empty());
    w.clock.Set(At(Monday.addDays(1), 0, 0, 0, 100));
    // The timer that went off early has to be armed again, or the midnight that has now come by
    // the clock would go unnoticed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.told.empty(); }, 2000));
    EXPECT_EQ(w.told, std::vector<QDate>{Monday.addDays(1)});
}

TEST(NewDayWatch, TheRegularCheckCatchesAJumpOfDays) {
    Watched w(At(Monday, 9, 0, 0), 20ms);
    w.clock.Set(At(Monday.addDays(4), 9, 0, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.told.empty(); }, 2000));
    EXPECT_EQ(w.told, std::vector<QDate>{Monday.addDays(4)});
}

TEST(NewDayWatch, ANewDayWhileNotReadyIsToldOnceReady) {
    Watched w(At(Monday, 23, 0, 0));
    w.ready = false;
    w.clock.Set(At(Monday.addDays(1), 0, 1, 0));
    w.watch->Check();
    QTest::qWait(300);
    EXPECT_TRUE(w.told.empty());
    w.ready = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.told.empty(); }, 2000));
    // Time for a second report to arrive, which would make the list longer than one.
    QTest::qWait(300);
    EXPECT_EQ(w.told, std::vector<QDate>{Monday.addDays(1)});
}

TEST(NewDayWatch, AStoppedWatchTellsNothing) {
    Watched w(At(Monday, 23, 59, 59, 900), 20ms);
    w.ready = false;
    w.clock.Set(At(Monday.addDays(2), 0, 1, 0));
    w.watch->Check(); // waits for ready
    w.watch->Stop();
    // Being ready again must not release the change that was waiting when the watch was stopped.
    w.ready = true;
    w.watch->Check();
    QTest::qWait(400);
    EXPECT_TRUE(w.told.empty());
    EXPECT_FALSE(w.watch->IsActive());
}

} // namespace
