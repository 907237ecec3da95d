#include "WindowLook.h"

#include "QtDialogs.h"

#include <QFontDatabase>
#include <QFontInfo>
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
