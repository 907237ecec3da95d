#pragma once

#include "AppSettings.h"

#include <QString>

// Moves path to the top of list, or adds it there (a full list drops its slot 4); a path that
// differs from a listed one only in letter case or surrounding spaces counts as that one and
// replaces its text. An empty path changes no slot. Returns the number of entries the window
// shows, 1 to that number: the length of the list before the call (see RecentFileCount), one
// more when a new path took a free slot. A hole in the list can make it larger than the
// highest slot now in use; that entry is then rebuilt with no path.
int AddRecentFile(const QString& path, RecentFiles& list);

// The menu caption of recent-file entry k (1..4): "&" + k + " " + path.
QString RecentFileCaption(int k, const QString& path);

// The length of list: the highest slot that is not empty, 0 when all are empty. An empty slot
// below it still counts as an entry.
int RecentFileCount(const RecentFiles& list);

// The path an entry's caption shows: the caption from its fourth character on. The path is
// never escaped in the caption, so an "&" in it comes back unchanged.
QString RecentFileFromCaption(const QString& caption);
