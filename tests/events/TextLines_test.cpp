/*
 * Writes byte strings to real files, reads them back through TextLineReader and compares the text
 * and mark flags of the lines that come out. Most tests go through ReadAll or ReadPath, which
 * alternate AtEnd and ReadLine until the file is used up and then check that the end was clean.
 * Those helpers lift the length cap, so the cap applies only in the tests that build a reader
 * without a third argument. The tests on holes seek or resize past written data, so that long runs
 * of NUL bytes need not be stored.
 */
#include "TestSupport.h"
#include "TextLines.h"

#include <limits>
#include <vector>

namespace {
// Most tests here look at lines of any length; the cap has a test of its own.
constexpr qint64 AnyLength = std::numeric_limits<qint64>::max();
} // namespace

class TextLinesTest : public IsolatedTest {
protected:
    // Every line of bytes as the reader hands it out.
    std::vector<TextLineReader::Line> ReadAll(const QByteArray& bytes, qsizetype keep = 4096) {
        return ReadPath(WriteFile(QStringLiteral("lines.txt"), bytes), keep);
    }

    // keep is how many bytes of each line's text the reader holds. It limits what is compared, not
    // where lines end.
    static std::vector<TextLineReader::Line> ReadPath(const QString& path, qsizetype keep) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        TextLineReader reader(file, keep, AnyLength);
        std::vector<TextLineReader::Line> lines;
        while (!reader.AtEnd()) {
            auto line = reader.ReadLine();
            // Stops the loop if AtEnd and ReadLine disagree; otherwise an empty optional would be
            // dereferenced below.
            if (!line) {
                ADD_FAILURE() << "AtEnd said there was a line";
                break;
            }
            lines.push_back(*line);
        }
        // Past the end ReadLine gives nothing, just as it does when the reader gives up, so Failed
        // must tell the two apart.
        EXPECT_FALSE(reader.ReadLine().has_value());
        EXPECT_FALSE(reader.Failed());
        return lines;
    }

    std::vector<QByteArray> TextsOf(const QByteArray& bytes) {
        std::vector<QByteArray> out;
        // 1 << 20 is 1048576 bytes, more than the longest line passed in here (131071), so texts
        // are compared whole.
        for (const auto& line : ReadAll(bytes, 1 << 20))
            out.push_back(line.text);
        return out;
    }
};

using TextList = std::vector<QByteArray>;

TEST_F(TextLinesTest, SplitsAtEveryKindOfLineEnd) {
    // An empty file has no lines, not one empty line.
    EXPECT_EQ(TextsOf(""), TextList{});
    EXPECT_EQ(TextsOf("a\r\nb\r\n"), (TextList{"a", "b"}));
    // The last line counts even without a line end.
    EXPECT_EQ(TextsOf("a\nb\rc"), (TextList{"a", "b", "c"}));
    EXPECT_EQ(TextsOf("\r\n\r\n"), (TextList{"", ""}));
    // The first CR ends "a"; the second pairs with the LF and ends an empty line.
    EXPECT_EQ(TextsOf("a\r\r\nb"), (TextList{"a", "", "b"}));
    EXPECT_EQ(TextsOf("a\n\rb"), (TextList{"a", "", "b"})) << "LF CR is two line ends";
    // The explicit length 5 carries the NUL into the array; a plain literal would stop after "x".
    EXPECT_EQ(TextsOf(QByteArray("x\0y\r\n", 5)), (TextList{QByteArray("x\0y", 3)}));
}

TEST_F(TextLinesTest, ACrLfAcrossTheReadChunkIsOneLineEnd) {
    // With 65535 the CR is the last byte of the first 64 KiB and the LF the first byte after it;
    // 131071 does the same at the second boundary. With 65536 the boundary falls between the text
    // and the CR. A pair taken apart would add an empty line and make three.
    for (qsizetype at : {65535, 65536, 131071}) {
        QByteArray bytes(at, 'a');
        bytes += "\r\nnext\r\n";
        const auto lines = TextsOf(bytes);
        ASSERT_EQ(lines.size(), 2u) << at;
        EXPECT_EQ(lines[0].size(), at);
        EXPECT_EQ(lines[1], QByteArray("next"));
    }
}

