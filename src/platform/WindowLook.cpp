#include "WindowLook.h"

#include "QtDialogs.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>
#include <QWidget>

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

QString RecentMenuText(const QString& caption) {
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

void PlaceWindowFrame(QWidget* window, QPoint topLeft) {
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    window->move(topLeft);
}
