// The events' identities through the editor: its record commands move them with their events,
// a new event and a duplicate get new ones, and Save writes them beside the file.

#include "AppSettings.h"
#include "Clock.h"
#include "Doubles.h"
#include "EditorCore.h"
#include "EditorDoubles.h"
#include "EventFiles.h"
#include "EventIdentities.h"
#include "HiddenTexts.h"
#include "IdentityTexts.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <QFile>
#include <memory>
#include <set>

namespace {

// The tests run a real EditorCore against doubles and files on disk. Open gives each event a
// recognisable identity, and Ids reads back what a save left beside a file.
class EditorIdentityTest : public IsolatedTest {
protected:
    EditorCore& Open(const std::vector<EventRecord>& events) {
        path_ = WriteFile(QStringLiteral("e.tms"), FileOf(events));
        std::vector<EventMark> marks;
        for (const EventRecord& e : events)
            marks.push_back(MarkOf(e.ToBytes()));
        std::vector<QByteArray> ids;
        // The identities are 32 equal letters counted from 'a': event 1 has Id('a') and event 5
        // has Id('e').
        for (std::size_t i = 0; i < events.size(); ++i)
            ids.push_back(QByteArray(32, char('a' + i)));
        // The identities must lie beside the file before Load, as the tests expect the editor to
        // carry them from there on.
        EXPECT_TRUE(WriteIdentities(path_, {marks, IdentitiesOf(ids)}));
        core_ = std::make_unique<EditorCore>(EditorServices{clock_,
                                                            dialogs_,
                                                            beeper_,
                                                            settings_,
                                                            TempFolderPath(),
                                                            {},
                                                            nullptr,
                                                            {},
                                                            nullptr,
                                                            {},
                                                            {}},
                                             view_);
        EXPECT_TRUE(core_->Load(path_));
        EXPECT_EQ(core_->EventCount(), qint32(events.size()));
        return *core_;
    }
    std::vector<QByteArray> Ids(const QString& path) {
        // A failed read is reported by EXPECT and gives an empty list, because the ASSERT macros
        // cannot be used in a function that returns a value.
        const auto read = ReadIdentities(path);
        EXPECT_TRUE(read);
        return read ? IdentityTexts(read->ids) : std::vector<QByteArray>{};
    }
    static QByteArray Id(char c) { return QByteArray(32, c); }

    FixedClock clock_{QDate(1996, 1, 15)};
    ScriptedDialogs dialogs_{AppTitle()};
    CountingBeeper beeper_;
    AppSettingsValues settings_;
    RecordingEditorView view_;
    // Declared after the doubles and the view, so it is destroyed before them and does not outlive
    // what it was built on.
    std::unique_ptr<EditorCore> core_;
    QString path_;
    const std::vector<EventRecord> five = {
        Event("Jan051997", Yearly, 3, "Mom's birthday"), Event("Feb101997", Monthly, 0, "Dentist"),
        Event("Mar011997", Once, 7, "Party"), Event("Apr011997", Daily, 1, "Car"),
        Event("May011997", Yearly, 1, "Kim")};
};

TEST_F(EditorIdentityTest, ASaveThatDeletesOneAndEditsAnotherKeepsEveryOtherIdentity) {
    EditorCore& core = Open(five);
    // Every field of event 4 changed, then event 2 deleted: the ones after it move up.
    core.SetPosition(4);
    core.SetDate(QStringLiteral("12/24/1999"));
    core.SetMessage(QStringLiteral("Car, at the garage"));
    core.SetActivate(Yearly);
    core.SetWarn(9);
    core.Update();
    core.SetPosition(2);
    core.RecordDelete();
    core.FileSave(false);
    // The text after << is evaluated only when the check fails, so Messages()[0] is not reached on
    // an empty list.
    ASSERT_TRUE(dialogs_.Messages().empty()) << dialogs_.Messages()[0].message.text.toStdString();
    // Id('b') went with event 2. The edited event, now third, still has Id('d') although every
    // field of its record is different.
    EXPECT_EQ(Ids(path_), (std::vector<QByteArray>{Id('a'), Id('c'), Id('d'), Id('e')}));

    // Save As to another file: the copy carries the same identities beside it.
    const QString other = PathOf(QStringLiteral("copy.tms"));
    dialogs_.ThenChoose(other);
    core.FileSave(true);
    EXPECT_EQ(Ids(other), Ids(path_));
}

TEST_F(EditorIdentityTest, ADuplicateAndANewEventGetIdentitiesOfTheirOwn) {
    EditorCore& core = Open(five);
    core.SetPosition(1);
    core.RecordDuplicate();
    core.RecordNew();
    core.SetDate(QStringLiteral("06/01/1997"));
    core.SetMessage(QStringLiteral("New one"));
    core.Update();
    // Event 5 deleted: the duplicate and the new one move up with their identities.
    core.SetPosition(5);
    core.RecordDelete();
    core.FileSave(false);
    const std::vector<QByteArray> ids = Ids(path_);
    // Five events, the duplicate and the new one, less the deleted event, make six. ASSERT stops
    // here on a shorter list, which begin() + 4 and ids[4] would overrun.
    ASSERT_EQ(ids.size(), 6u);
    EXPECT_EQ(std::vector<QByteArray>(ids.begin(), ids.begin() + 4),
              (std::vector<QByteArray>{Id('a'), Id('b'), Id('c'), Id('d')}));
    // The duplicate's identity is derived from the bytes of the record it copies, and so differs
    // from Id('a'), which Open gave to event 1.
    EXPECT_EQ(ids[4], IdentityStem(five[0].ToBytes())) << "the duplicate of event 1";
    // A set drops equal values, so the sizes match only when all six identities differ. That also
    // covers the new event's, whose value is not fixed here.
    EXPECT_EQ(std::set<QByteArray>(ids.begin(), ids.end()).size(), ids.size());
}

} // namespace
