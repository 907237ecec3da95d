#pragma once

#include "FileReplacement.h"
#include "RecordFile.h"

#include <QString>
#include <optional>

// Which file a save may replace, and which file it left, for a caller that remembers what it
// read: with expected set, an existing file that is no longer that one is left alone and the save
// ends with changedOutside (and no error text) and found naming the file that stands there, for the
// caller to ask about and begin again with found expected. A missing file is saved as any other
// time.
struct SaveIdentities {
    std::optional<FileIdentity> expected;
    bool changedOutside = false;
    std::optional<FileIdentity> found;
    std::optional<FileIdentity> saved; // after a save that went through: the new file
};

// Writes the header and the first count events of an open working copy (its records 1 to
// count + 1, nothing after them) as the event file at path, in one step: path holds either its
// old content or the whole new one at every moment, and a failure leaves nothing behind. target
// says whether path must be new (an existing file is then refused and left alone) or may be
// replaced; an existing file this user may not write is refused. On failure error receives the
// system's text for it, or a sentence that names the file (ReplacementFailureText).
bool SaveWorkingCopy(RecordFile& workingCopy, qint64 count, const QString& path,
                     FileReplacement::Target target, QString* error,
                     FileWriter& writer = FileWriter::System(),
                     SaveIdentities* identities = nullptr);
