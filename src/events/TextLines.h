#pragma once

#include <QByteArray>
#include <QFile>
#include <optional>

// Reads a text file line by line, as the address-book export is read. A line ends at CR LF, at a
// lone CR or LF, or at the end of the file; a last line without its end still counts. Only the
// first keepAtMost bytes of a line are kept, so a file without line ends cannot fill the memory.
class TextLineReader {
public:
    struct Line {
        QByteArray text;     // at most keepAtMost bytes of the line, without its line end
        bool isMark = false; // trimmed, the whole line is the single character 216 (0xD8)
    };

    explicit TextLineReader(QFile& file, qsizetype keepAtMost = 4096)
        : file_(file), keep_(keepAtMost) {}

    bool AtEnd();
    // nullopt at the end of the file, or when the file cannot be read (see Failed()).
    std::optional<Line> ReadLine();
    bool Failed() const { return failed_; }

private:
    bool Fill();

    QFile& file_;
    qsizetype keep_;
    QByteArray buffer_;
    qsizetype at_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};
