#include "Scratch.h"

#include "DateText.h"
#include "DialogService.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "OsFiles.h"
#include "SignalCleanup.h"

#include <QFileDevice>
#include <cerrno>
#include <limits>
#include <vector>

static_assert(ListEntrySize == 1018 && EventRecordSize == 1019);

bool CreateScratchFile(ScratchFiles& scratch, ScratchKind kind, const QString& tempFolder,
                       DialogService& dialogs) {
    dialogs.SetPointer(Pointer::Busy);
    const bool listFile = kind == ScratchKind::ListFile;
    ScratchSlot& slot = listFile ? scratch.ListFile : scratch.WorkingCopy;
    QString error;
    bool ok = false;
    if (const auto path = CreateUniqueTempFile(tempFolder, QStringLiteral("~tm"), &error)) {
        slot.path = *path;
        RemoveOnTermination(slot.path);
        ok = slot.file.Open(slot.path, RecordFile::Mode::ReadWrite);
        if (ok && !listFile)
            ok = slot.file.Write(1, HeaderRecord().ToBytes()) && slot.file.Flush();
        if (!ok) {
            // The program ends after the message; a file it could not set up must not stay.
            error = slot.file.ErrorText();
            DeleteScratchFile(slot);
            slot.path.clear();
        }
    }
    dialogs.SetPointer(Pointer::Normal);
    if (ok)
        return true;
    dialogs.Message({error + '\n' + QStringLiteral("Unable to initialize Virtual Memory."),
                     MsgButtons::Ok, MsgIcon::Critical, AppTitle(), 0});
    return false;
}

void DeleteScratchFile(ScratchSlot& slot) {
    slot.file.Close();
    if (!slot.path.isEmpty()) {
        RemoveFile(slot.path);
        KeepOnTermination(slot.path);
    }
}

namespace {

// Days since a fixed day; a date text that names no date sorts first.
qint32 DayKey(QByteArrayView occurrence, QDate today) {
    const auto date = DateOfDateText(occurrence, today);
    return date ? static_cast<qint32>(date->toJulianDay()) : std::numeric_limits<qint32>::min();
}

} // namespace

// The comparisons only need each entry's day, so the sort runs on one day number and one
// position an entry (8 bytes, where the entries are 1018), and then moves every record that is
// out of place once, along the cycles of the order it found: each entry is read and written at
// most once, and the file is never mapped, so no more of it is held than two entries.
bool SortListFile(RecordFile& listFile, qint64 n, QDate today, QString* error) {
    if (n < 2)
        return true;
    if (n > std::numeric_limits<qint32>::max() || !listFile.File().isWritable()) {
        if (error)
            *error = SystemErrorText(n > std::numeric_limits<qint32>::max() ? EFBIG : EBADF);
        return false;
    }
    QFile& file = listFile.File();
    const qint64 length = listFile.RecordLength();

    std::vector<qint32> day(static_cast<std::size_t>(n));
    std::vector<qint32> from(static_cast<std::size_t>(n)); // 0-based position it came from
    constexpr qint64 RunOfEntries = 256;
    QByteArray run(RunOfEntries * length, Qt::Uninitialized);
    for (qint64 first = 0; first < n; first += RunOfEntries) {
        const qint64 count = qMin(RunOfEntries, n - first);
        if (!ReadAt(file, first * length, run.data(), count * length, error))
            return false;
        for (qint64 k = 0; k < count; ++k) {
            day[first + k] = DayKey(QByteArrayView(run).sliced(k * length, DateLength), today);
            from[first + k] = static_cast<qint32>(first + k);
        }
    }

    // A Shell sort with halving gaps and a last-swap limit; equal days are never swapped.
    for (qint64 gap = n / 2; gap > 0; gap /= 2) {
        qint64 limit = n - gap;
        qint64 lastSwap = 0;
        do {
            lastSwap = 0;
            for (qint64 row = 1; row <= limit; ++row) {
                if (day[row - 1] > day[row + gap - 1]) {
                    std::swap(day[row - 1], day[row + gap - 1]);
                    std::swap(from[row - 1], from[row + gap - 1]);
                    lastSwap = row;
                }
            }
            limit = lastSwap - gap;
        } while (lastSwap != 0);
    }

    // One read and one write a record moved.
    QByteArray held(length, Qt::Uninitialized);
    QByteArray moved(length, Qt::Uninitialized);
    bool ok = true;
    for (qint64 start = 0; ok && start < n; ++start) {
        if (from[start] == start)
            continue;
        ok = ReadAt(file, start * length, held.data(), length, error);
        for (qint64 at = start; ok;) {
            const qint64 source = from[at];
            from[at] = static_cast<qint32>(at);
            if (source == start) {
                ok = WriteAt(file, at * length, held.constData(), length, error);
                break;
            }
            ok = ReadAt(file, source * length, moved.data(), length, error) &&
                 WriteAt(file, at * length, moved.constData(), length, error);
            at = source;
        }
    }
    return ok;
}
