#include "TextLines.h"

namespace {
constexpr qint64 ChunkSize = 64 * 1024;
constexpr char Mark = static_cast<char>(0xD8);
} // namespace

bool TextLineReader::Fill() {
    if (at_ < buffer_.size())
        return true;
    if (eof_)
        return false;
    buffer_ = file_.read(ChunkSize);
    at_ = 0;
    if (buffer_.isEmpty()) {
        eof_ = true;
        failed_ = file_.error() != QFileDevice::NoError;
        return false;
    }
    return true;
}

bool TextLineReader::AtEnd() { return !Fill(); }

std::optional<TextLineReader::Line> TextLineReader::ReadLine() {
    if (!Fill())
        return std::nullopt;
    Line line;
    int marks = 0, others = 0;
    while (Fill()) {
        const char c = buffer_[at_++];
        if (c == '\n')
            break;
        if (c == '\r') {
            if (Fill() && buffer_[at_] == '\n')
                ++at_;
            break;
        }
        if (line.text.size() < keep_)
            line.text.append(c);
        if (c == Mark)
            ++marks;
        else if (c != ' ')
            ++others;
    }
    line.isMark = marks == 1 && others == 0;
    return line;
}
