/*
 * Checks a countdown that calls back when its ticks reach a number of seconds, and the input that
 * ends it early. The tests call Tick() themselves instead of waiting for the one-second timer, so
 * three ticks stand for three seconds. Input sent to the watched control shows its effect through
 * IsActive().
 */
#include "ExitTimeOut.h"

#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// timeOut is declared last because it works with seconds, ends and control: they are built before
// it and destroyed after it.
struct Watched {
    qint16 seconds = 3;
    int ends = 0;
    QWidget control;
    ExitTimeOut timeOut{seconds, [this] { ++ends; }};

    Watched() {
        timeOut.Watch(&control);
        timeOut.Start();
    }
};

} // namespace

TEST(ExitTimeOut, EndsAtTheTickThatReachesTheTimeOut) {
    Watched w;
    EXPECT_EQ(w.timeOut.Timer()->interval(), 1000);
    w.timeOut.Tick();
    w.timeOut.Tick();
    EXPECT_EQ(w.ends, 0);
    w.timeOut.Tick();
    EXPECT_EQ(w.ends, 1);
    w.timeOut.Tick();
    EXPECT_EQ(w.ends, 1);

    // The setting is read at every tick.
    Watched later;
    // One tick is already counted when the limit drops from 3 to 2, so the next tick makes two and
    // ends the countdown.
    later.timeOut.Tick();
    later.seconds = 2;
    later.timeOut.Tick();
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
        // A new countdown for every case, since one that has been stopped could not show whether
        // the next input stops it.
        Watched w;
        c.act(w.control);
        EXPECT_EQ(w.timeOut.IsActive(), !c.stops);
    }
}
