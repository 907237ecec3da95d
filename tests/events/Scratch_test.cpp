#include "Classify.h"
#include "DateText.h"
#include "DialogService.h"
#include "EventRecord.h"
#include "FileSizeLimit.h"
#include "FileTexts.h"
#include "HiddenTexts.h"
#include "LeftScratch.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

// A fixed day keeps the results independent of the clock; it also supplies the year for dates
// written without one.
const QDate Today(1997, 6, 1);

// An entry whose message names it, so its place after a sort shows where it came from.
QByteArray Entry(const QByteArray& occurrence, int id) {
    ListEntry e;
    e.Occurrence = occurrence;
    // The own date is the occurrence without its year: "Mar01" from "Mar011997".
    e.OwnDate = occurrence.left(5);
    e.Message = "entry " + QByteArray::number(id) + "\r\nsecond line";
    return e.ToBytes();
}

// Skips the six characters of "entry " and reads up to the carriage return: in "entry 12" that is
// at 8, so 8 - 6 = 2 digits are taken. A blank entry gives 0, a number no written entry has.
int IdOf(const QByteArray& bytes) {
    const QByteArray message = ListEntry::FromBytes(bytes).Message;
    return message.mid(6, message.indexOf('\r') - 6).toInt();
}

} // namespace

class ScratchTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        dialogs.SetAppTitle(AppTitle());
    }

    // Writes the entries to a new list file, left open in list.
    void WriteList(const std::vector<QByteArray>& occurrences) {
        // Replace empties the file, so a test can call this again and start from a new list under
        // the same name.
        ASSERT_TRUE(list.Open(PathOf("list.tmp"), RecordFile::Mode::Replace));
        for (std::size_t i = 0; i < occurrences.size(); ++i)
            ASSERT_TRUE(list.Write(qint64(i) + 1, Entry(occurrences[i], int(i) + 1)));
    }

    // An entry that cannot be read is replaced by blanks and shows up as id 0, so the comparison
    // fails with a readable list instead of the test stopping on an empty optional.
    std::vector<int> Ids(qint64 n) {
        std::vector<int> ids;
        for (qint64 r = 1; r <= n; ++r)
            ids.push_back(IdOf(list.Read(r).value_or(QByteArray(ListEntrySize, ' '))));
        return ids;
    }

    ScriptedDialogs dialogs;
    RecordFile list{ListEntrySize};
};

