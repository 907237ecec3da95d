#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Every text field of our files is single-byte Windows-1252. Convert only at the edge where text
// meets a widget or a dialog; inside, fields stay bytes. The five bytes that Windows-1252 leaves
// undefined map to the C1 code points of the same value, so every byte survives a round trip.

QString FromAnsi(QByteArrayView bytes);

// The UTF-8 bytes of the character a Windows-1252 byte stands for (1 to 3 bytes), the same
// character that FromAnsi gives: for writing text as UTF-8 without a QString between.
QByteArrayView AnsiAsUtf8(unsigned char byte);

// Whether Windows-1252 holds the character (a surrogate never: its character is beyond U+FFFF).
bool InAnsi(QChar c);

// Characters outside Windows-1252 become '?'.
QByteArray ToAnsi(QStringView text);

// A message's text for a text box: our files break lines with CR LF (a lone CR counts too), the
// box with LF.
QString FromAnsiWithLineFeeds(QByteArrayView bytes);
