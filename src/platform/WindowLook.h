#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>
#include <array>

class QAction;
class QMenu;
class QWidget;

// What the program's windows share of their look: places in twips, the designed face, and the
// recent-file entries of their File menus.

// Places a control at its designed place, in twips.
void PlaceTwips(QWidget* widget, double left, double top, double width, double height);

// The designed bold face, or the desktop's sans serif face where "MS Sans Serif" is missing.
QFont DesignFont(double pointSize);

// A recent-file caption as a menu shows it: Qt reads every "&" as an access key marker, so the
// ones inside the path are doubled; the caption itself keeps the path as it is.
QString RecentMenuText(const QString& caption);

// Entries 7 to 10 of a File menu, the recent files, and the separator 11 after them: all hidden
// until the list holds a path.
void AddRecentFileEntries(QMenu* menu, std::array<QAction*, 13>& entries);

// Puts a window's outer top-left corner, the window manager's frame included, at topLeft: the
// place that x() and y() report and the stored placements hold. Qt takes a move before the first
// show so only while the window's size is settled; the size it works out itself when shown
// would turn the place into the inner one, under the frame's title bar.
void PlaceWindowFrame(QWidget* window, QPoint topLeft);

// A window's top-left corner for a stored place: the place itself while a window of that size
// there would still show on one of the screens; otherwise moved onto the screen nearest to it,
// so a place saved on a screen that is gone now does not leave the window out of sight.
QPoint OnNearestScreen(QPoint topLeft, QSize size);

// Whether a window shows in its normal state, neither minimised, maximised nor full screen: only
// then are its place and size the ones to keep.
bool IsNormalState(const QWidget* window);

// Puts a window of size at its stored place, given in twips, kept on a screen that is there.
void PlaceAtStoredPlace(QWidget* window, double leftTwips, double topTwips, QSize size);
