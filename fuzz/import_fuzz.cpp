// The editor-mode import of a file of any kind (a current file, an older one, an address-book
// export or any text) into a working copy. The source is never changed, the working copy's
// header stays, the result's kind is the one the file's classification calls for, and every
// event it counts lies in the working copy as a whole record.

#include "Classify.h"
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
    default:
        FUZZ_CHECK(result.kind == ImportKind::AddressBook);
        break;
    }
    FUZZ_CHECK(result.count >= 0);
    FUZZ_CHECK(copy.size() >= (result.count + 1) * EventRecordSize);
    if (result.kind == ImportKind::Copied) {
        // A copy is the file's events to the byte.
        const qint64 events = RecordCount(bytes.size(), EventRecordSize) - 1;
        FUZZ_CHECK(result.count == qMax<qint64>(events, 0));
        FUZZ_CHECK(copy.sliced(EventRecordSize, result.count * EventRecordSize) ==
                   bytes.sliced(EventRecordSize, result.count * EventRecordSize));
    }
    return 0;
}
