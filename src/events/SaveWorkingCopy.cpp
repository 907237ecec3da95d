#include "SaveWorkingCopy.h"

#include "EventRecord.h"
#include "FileTexts.h"

#include <cerrno>

namespace {
// The working copy is read in runs of this many records, so a large file costs few calls.
constexpr qint64 RunOfRecords = 256;

// The first length bytes of in, read from its start in runs, written to out.
bool CopyInRuns(QFile& in, qint64 length, FileReplacement& out, QString* error) {
    if (!in.seek(0)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    QByteArray run(RunOfRecords * EventRecordSize, Qt::Uninitialized);
    for (qint64 left = length; left > 0;) {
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
    return true;
}
} // namespace

bool SaveWorkingCopy(RecordFile& workingCopy, qint64 count, const QString& path,
                     FileReplacement::Target target, QString* error, FileWriter& writer,
                     SaveIdentities* identities) {
    if (identities) {
        identities->changedOutside = false;
        identities->found.reset();
        identities->saved.reset();
    }
    FileReplacement out(writer);
    if (!out.Begin(path, target, error))
        return false;
    // A file the user may not write is refused, as the load refuses it, and never replaced.
    if (!out.TargetWritable()) {
        if (error)
            *error = SystemErrorText(EACCES);
        return false;
    }
    if (identities && identities->expected && out.TargetExisted()) {
        identities->found = out.TargetIdentity();
        if (identities->found != identities->expected) {
            identities->changedOutside = true;
            return false;
        }
    }
    QFile& in = workingCopy.File();
    const qint64 length = (qMax<qint64>(count, 0) + 1) * EventRecordSize;
    // The usual case, a working copy that holds every record: copied file to file.
    if (in.handle() >= 0 && in.size() >= length) {
        if (!out.CopyFrom(in.handle(), 0, length, error))
            return false;
    } else if (!CopyInRuns(in, length, out, error)) {
        return false;
    }
    if (!out.Commit(error))
        return false;
    if (identities)
        identities->saved = out.CommittedIdentity();
    return true;
}
