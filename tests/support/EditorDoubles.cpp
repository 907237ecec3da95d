#include "EditorDoubles.h"

#include "OsFiles.h"

#include <QSaveFile>

ImportResult CopyingImport::operator()(const QString& path, FileKind kind, const EventRecord&,
                                       RecordFile& into, DialogService& dialogs,
                                       const std::function<void(const QString&)>& setCaption) {
    ++calls;
    if (kind != FileKind::Current) {
        dialogs.Message(
            {path + QStringLiteral(" is not copied"), MsgButtons::Ok, MsgIcon::Exclamation, {}, 0});
        return {};
    }
    setCaption(QStringLiteral("Opening ") + path + QStringLiteral("..."));
    RecordFile from(EventRecordSize);
    if (!from.Open(path, RecordFile::Mode::Read))
        return {};
    const qint64 n = from.Count();
    for (qint64 r = 2; r <= n; ++r) {
        const auto bytes = from.Read(r);
        if (!bytes || !into.Write(r, *bytes))
            return {};
        if (failAfterFirst.count(path)) {
            dialogs.Message({QStringLiteral("Input past end of file"),
                             MsgButtons::Ok,
                             MsgIcon::Critical,
                             {},
                             0});
            return {};
        }
    }
    return {ImportKind::Copied, n - 1};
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
