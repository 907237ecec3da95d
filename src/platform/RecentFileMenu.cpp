/*
 * Adds hidden entries to a menu and escapes captions for display there.
 */
#include "RecentFileMenu.h"

#include <QAction>
#include <QMenu>

QString RecentMenuText(const QString& caption) {
    // The first three characters keep their access key: "&1 /a&b" becomes "&1 /a&&b".
    QString path = caption.mid(3);
    path.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return caption.left(3) + path;
}

void AddRecentFileEntries(QMenu* menu, std::array<QAction*, 13>& entries) {
    for (int n = 7; n <= 10; ++n) {
        entries[n] = menu->addAction(QString());
        entries[n]->setVisible(false);
    }
    entries[11] = menu->addSeparator();
    entries[11]->setVisible(false);
}
