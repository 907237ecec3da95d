#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Adds amount to every character code of text. Callers keep the sums within 0..255.
QByteArray ShiftText(QByteArrayView text, int amount);

// The texts the program keeps scrambled in its data, restored once, and the texts derived from
// them that mark our files. All are single-byte texts.
struct HiddenTexts {
    QByteArray AppTitle;        // 10 characters
    QByteArray MarkerSeed;      // 6
    QByteArray OldTitle;        // 9
    QByteArray AddressBookName; // 12
    QByteArray NoticeLine;      // 35
    QByteArray ProtectionFile;  // 10, begins with "." so the file is hidden

    QByteArray FileSignature;  // 32
    QByteArray OlderSignature; // 30
    QByteArray BlankMarker;    // 6
};

// The shifts that build the derived texts. A header's writer and its reader must agree on them.
inline constexpr int SignatureShift = 7;
inline constexpr int MarkerShift = 11;

const HiddenTexts& Texts();

// AppTitle as text for captions and titles.
QString AppTitle();
