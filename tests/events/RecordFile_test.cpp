/*
 * Checks a file of fixed-length records, addressed by numbers from 1, against real files in the
 * test's own folder. A test opens a RecordFile with a record length and a mode, writes and reads
 * through it, then compares what Read returns or the raw bytes found under the path. After single
 * writes the tests close or flush the file before they look at it by path. Refusals come back as
 * false or an empty optional.
 */
#include "EventRecord.h"
#include "FileSizeLimit.h"
#include "RecordFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

class RecordFileTest : public IsolatedTest {};

namespace {
// One repeated byte per record makes a mix-up between records show as a wrong letter.
QByteArray Record(char fill, qint64 length = EventRecordSize) {
    return QByteArray(length, fill);
}
} // namespace

TEST_F(RecordFileTest, ReadsAndWritesRecordsByNumber) {
    const QString path = PathOf("events.tms");
    RecordFile file(EventRecordSize);
    ASSERT_TRUE(file.Open(path, RecordFile::Mode::ReadWrite));
    EXPECT_EQ(file.Count(), 0);
    ASSERT_TRUE(file.Write(1, Record('a')));
    ASSERT_TRUE(file.Write(2, Record('b')));
    // Going back to record 1 after record 2 shows that the number, not the order of writing,
    // decides the place; the count stays at 2.
    ASSERT_TRUE(file.Write(1, Record('c')));
    EXPECT_EQ(file.Read(2), Record('b'));
    EXPECT_EQ(file.Read(1), Record('c'));
    EXPECT_EQ(file.Count(), 2);
    file.Close();
    EXPECT_EQ(ReadFile(path), Record('c') + Record('b'));
}

TEST_F(RecordFileTest, WritingBeyondTheEndExtendsTheFile) {
    const QString path = PathOf("gap.tms");
    RecordFile file(ListEntrySize);
    ASSERT_TRUE(file.Open(path, RecordFile::Mode::ReadWrite));
    ASSERT_TRUE(file.Write(4, Record('z', ListEntrySize)));
    // The size is asked of the file system by path, which cannot see bytes still buffered in the
    // open file.
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(QFileInfo(path).size(), 4 * ListEntrySize);
    EXPECT_EQ(file.Count(), 4);
    EXPECT_EQ(file.Read(4), Record('z', ListEntrySize));
    EXPECT_EQ(file.Read(2), QByteArray(ListEntrySize, '\0'));
}

// A run that does not fit leaves the file as it was: what it partly overwrote is put back, be
// that written records or a hole (read, or, for a run said to land on one, made again), and the
// file is cut back to its length.
TEST_F(RecordFileTest, ARunThatDoesNotFitLeavesTheFileAsItWas) {
    constexpr qint64 L = 16;
    struct Case {
        const char* name;
        bool writtenThere, onHole;
    } cases[] = {{"over records", true, false},
                 {"over a hole, read", false, false},
                 {"over a hole, made again", false, true}};
    for (const auto& c : cases) {
        const QString path = PathOf(QStringLiteral("run.tmp"));
        QFile::remove(path);
        RecordFile file(L);
        ASSERT_TRUE(file.Open(path, RecordFile::Mode::ReadWrite)) << c.name;
        ASSERT_TRUE(file.WriteRun(1, Record('a', 2 * L)));
        // Records 3 and 4 get either real bytes or, by growing the file from 32 to 64 bytes, a
        // hole that reads as zeros.
        if (c.writtenThere)
            ASSERT_TRUE(file.WriteRun(3, Record('b', 2 * L)));
        else
            ASSERT_EQ(::ftruncate(file.File().handle(), 4 * L), 0);
        const QByteArray before = ReadFile(path);
        {
            // The limit is 4 * 16 + 8 = 72 bytes. The run starts at byte 32 and would end at 80,
            // so it can overwrite records 3 and 4 and half of record 5 before it fails. The block
            // ends the limit before the later write to record 5.
            const FileSizeLimit full(4 * L + L / 2);
            const QByteArray run = Record('n', 3 * L);
            EXPECT_FALSE(c.onHole ? file.WriteRunOnHole(3, run) : file.WriteRun(3, run)) << c.name;
        }
        EXPECT_EQ(ReadFile(path), before) << c.name;
        // With the file cut back to 64 bytes, record 5 starts exactly at its end, so nothing is
        // there to be overwritten.
        EXPECT_TRUE(file.WriteRunOnHole(5, Record('c', L))) << c.name;
        EXPECT_EQ(file.Read(5), Record('c', L)) << c.name;
    }
}

