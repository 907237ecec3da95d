/*
 * Cuts at the first NUL before trimming, so spaces just before it go too.
 */
#include "TextCuts.h"

QString CutAtNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul == 0)
        return {};
    return TrimSpaces(nul < 0 ? QStringView(text) : QStringView(text).left(nul));
}
