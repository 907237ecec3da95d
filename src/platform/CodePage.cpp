/*
 * Converts between single-byte Windows-1252 text and Unicode, as UTF-16 or UTF-8. HighControls is
 * the one table behind both directions: indexed by byte - 0x80 when decoding and searched for the
 * character when encoding, so the two stay inverse as long as its entries are distinct.
 */
#include "CodePage.h"

#include <algorithm>
#include <array>

namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

QString FromAnsi(QByteArrayView bytes) {
    // One byte gives exactly one UTF-16 unit, so the size is final and the loop fills each place.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? QChar(HighControls[b - 0x80]) : QChar(b);
    }
    return text;
}

QByteArrayView AnsiAsUtf8(unsigned char byte) {
    struct Table {
        char bytes[256][3];
        unsigned char length[256];
    };
    // Built at the first call and kept for the whole run, so the returned views stay valid. Byte
    // 0x80 is U+20AC and takes three bytes, E2 82 AC; no entry needs more.
    static const Table table = [] {
        Table t{};
        for (int b = 0; b < 256; ++b) {
            const char16_t c = (b >= 0x80 && b < 0xA0) ? HighControls[b - 0x80] : char16_t(b);
            const QByteArray utf8 = QString(QChar(c)).toUtf8();
            t.length[b] = static_cast<unsigned char>(utf8.size());
            for (qsizetype i = 0; i < utf8.size(); ++i)
                t.bytes[b][i] = utf8[i];
        }
        return t;
    }();
    return QByteArrayView(table.bytes[byte], table.length[byte]);
}

bool InAnsi(QChar c) {
    const char16_t u = c.unicode();
    // U+0081 is found because the table maps it to itself; U+0080 is not, because byte 0x80 means
    // U+20AC.
    return u < 0x80 || (u >= 0xA0 && u <= 0xFF) ||
           std::find(HighControls.begin(), HighControls.end(), u) != HighControls.end();
}

QByteArray ToAnsi(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A character beyond U+FFFF is two UTF-16 units but one character, so one '?'.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        char b = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            b = static_cast<char>(c);
        } else {
            for (std::size_t k = 0; k < HighControls.size(); ++k) {
                if (HighControls[k] == c) {
                    // The index gives the byte back: U+2122 stands at 25, so it becomes 0x99.
                    b = static_cast<char>(0x80 + k);
                    break;
                }
            }
        }
        bytes.append(b);
    }
    return bytes;
}

QString FromAnsiWithLineFeeds(QByteArrayView bytes) {
    QString text = FromAnsi(bytes);
    // Pairs go first; otherwise the CR of a CR LF would become a second line break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
