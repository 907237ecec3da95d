#include "TextLines.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
constexpr qint64 ChunkSize = 64 * 1024;
constexpr char Mark = static_cast<char>(0xD8);
constexpr char Utf8Mark[] = {static_cast<char>(0xC3), static_cast<char>(0x98)};

// The first CR or LF in [begin, end), or end.
const char* LineEnd(const char* begin, const char* end) {
    const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
    const char* limit = lf ? lf : end;
    const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', limit - begin));
    return cr ? cr : limit;
}

// Where the hole of a sparse file that starts at pos ends, or -1 when pos is not in a hole.
// The file's read offset is left where it was, so QFile's own bookkeeping stays right.
qint64 HoleEnd(QFile& file, qint64 pos) {
    const int fd = file.handle();
    if (fd < 0)
        return -1;
    const off_t saved = ::lseek(fd, 0, SEEK_CUR);
    if (saved < 0)
        return -1;
    const off_t data = ::lseek(fd, pos, SEEK_DATA);
    const int error = errno;
    ::lseek(fd, saved, SEEK_SET);
    if (data > pos)
        return data;
    if (data < 0 && error == ENXIO) // a hole up to the end, or pos is at the end
        return file.size() > pos ? file.size() : -1;
    return -1;
}
} // namespace

bool TextLineReader::Fill() {
    if (at_ < buffer_.size())
        return true;
    if (eof_)
        return false;
    at_ = 0;
    const qint64 pos = file_.pos();
    if (end_ >= 0 && pos >= end_) {
        buffer_.clear();
        eof_ = true;
        return false;
    }
    // A hole of a sparse file reads as NUL bytes, which end no line and make no mark; past the
    // first keep_ of them (one at least) more change nothing, so the hole is passed in one step.
    qint64 holeEnd = HoleEnd(file_, pos);
    if (end_ >= 0)
        holeEnd = qMin(holeEnd, end_);
    if (holeEnd > pos && file_.seek(holeEnd)) {
        buffer_ = QByteArray(qBound<qint64>(1, holeEnd - pos, qMax<qsizetype>(keep_, 1)), '\0');
        holeRest_ = holeEnd - pos - buffer_.size();
        return true;
    }
    holeRest_ = 0;
    buffer_ = file_.read(end_ >= 0 ? qMin(ChunkSize, end_ - pos) : ChunkSize);
    if (buffer_.isEmpty()) {
        eof_ = true;
        failed_ = file_.error() != QFileDevice::NoError;
        return false;
    }
    return true;
}

bool TextLineReader::AtEnd() {
    return tooLong_ || !Fill();
}

std::optional<TextLineReader::Line> TextLineReader::ReadLine() {
    Line line;
    if (!ReadLine(line))
        return std::nullopt;
    return line;
}

bool TextLineReader::ReadLine(Line& line) {
    if (AtEnd())
        return false;
    line.text.truncate(0); // keeps its memory for the next line, and a line that has none gets none
    qint64 lineLength = 0;
    // The bytes other than spaces, while they can still make a mark: one or two in a row.
    char kept[2] = {};
    int count = 0;
    bool closed = false; // a space has followed them
    bool others = false;
    while (Fill()) {
        const char* begin = buffer_.constData() + at_;
        const char* end = buffer_.constData() + buffer_.size();
        const char* stop = LineEnd(begin, end);
        const qsizetype length = stop - begin;
        if (const qsizetype had = line.text.size(); had < keep_) {
            // Grown in place and copied: append goes the general way of insert.
            const qsizetype taken = qMin(length, keep_ - had);
            line.text.resize(had + taken);
            std::memcpy(line.text.data() + had, begin, static_cast<std::size_t>(taken));
        }
        // Once a line holds anything but spaces and one mark, it is no mark line.
        for (const char* p = begin; p < stop && !others; ++p) {
            if (*p == ' ')
                closed = count > 0;
            else if (closed || count == 2)
                others = true;
            else
                kept[count++] = *p;
        }
        at_ += length;
        lineLength += length;
        if (stop == end) {
            // A hole holds no line end, so the whole of it belongs to this line.
            lineLength += holeRest_;
            holeRest_ = 0;
        }
        if (lineLength > longest_) {
            tooLong_ = true;
            return false;
        }
        if (stop == end)
            continue;
        ++at_;
        if (*stop == '\r' && Fill() && buffer_[at_] == '\n')
            ++at_;
        break;
    }
    line.utf8Mark = !others && count == 2 && kept[0] == Utf8Mark[0] && kept[1] == Utf8Mark[1];
    line.isMark = line.utf8Mark || (!others && count == 1 && kept[0] == Mark);
    ++lineNumber_;
    return true;
}
