/*
 * Turns text into bytes fit for a terminal, a file or a pipe. IsControl and AppendShownControl
 * hold the one rule for what is escaped and how, and ForTerminal, ErrorLine and StandardOutputText
 * share it. StandardOutputText is a write-only device that converts each write and passes it on to
 * the device it was given, which must outlive it.
 */
#include "TerminalText.h"

#include "CodePage.h"
#include "FileIo.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Expects a code that IsControl accepts. Flipping bit 0x40 gives the letter: 0x0D becomes 0x4D,
// shown as ^M, and 0x85 first loses 0x80, then 0x05 becomes 0x45, shown as M-^E.
void AppendShownControl(QByteArray& out, unsigned code) {
    if (code >= 0x80) {
        out += "M-";
        code -= 0x80;
    }
    out += '^';
    out += code == 0x7F ? '?' : static_cast<char>(code ^ 0x40);
}

// A CR too: alone it sends the terminal back to the line's start, over what was shown.
bool IsControl(unsigned code) {
    return (code < 0x20 && code != '\t' && code != '\n') || (code >= 0x7F && code <= 0x9F);
}

} // namespace

QByteArray ForTerminal(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const unsigned code = static_cast<unsigned char>(c);
        // A CR as the very last byte has no LF after it and is shown as ^M.
        if (IsControl(code) && !(c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            AppendShownControl(out, code);
        else
            out += c;
    }
    return out;
}

QByteArray ErrorLine(const QString& text, bool toTerminal) {
    QString shown = text;
    // Done before the loop, or the CR of each line end would be shown as ^M on a terminal.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!toTerminal)
        return shown.toLocal8Bit();
    QByteArray bytes;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (IsControl(c.unicode())) {
            AppendShownControl(bytes, c.unicode());
            continue;
        }
        // A character beyond U+FFFF is two units, encoded together.
        const qsizetype units =
            c.isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate() ? 2 : 1;
        bytes += QStringView(shown).sliced(i, units).toLocal8Bit();
        // The loop itself steps over one unit, so only the second of a pair is added here.
        i += units - 1;
    }
    return bytes;
}

void PrintError(const QString& text) {
    std::fprintf(stderr, "%s\n", ErrorLine(text, ::isatty(STDERR_FILENO)).constData());
}

QString ShownName(const QByteArray& bytes) {
    QString shown;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Without the cast, bytes from 0x80 up could be negative and give a wrong hex number.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F)
            shown += QLatin1Char(static_cast<char>(c));
        else
            shown += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, '0');
    }
    return shown;
}

StandardOutputText::StandardOutputText(QIODevice& out, bool toTerminal)
    : out_(out), toTerminal_(toTerminal) {
    // Unbuffered, so QIODevice holds back no text of its own before writeData.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 StandardOutputText::writeData(const char* data, qint64 size) {
    converted_.resize(0);
    // The extra eighth leaves room for characters that take two or three bytes in UTF-8; more than
    // that only makes the buffer grow.
    converted_.reserve(size + size / 8);
    for (qint64 i = 0; i < size; ++i) {
        // Printable ASCII, nearly all of a report, goes as it is, a run at a time.
        qint64 end = i;
        while (end < size && static_cast<unsigned char>(data[end]) >= 0x20 &&
               static_cast<unsigned char>(data[end]) < 0x7F)
            ++end;
        if (end > i) {
            converted_.append(data + i, end - i);
            carriageReturn_ = false;
            // The loop's own step then lands on end, the first byte not yet handled.
            i = end - 1;
            continue;
        }
        const auto byte = static_cast<unsigned char>(data[i]);
        // carriageReturn_ outlives the call, so a CR LF split over two writes still makes one line
        // end: "a\r" gives "a\n", and a following "\nb" adds just "b".
        const bool lineFeedOfCrLf = byte == '\n' && carriageReturn_;
        carriageReturn_ = byte == '\r';
        if (byte == '\r' || byte == '\n') {
            if (!lineFeedOfCrLf)
                converted_ += '\n';
            continue;
        }
        // A two-byte character led by 0xC2 has its second byte as its code: 0x81 becomes C2 81,
        // code 0x81, shown as M-^A. Longer or other sequences get 0x100, which IsControl refuses,
        // so they pass unchanged.
        const QByteArrayView utf8 = AnsiAsUtf8(byte);
        // The five bytes that Windows-1252 leaves undefined stand for C1 controls.
        const unsigned code = utf8.size() == 2 && static_cast<unsigned char>(utf8[0]) == 0xC2
                                  ? static_cast<unsigned char>(utf8[1])
                                  : (utf8.size() == 1 ? byte : 0x100);
        if (toTerminal_ && IsControl(code))
            AppendShownControl(converted_, code);
        else
            converted_ += utf8;
    }
    if (!WriteWhole(out_, converted_)) {
        setErrorString(out_.errorString());
        return -1;
    }
    // The count is of the bytes taken in, not of those written out, because QIODevice callers
    // compare it with what they passed.
    return size;
}
