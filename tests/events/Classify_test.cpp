#include "Classify.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "TestSupport.h"
#include "TextLines.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>

class ClassifyTest : public IsolatedTest {
protected:
    // The kind; an import's classification, which reads no further than the first line, must
    // agree but for telling an export from other text, which it converts alike.
    FileKind Classify(const QByteArray& bytes) {
        const QString path = WriteFile(QStringLiteral("f%1.tms").arg(++files_), bytes);
        const FileKind kind = ClassifyEventFile(path);
        EXPECT_EQ(ClassifyForImport(path),
                  kind == FileKind::AddressBook ? FileKind::Unrecognized : kind);
        return kind;
    }
    int files_ = 0;
};

namespace {

const QByteArray Mark("\xD8");
const QByteArray CrLf("\r\n");

// Record 1 of a file: date and message as given, integers zero.
QByteArray FirstRecord(const QByteArray& date, const QByteArray& message,
                       qint64 length = EventRecordSize) {
    QByteArray r = FixedField(date, DateLength) + FixedField(message, MessageLength);
    return r.leftJustified(length, '\0', true);
}

QByteArray EventFile(const QByteArray& message, int events) {
    QByteArray file = FirstRecord(Texts().BlankMarker, message);
    for (int i = 0; i < events; ++i)
        file += FirstRecord("Jan051997", "event " + QByteArray::number(i));
    return file;
}

QByteArray OlderFile(const QByteArray& message, int events) {
    QByteArray file = FirstRecord(Texts().BlankMarker, message, LegacyRecordSize);
    for (int i = 0; i < events; ++i)
        file += FirstRecord("Jan051997", "old " + QByteArray::number(i), LegacyRecordSize);
    return file;
}

QByteArray Lines(std::initializer_list<QByteArray> lines) {
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + CrLf;
    return out;
}

// One exported birthday: four lines, address lines up to a mark, further lines up to a mark.
QByteArray Contact(const QByteArray& name, const QByteArray& markLine = Mark) {
    return Lines({name, "First", "555-1234", "Jan051997", "12 Main St", "Springfield", markLine,
                  "Misc", markLine});
}

} // namespace

TEST_F(ClassifyTest, EventFilesByTheirSignature) {
    const QByteArray sig = Texts().FileSignature;
    const QByteArray old = Texts().OlderSignature;
    QByteArray oneOff = sig;
    oneOff[5] = static_cast<char>(oneOff[5] + 1);
    QByteArray withNul = sig;
    withNul[0] = '\0';
    struct Case {
        const char* what;
        QByteArray bytes;
        FileKind expected;
    };
    const Case cases[] = {
        {"header only", EventFile(sig, 0), FileKind::Current},
        {"header and events", EventFile(sig, 3), FileKind::Current},
        {"signature between spaces", EventFile("     " + sig + "  ", 2), FileKind::Current},
        {"signature one character off", EventFile(oneOff, 2), FileKind::Unrecognized},
        {"signature in other letter case", EventFile(sig.toLower(), 2), FileKind::Unrecognized},
        {"signature with a NUL", EventFile(withNul, 2), FileKind::Unrecognized},
        {"signature behind a tab", EventFile("\t" + sig, 2), FileKind::Unrecognized},
        {"signature cut short", EventFile(sig.chopped(1), 2), FileKind::Unrecognized},
        {"signature with more after it", EventFile(sig + " x", 2), FileKind::Unrecognized},
        {"older file", OlderFile(old, 3), FileKind::Older},
        {"older header only", OlderFile(old, 0), FileKind::Older},
        {"older signature between spaces", OlderFile("  " + old + " ", 1), FileKind::Older},
        // 1017 x 1019 bytes: a whole number of current records, still older by its signature
        {"older file of 1019 records", OlderFile(old, 1018), FileKind::Older},
        {"older signature in a current layout", EventFile(old, 2), FileKind::Older},
        {"header cut inside the message", EventFile(sig, 0).left(1000), FileKind::Unrecognized},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Classify(c.bytes), c.expected) << c.what;
}

