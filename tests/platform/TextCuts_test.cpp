/*
 * Runs the trimming and cutting functions over tables of texts and compares each result with the
 * expected one. Only the plain space is trimmed, so tabs, line ends, NULs and no-break spaces
 * stay, in bytes and in QString alike. CutAtNul also trims what it keeps.
 */
#include "TextCuts.h"

#include <gtest/gtest.h>

TEST(TrimSpaces, TrimsOnlySpacesFromBytesAndText) {
    struct Case {
        QByteArray text, expected;
    };
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"     ", ""},
        {"", ""},
        {"\tx\r\n", "\tx\r\n"},
        {QByteArray("\0 x \0", 5), QByteArray("\0 x \0", 5)},
        {" \xa0x\xa0 ", "\xa0x\xa0"}, // a no-break space is not a space
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimSpaces(c.text), c.expected) << c.text.toStdString();
        // Latin-1 turns each byte into the character of the same number, so A0 becomes the
        // no-break space, which QString::trimmed() would remove.
        EXPECT_EQ(TrimSpaces(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected))
            << c.text.toStdString();
    }
}

// Bytes are trimmed eight at a time from the end: every length of padding around words, a
// space just inside an eight-byte word, and texts of nothing but spaces.
TEST(TrimSpaces, TrimsPaddingOfEveryLength) {
    // Up to 25 trailing spaces make three whole eight-byte steps and one space over.
    for (int before = 0; before <= 9; ++before)
        for (int after = 0; after <= 25; ++after)
            for (const QByteArray& word : {QByteArray(), QByteArray("x"), QByteArray("a  b"),
                                           QByteArray("12345678 x"), QByteArray("\t \t")}) {
                const QByteArray text = QByteArray(before, ' ') + word + QByteArray(after, ' ');
                const QByteArray expected = word.isEmpty() ? QByteArray() : word;
                EXPECT_EQ(WithoutSurroundingSpaces(QByteArrayView(text)), expected)
                    << before << " " << after << " " << word.toStdString();
            }
}

TEST(CutAtNul, KeepsTheTextBeforeTheFirstNul) {
    // Built from a QChar, because a NUL inside a plain literal would end the text there.
    const QString nul(QChar(0));
    struct Case {
        QString text, expected;
    };
    const Case cases[] = {
        {nul + "C:\\TEMP\\x", ""},
        {"C:\\TEMP\\~tm1A2.TMP" + nul + nul + nul, "C:\\TEMP\\~tm1A2.TMP"},
        {"  /tmp/~tm1.TMP  " + nul + "rest", "/tmp/~tm1.TMP"},
        {"no nul at all ", "no nul at all"},
        {"", ""},
        {"   " + nul, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutAtNul(c.text), c.expected) << c.text.toStdString();
}
