#include "Scratch.h"

#include "DateText.h"
#include "DialogService.h"
#include "ErrorBox.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "FileTexts.h"
#include "HeldFile.h"
#include "HiddenTexts.h"
#include "RecordRuns.h"
#include "SignalCleanup.h"

#include <QFileDevice>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

static_assert(ListEntrySize == 1018 && EventRecordSize == 1019);

bool CreateScratchFile(ScratchFiles& scratch, ScratchKind kind, const QString& tempFolder,
                       DialogService& dialogs, const QString& prefix) {
    dialogs.SetPointer(Pointer::Busy);
    const bool listFile = kind == ScratchKind::ListFile;
    ScratchSlot& slot = listFile ? scratch.ListFile : scratch.WorkingCopy;
    QString error;
    bool ok = false;
    if (const auto path = CreateUniqueTempFile(tempFolder, prefix, &error)) {
        slot.path = *path;
        RemoveOnTermination(slot.path);
        ok = slot.file.Open(slot.path, RecordFile::Mode::ReadWrite);
        // Held while this run uses it, so the next start's clean-up of what a kill left behind
        // (RemoveLeftScratchFiles) passes it over.
        const bool held = ok && LockForThisRun(slot.file.File());
        const int lockError = errno;
        if (ok && !held)
            error = SystemErrorText(lockError);
        ok = held;
        if (ok && !listFile)
            ok = slot.file.Write(1, HeaderRecord().ToBytes()) && slot.file.Flush();
        if (!ok) {
            // The program ends after the message; a file it could not set up must not stay.
            if (error.isEmpty())
                error = slot.file.ErrorText();
            DeleteScratchFile(slot);
            slot.path.clear();
        }
    }
    dialogs.SetPointer(Pointer::Normal);
    if (ok)
        return true;
    dialogs.Message(
        ErrorBox(error + '\n' + QStringLiteral("Unable to initialize Virtual Memory.")));
    return false;
}

void DeleteScratchFile(ScratchSlot& slot) {
    slot.file.Close();
    if (!slot.path.isEmpty()) {
        RemoveFile(slot.path);
        KeepOnTermination(slot.path);
    }
}

qint32 ListDayKey(QByteArrayView occurrence, QDate today) {
    const auto date = DateOfDateText(occurrence, today);
    return date ? static_cast<qint32>(date->toJulianDay()) : std::numeric_limits<qint32>::min();
}

// The sort's passes for one gap end with each chain of entries gap apart (c, c + gap, ...)
// sorted, and two entries of equal day never pass each other within a chain, so any stable sort
// of each chain, gap by gap, ends in exactly the order of the Shell sort with its last-swap
// limit, whose worst case is quadratic. An insertion sort is quickest on the nearly sorted
// chains that the earlier gaps leave; a chain on which it has moved too much is left to
// std::stable_sort, so that a gap costs at most n log n.
void ShellSortOrder(std::vector<qint32>& day, std::vector<qint32>& from) {
    const std::size_t n = day.size();
    std::vector<std::pair<qint32, qint32>> chain; // (day, from) of a chain handed over
    for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::size_t c = 0; c < gap; ++c) {
            const std::size_t length = (n - c + gap - 1) / gap;
            std::size_t budget = 8 * length + 64;
            std::size_t done = length; // the first element not yet inserted
            for (std::size_t k = 1; k < length; ++k) {
                const qint32 d = day[c + k * gap];
                if (day[c + (k - 1) * gap] <= d)
                    continue;
                const qint32 f = from[c + k * gap];
                std::size_t at = k;
                while (at > 0 && day[c + (at - 1) * gap] > d) {
                    day[c + at * gap] = day[c + (at - 1) * gap];
                    from[c + at * gap] = from[c + (at - 1) * gap];
                    --at;
                }
                day[c + at * gap] = d;
                from[c + at * gap] = f;
                const std::size_t moved = k - at;
                if (moved >= budget) {
                    done = k + 1;
                    break;
                }
                budget -= moved;
            }
            if (done == length)
                continue;
            // The sorted part and the rest keep the relative order of equal days.
            chain.resize(length);
            for (std::size_t k = 0; k < length; ++k)
                chain[k] = {day[c + k * gap], from[c + k * gap]};
            std::stable_sort(chain.begin(), chain.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t k = 0; k < length; ++k) {
                day[c + k * gap] = chain[k].first;
                from[c + k * gap] = chain[k].second;
            }
        }
    }
}

