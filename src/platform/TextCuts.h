#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Cuts of the texts that fixed-length fields and typed answers carry.

// text without its leading and trailing spaces; NUL, tab, CR, LF and other blanks stay.
template <typename View> View WithoutSurroundingSpaces(View text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    return text.sliced(begin, end - begin);
}

inline QByteArray TrimSpaces(QByteArrayView text) {
    return WithoutSurroundingSpaces(text).toByteArray();
}
inline QString TrimSpaces(QStringView text) {
    return WithoutSurroundingSpaces(text).toString();
}

// The text before the first NUL, trimmed of spaces; empty when the text starts with NUL.
QString CutAtNul(const QString& text);
