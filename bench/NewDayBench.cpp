// Times the main window's load of an event file of N events (offscreen) as File > Load does it
// today, against the load that a new day starts (the clock moved past midnight, then the
// once-a-minute check), and the cost of that check when the day has not changed, on the system
// clock. Prints the best of RUNS of each load and the check's nanoseconds a call.
// Usage: tamsel-bench-newday [EVENTS] [RUNS]    (default 5000 and 5)

#include "BenchProgram.h"
#include "DateText.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "NewDayWatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int events = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

    // Yearly events on every day of the year, each warned a week ahead, and a few daily ones:
    // every day lists about as many as the one before.
    const QDate today(1996, 1, 15);
    QByteArray file = HeaderRecord().ToBytes();
    for (int i = 0; i < events; ++i) {
        EventRecord r;
        r.Date = DateText(today.addDays(i % 366)).value();
        r.Message = "Reminder number " + QByteArray::number(i) + "\r\nwith a second line";
        r.Activate = i % 50 == 0 ? Daily : Yearly;
        r.Warn = 7;
        r.Enabled = 1;
        file += r.ToBytes();
    }
    BenchProgram program(today, file);
    frmMain& window = program.window;
    FixedClock& clock = program.clock;
    const QString& path = program.path;
    if (!window.StartUp() || window.Controls().Lst->count() == 0) {
        std::fprintf(stderr, "the file did not load\n");
        return 1;
    }

    double now = 1e9, newDay = 1e9;
    int listedNow = 0, listedNewDay = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        window.LoadWithoutDialog(path);
        now = std::min(now, timer.nsecsElapsed() / 1e9);
        listedNow = window.Controls().Lst->count();

        const QString label = window.Controls().Lbl[1]->text();
        clock.Set(clock.Today().addDays(1));
        timer.start();
        window.DayTick();
        newDay = std::min(newDay, timer.nsecsElapsed() / 1e9);
        listedNewDay = window.Controls().Lst->count();
        if (window.Controls().Lbl[1]->text() == label) {
            std::fprintf(stderr, "the new day was not loaded\n");
            return 1;
        }
    }

    const SystemClock system;
    NewDayWatch watch(
        system, std::chrono::minutes(1), [] { return true; }, [](QDate) {});
    watch.Start(system.Today());
    const int checks = 200000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < checks; ++i)
        watch.Check();
    const double perCheck = static_cast<double>(timer.nsecsElapsed()) / checks;

    std::printf("load of %d events now: %.3f s (%d listed); on a new day: %.3f s (%d listed); "
                "ratio %.2f (best of %d)\n",
                events, now, listedNow, newDay, listedNewDay, newDay / now, runs);
    std::printf("the once-a-minute date check: %.0f ns a call, %.1e of one core\n", perCheck,
                perCheck / 60e9);
    return 0;
}