namespace {

constexpr qint64 RunOfEntries = 1024; // about 1 MiB

// Copies length bytes from one file to another in runs, both past their buffers.
bool CopyBytes(QFileDevice& in, qint64 from, QFileDevice& out, qint64 to, qint64 length,
               QByteArray& buffer) {
    while (length > 0) {
        const qint64 part = qMin<qint64>(length, buffer.size());
        if (!ReadAt(in, from, buffer.data(), part) || !WriteAt(out, to, buffer.constData(), part))
            return false;
        from += part;
        to += part;
        length -= part;
    }
    return true;
}

// Writes the entries in their new order to a new file beside the list file, in runs, and puts
// it in the list file's place: a run of entries costs one write instead of one of each entry,
// and no part of a page is written twice. What lies past entry n is copied as it is.
bool GatherInOrder(RecordFile& listFile, const std::vector<qint32>& from) {
    const QString path = listFile.Path();
    const auto gathered =
        CreateUniqueTempFile(QFileInfo(path).absolutePath() + '/', QStringLiteral("~tm"));
    if (!gathered)
        return false;
    RemoveOnTermination(*gathered);
    QFile out(*gathered);
    QFile& in = listFile.File();
    const qint64 length = listFile.RecordLength();
    const qint64 n = static_cast<qint64>(from.size());
    QByteArray run(RunOfEntries * length, Qt::Uninitialized);
    bool ok = out.open(QIODevice::ReadWrite) && LockForThisRun(out);
    for (qint64 first = 0; ok && first < n; first += RunOfEntries) {
        const qint64 count = qMin(RunOfEntries, n - first);
        // Entries that lie one after another in the old order are read together.
        for (qint64 k = 0; ok && k < count;) {
            qint64 end = k + 1;
            while (end < count && from[first + end] == from[first + end - 1] + 1)
                ++end;
            ok = ReadAt(in, from[first + k] * length, run.data() + k * length, (end - k) * length);
            k = end;
        }
        ok = ok && WriteAt(out, first * length, run.constData(), count * length);
    }
    ok = ok && CopyBytes(in, n * length, out, n * length, in.size() - n * length, run);
    out.close();
    ok = ok && RenameReplacing(*gathered, path);
    if (!ok) {
        RemoveFile(*gathered);
        KeepOnTermination(*gathered);
        return false;
    }
    KeepOnTermination(*gathered);
    // The list file's name now holds the sorted entries.
    return listFile.Open(path, RecordFile::Mode::ReadWrite) && LockForThisRun(listFile.File());
}

// Entries of a stretch: the most one pass of the end holds in memory.
constexpr qint64 StretchEntries = 4 * RunOfEntries;

} // namespace

SortedListWriter::SortedListWriter(RecordFile& listFile, std::vector<qint32> day,
                                   qint64 entryLength)
    : list_(listFile), start_(listFile.IsOpen() ? listFile.File().size() : 0),
      length_(entryLength > 0 && entryLength < listFile.RecordLength() && start_ == 0
                  ? entryLength
                  : listFile.RecordLength()),
      day_(std::move(day)) {
    const auto n = static_cast<qint64>(day_.size());
    from_.resize(day_.size());
    for (qint64 k = 0; k < n; ++k)
        from_[k] = static_cast<qint32>(k);
    ShellSortOrder(day_, from_);
    slot_.resize(day_.size());
    for (qint64 d = 0; d < n; ++d)
        slot_[from_[d]] = static_cast<qint32>(d);
    stretches_ = (n + StretchEntries - 1) / StretchEntries;
    // About 2 MiB waits in all, or 8 entries for each stretch of a list too long for that.
    waitRoom_ = qBound<qint64>(8, 2 * RunOfEntries / qMax<qint64>(1, stretches_), StretchEntries);
    waitRoom_ = qMin(waitRoom_, qMax<qint64>(1, n));
    written_.assign(static_cast<std::size_t>(stretches_), 0);
    waiting_.assign(static_cast<std::size_t>(stretches_), 0);
    buffer_.resize(stretches_ * waitRoom_ * length_);
}