TEST_F(TextLinesTest, KeepsOnlyTheStartOfALongLine) {
    const QByteArray longLine = QByteArray(200000, 'x') + "y";
    // Only 10 of the 200001 bytes are kept, but the rest must still be read up to its CR LF, or
    // "short" would not be the second line.
    const auto lines = ReadAll(longLine + "\r\nshort\r\n", 10);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, QByteArray(10, 'x'));
    EXPECT_EQ(lines[1].text, QByteArray("short"));
    const auto none = ReadAll("abc\r\n" + QByteArray(1, '\xD8') + "\r\n", 0);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_TRUE(none[0].text.isEmpty());
    EXPECT_TRUE(none[1].isMark) << "the mark is found even when no text is kept";
}

TEST_F(TextLinesTest, AMarkLineIsOneCode216BetweenSpaces) {
    struct Case {
        QByteArray line;
        bool mark;
    };
    // Only spaces may surround the mark, so a tab, a NUL, a letter or a second mark rules it out.
    // The runs of 100000 spaces are longer than the 4096 bytes kept, so the answer cannot come
    // from the kept text.
    const Case cases[] = {
        {"\xD8", true},
        {"   \xD8   ", true},
        {QByteArray(100000, ' ') + "\xD8", true},
        {"", false},
        {"   ", false},
        {"\xD8\xD8", false},
        {"\xD8 \xD8", false},
        {"\t\xD8", false},
        {"\xD8x", false},
        {"\xF8", false},
        {QByteArray("\xD8\0", 2), false},
        {QByteArray(100000, ' ') + "\xD8 \xD8", false},
        // The same character in UTF-8.
        {"\xC3\x98", true},
        {"  \xC3\x98  ", true},
        {"\xC3 \x98", false},
        {"\xC3\x98\xC3\x98", false},
        {"\xC3", false},
        {"\xC3\x99", false},
    };
    for (const Case& c : cases) {
        const auto lines = ReadAll(c.line + "\r\n");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].isMark, c.mark) << c.line.left(20).toStdString();
        // A byte C3 alone is not enough: utf8Mark stays false unless the line is a mark at all.
        EXPECT_EQ(lines[0].utf8Mark, c.mark && c.line.contains('\xC3'));
    }
}

namespace {

// Writes the parts at their offsets into a file of size bytes, with NUL bytes between them. Dense
// stores each NUL; otherwise the gaps are left unwritten for the file system to keep as holes.
// Each part must lie within size.
bool WriteParts(const QString& path, qint64 size,
                std::initializer_list<std::pair<qint64, QByteArray>> parts, bool dense) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (dense) {
        QByteArray all(size, '\0');
        // Replacing as many bytes as are put in keeps the array's length, so later offsets stay
        // right.
        for (const auto& [offset, bytes] : parts)
            all.replace(offset, bytes.size(), bytes);
        return file.write(all) == size;
    }
    if (!file.resize(size))
        return false;
    for (const auto& [offset, bytes] : parts)
        if (!file.seek(offset) || file.write(bytes) != bytes.size())
            return false;
    return true;
}

} // namespace

// Skipping a hole must hand out exactly the lines that reading its NUL bytes does.
TEST_F(TextLinesTest, AHoleReadsAsTheNulBytesItHolds) {
    const qint64 gap = 3 * 1024 * 1024;
    const qint64 size = 64 + gap + 4096;
    // This makes five lines: "a", "b", a D8 followed by the NULs of the gap and "tail", a mark
    // line, and a last line of NULs. The third begins like a mark, so the skipped NULs must still
    // spoil it.
    const std::initializer_list<std::pair<qint64, QByteArray>> parts = {
        {0, "a\r\nb\r\n\xD8"}, {64 + gap, "tail\r\n \xD8 \r\n"}, {size - 2, "\r\n"}};
    const QString sparse = PathOf("sparse.txt"), dense = PathOf("dense.txt");
    ASSERT_TRUE(WriteParts(sparse, size, parts, false));
    ASSERT_TRUE(WriteParts(dense, size, parts, true));
    // The sizes keep nothing, stop inside the NULs, or, at 4 MiB, hold the whole 3 MiB gap.
    for (qsizetype keep : {0, 1, 100, 70000, 4 * 1024 * 1024}) {
        const auto a = ReadPath(sparse, keep), b = ReadPath(dense, keep);
        ASSERT_EQ(a.size(), b.size()) << keep;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].text, b[i].text) << keep << " line " << i;
            EXPECT_EQ(a[i].isMark, b[i].isMark) << keep << " line " << i;
        }
    }
}

