#include "Classify.h"
#include "DialogService.h"
#include "EventFiles.h"
#include "FailingFileWriter.h"
#include "HiddenTexts.h"
#include "SaveWorkingCopy.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <QDir>

class SaveWorkingCopyTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        ASSERT_TRUE(
            CreateScratchFile(scratch_, ScratchKind::WorkingCopy, TempFolderPath(), dialogs_));
        // Five events, of which the editor uses only the first three; the rest are left from
        // an earlier file.
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(WorkingCopy().Write(
                i + 2,
                Event("Jan051997", Yearly, qint16(i), "event " + QByteArray::number(i)).ToBytes()));
    }
    void TearDown() override {
        DeleteScratchFile(scratch_.WorkingCopy);
        IsolatedTest::TearDown();
    }

    RecordFile& WorkingCopy() { return scratch_.WorkingCopy.file; }
    QByteArray FirstRecords(qint64 n) {
        QByteArray bytes;
        for (qint64 r = 1; r <= n; ++r)
            bytes += WorkingCopy().Read(r).value_or(QByteArray());
        return bytes;
    }
    QString Save(qint64 count, const QString& path,
                 FileReplacement::Target target = FileReplacement::Target::MayBeNew,
                 FileWriter& writer = FileWriter::System()) {
        QString error;
        return SaveWorkingCopy(WorkingCopy(), count, path, target, &error, writer)
                   ? QString()
                   : (error.isEmpty() ? QStringLiteral("?") : error);
    }
    // The files of the test's folder: what a save may leave behind.
    QStringList Files() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    ScriptedDialogs dialogs_{AppTitle()};
    ScratchFiles scratch_;
};

TEST_F(SaveWorkingCopyTest, WritesTheHeaderAndTheEventsInUseOnly) {
    // The system copies file to file; any other writer by reads and writes of its own.
    FailingFileWriter neverFails;
    for (FileWriter* writer : {&FileWriter::System(), static_cast<FileWriter*>(&neverFails)})
        for (qint64 count : {3, 0}) {
            const QString path = PathOf(QStringLiteral("saved%1.tms").arg(count));
            QFile::remove(path);
            EXPECT_EQ(Save(count, path, FileReplacement::Target::MayBeNew, *writer), QString());
            const QByteArray saved = ReadFile(path);
            EXPECT_EQ(saved.size(), (count + 1) * EventRecordSize);
            EXPECT_EQ(saved, FirstRecords(count + 1));
            EXPECT_EQ(ClassifyEventFile(path), FileKind::Current);
        }
    EXPECT_EQ(neverFails.written, 4 * EventRecordSize + EventRecordSize);
    // Records written since the last flush are saved too, and the working copy stays usable.
    const QByteArray changed = Event("Feb011990", Once, 1, "changed").ToBytes();
    ASSERT_TRUE(WorkingCopy().Write(3, changed));
    const QString path = WriteFile(QStringLiteral("old.tms"), "old content");
    EXPECT_EQ(Save(3, path), QString());
    EXPECT_EQ(ReadFile(path).mid(2 * EventRecordSize, EventRecordSize), changed);
    EXPECT_EQ(WorkingCopy().Read(3), changed);
}

TEST_F(SaveWorkingCopyTest, AFailedSaveLeavesTheFileAsItWasAndNothingBehind) {
    const QString path = WriteFile(QStringLiteral("events.tms"), "old content");
    const QStringList before = Files();

    EXPECT_EQ(Save(3, path, FileReplacement::Target::MustBeNew), "File exists");

    FailingFileWriter full;
    full.failAfterBytes = EventRecordSize;
    EXPECT_EQ(Save(3, path, FileReplacement::Target::MayBeNew, full), "No space left on device");
    FailingFileWriter noSync;
    noSync.syncError = EIO;
    EXPECT_EQ(Save(3, path, FileReplacement::Target::MayBeNew, noSync), "Input/output error");

    // The working copy holds six records, not the hundred the count asks for.
    EXPECT_EQ(Save(99, path), "Input past end of file");

    EXPECT_EQ(ReadFile(path), QByteArray("old content"));
    EXPECT_EQ(Files(), before);
}