TEST_F(ClassifyTest, AddressBookExportsByTheirLines) {
    struct Case {
        const char* what;
        QByteArray bytes;
        FileKind expected;
    };
    const QByteArray two = Contact("Doe") + Contact("Roe");
    const Case cases[] = {
        {"two records", two, FileKind::AddressBook},
        {"empty file", {}, FileKind::AddressBook},
        {"marks between spaces", Contact("Doe", "  \xD8 ") + Contact("Roe", " \xD8"),
         FileKind::AddressBook},
        {"no lines between the marks", Lines({"a", "b", "c", "d", Mark, Mark}),
         FileKind::AddressBook},
        {"a mark among the first four lines", Lines({Mark, "b", "c", "d", Mark, Mark}),
         FileKind::AddressBook},
        {"last line without its line end", two.chopped(2), FileKind::AddressBook},
        {"lines ended by LF alone", QByteArray(two).replace("\r\n", "\n"), FileKind::AddressBook},
        {"one extra empty line at the end", two + CrLf, FileKind::Unrecognized},
        {"three lines", Lines({"a", "b", "c"}), FileKind::Unrecognized},
        {"four lines", Lines({"a", "b", "c", "d"}), FileKind::Unrecognized},
        {"one mark only", Lines({"a", "b", "c", "d", Mark}), FileKind::Unrecognized},
        {"second record cut short", two + Lines({"x", "y", "z", "w", Mark}),
         FileKind::Unrecognized},
        {"mark next to a tab", Contact("Doe", "\t\xD8"), FileKind::Unrecognized},
        {"two marks on a line", Contact("Doe", "\xD8\xD8"), FileKind::Unrecognized},
        {"mark with a letter", Contact("Doe", "\xD8x"), FileKind::Unrecognized},
        {"code 248 instead of 216", Contact("Doe", "\xF8"), FileKind::Unrecognized},
        {"one line of text", "hello", FileKind::Unrecognized},
        {"a name of 64 KiB", Contact(QByteArray(MaxLineLength, 'x')), FileKind::AddressBook},
        {"a name one byte longer", Contact(QByteArray(MaxLineLength + 1, 'x')),
         FileKind::Unrecognized},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Classify(c.bytes), c.expected) << c.what;
}

namespace {

// ASCII text as UTF-16 after mark ("\xFF\xFE" little-endian, "\xFE\xFF" big-endian, or none:
// little-endian).
QByteArray Utf16(const QByteArray& mark, const QByteArray& text) {
    QByteArray out = mark;
    const bool big = mark == "\xFE\xFF";
    for (char c : text)
        out += big ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
    return out;
}

} // namespace

// A card or calendar by its first line that is not blank; any later line decides nothing, and an
// address-book export whose lines mention one is still an export.
TEST_F(ClassifyTest, CardsAndCalendarsByTheirFirstLine) {
    const struct {
        const char* what;
        QByteArray bytes;
        FileKind expected;
    } cases[] = {
        {"a card", "BEGIN:VCARD\r\nEND:VCARD\r\n", FileKind::VCard},
        {"a calendar with LF", "BEGIN:VCALENDAR\nEND:VCALENDAR\n", FileKind::ICalendar},
        {"lower case, blanks around", "  begin:vcard \t\r\n", FileKind::VCard},
        {"a byte-order mark and blank lines first", "\xEF\xBB\xBF\r\n \r\n\tBEGIN:VCALENDAR",
         FileKind::ICalendar},
        {"UTF-16 LE with its mark", Utf16("\xFF\xFE", " \r\nBEGIN:VCARD\r\n"), FileKind::VCard},
        {"UTF-16 BE with its mark", Utf16("\xFE\xFF", "begin:vcalendar\r\n"), FileKind::ICalendar},
        {"UTF-16 without a mark", Utf16("", "BEGIN:VCARD\r\n"), FileKind::Unrecognized},
        {"another first line", "hello\r\nBEGIN:VCARD\r\n", FileKind::Unrecognized},
        {"another property first", "VERSION:3.0\r\nBEGIN:VCARD\r\n", FileKind::Unrecognized},
        {"a longer word", "BEGIN:VCARDS\r\n", FileKind::Unrecognized},
        {"an export that names one later", Contact("Doe") + Contact("BEGIN:VCARD"),
         FileKind::AddressBook},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Classify(c.bytes), c.expected) << c.what;
}

TEST_F(ClassifyTest, FilesThatCannotBeReadAreUnrecognized) {
    ASSERT_TRUE(QDir().mkpath(PathOf("folder.tms")));
    EXPECT_EQ(ClassifyEventFile(PathOf("folder.tms")), FileKind::Unrecognized);
    EXPECT_EQ(ClassifyEventFile(PathOf("missing.tms")), FileKind::Unrecognized);
    EXPECT_EQ(ClassifyEventFile(QString()), FileKind::Unrecognized);
}

TEST_F(ClassifyTest, DamagedAndForeignBytesNeverLookLikeAnEventFile) {
    QRandomGenerator random(1997);
    for (qsizetype size : {1, 2, 100, 1008, 1009, 1018, 1019, 1020, 5000, 70000, 200000}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes)
            c = static_cast<char>(random.bounded(256));
        const FileKind kind = Classify(bytes);
        EXPECT_NE(kind, FileKind::Current) << size;
        EXPECT_NE(kind, FileKind::Older) << size;
    }
    // NUL bytes and bytes above 127 in every field of record 1.
    for (char fill : {'\0', '\x80', '\xD8', '\xFF'}) {
        const QByteArray record(EventRecordSize, fill);
        EXPECT_EQ(Classify(record), FileKind::Unrecognized) << int(fill);
        EXPECT_EQ(Classify(record + EventFile(Texts().FileSignature, 1)), FileKind::Unrecognized)
            << "only record 1 carries the signature";
    }
    // Lines of NULs and high bytes still count as lines.
    const QByteArray odd = Lines({QByteArray(5, '\0'), "\x80\xFF", "\x81", QByteArray(1, '\0'),
                                  "\x90", Mark, QByteArray(3, '\0'), Mark});
    EXPECT_EQ(Classify(odd), FileKind::AddressBook);
}

