#include "Scratch.h"

#include "DateText.h"
#include "DialogService.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "OsFiles.h"

#include <QFileDevice>
#include <cstring>
#include <limits>
#include <vector>

static_assert(ListEntrySize == 1018 && EventRecordSize == 1019);

bool CreateScratchFile(ScratchFiles& scratch, bool listFile, const QString& tempFolder,
                       DialogService& dialogs) {
    dialogs.SetPointer(Pointer::Busy);
    ScratchSlot& slot = listFile ? scratch.ListFile : scratch.WorkingCopy;
    QString error;
    bool ok = false;
    if (const auto path = CreateUniqueTempFile(tempFolder, QStringLiteral("~tm"), &error)) {
        slot.path = *path;
        ok = slot.file.Open(slot.path, RecordFile::Mode::ReadWrite);
        if (ok && !listFile)
            ok = slot.file.Write(1, HeaderRecord().ToBytes()) && slot.file.Flush();
        if (!ok)
            error = slot.file.ErrorText();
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
    if (!slot.path.isEmpty())
        RemoveFile(slot.path);
}

namespace {

// The list file seen through a memory mapping: a comparison reads only the two Occurrence
// fields, a swap exchanges two records in place through one record of scratch space.
class MappedList {
public:
    MappedList(RecordFile& file, qint64 n, QDate today)
        : file_(file), today_(today) {
        if (file_.Flush())
            base_ = file_.File().map(0, n * ListEntrySize);
    }
    ~MappedList() {
        if (base_)
            file_.File().unmap(base_);
    }
    bool IsMapped() const { return base_ != nullptr; }

    // Days since a fixed day; a date text that names no date sorts first.
    qint64 Day(qint64 row) const {
        const auto date = DateOfDateText(
            QByteArrayView(reinterpret_cast<const char*>(Entry(row)), DateLength), today_);
        return date ? date->toJulianDay() : std::numeric_limits<qint64>::min();
    }
    void Swap(qint64 a, qint64 b) {
        std::memcpy(spare_, Entry(a), ListEntrySize);
        std::memcpy(Entry(a), Entry(b), ListEntrySize);
        std::memcpy(Entry(b), spare_, ListEntrySize);
    }

private:
    uchar* Entry(qint64 row) const { return base_ + (row - 1) * ListEntrySize; }

    RecordFile& file_;
    QDate today_;
    uchar* base_ = nullptr;
    uchar spare_[ListEntrySize];
};

} // namespace

bool SortListFile(RecordFile& listFile, qint64 n, QDate today) {
    if (n < 2)
        return true;
    MappedList list(listFile, n, today);
    if (!list.IsMapped())
        return false;
    for (qint64 gap = n / 2; gap > 0; gap /= 2) {
        qint64 limit = n - gap;
        qint64 lastSwap = 0;
        do {
            lastSwap = 0;
            for (qint64 row = 1; row <= limit; ++row) {
                if (list.Day(row) > list.Day(row + gap)) {
                    list.Swap(row, row + gap);
                    lastSwap = row;
                }
            }
            limit = lastSwap - gap;
        } while (lastSwap != 0);
    }
    return true;
}

QString CutAtNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul == 0)
        return {};
    const QString kept = nul < 0 ? text : text.left(nul);
    qsizetype begin = 0, end = kept.size();
    while (begin < end && kept[begin] == ' ')
        ++begin;
    while (end > begin && kept[end - 1] == ' ')
        --end;
    return kept.mid(begin, end - begin);
}

QString FileNamePart(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == '/' || c == '\\' || c == ':')
            return path.mid(i + 1);
    }
    return path;
}

QString WindowsDirectory() { return UserDataFolder(AppTitle()); }