TEST_F(ScratchTest, ANewListFileIsAnEmptyUniqueFileInTheTemporaryFolder) {
    ScratchFiles scratch;
    ASSERT_TRUE(CreateScratchFile(scratch, ScratchKind::ListFile, TempFolderPath(), dialogs));
    const QFileInfo info(scratch.ListFile.path);
    // absolutePath ends without a slash while the temporary folder's path is expected to have one,
    // hence the added character.
    EXPECT_EQ(info.absolutePath() + '/', QFileInfo(TempFolderPath()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^~tm[0-9A-F]{1,4}\\.TMP$"))
                    .match(info.fileName())
                    .hasMatch())
        << info.fileName().toStdString();
    EXPECT_EQ(info.size(), 0);
    EXPECT_TRUE(scratch.ListFile.file.IsOpen());
    EXPECT_EQ(scratch.ListFile.file.RecordLength(), ListEntrySize);
    EXPECT_TRUE(scratch.WorkingCopy.path.isEmpty()) << "only the chosen slot is filled";
    EXPECT_TRUE(dialogs.Calls().empty());
    // The busy pointer was shown once and has been put back.
    EXPECT_EQ(dialogs.BusyCount(), 1);
    EXPECT_EQ(dialogs.CurrentPointer(), Pointer::Normal);

    // The first file still exists and is open, so the second call has to find another name.
    ScratchFiles other;
    ASSERT_TRUE(CreateScratchFile(other, ScratchKind::ListFile, TempFolderPath(), dialogs));
    EXPECT_NE(other.ListFile.path, scratch.ListFile.path);
}

TEST_F(ScratchTest, ANewWorkingCopyHoldsOnlyTheHeaderRecord) {
    ScratchFiles scratch;
    ASSERT_TRUE(CreateScratchFile(scratch, ScratchKind::WorkingCopy, TempFolderPath(), dialogs));
    // A copy of the path, so the check after the deletion does not depend on what happens to the
    // slot.
    const QString path = scratch.WorkingCopy.path;
    // Nothing is flushed here: CreateScratchFile must have brought the header to the file before
    // it returned, or a look by path would find less than one record.
    EXPECT_EQ(QFileInfo(path).size(), EventRecordSize);
    EXPECT_EQ(ReadFile(path), HeaderRecord().ToBytes());
    EXPECT_EQ(scratch.WorkingCopy.file.Count(), 1);
    EXPECT_EQ(scratch.WorkingCopy.file.Read(1), HeaderRecord().ToBytes());
    EXPECT_EQ(ClassifyEventFile(path), FileKind::Current);
    EXPECT_TRUE(scratch.ListFile.path.isEmpty());

    DeleteScratchFile(scratch.WorkingCopy);
    EXPECT_FALSE(scratch.WorkingCopy.file.IsOpen());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ScratchTest, AnUnusableFolderEndsInTheVirtualMemoryMessage) {
    const QString plain = WriteFile(QStringLiteral("plain"), "x");
    for (ScratchKind kind : {ScratchKind::ListFile, ScratchKind::WorkingCopy}) {
        ScratchFiles scratch;
        // The recorded calls are cleared for each kind, so that exactly one message can be
        // expected every time.
        dialogs.ClearCalls();
        // The folder's path leads through a plain file, which is what makes the system answer
        // ENOTDIR.
        EXPECT_FALSE(CreateScratchFile(scratch, kind, plain + "/temp/", dialogs));
        const auto messages = dialogs.Messages();
        ASSERT_EQ(messages.size(), 1u);
        const MessageBoxRequest& m = messages[0].message;
        EXPECT_EQ(m.text, SystemErrorText(ENOTDIR) + "\nUnable to initialize Virtual Memory.");
        EXPECT_EQ(m.icon, MsgIcon::Critical);
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
        EXPECT_EQ(m.title, AppTitle());
        EXPECT_EQ(dialogs.CurrentPointer(), Pointer::Normal);
    }
    EXPECT_EQ(ReadFile(plain), QByteArray("x"));
}

TEST_F(ScratchTest, AWorkingCopyWhoseHeaderCannotBeWrittenIsNotLeftBehind) {
    ScratchFiles scratch;
    {
        // One byte less than the header needs: the file itself can still be created, and only the
        // write into it fails, with EFBIG. So there is a file to clean up.
        const FileSizeLimit full(EventRecordSize - 1);
        EXPECT_FALSE(
            CreateScratchFile(scratch, ScratchKind::WorkingCopy, TempFolderPath(), dialogs));
    }
    const auto messages = dialogs.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message.text,
              SystemErrorText(EFBIG) + "\nUnable to initialize Virtual Memory.");
    EXPECT_TRUE(
        QDir(TempFolderPath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_FALSE(scratch.WorkingCopy.file.IsOpen());
}

TEST_F(ScratchTest, SortOfNoneOrOneEntryTouchesNothing) {
    // This file is never opened, so success with 0 or 1 entries proves that the sort returns
    // before it uses the file.
    RecordFile closed(ListEntrySize);
    EXPECT_TRUE(SortListFile(closed, 0, Today));
    EXPECT_TRUE(SortListFile(closed, 1, Today));
    EXPECT_FALSE(SortListFile(closed, 2, Today)) << "two entries must be read";

    // The two entries are in the wrong order, so a sort that took in both despite the smaller
    // count would change the bytes.
    WriteList({"Mar011997", "Jan011997"});
    ASSERT_TRUE(list.Flush());
    const QByteArray before = ReadFile(list.Path());
    EXPECT_TRUE(SortListFile(list, 1, Today));
    EXPECT_TRUE(SortListFile(list, 0, Today));
    EXPECT_EQ(ReadFile(list.Path()), before);
}

TEST_F(ScratchTest, SortsByCalendarDateNotByText) {
    // As text the order would be Feb, Jan, Mar, giving 3, 2, 1; by calendar it is Jan, Feb, Mar,
    // giving 2, 3, 1.
    WriteList({"Mar011997", "Jan151997", "Feb101997"});
    ASSERT_TRUE(SortListFile(list, 3, Today));
    EXPECT_EQ(Ids(3), (std::vector<int>{2, 3, 1}));
    // Whole records move: the own date and the message go with the occurrence.
    const ListEntry first = ListEntry::FromBytes(*list.Read(1));
    EXPECT_EQ(first.Occurrence, QByteArray("Jan151997"));
    // The five characters come back filled up with blanks to the width of the field.
    EXPECT_EQ(first.OwnDate, QByteArray("Jan15    "));
    EXPECT_EQ(list.Read(1), Entry("Jan151997", 2));

    WriteList({"Jan011998", "Dec311997", "Jun05", "Jun01"});
    ASSERT_TRUE(SortListFile(list, 4, Today));
    EXPECT_EQ(Ids(4), (std::vector<int>{4, 3, 2, 1})) << "short dates are of the current year";
}

TEST_F(ScratchTest, SortsOnlyTheFirstNEntries) {
    // Entry 4 has the earliest date of all, so it would move to the front if the sort went past
    // the third entry.
    WriteList({"Mar011997", "Feb011997", "Jan011997", "Jan011990"});
    ASSERT_TRUE(SortListFile(list, 3, Today));
    EXPECT_EQ(Ids(4), (std::vector<int>{3, 2, 1, 4}));
}

TEST_F(ScratchTest, EqualDatesAreNeverSwappedWithEachOther) {
    WriteList({"Jan011997", "Jan011997"});
    ASSERT_TRUE(SortListFile(list, 2, Today));
    EXPECT_EQ(Ids(2), (std::vector<int>{1, 2}));

    // Equal dates never trade places directly, but the wide gaps move them past each other:
    // the first pass swaps entries 1 and 3, the last one entries 3 and 4.
    WriteList({"Feb011997", "Jan011997", "Jan011997", "Jan011997"});
    ASSERT_TRUE(SortListFile(list, 4, Today));
    // A stable sort would give 2, 3, 4, 1. The expected order is that of this particular Shell
    // sort, so another algorithm cannot simply take its place.
    EXPECT_EQ(Ids(4), (std::vector<int>{3, 2, 4, 1}));
}

namespace {

// The sort as its rules state it, on a list in memory: which entry ends up where.
template <typename Key> std::vector<int> ReferenceOrder(const std::vector<Key>& dates) {
    const qint64 n = qint64(dates.size());
    std::vector<int> ids(dates.size());
    std::vector<Key> d = dates;
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = int(i) + 1;
    // The gap is halved down to 1, and the passes for one gap repeat until none swaps. With 0 or 1
    // dates the first gap is already 0 and the order stays as it is.
    for (qint64 gap = n / 2; gap > 0; gap /= 2) {
        // The last row that still has a partner one gap further on; rows count from 1, hence the -
        // 1 in the indexes.
        qint64 limit = n - gap, lastSwap = 0;
        do {
            lastSwap = 0;
            for (qint64 row = 1; row <= limit; ++row) {
                // Strictly greater, so two equal dates are not swapped with each other.
                if (d[row - 1] > d[row + gap - 1]) {
                    std::swap(d[row - 1], d[row + gap - 1]);
                    std::swap(ids[row - 1], ids[row + gap - 1]);
                    lastSwap = row;
                }
            }
            // Everything after the last swapped row is already in its place for this gap, so the
            // next pass only needs pairs that end at or before that row. With n = 4, gap 2 and a
            // swap at row 1, the limit becomes 1 - 2 = -1: the next pass is empty, finds no swap
            // and ends the loop.
            limit = lastSwap - gap;
        } while (lastSwap != 0);
    }
    return ids;
}

} // namespace

TEST_F(ScratchTest, ALargeListComesOutSortedAndInTheOrderTheRulesGive) {
    // A fixed seed gives the same lists on every run.
    QRandomGenerator random(42);
    for (int n : {2, 3, 7, 64, 501}) {
        std::vector<QDate> dates;
        std::vector<QByteArray> texts;
        for (int i = 0; i < n; ++i) {
            // Few distinct days, so equal dates are common.
            dates.push_back(QDate(1996, 11, 1).addDays(random.bounded(90)));
            texts.push_back(DateText(dates.back()).value());
        }
        WriteList(texts);
        ASSERT_TRUE(SortListFile(list, n, Today)) << n;
        const std::vector<int> ids = Ids(n);
        // The ids count from 1 and the dates from 0, hence the two subtractions.
        for (int i = 1; i < n; ++i)
            ASSERT_LE(dates[ids[i - 1] - 1], dates[ids[i] - 1]) << n << " at " << i;
        // Ordered dates alone would also be found if one entry had been written twice and another
        // lost; each id must occur exactly once.
        std::vector<int> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(sorted[i], i + 1) << "not a permutation of the input";
        EXPECT_EQ(ids, ReferenceOrder(dates)) << n;
        // Compares whole records, so a date that moved without its message is noticed.
        for (int r = 1; r <= n; ++r)
            ASSERT_EQ(list.Read(r), Entry(texts[ids[r - 1] - 1], ids[r - 1]));
    }
}

TEST_F(ScratchTest, ReadsAfterTheSortSeeTheSortedFile) {
    std::vector<QByteArray> texts;
    // Each entry is a day earlier than the one before, so the sort reverses the list: place r
    // holds entry 41 - r, such as entry 39 at place 2.
    for (int i = 0; i < 40; ++i)
        texts.push_back(DateText(QDate(1997, 3, 1).addDays(-i)).value());
    WriteList(texts);
    ASSERT_TRUE(list.Read(1).has_value()) << "the file now holds records it has read ahead";
    ASSERT_TRUE(SortListFile(list, 40, Today));
    // The places are read out of sequence, so that a record kept from before the sort would show:
    // record 1 was entry 1 and must now be entry 40.
    for (int r : {2, 3, 10, 1, 40})
        EXPECT_EQ(IdOf(*list.Read(r)), 41 - r) << r;
}

TEST_F(ScratchTest, ASortThatCannotWorkOnTheFileFailsAndChangesNothing) {
    WriteList({"Mar011997", "Feb011997", "Jan011997"});
    ASSERT_TRUE(list.Flush());
    const QByteArray before = ReadFile(list.Path());
    EXPECT_FALSE(SortListFile(list, 5, Today)) << "more entries than the file holds";
    list.Close();

    RecordFile readOnly(ListEntrySize);
    ASSERT_TRUE(readOnly.Open(PathOf("list.tmp"), RecordFile::Mode::Read));
    EXPECT_FALSE(SortListFile(readOnly, 3, Today)) << "a file opened for reading only";
    EXPECT_EQ(ReadFile(PathOf("list.tmp")), before);
}

// Orders whose worst cases differ: equal days, alternating halves of 2^k (quadratic for the
// sort as written), descending, odd lengths, and the smallest lists.
TEST(ShellSortOrderTest, GivesTheOrderOfTheSortAsWritten) {
    QRandomGenerator random(7);
    const auto few = [&random](int n) {
        std::vector<qint32> d;
        for (int i = 0; i < n; ++i)
            d.push_back(random.bounded(3));
        return d;
    };
    // For a length that is a power of two, the gaps above 1 are all even and compare 20 only with
    // 20 and 10 only with 10. The whole work is left to gap 1.
    const auto alternating = [](int n) {
        std::vector<qint32> d;
        for (int i = 0; i < n; ++i)
            d.push_back(i % 2 == 0 ? 20 : 10);
        return d;
    };
    // The remainder makes the days fall in runs: for 2048 and 7 they begin 4, 3, 2, 1, 0, 6, 5.
    // With distinct equal to n the first day is 0 and the rest fall from n - 1 to 1.
    const auto descending = [](int n, int distinct) {
        std::vector<qint32> d;
        for (int i = 0; i < n; ++i)
            d.push_back((n - i) % distinct);
        return d;
    };
    const auto shuffled = [&random](int n) {
        std::vector<qint32> d;
        for (int i = 0; i < n; ++i)
            d.push_back(random.bounded(400));
        return d;
    };
    const std::vector<std::pair<const char*, std::vector<qint32>>> cases = {
        {"none", {}},
        {"one", {5}},
        {"two in order", {1, 2}},
        {"two reversed", {2, 1}},
        {"two equal", {3, 3}},
        {"few days 1001", few(1001)},
        {"few days 4096", few(4096)},
        {"alternating 1024", alternating(1024)},
        {"alternating 16384", alternating(16384)},
        {"alternating 4097", alternating(4097)},
        {"descending 3001", descending(3001, 3001)},
        {"descending in runs 2048", descending(2048, 7)},
        {"shuffled 9999", shuffled(9999)},
    };
    for (const auto& [name, days] : cases) {
        std::vector<qint32> day = days;
        // Starts as 0, 1, 2 and so on; ShellSortOrder rearranges it together with day, so that
        // from[i] tells which entry ends up at place i. The reference counts from 1, so 1 is added
        // before comparing.
        std::vector<qint32> from(days.size());
        for (std::size_t i = 0; i < from.size(); ++i)
            from[i] = qint32(i);
        ShellSortOrder(day, from);
        std::vector<int> ids;
        for (qint32 f : from)
            ids.push_back(f + 1);
        EXPECT_EQ(ids, ReferenceOrder(days)) << name;
        for (std::size_t i = 0; i < day.size(); ++i)
            ASSERT_EQ(day[i], days[from[i]]) << name << ": days moved apart from their entries";
    }
}

// Enough entries out of place to be gathered into a new file: the list file keeps its name and
// what lies past entry n, and no other file is left behind.
TEST_F(ScratchTest, AListGatheredInItsNewOrderReplacesTheListFile) {
    // Five more entries are written past these 3000; they must stay where they are.
    const int n = 3000;
    std::vector<QDate> dates;
    std::vector<QByteArray> texts;
    for (int i = 0; i < n + 5; ++i) {
        // Late days (34 to 40 after the first of January) alternate with early ones (0 to 4), so a
        // large part of the entries has to move.
        dates.push_back(QDate(1997, 1, 1).addDays(i % 2 == 0 ? 40 - i % 7 : i % 5));
        texts.push_back(DateText(dates.back()).value());
    }
    WriteList(texts);
    ASSERT_TRUE(list.Flush());
    const QByteArray before = ReadFile(list.Path());
    ASSERT_TRUE(SortListFile(list, n, Today));
    const std::vector<int> ids = Ids(n);
    EXPECT_EQ(ids, ReferenceOrder(std::vector<QDate>(dates.begin(), dates.begin() + n)));
    for (int r : {1, 2, n / 2, n})
        ASSERT_EQ(list.Read(r), Entry(texts[ids[r - 1] - 1], ids[r - 1])) << r;
    // Read by name, whereas the checks above went through the open list: both ways must lead to
    // the sorted file.
    const QByteArray after = ReadFile(list.Path());
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.sliced(n * ListEntrySize), before.sliced(n * ListEntrySize));
    EXPECT_EQ(QDir(QFileInfo(list.Path()).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("list.tmp")});
    // Still open for the next scan's writes.
    EXPECT_TRUE(list.Write(n + 6, Entry("Jan011997", 1)));
}

// The entries written straight into their sorted places come out in the order of the sort, on
// lists of one stretch and of several, into an empty file (whose places are holes until written)
// and over an older list, with what lay past them in the file kept; and the same when the order
// is put in only as the list is read.
TEST_F(ScratchTest, EntriesWrittenStraightToTheirPlacesComeOutInTheOrderOfTheSort) {
    QRandomGenerator random(7);
    // Read once, the entries may be cut to the longest message: over an older list they are not.
    const struct {
        // orderWhenRead leaves the ordering to the reader instead of the file; cut allows entries
        // shorter than a full one.
        bool orderWhenRead, cut;
    } modes[] = {{false, false}, {true, false}, {true, true}};
    for (const auto [orderWhenRead, cut] : modes)
        for (const bool overOlder : {true, false})
            for (int n : {0, 1, 2, 3, 501, 1024, 4096, 4097, 9000}) {
                SCOPED_TRACE(orderWhenRead ? "ordered when read" : "sorted on the file");
                SCOPED_TRACE(cut ? "cut" : "whole");
                std::vector<QDate> dates;
                std::vector<qint32> days;
                for (int i = 0; i < n; ++i) {
                    // Alternating halves with few distinct days, the Shell sort's hard case.
                    dates.push_back(
                        QDate(1997, 1, 1).addDays(i % 2 == 0 ? 40 - random.bounded(4) : i % 3));
                    // The writer needs the days of all entries before the first one is appended,
                    // since an entry's place depends on the others.
                    days.push_back(qint32(dates.back().toJulianDay()));
                }
                // The older list is two entries longer than the new one, so there is something
                // past the end that must survive.
                WriteList(overOlder ? std::vector<QByteArray>(n + 2, "Dec311999")
                                    : std::vector<QByteArray>{});
                // The longest message: that of the entry with the longest number.
                const qint64 cutLength =
                    ListEntryLayout::Message +
                    QByteArray("entry " + QByteArray::number(qMax(n, 1)) + "\r\nsecond line")
                        .size();
                // A length of 0 asks for whole entries. For n = 9000 the longest message is "entry
                // 9000", a line break and "second line", 6 + 4 + 2 + 11 = 23 bytes past the start
                // of the message.
                SortedListWriter writer(list, days, cut ? cutLength : 0);
                // Over an older list the entries keep their full length, because full-length
                // records follow them in the same file.
                const qint64 length = cut && !overOlder ? cutLength : ListEntrySize;
                ASSERT_EQ(writer.EntryLength(), length);
                // Entries are appended in their original order, each with the day announced for
                // it.
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(writer.Append(Entry(DateText(dates[i]).value(), i + 1), days[i]),
                              SortedListWriter::Result::Written);
                std::vector<QByteArray> seen;
                if (orderWhenRead) {
                    ASSERT_EQ(writer.FinishForReading(), SortedListWriter::Result::Written);
                    // The file is not yet in sorted order here. The order taken from the writer
                    // goes to the reader, which uses it to hand out the entries.
                    const auto reader = ReadListInOrder(
                        list, n, std::make_shared<SortedListWriter::Order>(writer.TakeOrder()));
                    while (const auto e = reader->Next())
                        seen.push_back(e->toByteArray());
                    EXPECT_TRUE(reader->ErrorText().isEmpty());
                } else {
                    // Finish passes each entry to the callback in sorted order. A view owns no
                    // bytes, so each one is copied before it is kept.
                    ASSERT_EQ(
                        writer.Finish([&](QByteArrayView e) { seen.push_back(e.toByteArray()); }),
                        SortedListWriter::Result::Written);
                }
                const std::vector<int> expected = ReferenceOrder(dates);
                ASSERT_EQ(seen.size(), std::size_t(n));
                // The comparison is with full entries in the cut mode as well, so what was left
                // off in the file must be filled in again on reading.
                for (int r = 1; r <= n; ++r)
                    ASSERT_EQ(seen[r - 1],
                              Entry(DateText(dates[expected[r - 1] - 1]).value(), expected[r - 1]))
                        << r;
                // Only this mode puts the file itself in order, so only here can it be read back
                // by place.
                if (!orderWhenRead) {
                    EXPECT_EQ(Ids(n), expected) << n;
                    for (int r = 1; r <= n; ++r)
                        ASSERT_EQ(list.Read(r), seen[r - 1]) << r;
                }
                if (!overOlder) {
                    EXPECT_EQ(list.File().size(), qint64(n) * length);
                }
                // WriteList numbered the older entries by place, so the two survivors still carry
                // the ids n + 1 and n + 2.
                for (int r = n + 1; overOlder && r <= n + 2; ++r)
                    EXPECT_EQ(list.Read(r), Entry("Dec311999", r)) << "past the list";
            }
}

// Entries that are not those announced (another day, one too many, one too few) are told apart
// from a failed write, so the scan can say the file changed under it.
TEST_F(ScratchTest, EntriesOtherThanThoseAnnouncedAreToldApart) {
    WriteList({});
    // Plain numbers are enough: the writer compares the day passed to Append with these and
    // accepts an entry whose own date text says something else.
    const std::vector<qint32> days{10, 20};
    using R = SortedListWriter::Result;
    {
        SortedListWriter writer(list, days);
        EXPECT_EQ(writer.Append(Entry("Jan011997", 1), 11), R::NotAsGiven);
    }
    {
        SortedListWriter writer(list, days);
        EXPECT_EQ(writer.Append(Entry("Jan011997", 1), 10), R::Written);
        // A missing entry can only be noticed at the end, so here it is Finish that reports it.
        EXPECT_EQ(writer.Finish(), R::NotAsGiven);
    }
    {
        SortedListWriter writer(list, days);
        EXPECT_EQ(writer.Append(Entry("Jan011997", 1), 10), R::Written);
        EXPECT_EQ(writer.Append(Entry("Jan011997", 2), 20), R::Written);
        // Day 20 itself was announced, so it is the count that is refused here, already by Append.
        EXPECT_EQ(writer.Append(Entry("Jan011997", 3), 20), R::NotAsGiven);
    }
}

// A run holds its scratch files while it uses them, also once a sort has put a new file in the
// list file's place, so another start's clean-up of what a kill left (however old the files
// look) passes them over.
TEST_F(ScratchTest, ScratchFilesInUseAreHeldAgainstTheCleanUpOfKilledRuns) {
    ScratchFiles scratch;
    ASSERT_TRUE(CreateScratchFile(scratch, ScratchKind::ListFile, TempFolderPath(), dialogs));
    ASSERT_TRUE(CreateScratchFile(scratch, ScratchKind::WorkingCopy, TempFolderPath(), dialogs));
    // Far enough out of order that the sort writes the entries to a new file.
    constexpr int n = 3000;
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(scratch.ListFile.file.Write(
            i + 1, Entry(DateText(QDate(1996, 1, 1).addDays(n - i)).value(), i + 1)));
    struct stat unsorted {};
    ASSERT_EQ(::stat(QFile::encodeName(scratch.ListFile.path).constData(), &unsorted), 0);
    ASSERT_TRUE(SortListFile(scratch.ListFile.file, n, Today));
    struct stat sorted {};
    ASSERT_EQ(::stat(QFile::encodeName(scratch.ListFile.path).constData(), &sorted), 0);
    ASSERT_NE(sorted.st_ino, unsorted.st_ino) << "the sort gathered into a new file";
    ASSERT_TRUE(AgeFile(scratch.ListFile.path));
    ASSERT_TRUE(AgeFile(scratch.WorkingCopy.path));
    EXPECT_EQ(RemoveLeftScratchFiles(TempFolderPath(), {}), 0);
    EXPECT_EQ(QDir(TempFolderPath()).entryList(QDir::Files).size(), 2);
    // Let go, they are what a killed run leaves.
    scratch.ListFile.file.Close();
    scratch.WorkingCopy.file.Close();
    EXPECT_EQ(RemoveLeftScratchFiles(TempFolderPath(), {}), 2);
}
