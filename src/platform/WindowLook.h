#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

// What the program's windows share of their look: places in twips, the designed face and where
// a window opens.

// Places a control at its designed place, in twips.
void PlaceTwips(QWidget* widget, double left, double top, double width, double height);

// The designed bold face, or the desktop's sans serif face where "MS Sans Serif" is missing.
QFont DesignFont(double pointSize);

// Puts a window's outer top-left corner, the window manager's frame included, at topLeft: the
// place that x() and y() report and the stored placements hold. Qt takes a move before the first
// show so only while the window's size is settled; the size it works out itself when shown
// would turn the place into the inner one, under the frame's title bar.
void PlaceWindowFrame(QWidget* window, QPoint topLeft);

// A window's top-left corner for a stored place: the place itself while a window of that size
// there would still show on one of the screens; otherwise moved onto the screen nearest to it,
// so a place saved on a screen that is gone now does not leave the window out of sight.
QPoint OnNearestScreen(QPoint topLeft, QSize size);

// Whether the desktop lets the program place its windows and tells it where they are. Wayland
// does neither: a move is ignored and x() and y() say what was asked, or nothing, so a place read
// there is not one to keep. Such a desktop does not tell a minimised window either.
bool WindowPlacesKnown();

// Whether a window shows in its normal state, neither minimised, maximised nor full screen: only
// then are its place and size the ones to keep.
bool IsNormalState(const QWidget* window);

// Puts a window of size at its stored place, given in twips, kept on a screen that is there.
void PlaceAtStoredPlace(QWidget* window, double leftTwips, double topTwips, QSize size);
