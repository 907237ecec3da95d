/*
 * Lets a test make the editor's import and its access to the working copy fail at chosen points,
 * with every other call passed on to the real code. The import fails by path. The copy access asks
 * the test's callback through Fails before each read or write, and Fails also supplies the
 * system's error text.
 */
#include "EditorDoubles.h"

#include "FileTexts.h"

ImportResult FailingImport::operator()(const QString& path, const EventRecord& defaults,
                                       QDate today, RecordFile& into, DialogService& dialogs,
                                       const std::function<void(const QString&)>& setCaption) {
    ++calls;
    if (!failAfterFirst.count(path))
        return OpenIntoWorkingCopy(path, defaults, today, into, dialogs, setCaption);
    RecordFile from(EventRecordSize);
    // Record 2 is the first event, as the header comes before it. A file that cannot be opened
    // adds nothing, yet still ends in the error message.
    const auto first = from.Open(path, RecordFile::Mode::Read) ? from.Read(2) : std::nullopt;
    if (first)
        into.Write(2, *first);
    dialogs.Message(
        {QStringLiteral("Input past end of file"), MsgButtons::Ok, MsgIcon::Critical, {}, 0});
    return {};
}

bool FailingCopyAccess::Fails(bool write, qint64 record, QString& error) const {
    if (!fails || !fails(write, record))
        return false;
    error = SystemErrorText(write ? ENOSPC : EIO);
    return true;
}

std::optional<QByteArray> FailingCopyAccess::Read(RecordFile& copy, qint64 record, QString& error) {
    if (Fails(false, record, error))
        return std::nullopt;
    return WorkingCopyAccess::Read(copy, record, error);
}

bool FailingCopyAccess::Write(RecordFile& copy, qint64 record, QByteArrayView bytes,
                              QString& error) {
    return !Fails(true, record, error) && WorkingCopyAccess::Write(copy, record, bytes, error);
}

bool FailingCopyAccess::ReadRun(RecordFile& copy, qint64 first, char* data, qint64 records,
                                QString& error) {
    // A run is asked about once, by its first record: a callback that matches only record 5 lets a
    // run over records 3 to 8 through.
    return !Fails(false, first, error) &&
           WorkingCopyAccess::ReadRun(copy, first, data, records, error);
}

bool FailingCopyAccess::WriteRun(RecordFile& copy, qint64 first, const char* data, qint64 records,
                                 QString& error) {
    return !Fails(true, first, error) &&
           WorkingCopyAccess::WriteRun(copy, first, data, records, error);
}
