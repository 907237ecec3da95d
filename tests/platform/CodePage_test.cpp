/*
 * Pins the conversion between single bytes of the Windows code page and QString in both
 * directions. Bytes must come through a round trip unchanged, while characters without a byte turn
 * into question marks. The last test covers the variant that also evens out line breaks for a text
 * box.
 */
#include "CodePage.h"

#include <QList>

#include <gtest/gtest.h>

TEST(CodePage, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int c = 0; c < 256; ++c)
        all.append(static_cast<char>(c));
    const QString text = FromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToAnsi(text), all);
    for (int c = 0; c < 256; ++c) {
        // The byte for '?' itself is left out, since there a question mark is the right result and
        // not a sign of loss.
        if (c != '?') {
            EXPECT_NE(text[c], QChar('?')) << c << " must not be lost on the way in";
        }
    }
    // Together with the 256 UTF-16 units checked above, 256 code points rule out surrogate pairs.
    EXPECT_EQ(text.toUcs4().size(), 256) << "one character a byte";
}

TEST(CodePage, MapsTheWindowsCharactersAndTheUndefinedBytes) {
    struct Case {
        unsigned char byte;
        char16_t character;
    };
    const Case cases[] = {
        {0x41, u'A'},   {0x00, 0x0000}, {0x7F, 0x007F}, {0x80, 0x20AC}, // euro sign
        {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
        {0x85, 0x2026}, {0x8A, 0x0160}, {0x92, 0x2019}, {0x99, 0x2122}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xD8, 0x00D8}, {0xE9, 0x00E9}, {0xF8, 0x00F8}, {0xFF, 0x00FF},
    };
    for (const Case& c : cases) {
        // Built from a count and a character, so that the case 0x00 gives one zero byte and not an
        // empty array.
        const QByteArray byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(FromAnsi(byte), QString(QChar(c.character))) << int(c.byte);
        EXPECT_EQ(ToAnsi(QString(QChar(c.character))), byte) << int(c.byte);
    }
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
    EXPECT_EQ(ToAnsi(u"a\u0100b"), QByteArray("a?b"));
    // Byte 0x80 stands for the euro sign, so U+0080 has no byte of its own, unlike U+0081, which
    // maps to the undefined byte 0x81.
    EXPECT_EQ(ToAnsi(u"\u0080\u0098"), QByteArray("??")) << "C1 codes the code page uses otherwise";
    EXPECT_EQ(ToAnsi(u"\u4E2D\u6587"), QByteArray("??"));
    // QString holds this character as two surrogates; replacing unit by unit would give two
    // question marks.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("x\xF0\x9F\x8E\x82y")), QByteArray("x?y"))
        << "a character beyond U+FFFF is one character";
    EXPECT_EQ(ToAnsi(QString(QChar(0xD800)) + 'z'), QByteArray("?z")) << "a lone surrogate";
    EXPECT_EQ(ToAnsi(u""), QByteArray());
    EXPECT_EQ(FromAnsi(QByteArray()), QString());
}

TEST(CodePage, ATextBoxGetsLineFeedsForEveryLineBreak) {
    EXPECT_EQ(FromAnsiWithLineFeeds("one\r\ntwo\rthree\n\x80"),
              QString::fromUtf8("one\ntwo\nthree\n\u20AC"));
    // Handling CR and LF separately would turn these two breaks into four.
    EXPECT_EQ(FromAnsiWithLineFeeds("\r\n\r\n"), QStringLiteral("\n\n")) << "CR LF is one break";
}