TEST_F(RecordFileTest, RefusesRecordsThatAreNotThere) {
    const QString path = WriteFile("short.tms", Record('x') + QByteArray(600, 'y'));
    RecordFile file(EventRecordSize);
    ASSERT_TRUE(file.Open(path, RecordFile::Mode::Read));
    // Count alone therefore does not promise that the last record can be read; callers still have
    // to check Read's result.
    EXPECT_EQ(file.Count(), 2) << "a fragment of more than half a record counts";
    EXPECT_FALSE(file.Read(2).has_value()) << "but it cannot be read as a whole record";
    EXPECT_FALSE(file.ErrorText().isEmpty());
    EXPECT_FALSE(file.Read(3).has_value());
    EXPECT_FALSE(file.Read(0).has_value());
    EXPECT_FALSE(file.Read(-1).has_value());
    EXPECT_EQ(file.Read(1), Record('x')) << "a failed read leaves the file usable";
    EXPECT_FALSE(file.Write(1, Record('q'))) << "opened for reading only";
    file.Close();
    EXPECT_EQ(ReadFile(path), Record('x') + QByteArray(600, 'y'));
}

TEST_F(RecordFileTest, RefusesRecordsOfTheWrongLength) {
    RecordFile file(EventRecordSize);
    ASSERT_TRUE(file.Open(PathOf("len.tms"), RecordFile::Mode::ReadWrite));
    EXPECT_FALSE(file.Write(1, Record('a', 1018)));
    EXPECT_FALSE(file.Write(1, Record('a', 1020)));
    EXPECT_FALSE(file.Write(0, Record('a')));
    EXPECT_EQ(file.Count(), 0);
}

TEST_F(RecordFileTest, OpenModesKeepOrReplaceTheContent) {
    const QString path = WriteFile("modes.tms", Record('k'));
    {
        // Each mode gets its own block, so the first file object is gone before the second opens
        // the same path.
        RecordFile file(EventRecordSize);
        ASSERT_TRUE(file.Open(path, RecordFile::Mode::ReadWrite));
        EXPECT_EQ(file.Read(1), Record('k'));
    }
    {
        RecordFile file(EventRecordSize);
        ASSERT_TRUE(file.Open(path, RecordFile::Mode::Replace));
        EXPECT_EQ(file.Count(), 0);
    }
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(RecordFileTest, FailsToOpenWithTheSystemsText) {
    const QString notThere = PathOf("missing.tms");
    // This path leads through a plain file as if it were a folder, so even the modes that may
    // create a file cannot open it.
    const QString underFile = WriteFile("plain", "x") + "/inside.tms";
    // On Linux the bare open call accepts a folder for reading, so this refusal has to come from a
    // layer above it.
    ASSERT_TRUE(QDir().mkpath(PathOf("folder.tms")));
    struct Case {
        QString path;
        RecordFile::Mode mode;
    };
    const Case cases[] = {{notThere, RecordFile::Mode::Read},
                          {underFile, RecordFile::Mode::ReadWrite},
                          {underFile, RecordFile::Mode::Replace},
                          {PathOf("folder.tms"), RecordFile::Mode::Read}};
    for (const Case& c : cases) {
        RecordFile file(EventRecordSize);
        EXPECT_FALSE(file.Open(c.path, c.mode)) << c.path.toStdString();
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(file.ErrorText().isEmpty());
        EXPECT_FALSE(file.Read(1).has_value());
        EXPECT_FALSE(file.Write(1, Record('a')));
    }
    EXPECT_FALSE(QFileInfo::exists(notThere)) << "reading must not create the file";
}
