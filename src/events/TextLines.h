#pragma once

#include <QByteArray>
#include <QFile>
#include <optional>

// The longest line an address-book export may hold; far more than any address needs.
inline constexpr qint64 MaxLineLength = 64 * 1024;

// Reads a text file line by line, as the address-book export is read. A line ends at CR LF, at a
// lone CR or LF, or at the end of the file; a last line without its end still counts. Only the
// first keepAtMost bytes of a line are kept, and a line longer than longestLine stops the
// reader there, so a file without line ends can neither fill the memory nor be read to its end.
class TextLineReader {
public:
    struct Line {
        QByteArray text; // at most keepAtMost bytes of the line, without its line end
        // Trimmed, the whole line is the single character 216: the byte 0xD8, or its UTF-8 form
        // C3 98 (utf8Mark), as an export re-saved as UTF-8 holds it.
        bool isMark = false;
        bool utf8Mark = false;
    };

    explicit TextLineReader(QFile& file, qsizetype keepAtMost = MaxLineLength,
                            qint64 longestLine = MaxLineLength)
        : file_(file), keep_(keepAtMost), longest_(longestLine) {}

    bool AtEnd();
    // nullopt at the end of the file, when the file cannot be read (see Failed()) and at a line
    // longer than longestLine (see TooLong()); the reader hands out nothing after either.
    std::optional<Line> ReadLine();
    // The same into line, whose memory is used again: false where the above gives nullopt.
    bool ReadLine(Line& line);
    bool Failed() const { return failed_; }
    bool TooLong() const { return tooLong_; }
    // The number of lines handed out so far: the last one's number, counted from 1.
    qint64 LineNumber() const { return lineNumber_; }
    // The text ends at byte end of the file: nothing from there on is read.
    void StopAt(qint64 end) { end_ = end; }

private:
    bool Fill();

    QFile& file_;
    qsizetype keep_;
    qint64 longest_;
    QByteArray buffer_;
    qint64 holeRest_ = 0; // bytes of a skipped hole that the buffer stands for beyond its own
    qsizetype at_ = 0;
    qint64 end_ = -1; // -1: the file's own end
    qint64 lineNumber_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    bool tooLong_ = false;
};