SortedListWriter::Result SortedListWriter::Append(QByteArrayView entry, qint32 day) {
    const auto k = next_;
    if (k >= static_cast<qint64>(day_.size()) || day_[slot_[k]] != day)
        return Result::NotAsGiven;
    return Append(entry);
}

SortedListWriter::Result SortedListWriter::Append(QByteArrayView entry) {
    char* room = Room();
    if (!room) {
        ++next_;
        return Result::NotAsGiven;
    }
    std::memcpy(room, entry.data(), static_cast<std::size_t>(length_));
    return Take();
}

char* SortedListWriter::Room() {
    const auto k = next_;
    if (k >= static_cast<qint64>(day_.size()))
        return nullptr;
    const qint64 b = slot_[k] / StretchEntries;
    return buffer_.data() + (b * waitRoom_ + waiting_[b]) * length_;
}

SortedListWriter::Result SortedListWriter::Take() {
    const auto k = next_++;
    if (k >= static_cast<qint64>(day_.size()))
        return Result::NotAsGiven;
    const qint64 b = slot_[k] / StretchEntries;
    slot_[k] = written_[b] + waiting_[b];
    ++waiting_[b];
    return waiting_[b] < waitRoom_ || WriteWaiting(b) ? Result::Written : Result::Failed;
}

bool SortedListWriter::WriteWaiting(qint64 b) {
    if (waiting_[b] == 0)
        return true;
    // As every write of the list file: one that fails leaves the file as it was.
    // Each place is written once, so a run past where the file ended lands on a hole.
    const qint64 offset = (b * StretchEntries + written_[b]) * length_;
    const auto run = QByteArrayView(buffer_).sliced(b * waitRoom_ * length_, waiting_[b] * length_);
    if (!list_.WriteBytes(offset, run, offset >= start_)) {
        error_ = list_.ErrorText();
        return false;
    }
    written_[b] += waiting_[b];
    waiting_[b] = 0;
    return true;
}

SortedListWriter::Result SortedListWriter::FinishForReading() {
    if (next_ != static_cast<qint64>(day_.size()))
        return Result::NotAsGiven;
    for (qint64 b = 0; b < stretches_; ++b)
        if (!WriteWaiting(b))
            return Result::Failed;
    buffer_.clear();
    buffer_.squeeze();
    return Result::Written;
}

SortedListWriter::Order SortedListWriter::TakeOrder() {
    // Each place's entry is replaced by that entry's slot, in the vector that held them.
    for (qint32& d : from_)
        d = slot_[d];
    return {std::move(from_), length_};
}

SortedListReader::SortedListReader(RecordFile& listFile,
                                   std::shared_ptr<const SortedListWriter::Order> order)
    : list_(listFile), order_(std::move(order)) {}

std::optional<QByteArrayView> SortedListReader::Next() {
    const auto n = static_cast<qint64>(order_->place.size());
    if (next_ >= n || !error_.isEmpty())
        return std::nullopt;
    const qint64 whole = list_.RecordLength();
    const qint64 length = order_->entryLength > 0 ? order_->entryLength : whole;
    if (next_ >= first_ + held_) {
        first_ = next_;
        held_ = qMin(StretchEntries, n - first_);
        stretch_.resize(held_ * length);
        if (!ReadAt(list_.File(), first_ * length, stretch_.data(), stretch_.size(), &error_)) {
            held_ = 0;
            return std::nullopt;
        }
    }
    const qint64 at = order_->place[next_++];
    const QByteArrayView entry = QByteArrayView(stretch_).sliced(at * length, length);
    if (length == whole)
        return entry;
    // The rest of a cut entry was spaces.
    if (whole_.size() != whole)
        whole_ = QByteArray(whole, ' ');
    std::memcpy(whole_.data(), entry.data(), static_cast<std::size_t>(length));
    return QByteArrayView(whole_);
}

std::unique_ptr<RecordReader>
ReadListInOrder(RecordFile& listFile, qint64 n,
                std::shared_ptr<const SortedListWriter::Order> order) {
    if (order)
        return std::make_unique<SortedListReader>(listFile, std::move(order));
    return std::make_unique<RecordRunReader>(listFile, n);
}

