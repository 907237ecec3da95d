#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// A text searched for in Windows-1252 bytes, letter case ignored, with exactly the result of
// FromAnsi(bytes).contains(text, Qt::CaseInsensitive) but without decoding the bytes: both sides
// are compared in Qt's case-folded form, each folded character taken to one byte that stands for
// it. A long file is searched record by record, so the text is prepared once.
class AnsiSearch {
public:
    explicit AnsiSearch(QStringView text);

    bool FoundIn(QByteArrayView bytes) const;

private:
    QByteArray folded_; // the text, each character as the byte of its folded form
    bool possible_;     // false when a character of the text folds to none that bytes can hold
};
