#pragma once

#include <QString>

enum class FileKind { Unrecognized = 0, Older = 1, AddressBook = 2, Current = 3 };

// Which kind of file path holds, from its first record's signature or, failing that, from its
// lines. Never reports anything itself; a file that cannot be opened is Unrecognized.
FileKind ClassifyEventFile(const QString& path);
