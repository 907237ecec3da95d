/*
 * Turns designed and stored places in twips into pixel geometry for widgets and windows.
 * PlaceAtStoredPlace runs the whole path: it converts the corner to pixels, has OnNearestScreen
 * pull it onto a screen if need be, and lets PlaceWindowFrame settle the size and move the window.
 * The other functions stand on their own.
 */
#include "WindowLook.h"

#include "Twips.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <vector>

void PlaceTwips(QWidget* widget, double left, double top, double width, double height) {
    widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                        TwipsToPixels(height));
}

QFont DesignFont(double pointSize) {
    static const QString designed = QStringLiteral("MS Sans Serif");
    QFont font(QFontDatabase::hasFamily(designed)
                   ? designed
                   : QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family());
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

void PlaceWindowFrame(QWidget* window, QPoint topLeft) {
    // Qt sets WA_Resized once a size was given explicitly. Such a size is kept; a window without
    // one is fitted to its contents first.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    window->move(topLeft);
}

QPoint OnNearestScreen(QPoint topLeft, QSize size) {
    const QRect frame(topLeft, size);
    const QRect* nearest = nullptr;
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    // Filled completely before the search, because nearest points into it and a growing vector
    // would move its elements.
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    for (const QRect& area : areas) {
        if (area.intersects(frame))
            return topLeft;
        // How far the frame lies outside this screen, squared.
        const qint64 dx = std::max({area.left() - frame.right(), frame.left() - area.right(), 0});
        const qint64 dy = std::max({area.top() - frame.bottom(), frame.top() - area.bottom(), 0});
        // A frame starting at x 2000 beside a screen that ends at 1919 has dx 81. Of screens
        // equally near, the first one listed wins.
        if (dx * dx + dy * dy < nearestDistance) {
            nearestDistance = dx * dx + dy * dy;
            nearest = &area;
        }
    }
    if (!nearest)
        return topLeft;
    const QRect& area = *nearest;
    // QRect's right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a window
    // 800 wide starts at 1120 at most. For a window larger than the screen, max keeps the upper
    // bound from falling below the lower one, as clamp requires, and the window starts at the
    // screen's edge.
    return {std::clamp(topLeft.x(), area.left(),
                       std::max(area.left(), area.right() + 1 - size.width())),
            std::clamp(topLeft.y(), area.top(),
                       std::max(area.top(), area.bottom() + 1 - size.height()))};
}

bool WindowPlacesKnown() {
    // "wayland", "wayland-egl", "wayland-xcomposite-glx", ...
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool IsNormalState(const QWidget* window) {
    return !(window->windowState() &
             (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void PlaceAtStoredPlace(QWidget* window, double leftTwips, double topTwips, QSize size) {
    PlaceWindowFrame(
        window, OnNearestScreen(QPoint(TwipsToPixels(leftTwips), TwipsToPixels(topTwips)), size));
}
