/*
 * Holds the built-in texts to fixed rules: their lengths, their printable characters, and the way
 * two signatures and a marker are derived from shorter texts. These checks read the one set
 * returned by Texts() and recompute a derived text from its sources instead of comparing it with a
 * literal. The last test takes ShiftText by itself, without that set.
 */
#include "CodePage.h"
#include "HiddenTexts.h"

#include <gtest/gtest.h>

namespace {

// Builds a derived text code by code in int arithmetic, so a sum outside 0..255 shows up
// instead of wrapping round as a char would.
void ExpectShiftedWithinRange(const QByteArray& plain, int amount, const QByteArray& derived,
                              const char* name) {
    // ASSERT leaves this helper when the lengths differ, so the loop never indexes past the end of
    // the derived text.
    ASSERT_EQ(derived.size(), plain.size()) << name;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const int code = static_cast<unsigned char>(plain[i]) + amount;
        EXPECT_GE(code, 0) << name << " at " << i;
        EXPECT_LE(code, 255) << name << " at " << i;
        EXPECT_EQ(static_cast<unsigned char>(derived[i]), code) << name << " at " << i;
    }
}

} // namespace

TEST(HiddenTexts, HaveTheirFixedLengths) {
    const HiddenTexts& t = Texts();
    EXPECT_EQ(t.AppTitle.size(), 10);
    EXPECT_EQ(t.MarkerSeed.size(), 6);
    EXPECT_EQ(t.OldTitle.size(), 9);
    EXPECT_EQ(t.AddressBookName.size(), 12);
    EXPECT_EQ(t.NoticeLine.size(), 35);
    EXPECT_EQ(t.ProtectionFile.size(), 10);
    EXPECT_TRUE(t.ProtectionFile.startsWith('.')) << "the protection file must be hidden";
    // Both signatures hold seed plus title twice: 2 * (6 + 10) = 32 here and 2 * (6 + 9) = 30 for
    // the older one. A title of another length changes these numbers too.
    EXPECT_EQ(t.FileSignature.size(), 32);
    EXPECT_EQ(t.OlderSignature.size(), 30);
    EXPECT_EQ(t.BlankMarker.size(), 6);
}

TEST(HiddenTexts, RestoredTextsAreReadableAndTheTitleNamesAVersion) {
    const HiddenTexts& t = Texts();
    for (const QByteArray* text : {&t.AppTitle, &t.MarkerSeed, &t.OldTitle, &t.AddressBookName,
                                   &t.NoticeLine, &t.ProtectionFile}) {
        for (char c : *text) {
            const auto code = static_cast<unsigned char>(c);
            EXPECT_TRUE(code >= 0x20 && code < 0x7F) << text->toStdString();
        }
    }
    // The About box shows the last four characters of the title as the version.
    const QByteArray version = t.AppTitle.right(4);
    EXPECT_TRUE(version[0] >= '0' && version[0] <= '9') << version.toStdString();
    EXPECT_EQ(AppTitle(), FromAnsi(t.AppTitle));
    // Were the two titles equal, the current and the older signature would come out the same as
    // well.
    EXPECT_NE(t.AppTitle, t.OldTitle);
}

TEST(HiddenTexts, DerivedTextsFollowTheirRulesWithinTheCodeRange) {
    const HiddenTexts& t = Texts();
    ExpectShiftedWithinRange(t.MarkerSeed + t.AppTitle + t.MarkerSeed + t.AppTitle, SignatureShift,
                             t.FileSignature, "FileSignature");
    ExpectShiftedWithinRange(t.MarkerSeed + t.OldTitle + t.MarkerSeed + t.OldTitle, SignatureShift,
                             t.OlderSignature, "OlderSignature");
    ExpectShiftedWithinRange(t.MarkerSeed, MarkerShift, t.BlankMarker, "BlankMarker");
    EXPECT_GT(SignatureShift, 0);
    EXPECT_GT(MarkerShift, 0);
    // Trimming must not change a signature, or a header would not find itself again.
    for (const QByteArray* s : {&t.FileSignature, &t.OlderSignature, &t.BlankMarker}) {
        EXPECT_NE(s->front(), ' ');
        EXPECT_NE(s->back(), ' ');
    }
}

TEST(ShiftText, KeepsTheLengthAndTurnsBack) {
    QByteArray all;
    for (int c = 0; c < 256; ++c)
        all.append(static_cast<char>(c));
    EXPECT_EQ(ShiftText(all, 0), all);
    // Only codes 0 to 199 are shifted, so the largest amount, 55, reaches 254 and no code leaves
    // the byte range.
    const QByteArray low = all.left(200);
    for (int amount : {1, 5, 55}) {
        const QByteArray shifted = ShiftText(low, amount);
        ASSERT_EQ(shifted.size(), low.size());
        EXPECT_EQ(static_cast<unsigned char>(shifted[10]), 10 + amount);
        EXPECT_EQ(ShiftText(shifted, -amount), low) << amount;
    }
    EXPECT_EQ(ShiftText("Bcd", -1), QByteArray("Abc"));
    EXPECT_TRUE(ShiftText("", 7).isEmpty());
}
