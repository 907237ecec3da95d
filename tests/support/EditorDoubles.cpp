#include "EditorDoubles.h"

#include "OsFiles.h"

ImportResult FailingImport::operator()(const QString& path, const EventRecord& defaults,
                                       QDate today, RecordFile& into, DialogService& dialogs,
                                       const std::function<void(const QString&)>& setCaption) {
    ++calls;
    if (!failAfterFirst.count(path))
        return OpenIntoWorkingCopy(path, defaults, today, into, dialogs, setCaption);
    RecordFile from(EventRecordSize);
    const auto first = from.Open(path, RecordFile::Mode::Read) ? from.Read(2) : std::nullopt;
    if (first)
        into.Write(2, *first);
    dialogs.Message(
        {QStringLiteral("Input past end of file"), MsgButtons::Ok, MsgIcon::Critical, {}, 0});
    return {};
}
