// Times the main window's Print to File on a list of many reminders: the real window
// (offscreen), a loaded event file of N events all due today, and the walk that selects each
// entry in turn. Prints the seconds of the best of RUNS.
// Usage: tamsel-bench-print [EVENTS] [RUNS]    (default 5000 and 3)

#include "AppSettings.h"
#include "Clock.h"
#include "DateText.h"
#include "Desktop.h"
#include "Doubles.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "Protection.h"
#include "RecordedWindows.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "SettingsStore.h"
#include "UserFolders.h"
#include "frmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int events = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;

    QTemporaryDir dir;
    for (const char* sub : {"config", "data", "runtime", "temp"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/data"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path() + "/runtime"));
    qputenv("TEMP", QFile::encodeName(dir.path() + "/temp"));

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
    const QString path = dir.path() + "/events.tms";
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return 1;
    out.close();

    FixedClock clock(today);
    ScriptedDialogs dialogs(AppTitle());
    SilentBeeper beeper;
    FixedModifierKeys keys;
    RecordedWindows windows;
    IniSettingsStore store(SettingsFilePath(AppTitle()));
    ScratchFiles scratch;
    AppSettingsValues settings;
    Protection protection{StoredPassword(), ProtectionFile(ProtectionFilePath(), dialogs)};
    frmMain window({clock,
                    dialogs,
                    beeper,
                    keys,
                    store,
                    scratch,
                    settings,
                    windows,
                    protection,
                    path,
                    QString(),
                    {}});
    if (!window.StartUp() || window.Controls().Lst->count() != events) {
        std::fprintf(stderr, "the file did not load\n");
        return 1;
    }
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        dialogs.ThenChoose(dir.path() + "/report.txt");
        QElapsedTimer timer;
        timer.start();
        window.FileCommand(FileMenu::PrintToFile);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    const qint64 size = QFile(dir.path() + "/report.txt").size();
    std::printf("Print to File of %d reminders: %.3f s (best of %d), report %lld bytes\n", events,
                best, runs, static_cast<long long>(size));
    DeleteScratchFile(scratch.ListFile);
    return 0;
}