SortedListWriter::Result
SortedListWriter::Finish(const std::function<void(QByteArrayView entry)>& each) {
    Q_ASSERT(length_ == list_.RecordLength()); // a cut list is only read
    const Result written = FinishForReading();
    if (written != Result::Written)
        return written;
    const auto n = static_cast<qint64>(day_.size());
    QByteArray stretch(qMin(StretchEntries, n) * length_, Qt::Uninitialized);
    std::vector<const char*> pieces(static_cast<std::size_t>(qMin(StretchEntries, n)));
    for (qint64 b = 0; b < stretches_; ++b) {
        const qint64 first = b * StretchEntries;
        const qint64 count = qMin(StretchEntries, n - first);
        bool inOrder = true;
        for (qint64 k = 0; k < count; ++k)
            inOrder = inOrder && slot_[from_[first + k]] == k;
        if (inOrder && !each)
            continue;
        if (!ReadAt(list_.File(), first * length_, stretch.data(), count * length_, &error_))
            return Result::Failed;
        for (qint64 k = 0; k < count; ++k)
            pieces[k] = stretch.constData() + (inOrder ? k : slot_[from_[first + k]]) * length_;
        if (!inOrder &&
            !WritePiecesAt(list_.File(), first * length_, pieces.data(), count, length_, &error_))
            return Result::Failed;
        if (each)
            for (qint64 k = 0; k < count; ++k)
                each(QByteArrayView(pieces[k], length_));
    }
    return Result::Written;
}

namespace {

// One read and one write a record moved, along the cycles of the new order, on the file itself:
// for when no file can be made beside it.
bool MoveInPlace(QFile& file, qint64 length, std::vector<qint32>& from, QString* error) {
    QByteArray held(length, Qt::Uninitialized);
    QByteArray moved(length, Qt::Uninitialized);
    const qint64 n = static_cast<qint64>(from.size());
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

} // namespace

// The comparisons only need each entry's day, so the sort runs on one day number and one
// position an entry (8 bytes, where the entries are 1018), and then moves the entries into the
// order it found; the file is never mapped, so no more of it is held than a run of entries.
namespace {

// Whether the sort can work on the file at all; the system's text in error when not.
bool CanSort(RecordFile& listFile, qint64 n, QString* error) {
    if (n <= std::numeric_limits<qint32>::max() && listFile.File().isWritable())
        return true;
    if (error)
        *error = SystemErrorText(n > std::numeric_limits<qint32>::max() ? EFBIG : EBADF);
    return false;
}

} // namespace

bool SortListFile(RecordFile& listFile, qint64 n, QDate today, QString* error) {
    if (n < 2)
        return true;
    if (!CanSort(listFile, n, error))
        return false;
    std::vector<qint32> day;
    day.reserve(static_cast<std::size_t>(n));
    RecordRunReader entries(listFile, n);
    while (const auto entry = entries.Next())
        day.push_back(ListDayKey(entry->first(DateLength), today));
    if (qint64(day.size()) != n) {
        if (error)
            *error = entries.ErrorText();
        return false;
    }
    return SortListFile(listFile, std::move(day), error);
}

bool SortListFile(RecordFile& listFile, std::vector<qint32> day, QString* error) {
    const auto n = static_cast<qint64>(day.size());
    if (n < 2)
        return true;
    if (!CanSort(listFile, n, error))
        return false;
    std::vector<qint32> from(static_cast<std::size_t>(n)); // 0-based position it came from
    for (qint64 k = 0; k < n; ++k)
        from[k] = static_cast<qint32>(k);
    ShellSortOrder(day, from);

    qint64 outOfPlace = 0;
    for (qint64 k = 0; k < n; ++k)
        outOfPlace += from[k] != k ? 1 : 0;
    if (outOfPlace == 0)
        return true;
    // A few moves are cheaper on the file itself.
    if (outOfPlace > RunOfEntries && GatherInOrder(listFile, from))
        return true;
    if (!listFile.IsOpen()) {
        if (error)
            *error = listFile.ErrorText();
        return false;
    }
    return MoveInPlace(listFile.File(), listFile.RecordLength(), from, error);
}
