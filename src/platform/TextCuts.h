#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstring>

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

// The same for bytes, the trailing spaces taken eight at a time: a message field is mostly
// padding, and every report block and exported event trims one.
inline QByteArrayView WithoutSurroundingSpaces(QByteArrayView text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    constexpr quint64 Spaces = 0x2020202020202020ull;
    while (end - begin >= 8) {
        quint64 word;
        std::memcpy(&word, text.data() + end - 8, 8);
        if (word != Spaces)
            break;
        end -= 8;
    }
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
