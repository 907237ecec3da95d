// The editor-mode import of a file of any kind (a current file, an older one, a vCard or
// iCalendar file, an address-book export or any text) into a working copy. The source is never
// changed, the working copy's header stays, the result's kind is the one the file's classification
// calls for, and every event it counts lies in the working copy as a whole record.

#include "Classify.h"
#include "DateText.h"
#include "DialogService.h"
#include "EventRecord.h"
#include "FuzzSupport.h"
#include "HiddenTexts.h"
#include "Import.h"
#include "RecordFile.h"
#include "ScriptedDialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024)
        return 0;
    const QString folder = FuzzFolder();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = folder + QStringLiteral("import.qrv");
    FUZZ_CHECK(WriteWholeFile(path, bytes));

    const QString copyPath = folder + QStringLiteral("working.TMP");
    RecordFile into(EventRecordSize);
    FUZZ_CHECK(into.Open(copyPath, RecordFile::Mode::Replace));
    const QByteArray header = HeaderRecord().ToBytes();
    FUZZ_CHECK(into.Write(1, header) && into.Flush());

    EventRecord defaults;
    defaults.Activate = Yearly;
    defaults.Enabled = 1;
    defaults.Warn = 7;
    ScriptedDialogs dialogs{AppTitle()};
    const FileKind kind = ClassifyEventFile(path);
    const ImportResult result = OpenIntoWorkingCopy(path, defaults, QDate(1997, 7, 15), into,
                                                    dialogs, [](const QString&) {});
    into.Close();

    FUZZ_CHECK(ReadWholeFile(path) == bytes);
    FUZZ_CHECK(dialogs.CurrentPointer() == Pointer::Normal);
    const QByteArray copy = ReadWholeFile(copyPath);
    FUZZ_CHECK(copy.startsWith(header));
    if (result.kind == ImportKind::Failed)
        return 0;
    switch (kind) {
    case FileKind::Current:
        FUZZ_CHECK(result.kind == ImportKind::Copied);
        break;
    case FileKind::Older:
        FUZZ_CHECK(result.kind == ImportKind::Older);
        break;
    case FileKind::VCard:
        FUZZ_CHECK(result.kind == ImportKind::VCard);
        break;
    case FileKind::ICalendar:
        FUZZ_CHECK(result.kind == ImportKind::ICalendar);
        break;
    default:
        FUZZ_CHECK(result.kind == ImportKind::AddressBook);
        break;
    }
    FUZZ_CHECK(result.count >= 0);
    FUZZ_CHECK(copy.size() >= (result.count + 1) * EventRecordSize);
    if (result.kind == ImportKind::VCard || result.kind == ImportKind::ICalendar) {
        // Read as far as it is whole, never failing: every event a whole record with a date the
        // program reads, switched on, and one notice that counts them.
        FUZZ_CHECK(dialogs.Messages().size() == 1);
        for (qint64 r = 2; r <= result.count + 1; ++r) {
            const EventRecord e =
                EventRecord::FromBytes(QByteArrayView(copy).sliced((r - 1) * EventRecordSize));
            FUZZ_CHECK(DateOfDateText(e.Date, QDate(1997, 7, 15)).has_value());
            FUZZ_CHECK(e.Enabled == 1);
            FUZZ_CHECK(e.Activate >= Yearly && e.Activate <= Once);
            FUZZ_CHECK(e.Warn >= 0 && e.Warn <= 49);
        }
    }
    if (result.kind == ImportKind::Copied) {
        // A copy is the file's events to the byte.
        const qint64 events = RecordCount(bytes.size(), EventRecordSize) - 1;
        FUZZ_CHECK(result.count == qMax<qint64>(events, 0));
        FUZZ_CHECK(copy.sliced(EventRecordSize, result.count * EventRecordSize) ==
                   bytes.sliced(EventRecordSize, result.count * EventRecordSize));
    }
    return 0;
}
