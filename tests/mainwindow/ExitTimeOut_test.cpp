/*
 * Checks the countdown that ends an idle program by stepping its timers by hand and sending real
 * key and mouse events to a watched control. Each test builds its own running watch and counts the
 * calls of its end callback.
 */
#include "ExitTimeOut.h"

#include "SteppedTimers.h"

#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct Watched {
    qint16 seconds = 3;
    int ends = 0;
    QWidget control;
    SteppedTimers timers;
    // Declared last because it is built from the members above and is destroyed before them.
    ExitTimeOut timeOut{seconds, [this] { ++ends; }, nullptr, timers};

    Watched() {
        timeOut.Watch(&control);
        timeOut.Start();
    }
};

} // namespace

TEST(ExitTimeOut, EndsAtTheSecondThatReachesTheTimeOut) {
    Watched w;
    w.timers.Advance(2999ms);
    EXPECT_EQ(w.ends, 0);
    w.timers.Advance(1ms);
    EXPECT_EQ(w.ends, 1);
    w.timers.Advance(5s);
    EXPECT_EQ(w.ends, 1);

    // The setting is read at every tick.
    Watched later;
    later.timers.Advance(1s);
    // The first tick has counted 1 of 3; with the setting at 2, the second tick already ends it.
    later.seconds = 2;
    later.timers.Advance(1s);
    EXPECT_EQ(later.ends, 1);
}

TEST(ExitTimeOut, PressesAndTypedKeysStopIt) {
    struct Case {
        const char* name;
        std::function<void(QWidget&)> act;
        bool stops;
    };
    const Case cases[] = {
        {"a typed letter", [](QWidget& c) { QTest::keyClick(&c, Qt::Key_A); }, true},
        {"Enter", [](QWidget& c) { QTest::keyClick(&c, Qt::Key_Return); }, true},
        {"Shift alone", [](QWidget& c) { QTest::keyClick(&c, Qt::Key_Shift); }, false},
        {"an arrow key", [](QWidget& c) { QTest::keyClick(&c, Qt::Key_Down); }, false},
        {"a left click", [](QWidget& c) { QTest::mouseClick(&c, Qt::LeftButton); }, true},
        {"a right click", [](QWidget& c) { QTest::mouseClick(&c, Qt::RightButton); }, true},
        {"the pointer moving", [](QWidget& c) { QTest::mouseMove(&c, QPoint(3, 3)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched w;
        c.act(w.control);
        EXPECT_EQ(w.timeOut.IsActive(), !c.stops);
        // Three seconds is the whole time-out, so a watch that was not stopped ends exactly once.
        w.timers.Advance(3s);
        EXPECT_EQ(w.ends, c.stops ? 0 : 1);
    }
}
