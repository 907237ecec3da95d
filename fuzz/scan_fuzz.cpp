// The load-mode scan with its rewrite. The first byte chooses Confirm Clean Up (bit 0) and the
// answers to the clean-up questions (bits 1-7, Yes for a set bit, in order); the rest is the
// event file. A failed scan must leave the file as it was; a successful one must leave exactly
// the header, every record not removed in its order, and a short trailing fragment.

#include "Clock.h"
#include "DateText.h"
#include "Desktop.h"
#include "DialogService.h"
#include "EventRecord.h"
#include "FuzzSupport.h"
#include "HiddenTexts.h"
#include "ReminderEngine.h"
#include "ReminderView.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "SilentView.h"

#include <QDir>

namespace {

const QDate Today(1997, 7, 15);

bool DueForRemoval(QByteArrayView record) {
    const EventRecord r = EventRecord::FromBytes(record);
    return r.Enabled != 0 && r.Activate == Once && r.CleanUp != 0 &&
           DateOfDateText(r.Date, Today) == Today;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 64 * EventRecordSize)
        return 0;
    const QString folder = FuzzFolder();
    static ScratchFiles scratch;
    static bool ready = [&] {
        ScriptedDialogs none{AppTitle()};
        return CreateScratchFile(scratch, ScratchKind::ListFile, folder, none);
    }();
    FUZZ_CHECK(ready);

    const bool confirm = data[0] & 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1,
                           static_cast<qsizetype>(size - 1));
    const QString path = folder + QStringLiteral("events.tms");
    FUZZ_CHECK(WriteWholeFile(path, bytes));

    ScriptedDialogs dialogs{AppTitle()};
    for (int bit = 1; bit < 8; ++bit)
        dialogs.Then((data[0] >> bit) & 1 ? MsgAnswer::Yes : MsgAnswer::No);

    const FixedClock clock(Today);
    SilentBeeper beeper;
    SilentView view;
    ReminderEngine engine(clock, dialogs, beeper, view, scratch);
    ScanSettings settings;
    settings.confirmCleanUp = confirm;
    const ScanResult result = engine.ScanEventFile(path, settings);

    const QByteArray after = ReadWholeFile(path);
    const QStringList left = QDir(folder).entryList({QStringLiteral("events.tms*")}, QDir::Files);
    FUZZ_CHECK(left == QStringList{QStringLiteral("events.tms")}); // no new file left behind
    FUZZ_CHECK(dialogs.CurrentPointer() == Pointer::Normal);
    if (result.outcome != ScanOutcome::Loaded) {
        FUZZ_CHECK(after == bytes);
        return 0;
    }

    const qint64 n = RecordCount(bytes.size(), EventRecordSize);
    FUZZ_CHECK(n * EventRecordSize <= bytes.size()); // a counted fragment cannot be loaded
    QByteArray expected = bytes.first(qMin<qsizetype>(bytes.size(), EventRecordSize));
    int questions = 0;
    for (qint64 r = 2; r <= n; ++r) {
        const QByteArrayView record =
            QByteArrayView(bytes).sliced((r - 1) * EventRecordSize, EventRecordSize);
        bool removed = false;
        if (DueForRemoval(record)) {
            if (confirm) {
                // Answers past the seventh are No, as the script has none left.
                removed = questions < 7 && ((data[0] >> (questions + 1)) & 1);
                ++questions;
            } else {
                removed = true;
            }
        }
        if (!removed)
            expected.append(record);
    }
    if (n >= 1)
        expected.append(QByteArrayView(bytes).sliced(n * EventRecordSize));
    int asked = 0;
    for (const auto& call : dialogs.Messages())
        asked += call.message.title == QLatin1String("Confirm Clean Up");
    FUZZ_CHECK(asked == questions);
    FUZZ_CHECK(after == expected);
    FUZZ_CHECK(result.count >= 0 && result.count <= n);
    return 0;
}
