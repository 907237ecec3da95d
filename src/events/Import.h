#pragma once

#include "Classify.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "RecordFile.h"

#include <QDate>
#include <QString>
#include <functional>

class DialogService;

// What an editor-mode open brought into a working copy.
enum class ImportKind {
    Failed = 0,      // nothing usable: the caller keeps its old working copy
    Older = 1,       // an older event file, converted
    AddressBook = 2, // an address-book export (or any text), converted
    Copied = 3,      // a current event file, copied
    VCard = 4,       // the birthdays and anniversaries of a vCard file
    ICalendar = 5,   // the events of an iCalendar file
};

struct ImportResult {
    ImportKind kind = ImportKind::Failed;
    qint64 count = 0; // events now at records 2, 3, ... of the working copy
    // The file as it was when it was opened for the import, through the descriptor it was read
    // by: a save can tell whether someone else changed it since.
    std::optional<FileIdentity> identity = std::nullopt;
};

// Brings the events of the file at path, of the kind ClassifyForImport found, into records 2,
// 3, ... of into (an open working copy whose record 1, its header, is left alone): a current
// file is copied, an older file or an address-book export is converted after a notice. The
// five numbers of a converted record come from defaults (its Date and Message are not used);
// an older record keeps its own Warn, Enabled and BackDated. A vCard or iCalendar file is read
// as far as it is whole, its events Enabled, and a notice afterwards counts what it made and
// skipped. today is the year of a birthday
// written without one. setCaption receives the window caption while the import works. Every
// failure has been told to the user through dialogs when this returns Failed; the pointer is
// then normal again.
ImportResult ImportEventFile(const QString& path, FileKind kind, const EventRecord& defaults,
                             QDate today, RecordFile& into, DialogService& dialogs,
                             const std::function<void(const QString&)>& setCaption);

// The whole of an editor-mode open: a path that names no file is told and fails; otherwise the
// file is classified and imported as above under the busy pointer, which is normal again at
// the end.
ImportResult OpenIntoWorkingCopy(const QString& path, const EventRecord& defaults, QDate today,
                                 RecordFile& into, DialogService& dialogs,
                                 const std::function<void(const QString&)>& setCaption);

// The name a converted file is offered under when it is saved: the extension after the last
// "." of its file name becomes "tms", unless it reads "tms" in some letter case already. A path
// whose file name has no "." stays as it is.
QString ConvertedFileName(const QString& path);
