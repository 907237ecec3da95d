// Drives the real editor window offscreen on one event file: opens it, steps through events,
// finds a word that only its last event holds, deletes event 1 and saves. Prints the seconds of
// the open, find, delete and save and the median milliseconds of one step. The file is changed.

#include "AppSettings.h"
#include "Clock.h"
#include "Desktop.h"
#include "DialogService.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "Protection.h"
#include "RecordFile.h"
#include "SettingsStore.h"
#include "frmEdit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr char Needle[] = "zqxjneedle";

// Puts the needle into the last event only.
bool MarkLastEvent(const QString& path, qint64& events) {
    RecordFile file(EventRecordSize);
    if (!file.Open(path, RecordFile::Mode::ReadWrite))
        return false;
    const qint64 last = file.Count();
    events = last - 1;
    auto bytes = file.Read(last);
    if (events < 1 || !bytes)
        return false;
    EventRecord record = EventRecord::FromBytes(*bytes);
    record.Message = FixedField(QByteArray("last event ") + Needle, MessageLength);
    return file.Write(last, record.ToBytes()) && file.Flush();
}

// Answers as the user of the benchmark would: the file to open, the text to find, OK to the
// rest; counts the messages, which a run should not see.
class BenchDialogs final : public DialogService {
public:
    using DialogService::DialogService;
    QString openPath, findText;
    int messages = 0;

protected:
    MsgAnswer ShowMessage(const MessageBoxRequest&) override {
        ++messages;
        return MsgAnswer::Ok;
    }
    QString ShowInput(const InputBoxRequest&) override { return findText; }
    FileDialogResult ShowFileDialog(const FileDialogRequest&) override {
        return {DialogOutcome::Chosen, openPath, {}, {}};
    }
    FontDialogResult ShowFontDialog(const FontDialogRequest&) override { return {}; }
    void ShowPointer(Pointer) override {}
};

double Seconds(QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tamsel-bench-editor EVENT-FILE\n");
        return 2;
    }
    const QString path = QFile::decodeName(argv[1]);
    qint64 events = 0;
    if (!MarkLastEvent(path, events)) {
        std::fprintf(stderr, "cannot prepare %s\n", argv[1]);
        return 1;
    }

    SystemClock clock;
    BenchDialogs dialogs(AppTitle());
    dialogs.openPath = path;
    dialogs.findText = QString::fromLatin1(Needle);
    SilentBeeper beeper;
    AppSettingsValues settings;
    IniSettingsStore store(QDir::temp().filePath(QStringLiteral("tamsel-bench-editor.ini")));
    // The main window counts as open, so the editor's close saves nothing.
    Protection protection{StoredPassword(), ProtectionFile(QString(), dialogs)};
    frmEdit window(
        {{clock, dialogs, beeper, settings, QDir::tempPath() + QLatin1Char('/'), {}, nullptr, {}},
         store,
         protection,
         [] { return true; },
         {},
         {},
         {}});
    if (!window.Load(QString()))
        return 1;
    QElapsedTimer timer;

    timer.start();
    window.FileCommand(1);
    const double open = Seconds(timer);
    if (window.Core().EventCount() != events) {
        std::fprintf(stderr, "opened %d of %lld events\n", window.Core().EventCount(), events);
        return 1;
    }

    std::vector<double> steps;
    for (int k = 2; k <= std::min<qint64>(events, 1001); ++k) {
        timer.start();
        window.Controls().HPos->setValue(k);
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(steps.begin(), steps.end());
    const double step = steps.empty() ? 0 : steps[steps.size() / 2];

    window.Controls().HPos->setValue(1);
    timer.start();
    window.RecordsCommand(3);
    const double find = Seconds(timer);
    if (window.Core().ShownPos() != events) {
        std::fprintf(stderr, "find stopped at %d\n", window.Core().ShownPos());
        return 1;
    }

    window.Controls().HPos->setValue(1);
    timer.start();
    window.RecordsCommand(1);
    const double erase = Seconds(timer);

    timer.start();
    window.FileCommand(2);
    const double save = Seconds(timer);
    if (dialogs.messages != 0 || QFile(path).size() != events * EventRecordSize) {
        std::fprintf(stderr, "the save failed\n");
        return 1;
    }
    std::printf("%.4f %.4f %.4f %.4f %.4f\n", open, step, find, erase, save);
    return 0;
}
