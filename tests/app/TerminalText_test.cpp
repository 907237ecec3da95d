// What reaches a terminal from the tool: the report's bytes and the message lines, escaped so
// that no text of a file can steer the terminal, and a file or a pipe given the bytes as they are.

#include "TerminalText.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

TEST(TerminalText, TheReportShowsControlsAsCatDoesAndKeepsItsLineEnds) {
    // The bytes, and what the terminal is sent.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"plain\r\nline\n\tend", "plain\r\nline\n\tend"},
        {"\x1b]0;title\x07", "^[]0;title^G"},
        {"over\rwrite", "over^Mwrite"}, // a CR alone goes back over the line
        {"last\r", "last^M"},           // also at the very end
        {"\r\r\n", "^M\r\n"},           // only the CR of a CR LF stays
        {"del\x7f", "del^?"},           // DEL
        {"\x9b"
         "31m",
         "M-^[31m"},                      // the one-byte CSI
        {"\x9f\xa0\xe9", "M-^_\xa0\xe9"}, // Windows-1252 letters past the C1 range stay
        {QByteArray("\0x", 2), "^@x"},
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(ForTerminal(bytes), shown) << bytes.toStdString();
}

TEST(TerminalText, AMessageLineIsEscapedOnlyForATerminal) {
    const QString text = QStringLiteral("Caf\u00e9\r\nbell\u0007 csi\u009b");
    EXPECT_EQ(ErrorLine(text, true), QByteArray("Caf\xc3\xa9\nbell^G csiM-^["));
    EXPECT_EQ(ErrorLine(text, false), QByteArray("Caf\xc3\xa9\nbell\x07 csi\xc2\x9b"));
    // A character beyond U+FFFF stays one character, not two halves that cannot be shown.
    EXPECT_EQ(ErrorLine(QStringLiteral("a\U0001F600b"), true), QByteArray("a\xf0\x9f\x98\x80"
                                                                          "b"));
}

TEST(TerminalText, ANameShowsEveryByteThatIsNotPrintableAsHex) {
    EXPECT_EQ(ShownName(QByteArray("a b~\xff\n\x7f", 7)), QStringLiteral("a b~\\xff\\x0a\\x7f"));
}

} // namespace
