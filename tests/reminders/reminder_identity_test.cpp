// The events' identities through the load: the clean-up's removals, the rewrite of every load,
// and the export's UIDs, with and without the side file.

#include "Clock.h"
#include "Doubles.h"
#include "EventFiles.h"
#include "EventIdentities.h"
#include "HiddenTexts.h"
#include "ICalendar.h"
#include "IdentityTexts.h"
#include "ReminderEngine.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "SilentView.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

class LoadIdentityTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        ASSERT_TRUE(CreateScratchFile(scratch, ScratchKind::ListFile, TempFolderPath(), dialogs));
    }
    void TearDown() override {
        DeleteScratchFile(scratch.ListFile);
        IsolatedTest::TearDown();
    }
    bool Load(const QString& path) {
        ScanSettings settings;
        settings.confirmCleanUp = false;
        return engine.ScanEventFile(path, settings).outcome == ScanOutcome::Loaded;
    }
    std::vector<QByteArray> Ids(const QString& path) {
        const auto read = ReadIdentities(path);
        EXPECT_TRUE(read);
        return read ? IdentityTexts(read->ids) : std::vector<QByteArray>{};
    }
    // Each exported event's UID stem, in the file's order.
    std::vector<QByteArray> Uids(const QString& path) {
        std::vector<QByteArray> uids;
        QString error;
        EXPECT_TRUE(ForEachCalendarEvent(
            path, QDateTime(clock.Today(), QTime(9, 0)),
            [&](const CalendarEvent& event) {
                uids.push_back(event.uid);
                return true;
            },
            &error))
            << error.toStdString();
        return uids;
    }
    static ino_t Inode(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }

    FixedClock clock{QDate(1997, 7, 15)};
    ScriptedDialogs dialogs{AppTitle()};
    CountingBeeper beeper;
    SilentView view;
    ScratchFiles scratch;
    ReminderEngine engine{clock, dialogs, beeper, view, scratch};

    // Record 1 goes at the clean-up today; 2 is switched off; 3 and 4 are identical.
    const EventRecord dentist = Event("Jul151997", Once, 0, "Dentist", {.CleanUp = 1});
    const EventRecord choir = Event("Jul151997", Weekly, 0, "Choir", {.Enabled = 0});
    const EventRecord anna = Event("Jul181985", Yearly, 7, "Anna's birthday");
    const EventRecord pat = Event("Dec011978", Yearly, 3, "Pat's birthday");
};

TEST_F(LoadIdentityTest, TheCleanUpAndTheRewriteKeepEveryOtherIdentity) {
    const QString path =
        WriteFile(QStringLiteral("events.tms"), FileOf({dentist, choir, anna, pat, pat}));
    // What the export called the events before they had identities.
    const std::vector<QByteArray> before = Uids(path);
    const QByteArray annaStem = IdentityStem(anna.ToBytes());
    const QByteArray patStem = IdentityStem(pat.ToBytes());
    ASSERT_EQ(before, (std::vector<QByteArray>{IdentityStem(dentist.ToBytes()), annaStem, patStem,
                                               patStem + "-2"}));

    ASSERT_TRUE(Load(path));
    ASSERT_EQ(ReadFile(path), FileOf({choir, anna, pat, pat}));
    const std::vector<QByteArray> ids = Ids(path);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(std::vector<QByteArray>(ids.begin() + 1, ids.end()),
              (std::vector<QByteArray>{annaStem, patStem, patStem + "-2"}));
    EXPECT_EQ(Uids(path), std::vector<QByteArray>(ids.begin() + 1, ids.end()));

    // A load that cleans nothing rewrites the file but leaves the side file as it is.
    const QString side = IdentityFilePath(path);
    const ino_t sideInode = Inode(side);
    const ino_t fileInode = Inode(path);
    ASSERT_TRUE(Load(path));
    EXPECT_NE(Inode(path), fileInode) << "the file was rewritten";
    EXPECT_EQ(Inode(side), sideInode);
    EXPECT_EQ(Ids(path), ids);
}

