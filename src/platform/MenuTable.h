#pragma once

#include <QKeyCombination>
#include <functional>
#include <span>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

// One line of a menu as the window's design lists it: a command, a separator, or the place of
// the recent-file entries 7 to 11 of a File menu.
struct MenuEntry {
    enum class Kind { Command, Separator, RecentFilesPlace };
    enum Flag { Plain = 0, Checkable = 1, StartsDisabled = 2 };

    Kind kind;
    int index = 0; // in the menu's array of entries
    const char* caption = nullptr;
    QKeyCombination shortcut = Qt::Key_unknown; // none
    int flags = Plain;
};

inline constexpr MenuEntry Command(int index, const char* caption,
                                   QKeyCombination shortcut = Qt::Key_unknown, int flags = 0) {
    return {MenuEntry::Kind::Command, index, caption, shortcut, flags};
}
inline constexpr MenuEntry Separator(int index) {
    return {MenuEntry::Kind::Separator, index};
}
inline constexpr MenuEntry RecentFilesPlace() {
    return {MenuEntry::Kind::RecentFilesPlace};
}

// Adds the entries to menu in their order, keeps each one at its index of items, and connects
// every command (the recent files included) to command with its index, in context.
void BuildMenu(QMenu* menu, std::span<const MenuEntry> entries, std::span<QAction*> items,
               QObject* context, const std::function<void(int)>& command);

// A menu of the menu bar with the given caption, its entries built as BuildMenu builds them.
QMenu* AddMenu(QMenuBar* bar, const char* caption, std::span<const MenuEntry> entries,
               std::span<QAction*> items, QObject* context,
               const std::function<void(int)>& command);
