#pragma once

#include <QString>
#include <array>

class QAction;
class QMenu;

// The recent-file entries of the windows' File menus.

// A recent-file caption as a menu shows it: Qt reads every "&" as an access key marker, so the
// ones inside the path are doubled; the caption itself keeps the path as it is.
QString RecentMenuText(const QString& caption);

// Entries 7 to 10 of a File menu, the recent files, and the separator 11 after them: all hidden
// until the list holds a path.
void AddRecentFileEntries(QMenu* menu, std::array<QAction*, 13>& entries);