TEST_F(LoadIdentityTest, TheCleanUpCopiesTheOthersIdentitiesFromTheSideFile) {
    const std::vector<EventRecord> events = {anna, dentist, choir, pat, dentist, pat};
    const QString path = WriteFile(QStringLiteral("events.tms"), FileOf(events));
    std::vector<EventMark> marks;
    for (const EventRecord& e : events)
        marks.push_back(MarkOf(e.ToBytes()));
    std::vector<QByteArray> ids;
    for (char c : QByteArray("abcdef"))
        ids.push_back(QByteArray(32, c));
    ASSERT_TRUE(WriteIdentities(path, {marks, IdentitiesOf(ids)}));

    ASSERT_TRUE(Load(path));
    ASSERT_EQ(ReadFile(path), FileOf({anna, choir, pat, pat}));
    EXPECT_EQ(Ids(path), (std::vector<QByteArray>{ids[0], ids[2], ids[3], ids[5]}));
    EXPECT_EQ(Uids(path), (std::vector<QByteArray>{ids[0], ids[3], ids[5]}));

    // Another program edits Pat's first message in place and adds a copy of Anna's: the load
    // matches the events to the side file again.
    const EventRecord patEdited = Event("Dec011978", Yearly, 3, "Pat's 50th");
    WriteFile(QStringLiteral("events.tms"), FileOf({anna, choir, patEdited, pat, anna}));
    ASSERT_TRUE(Load(path));
    EXPECT_EQ(Ids(path), (std::vector<QByteArray>{ids[0], ids[2], ids[3], ids[5],
                                                  IdentityStem(anna.ToBytes())}));
}

// Large enough for the export's threads, with copies of one event among the others.
TEST_F(LoadIdentityTest, ALargeExportNamesEveryEventByItsIdentityWithAndWithoutTheSideFile) {
    std::vector<EventRecord> events;
    for (int i = 0; i < 1200; ++i)
        events.push_back(
            i % 10 == 3 ? pat : Event("Jul181985", Yearly, 7, "event " + QByteArray::number(i)));
    const QString path = WriteFile(QStringLiteral("events.tms"), FileOf(events));
    const auto exported = [&] {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString error;
        EXPECT_TRUE(WriteICalendar(path, out, QDateTime(clock.Today(), QTime(9, 0)), &error))
            << error.toStdString();
        std::vector<QByteArray> uids;
        for (const QByteArray& line : out.data().split('\n'))
            if (line.startsWith("UID:"))
                uids.push_back(line.sliced(4, line.indexOf('@') - 4));
        return uids;
    };
    const std::vector<QByteArray> byContent = exported();
    ASSERT_EQ(byContent.size(), events.size());
    EXPECT_EQ(byContent[13], IdentityStem(pat.ToBytes()) + "-2");
    EXPECT_EQ(Uids(path), byContent);

    ASSERT_TRUE(Load(path));
    std::vector<QByteArray> ids = Ids(path);
    EXPECT_EQ(ids, byContent) << "the first identities are the names by content";
    // Other identities in the side file are what both ways of the export give.
    std::vector<EventMark> marks;
    for (const EventRecord& e : events)
        marks.push_back(MarkOf(e.ToBytes()));
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = QByteArray::number(qulonglong(i), 16).rightJustified(32, '0');
    ASSERT_TRUE(WriteIdentities(path, {marks, IdentitiesOf(ids)}));
    EXPECT_EQ(exported(), ids);
    EXPECT_EQ(Uids(path), ids);
}

TEST_F(LoadIdentityTest, TheExportNamesEventsByTheirIdentityAndByContentWithoutOne) {
    const QString path = WriteFile(QStringLiteral("events.tms"), FileOf({anna, pat}));
    ASSERT_TRUE(Load(path));
    const std::vector<QByteArray> ids = Ids(path);
    // Another program edits Anna's message in place and adds a copy of Pat's.
    const EventRecord annaEdited = Event("Jul181985", Yearly, 7, "Anna's 40th birthday");
    WriteFile(QStringLiteral("events.tms"), FileOf({annaEdited, pat, pat}));
    const std::vector<QByteArray> uids = Uids(path);
    ASSERT_EQ(uids.size(), 3u);
    EXPECT_EQ(uids[0], ids[0]) << "changed in place with the same date";
    EXPECT_EQ(uids[1], ids[1]);
    EXPECT_EQ(uids[2], ids[1] + "-2");

    // Without the side file the events are named by their content, as they always were.
    ASSERT_TRUE(QFile::remove(IdentityFilePath(path)));
    const QByteArray patStem = IdentityStem(pat.ToBytes());
    EXPECT_EQ(Uids(path), (std::vector<QByteArray>{IdentityStem(annaEdited.ToBytes()), patStem,
                                                   patStem + "-2"}));
}

} // namespace