TEST_F(TextLinesTest, AHugeHoleIsPassedOverQuickly) {
    const QString path = PathOf("huge.txt");
    // The LL matters: 4 << 30 does not fit in a 32-bit int.
    const qint64 gap = 4LL << 30;
    {
        // The inner scope closes the file, so its data is written out before it is opened for
        // reading.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write("head") == 4 && file.seek(4 + gap) && file.write("tail\r\nx") == 7);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TextLineReader reader(file, 100000, AnyLength);
    const auto first = reader.ReadLine();
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->text.size(), 100000);
    EXPECT_TRUE(first->text.startsWith("head"));
    // The kept text is "head" and 99996 NULs; "tail" ends the same line but lies far beyond what
    // is kept.
    EXPECT_EQ(first->text.mid(4), QByteArray(100000 - 4, '\0'));
    EXPECT_FALSE(first->isMark);
    const auto second = reader.ReadLine();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->text, QByteArray("x"));
    EXPECT_TRUE(reader.AtEnd());
}

TEST_F(TextLinesTest, ALineLongerThanTheCapStopsTheReader) {
    const QByteArray atCap(MaxLineLength, 'a');
    {
        // Both lines are exactly at the cap, one ended by CR LF and one by the end of the file.
        // The line end itself does not count.
        QFile file(WriteFile(QStringLiteral("atcap.txt"), atCap + "\r\n" + atCap));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TextLineReader reader(file);
        for (int i = 0; i < 2; ++i) {
            const auto line = reader.ReadLine();
            ASSERT_TRUE(line.has_value()) << i;
            EXPECT_EQ(line->text.size(), MaxLineLength);
        }
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_FALSE(reader.TooLong());
    }
    // One byte more, in a file far larger than the cap: the reader stops soon after the cap and
    // hands out nothing more, not even the short line behind the long one.
    const QByteArray big = "first\r\n" + QByteArray(8 * MaxLineLength, 'b') + "\r\nlast\r\n";
    QFile file(WriteFile(QStringLiteral("long.txt"), big));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TextLineReader reader(file);
    ASSERT_TRUE(reader.ReadLine().has_value());
    EXPECT_FALSE(reader.ReadLine().has_value());
    EXPECT_TRUE(reader.TooLong());
    EXPECT_FALSE(reader.Failed());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.ReadLine().has_value());
    // The position shows how much was read: less than half of the long line.
    EXPECT_LT(file.pos(), 4 * MaxLineLength);
}

TEST_F(TextLinesTest, AHoleCountsItsFullLengthTowardsTheCap) {
    // With "abc" before and "d" after, the line is hole + 4 bytes: exactly the cap, one byte over,
    // and far over.
    for (qint64 hole : {MaxLineLength - 4, MaxLineLength - 3, 3 * MaxLineLength}) {
        const QString path = PathOf(QStringLiteral("hole%1.txt").arg(hole));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_TRUE(out.write("abc") == 3 && out.seek(3 + hole) && out.write("d\r\n") == 3);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TextLineReader reader(file, 0); // the hole is not held, yet it is counted
        const bool fits = 3 + hole + 1 <= MaxLineLength;
        EXPECT_EQ(reader.ReadLine().has_value(), fits) << hole;
        EXPECT_EQ(reader.TooLong(), !fits) << hole;
    }
}
