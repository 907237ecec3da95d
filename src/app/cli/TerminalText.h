#pragma once

#include <QByteArray>
#include <QIODevice>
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

// Text of our files (Windows-1252, CR LF) as standard output gets it: UTF-8 with LF line ends (a
// lone CR breaks a line too, as in the window's message box), and for a terminal the control
// characters shown as ForTerminal shows them. Written through as it comes.
class StandardOutputText final : public QIODevice {
public:
    StandardOutputText(QIODevice& out, bool toTerminal);

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice& out_;
    const bool toTerminal_;
    bool carriageReturn_ = false; // the last byte was a CR
    QByteArray converted_;
};
