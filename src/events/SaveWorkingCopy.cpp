#include "SaveWorkingCopy.h"

#include "EventRecord.h"

namespace {
// The working copy is read in runs of this many records, so a large file costs few calls.
constexpr qint64 RunOfRecords = 256;
} // namespace

bool SaveWorkingCopy(RecordFile& workingCopy, qint64 count, const QString& path,
                     FileReplacement::Target target, QString* error, FileWriter& writer) {
    FileReplacement out(writer);
    if (!out.Begin(path, target, error))
        return false;
    QFile& in = workingCopy.File();
    // Records the working copy still buffers must be read back as written.
    if (!workingCopy.Flush() || !in.seek(0)) {
        if (error)
            *error = workingCopy.ErrorText().isEmpty() ? in.errorString() : workingCopy.ErrorText();
        return false;
    }
    QByteArray run(RunOfRecords * EventRecordSize, Qt::Uninitialized);
    for (qint64 left = (qMax<qint64>(count, 0) + 1) * EventRecordSize; left > 0;) {
        const qint64 got = in.read(run.data(), qMin<qint64>(left, run.size()));
        if (got <= 0) {
            if (error)
                *error = got < 0 ? in.errorString() : QStringLiteral("Input past end of file");
            return false;
        }
        if (!out.Write(QByteArrayView(run).first(got), error))
            return false;
        left -= got;
    }
    return out.Commit(error);
}
