#pragma once

#include <QString>

enum class FileKind {
    Unrecognized = 0,
    Older = 1,
    AddressBook = 2,
    Current = 3,
    VCard = 4,     // an address book of today's form (RFC 6350 and before)
    ICalendar = 5, // a calendar (RFC 5545)
};

// Which kind of file path holds, from its first record's signature or, failing that, from its
// first line that is not blank (BEGIN:VCARD, BEGIN:VCALENDAR) or else from all its lines. Never
// reports anything itself; a file that cannot be opened is Unrecognized.
FileKind ClassifyEventFile(const QString& path);
// The same as far as an import tells kinds apart: an address-book export and any other text are
// converted alike, so their lines are not read here and both are Unrecognized.
FileKind ClassifyForImport(const QString& path);
