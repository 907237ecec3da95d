#pragma once

#include <QByteArray>
#include <QString>

// What the tool shows on a terminal: an event's message or a file's name must not be able to
// steer it, so control characters are shown as `cat -v` shows them (^[ for ESC, ^? for DEL,
// M-^[ for 0x9B). A file or a pipe gets the bytes as they are.

// The report's bytes for a terminal. The CR of a CR LF line end stays.
QByteArray ForTerminal(const QByteArray& bytes);

// One message line of standard error as its bytes, its CR LF line ends made LF; escaped when
// standard error is a terminal.
QByteArray ErrorLine(const QString& text, bool toTerminal);

// Writes the message line to standard error.
void PrintError(const QString& text);

// A name of a file as given on the command line, the bytes that are not text written as \xHH.
QString ShownName(const QByteArray& bytes);
