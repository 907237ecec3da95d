#pragma once

#include "HeldFile.h"

#include <QString>
#include <QtGlobal>
#include <functional>

// The scratch files ("~tm" + 1 to 4 upper-case hex digits + ".TMP") that runs ended by a kill
// left in the temporary folder: every run holds its own locked while it uses them, so one that
// can be locked belongs to no live run.

// Whether name is one of the scratch files' names.
bool IsScratchFileName(const QString& name);

// Removes from folder the scratch files that no live run holds: regular files of this user's
// (never a link, a folder or another user's file), last written more than minAgeMs ago (a file
// just created is not locked yet), that can be locked and that needed does not claim (a
// recovery still needs its records). The number removed.
int RemoveLeftScratchFiles(const QString& folder,
                           const std::function<bool(const QString& path, FileId id)>& needed,
                           qint64 minAgeMs = 60 * 1000);
