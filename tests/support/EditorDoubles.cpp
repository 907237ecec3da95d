#include "EditorDoubles.h"

#include "OsFiles.h"

#include <QSaveFile>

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

bool ReplacingSave::operator()(const QString& target, RecordFile& copy, qint64 records,
                               QString& error) {
    ++calls;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    for (qint64 r = 1; r <= records; ++r) {
        const auto bytes = copy.Read(r);
        if (r == failAt || !bytes || file.write(*bytes) != bytes->size()) {
            error = SystemErrorText(ENOSPC);
            return false;
        }
    }
    if (failAt == records + 1 || !file.commit()) {
        error = SystemErrorText(EIO);
        return false;
    }
    return true;
}
