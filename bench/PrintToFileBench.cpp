// Times the main window's Print to File on a list of many reminders: the real window
// (offscreen), a loaded event file of N events all due today, and the walk that selects each
// entry in turn. Prints the seconds of the best of RUNS.
// Usage: tamsel-bench-print [EVENTS] [RUNS]    (default 5000 and 3)

#include "BenchProgram.h"
#include "DateText.h"
#include "EventRecord.h"
#include "HiddenTexts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int events = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;

    const QDate today(1996, 1, 15);
    QByteArray file = HeaderRecord().ToBytes();
    for (int i = 0; i < events; ++i) {
        EventRecord r;
        r.Date = DateText(today.addDays(-(i % 3000))).value();
        r.Message = "Reminder number " + QByteArray::number(i) +
                    "\r\nwith a second line of text and a third\r\nto fill the box.";
        r.Activate = Daily;
        r.Enabled = 1;
        file += r.ToBytes();
    }
    BenchProgram program(today, file);
    frmMain& window = program.window;
    if (!window.StartUp() || window.Controls().Lst->count() != events) {
        std::fprintf(stderr, "the file did not load\n");
        return 1;
    }
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        program.dialogs.ThenChoose(program.folders.dir.path() + "/report.txt");
        QElapsedTimer timer;
        timer.start();
        window.FileCommand(FileMenu::PrintToFile);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    const qint64 size = QFile(program.folders.dir.path() + "/report.txt").size();
    std::printf("Print to File of %d reminders: %.3f s (best of %d), report %lld bytes\n", events,
                best, runs, static_cast<long long>(size));
    return 0;
}
