/*
 * Keeps the list of recent paths in order, newest first, and converts between a path and its
 * numbered menu caption.
 */
#include "RecentFiles.h"

#include "TextCuts.h"

namespace {

// Only spaces count as surrounding blanks here, as in the file paths the list compares.
QString ComparedForm(const QString& path) {
    return TrimSpaces(path).toLower();
}

} // namespace

int RecentFileCount(const RecentFiles& list) {
    int n = static_cast<int>(list.size());
    while (n > 0 && list[n - 1].isEmpty())
        --n;
    return n;
}

int AddRecentFile(const QString& path, RecentFiles& list) {
    int n = RecentFileCount(list);
    if (path.isEmpty())
        return n;
    const QString wanted = ComparedForm(path);
    int found = 0; // position 1..n, 0 for none
    for (int k = n; k >= 1 && found == 0; --k)
        if (ComparedForm(list[k - 1]) == wanted)
            found = k;
    if (found == 0) {
        if (n < static_cast<int>(list.size()))
            ++n;
        // In a full list this is slot 4, so the shift below overwrites the oldest path.
        found = n;
    }
    // Runs from the back so that no slot is overwritten before it is copied: A, B, C with C chosen
    // becomes C, A, B.
    for (int k = found; k >= 2; --k)
        list[k - 1] = list[k - 2];
    list[0] = path;
    return n;
}

QString RecentFileCaption(int k, const QString& path) {
    return QLatin1Char('&') + QString::number(k) + QLatin1Char(' ') + path;
}

QString RecentFileFromCaption(const QString& caption) {
    // Cuts "&", one digit and the space, so it fits only single-digit entry numbers.
    return caption.mid(3);
}
