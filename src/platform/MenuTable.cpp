/*
 * Turns tables of menu entries into Qt menus. AddMenu creates the menu on the bar and BuildMenu
 * fills it, storing actions in the caller's items by index and wiring commands to one shared
 * callback that receives the index. The caller's span must therefore reach past the highest index
 * used.
 */
#include "MenuTable.h"

#include "RecentFileMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

void Connect(QAction* action, QObject* context, const std::function<void(int)>& command,
             int index) {
    // The lambda holds its own copies of command and index; the connection ends when context is
    // destroyed.
    QObject::connect(action, &QAction::triggered, context, [command, index] { command(index); });
}

} // namespace

void BuildMenu(QMenu* menu, std::span<const MenuEntry> entries, std::span<QAction*> items,
               QObject* context, const std::function<void(int)>& command) {
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::Separator:
            items[entry.index] = menu->addSeparator();
            break;
        case MenuEntry::Kind::RecentFilesPlace: {
            // The recent entries have fixed places, so entry.index is not used here and items
            // needs at least 12 slots. Item 11 is stored but gets no command.
            std::array<QAction*, 13> recent{};
            AddRecentFileEntries(menu, recent);
            for (int n = 7; n <= 11; ++n)
                items[n] = recent[n];
            for (int n = 7; n <= 10; ++n)
                Connect(items[n], context, command, n);
            break;
        }
        case MenuEntry::Kind::Command: {
            QAction* action = menu->addAction(QString::fromLatin1(entry.caption));
            // Qt::Key_unknown marks an entry without a shortcut.
            if (entry.shortcut.key() != Qt::Key_unknown)
                action->setShortcut(entry.shortcut);
            // Flags are bits: 3 makes an entry both checkable and disabled at first.
            action->setCheckable(entry.flags & MenuEntry::Checkable);
            action->setEnabled(!(entry.flags & MenuEntry::StartsDisabled));
            items[entry.index] = action;
            Connect(action, context, command, entry.index);
            break;
        }
        }
    }
}

QMenu* AddMenu(QMenuBar* bar, const char* caption, std::span<const MenuEntry> entries,
               std::span<QAction*> items, QObject* context,
               const std::function<void(int)>& command) {
    QMenu* menu = bar->addMenu(QString::fromLatin1(caption));
    BuildMenu(menu, entries, items, context, command);
    return menu;
}