namespace {

qint64 PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Bytes this process has read through system calls; -1 where the system does not count them.
qint64 BytesRead() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A file of the given size whose bytes are holes except those written at the given offsets.
bool MakeSparse(const QString& path, qint64 size,
                std::initializer_list<std::pair<qint64, QByteArray>> parts) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size))
        return false;
    for (const auto& [offset, bytes] : parts)
        if (!file.seek(offset) || file.write(bytes) != bytes.size())
            return false;
    return true;
}

bool IsSparse(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
           st.st_blocks * 512 < 64 * 1024 * 1024;
}

} // namespace

TEST_F(ClassifyTest, AFileOfSeveralGigabytesIsClassifiedWithoutReadingItWhole) {
    const qint64 size = 5LL * 1024 * 1024 * 1024;
    const QString path = PathOf("huge.tms");
    ASSERT_TRUE(MakeSparse(path, size, {}));
    if (!IsSparse(path))
        GTEST_SKIP() << "this file system keeps no sparse files";

    const qint64 memoryBefore = PeakMemoryKiB();
    const qint64 readBefore = BytesRead();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ClassifyEventFile(path), FileKind::Unrecognized);
    const qint64 elapsed = timer.elapsed();
    const qint64 readAfter = BytesRead();
    const qint64 memoryGrowth = PeakMemoryKiB() - memoryBefore;
    RecordProperty("milliseconds", static_cast<int>(elapsed));
    RecordProperty("peakMemoryGrowthKiB", static_cast<int>(memoryGrowth));
    std::printf("5 GiB sparse file: %lld ms, peak memory +%lld KiB, %lld bytes read\n",
                static_cast<long long>(elapsed), static_cast<long long>(memoryGrowth),
                static_cast<long long>(readAfter - readBefore));
    EXPECT_LT(memoryGrowth, 32 * 1024);
    if (readBefore >= 0) {
        EXPECT_LT(readAfter - readBefore, 16 * 1024 * 1024);
    }
}

// Skipping a hole must give the answer that reading its NUL bytes gives.
TEST_F(ClassifyTest, HolesInASparseFileCountAsTheNulBytesTheyHold) {
    const qint64 gap = 3LL * 1024 * 1024 * 1024;
    const QByteArray start = Lines({"Doe", "John", "555", "Jan051997"});

    // A hole inside the first line: the lines after it would make a whole record, but the
    // hole's NUL bytes make the line far longer than any export's.
    const QString inLine = PathOf("inline.qrv");
    const QByteArray rest = CrLf + Lines({"b", "c", "d", Mark, Mark});
    ASSERT_TRUE(MakeSparse(inLine, 2 + gap + rest.size(), {{0, "ab"}, {2 + gap, rest}}));
    if (!IsSparse(inLine))
        GTEST_SKIP() << "this file system keeps no sparse files";
    EXPECT_EQ(ClassifyEventFile(inLine), FileKind::Unrecognized);
    const QString shortHole = PathOf("shorthole.qrv");
    ASSERT_TRUE(MakeSparse(shortHole, 2 + 8192 + rest.size(), {{0, "ab"}, {2 + 8192, rest}}));
    EXPECT_EQ(ClassifyEventFile(shortHole), FileKind::AddressBook);

    // A hole right after a mark: the line is no mark line any more, so the record runs out.
    const QString afterMark = PathOf("aftermark.qrv");
    const QByteArray tail = CrLf + Mark + CrLf;
    const qint64 markAt = start.size();
    ASSERT_TRUE(MakeSparse(afterMark, markAt + 1 + gap + tail.size(),
                           {{0, start + Mark}, {markAt + 1 + gap, tail}}));
    EXPECT_EQ(ClassifyEventFile(afterMark), FileKind::Unrecognized);

    // A hole as a line of its own between the marks: as long as a line may be, and longer.
    const QByteArray marks = CrLf + Mark + CrLf + Mark + CrLf;
    for (const qint64 hole : {MaxLineLength, gap}) {
        const QString ownLine = PathOf(QStringLiteral("ownline%1.qrv").arg(hole));
        ASSERT_TRUE(MakeSparse(ownLine, start.size() + hole + marks.size(),
                               {{0, start}, {start.size() + hole, marks}}));
        EXPECT_EQ(ClassifyEventFile(ownLine),
                  hole == gap ? FileKind::Unrecognized : FileKind::AddressBook)
            << hole;
    }

    // A hole up to the end inside the fourth line: lines run out.
    const QString toEnd = PathOf("toend.qrv");
    ASSERT_TRUE(MakeSparse(toEnd, gap, {{0, Lines({"a", "b", "c"}) + "d"}}));
    EXPECT_EQ(ClassifyEventFile(toEnd), FileKind::Unrecognized);
}
