#pragma once

#include "AppSettings.h"

#include <QString>

// Moves path to the top of list, or adds it there (a full list drops its slot 4); a path that
// differs from a listed one only in letter case or surrounding spaces counts as that one and
// replaces its text. An empty path changes no slot. Returns the length of the list afterwards
// (the highest slot that is not empty): the window shows entries 1 to that length.
int AddRecentFile(const QString& path, RecentFiles& list);

// The menu caption of recent-file entry k (1..4): "&" + k + " " + path.
QString RecentFileCaption(int k, const QString& path);
