#pragma once

#include "EventRecord.h"
#include "RecordFile.h"

#include <QDate>
#include <QString>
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

// Makes a new scratch file "~tm<hex>.TMP" in tempFolder and opens it in the chosen slot; a new
// working copy gets its header record. On failure it shows the system's text and "Unable to
// initialize Virtual Memory." and returns false: the caller then ends the program at once.
enum class ScratchKind { ListFile, WorkingCopy };

bool CreateScratchFile(ScratchFiles& scratch, ScratchKind kind, const QString& tempFolder,
                       DialogService& dialogs);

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

// The order that sort gives, on the entries' day numbers alone: rearranges day and, alongside,
// from (where each entry came from).
void ShellSortOrder(std::vector<qint32>& day, std::vector<qint32>& from);
