#pragma once

#include "EventRecord.h"
#include "RecordFile.h"
#include "RecordRuns.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class DialogService;

// A scratch file of the temporary folder: its path and the open file.
struct ScratchSlot {
    explicit ScratchSlot(qint64 recordLength) : file(recordLength) {}
    QString path;
    RecordFile file;
};

// The program's two scratch files: the reminder list (ListEntry records) and the editor's
// working copy (EventRecords laid out as an event file, header first).
struct ScratchFiles {
    ScratchSlot ListFile{ListEntrySize};
    ScratchSlot WorkingCopy{EventRecordSize};
};

// Makes a new scratch file "~tm<hex>.TMP" (or prefix + "<hex>.TMP") in tempFolder and opens it
// in the chosen slot; a new working copy gets its header record. On failure it shows the system's
// text and "Unable to initialize Virtual Memory." and returns false: the caller then ends the
// program at once.
enum class ScratchKind { ListFile, WorkingCopy };

bool CreateScratchFile(ScratchFiles& scratch, ScratchKind kind, const QString& tempFolder,
                       DialogService& dialogs, const QString& prefix = QStringLiteral("~tm"));

// Closes the slot's file and deletes it; failures are ignored.
void DeleteScratchFile(ScratchSlot& slot);

// Sorts entries 1 to n of the list file by the calendar date of their Occurrence, on the file
// itself (a Shell sort with halving gaps; equal dates are never swapped). Every Occurrence in
// 1..n must be valid date text. false when the file could not be read or written, with the
// system's text in error.
bool SortListFile(RecordFile& listFile, qint64 n, QDate today, QString* error = nullptr);
// The same, given the day key (ListDayKey) of each entry from 1 on, as the scan that wrote
// the entries has them.
bool SortListFile(RecordFile& listFile, std::vector<qint32> day, QString* error = nullptr);
// The day an entry's Occurrence sorts by: its day number, or below every day when it names none.
qint32 ListDayKey(QByteArrayView occurrence, QDate today);

// Writes the entries of a list straight into the order SortListFile gives, when the day key of
// every entry is known before the first is written (the scan works them out first). Entries
// arrive in their unsorted order and wait, a few for each stretch of the sorted list, in one
// bounded buffer; a stretch's entries go to the stretch's own place in the list file, and at the
// end each stretch is read once, put in order in memory and written back where it is. So no
// entry is read or written on its own, and the list file is the only file written.
class SortedListWriter {
public:
    // day: the day key (ListDayKey) of every entry, in the order they will be appended.
    // entryLength, when given and shorter than the file's records, cuts every entry to its first
    // entryLength bytes, whose rest must be spaces: for a list file that is empty and is read
    // once (FinishForReading), where SortedListReader gives the entries back whole.
    SortedListWriter(RecordFile& listFile, std::vector<qint32> day, qint64 entryLength = 0);
    // The bytes of each entry that are written: the room that Room gives.
    qint64 EntryLength() const { return length_; }

    enum class Result { Written, Failed, NotAsGiven };
    // Takes the next entry; NotAsGiven when it is one more than given or its day is another.
    Result Append(QByteArrayView entry, qint32 day);
    // The same, for an entry whose day is the one given for it.
    Result Append(QByteArrayView entry);
    // Room for the next entry, to be built there and then taken with Take: the entry is then
    // copied only once, into the list file; nullptr when it is one more than given.
    char* Room();
    Result Take();
    // Writes what waits and puts every stretch in order; NotAsGiven when fewer came than given.
    // each, when given, sees every entry in the sorted order as it goes by.
    Result Finish(const std::function<void(QByteArrayView entry)>& each = {});
    // Writes what waits but leaves each stretch's entries where they came, for a list that is
    // read once: the reader puts them in order as it reads each stretch (SortedListReader, given
    // TakeOrder()), which saves a read and a write of the whole list. NotAsGiven when fewer came
    // than given.
    Result FinishForReading();
    // The sorted order of the entries, once FinishForReading has written them; the writer is
    // then spent.
    struct Order {
        std::vector<qint32> place; // the slot within its stretch of each entry, in sorted order
        qint64 entryLength = 0;    // the bytes of each entry in the file; 0: the whole record
    };
    Order TakeOrder();
    // The entry (counted from 0 in the order they came) at each place of the sorted list, until
    // TakeOrder.
    const std::vector<qint32>& Arrivals() const { return from_; }
    const QString& ErrorText() const { return error_; }

private:
    bool WriteWaiting(qint64 stretch);

    RecordFile& list_;
    const qint64 start_;       // the list file's size when the writer began: past it lie only holes
    const qint64 length_;      // the bytes of each entry in the file
    std::vector<qint32> day_;  // the day of each place of the sorted list
    std::vector<qint32> from_; // the entry (in arriving order) at each place
    std::vector<qint32> slot_; // per entry: first its place, then its slot within its stretch
    qint64 stretches_ = 0;
    qint64 waitRoom_ = 0;         // entries that can wait for each stretch
    std::vector<qint32> written_; // entries of each stretch in the file
    std::vector<qint32> waiting_; // entries of each stretch in the buffer
    QByteArray buffer_;
    qint64 next_ = 0;
    QString error_;
};

// Reads the entries of a list that SortedListWriter::FinishForReading wrote, in their sorted
// order: each stretch is read once, into a buffer of a stretch, and handed out in order.
class SortedListReader final : public RecordReader {
public:
    SortedListReader(RecordFile& listFile, std::shared_ptr<const SortedListWriter::Order> order);

    std::optional<QByteArrayView> Next() override;
    const QString& ErrorText() const override { return error_; }

private:
    RecordFile& list_;
    const std::shared_ptr<const SortedListWriter::Order> order_;
    QByteArray stretch_;
    QByteArray whole_; // an entry that was cut short, made whole again
    qint64 next_ = 0;
    qint64 first_ = 0; // the sorted place of the first entry of the stretch held
    qint64 held_ = 0;  // entries of the stretch held
    QString error_;
};

// Entries 1 to n of a list file in their sorted order: as they lie when order is null (the list
// was sorted on the file), else as order puts them (SortedListWriter::FinishForReading).
std::unique_ptr<RecordReader> ReadListInOrder(RecordFile& listFile, qint64 n,
                                              std::shared_ptr<const SortedListWriter::Order> order);

// The order that sort gives, on the entries' day numbers alone: rearranges day and, alongside,
// from (where each entry came from).
void ShellSortOrder(std::vector<qint32>& day, std::vector<qint32>& from);
