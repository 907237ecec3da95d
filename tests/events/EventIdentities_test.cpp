// The events' identities beside their file: matching a side file to a file another program
// changed, new identities in the export's old form, the side file's damage and links, and the
// changes of the tool following the events.

#include "EventChange.h"
#include "EventFiles.h"
#include "EventIdentities.h"
#include "EventRecord.h"
#include "IdentityTexts.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The marks come out in the order of the events, one for each, so place i here belongs to event i
// of the file. The matching leans on that order when it compares places.
std::vector<EventMark> MarksOf(const std::vector<EventRecord>& events) {
    std::vector<EventMark> marks;
    for (const EventRecord& e : events)
        marks.push_back(MarkOf(e.ToBytes()));
    return marks;
}

// Builds what a side file holds: two lists side by side, where mark i and identity i belong to the
// same event. Both arguments must therefore have the same length, and the identities must be given
// in the order of the events.
StoredIdentities Stored(const std::vector<EventRecord>& events,
                        const std::vector<QByteArray>& ids) {
    return {MarksOf(events), IdentitiesOf(ids)};
}

// Four events that differ from one another in date and message, so no two have the same record. C
// and D share their repetition and warning, so their dates and messages are what tells them apart.
const EventRecord A = Event("Mar152027", Yearly, 7, "Dentist");
const EventRecord B = Event("Apr011990", Monthly, 0, "Rent");
const EventRecord C = Event("May011980", Yearly, 3, "Pat's birthday");
const EventRecord D = Event("Jun011980", Yearly, 3, "Kim's birthday");

// An identity of 32 equal characters, the length of a stem without a number. Called with 'a' to
// 'd' it also stays within the hexadecimal digits that stems are made of.
QByteArray Id(char c) {
    return QByteArray(32, c);
}

// Two rules are tried here. An unchanged record keeps its identity wherever it went, and a changed
// one keeps it if it stands in its old place with its old date. With the place or the date changed
// as well, nothing ties it to the old event and it counts as new.
TEST(MatchIdentities, KeepsWhatCanBeRecognisedAndOnlyThat) {
    const EventRecord aEdited = Event("Mar152027", Yearly, 7, "Dentist, 3 pm");
    const EventRecord aMoved = Event("Mar162027", Yearly, 7, "Dentist, 3 pm");
    // A stands in the list twice, with identities a and d, so that the matching has to tell
    // identical records apart by their order. Three A's afterwards take a, then d, and the third
    // is left as new.
    const StoredIdentities before = Stored({A, B, C, A}, {Id('a'), Id('b'), Id('c'), Id('d')});
    struct Case {
        const char* name;
        std::vector<EventRecord> now;
        std::vector<QByteArray> ids; // empty: a new one
    } cases[] = {
        {"the same records", {A, B, C, A}, {Id('a'), Id('b'), Id('c'), Id('d')}},
        {"one removed in the middle", {A, C, A}, {Id('a'), Id('c'), Id('d')}},
        {"put in another order", {C, A, B, A}, {Id('c'), Id('a'), Id('b'), Id('d')}},
        {"identical ones matched in order, the extra one new",
         {A, A, A, B, C},
         {Id('a'), Id('d'), {}, Id('b'), Id('c')}},
        {"changed in place, same date", {aEdited, B, C, A}, {Id('a'), Id('b'), Id('c'), Id('d')}},
        {"changed in place, another date", {aMoved, B, C, A}, {{}, Id('b'), Id('c'), Id('d')}},
        {"changed and moved", {B, aEdited, C, A}, {Id('b'), {}, Id('c'), Id('d')}},
        {"another event in its place", {D, B, C, A}, {{}, Id('b'), Id('c'), Id('d')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An event without a match has an identity that is not known yet, and its text is empty.
        // That is why an empty entry in the table stands for a new one.
        EXPECT_EQ(IdentityTexts(MatchIdentities(&before, MarksOf(c.now))), c.ids);
    }
    // Without stored identities there is nothing to match, so both events come back as new: two
    // empty texts.
    EXPECT_EQ(IdentityTexts(MatchIdentities(nullptr, MarksOf({A, B}))), std::vector<QByteArray>(2));
}

TEST(FillNewIdentities, NamesNewEventsAsTheExportAlwaysDidAndNeverTwice) {
    // The same event as A but for its switch. It shares A's stem, so the two compete for the same
    // numbers.
    const EventRecord off = Event("Mar152027", Yearly, 7, "Dentist", {.Enabled = 0});
    const std::vector<EventRecord> events = {off, A, B, A, A};
    const auto recordOf = [&](qsizetype i) { return std::optional(events[i].ToBytes()); };
    const QByteArray stem = IdentityStem(A.ToBytes());
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                    .match(QString::fromLatin1(stem))
                    .hasMatch());
    EXPECT_EQ(stem, IdentityStem(off.ToBytes())) << "the switches are not part of the stem";

    // All new: the enabled ones numbered among themselves, the one switched off after them.
    std::vector<EventIdentity> ids(events.size());
    FillNewIdentities(ids, recordOf);
    // The first to take a stem gets it bare and the next ones get -2, -3 and so on. The enabled
    // A's at places 1, 3 and 4 take the stem, -2 and -3; the one switched off at place 0 comes
    // last with -4. B has a stem of its own and uses up none of these numbers.
    EXPECT_EQ(IdentityTexts(ids),
              (std::vector<QByteArray>{stem + "-4", stem, IdentityStem(B.ToBytes()), stem + "-2",
                                       stem + "-3"}));

    // A copy of an event whose stem is taken gets a number no other has.
    std::vector<EventIdentity> some = IdentitiesOf({{}, stem + "-2", Id('b'), stem, {}});
    // Places 0 and 4 are empty, while the stem and -2 are taken. The enabled event at place 4 goes
    // first and finds -3 free, which leaves -4 for the one switched off at place 0.
    FillNewIdentities(some, recordOf);
    EXPECT_EQ(some[4].Text(), stem + "-3");
    EXPECT_EQ(some[0].Text(), stem + "-4");

    // One that cannot be read gets a name of the same form all the same.
    std::vector<EventIdentity> unread(1);
    // The reader gives no record, so there are no bytes to make a stem from. The event must still
    // end up with a name of 32 characters, not with an empty one.
    FillNewIdentities(unread, [](qsizetype) { return std::optional<QByteArray>(); });
    EXPECT_EQ(unread[0].Text().size(), 32);
}

class IdentityFileTest : public IsolatedTest {};

// The new identities made a record at a time are those FillNewIdentities gives the whole list.
TEST_F(IdentityFileTest, NewIdentitiesMadeInTheFilesOrderAreThoseOfTheWholeList) {
    const EventRecord off = Event("Mar152027", Yearly, 7, "Dentist", {.Enabled = 0});
    // Two whose stems are made of the same bytes, cut in another place.
    const EventRecord one = Event("Mar152027", Monthly, 0, "2rent");
    const EventRecord twelve = Event("Mar152027", 12, 0, " rent");
    const std::vector<std::vector<EventRecord>> files = {
        {}, {A}, {A, B, C, D}, {off, A, B, A, A}, {B, off, off, B, C, B}, {one, twelve, one}};
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::vector<EventRecord>& events = files[f];
        QFile file(WriteFile(QStringLiteral("events.tms"), FileOf(events)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The count of records includes record 1, the header, so a file of five events has six.
        const qint64 n = qint64(events.size()) + 1;
        std::vector<EventIdentity> whole(events.size());
        FillNewIdentities(whole, EventsOfFile(file));
        NewIdentities fresh;
        // Prepare has to see the whole file before the first call of Of. In the list off, A, B, A,
        // A the first record must be given -4 at once, which depends on three enabled copies that
        // come after it.
        ASSERT_TRUE(fresh.Prepare(file, n)) << f;
        std::vector<EventIdentity> made;
        for (std::size_t i = 0; i < events.size(); ++i)
            made.push_back(fresh.Of(qint64(i), events[i].ToBytes()));
        EXPECT_EQ(IdentityTexts(made), IdentityTexts(whole)) << f;
    }
    // Beside identities the events have already: none taken twice, as FillNewIdentities.
    {
        const std::vector<EventRecord> events = {off, A, B, A, A};
        const QByteArray stem = IdentityStem(A.ToBytes());
        const QByteArray rent = IdentityStem(B.ToBytes());
        QFile file(WriteFile(QStringLiteral("events.tms"), FileOf(events)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // In the third list the event at place 0 already holds the stem of B, though it is no copy
        // of B. B at place 2 must then become that stem with -2, as a name counts as taken whoever
        // holds it.
        for (const std::vector<QByteArray>& have :
             {std::vector<QByteArray>{{}, stem + "-2", Id('b'), stem, {}},
              std::vector<QByteArray>{{}, {}, rent + "-2", Id('a'), {}},
              std::vector<QByteArray>{rent, {}, {}, {}, {}}}) {
            std::vector<EventIdentity> whole = IdentitiesOf(have);
            FillNewIdentities(whole, EventsOfFile(file));
            const std::vector<EventIdentity> given = IdentitiesOf(have);
            NewIdentities fresh;
            ASSERT_TRUE(fresh.Prepare(file, qint64(events.size()) + 1, EnabledEvent, &given));
            // A copy, so the list that was handed to Prepare stays as it was while the gaps are
            // filled here. Of is asked just for events whose identity is not known.
            std::vector<EventIdentity> made = given;
            for (std::size_t i = 0; i < events.size(); ++i)
                if (!made[i].known)
                    made[i] = fresh.Of(qint64(i), events[i].ToBytes());
            EXPECT_EQ(IdentityTexts(made), IdentityTexts(whole))
                << IdentityTexts(whole)[2].toStdString();
        }
    }
    // A file cut short is not taken for one of fewer events.
    QFile cut(WriteFile(QStringLiteral("cut.tms"), FileOf({A, A}).chopped(1)));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    // Header and two events make three records, but the last is one byte short. Prepare must
    // refuse it, since names worked out from part of the events could clash with the rest.
    EXPECT_FALSE(NewIdentities().Prepare(cut, 3));
}

TEST_F(IdentityFileTest, ReadsBackWhatWasWrittenAndTakesDamageForNone) {
    const QString file = WriteFile(QStringLiteral("events.tms"), FileOf({A, B}));
    // The second identity carries a number, so the longer form has to survive writing and reading
    // too.
    const StoredIdentities stored = Stored({A, B}, {Id('a'), Id('b') + "-12"});
    ASSERT_TRUE(WriteIdentities(file, stored));
    const QString side = IdentityFilePath(file);
    EXPECT_TRUE(side.startsWith(PathOf(QStringLiteral("state/tamsel/identities/"))))
        << side.toStdString();
    const auto read = ReadIdentities(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ids, stored.ids);
    EXPECT_EQ(read->marks, stored.marks);
    // Another name of the same file finds it; another file does not.
    ASSERT_TRUE(QFile::link(file, PathOf(QStringLiteral("link.tms"))));
    EXPECT_TRUE(ReadIdentities(PathOf(QStringLiteral("link.tms"))));
    EXPECT_FALSE(ReadIdentities(PathOf(QStringLiteral("other.tms"))));

    const QByteArray whole = ReadFile(side);
    // An empty file, one cut near its start and one that lacks just its last byte. Each is to be
    // taken for no side file at all, not for a shorter list of identities.
    for (const qsizetype cut : {qsizetype(0), qsizetype(10), whole.size() - 1}) {
        QFile out(side);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(whole.first(cut));
        out.close();
        EXPECT_FALSE(ReadIdentities(file)) << cut;
    }
    QByteArray flipped = whole;
    // One bit changed in the middle leaves the length as it was, so the damage has to be noticed
    // from the contents.
    flipped[whole.size() / 2] = char(flipped[whole.size() / 2] ^ 1);
    // WriteFile takes a path below the test's folder, so the folder's path and the slash after it
    // are cut off the full path.
    WriteFile(QFileInfo(side).filePath().mid(dir_.path().size() + 1), flipped);
    EXPECT_FALSE(ReadIdentities(file));
}

TEST_F(IdentityFileTest, ALinkWhereTheSideFileBelongsIsNotWrittenThrough) {
    const QString file = WriteFile(QStringLiteral("events.tms"), FileOf({A}));
    const QString side = IdentityFilePath(file);
    // No side file has been written yet in this test, so the folder for it is made by hand before
    // the link can be put there.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(side).absolutePath()));
    const QString victim = WriteFile(QStringLiteral("victim"), "keep me");
    ASSERT_TRUE(QFile::link(victim, side));
    QString error;
    // The write must fail with a reason given. Following the link would put the identities into a
    // file that has nothing to do with them.
    EXPECT_FALSE(WriteIdentities(file, Stored({A}, {Id('a')}), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadFile(victim), "keep me");
}

class ChangeIdentityTest : public IsolatedTest {
protected:
    std::vector<QByteArray> Ids() {
        const auto read = ReadIdentities(file);
        EXPECT_TRUE(read);
        return read ? IdentityTexts(read->ids) : std::vector<QByteArray>{};
    }
    // Runs one change on the file. The new record is given whatever the old one was, so Replace
    // swaps the entire event. Positions count events from 1; Append is called with 0 and Remove
    // with an empty record, as neither has a use for that value.
    ChangeOutcome Change(EventChange::Kind kind, qint64 position, const EventRecord& record) {
        return ChangeEventFile(file, {kind, position, [&](const EventRecord&) { return record; }},
                               false);
    }
    // Written when the fixture is made, so every test starts with A, B and C and without a side
    // file.
    QString file = WriteFile(QStringLiteral("events.tms"), FileOf({A, B, C}));
};

TEST_F(ChangeIdentityTest, TheToolsChangesFollowTheEvents) {
    // A file without a side file: its events get the stems, as the export named them.
    ASSERT_EQ(
        Change(EventChange::Kind::Replace, 2, Event("Apr011990", Monthly, 0, "Rent, more")).result,
        ChangeOutcome::Result::Done);
    const std::vector<QByteArray> first = Ids();
    EXPECT_EQ(first, (std::vector<QByteArray>{IdentityStem(A.ToBytes()), IdentityStem(B.ToBytes()),
                                              IdentityStem(C.ToBytes())}))
        << "the event changed keeps the name it had before";

    // Another date, another message: still the same event.
    ASSERT_EQ(Change(EventChange::Kind::Replace, 1, Event("Sep092029", Daily, 1, "Gym")).result,
              ChangeOutcome::Result::Done);
    EXPECT_EQ(Ids(), first);

    // A copy of an event added: a new identity, not the original's.
    ASSERT_EQ(Change(EventChange::Kind::Append, 0, C).result, ChangeOutcome::Result::Done);
    // C was added once more, so its stem is taken by the event at place 2 and the copy gets the
    // same stem with -2.
    std::vector<QByteArray> added = Ids();
    ASSERT_EQ(added.size(), 4u);
    EXPECT_EQ(added[3], first[2] + "-2");

    // One removed in the middle: the others keep theirs.
    ASSERT_EQ(Change(EventChange::Kind::Remove, 2, {}).result, ChangeOutcome::Result::Done);
    EXPECT_EQ(Ids(), (std::vector<QByteArray>{first[0], first[2], added[3]}));
}

TEST_F(ChangeIdentityTest, ARewriteByAnotherProgramIsMatchedToTheSideFile) {
    ASSERT_EQ(Change(EventChange::Kind::Append, 0, D).result, ChangeOutcome::Result::Done);
    const std::vector<QByteArray> before = Ids();
    // Another program puts the same records in another order and edits one in place; the next
    // change of ours finds every identity again.
    const EventRecord cEdited = Event("May011980", Yearly, 3, "Pat's 50th birthday");
    // The side file still describes A, B, C, D. B and A are found by their unchanged records, the
    // edited C by its place and date, and D by both; so the first four identities come back in the
    // order B, A, C, D.
    WriteFile(QStringLiteral("events.tms"), FileOf({B, A, cEdited, D}));
    ASSERT_EQ(Change(EventChange::Kind::Append, 0, Event("Jul041990", Yearly, 0, "New")).result,
              ChangeOutcome::Result::Done);
    const std::vector<QByteArray> after = Ids();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(std::vector<QByteArray>(after.begin(), after.begin() + 4),
              (std::vector<QByteArray>{before[1], before[0], before[2], before[3]}));
}

TEST_F(ChangeIdentityTest, ManyChangesInOneStepKeepEveryIdentity) {
    ASSERT_EQ(Change(EventChange::Kind::Append, 0, D).result, ChangeOutcome::Result::Done);
    const std::vector<QByteArray> before = Ids();
    const EventRecord bEdited = Event("Apr011990", Monthly, 0, "Rent, more");
    const EventRecord fromServer = Event("Jul041990", Yearly, 0, "From the server");
    const EventRecord another = Event("Aug011990", Yearly, 0, "Another");
    const auto free = EventIdentity::FromText("0123456789abcdef0123456789abcdef");
    const auto taken = EventIdentity::FromText(before[2]);
    ASSERT_TRUE(free && taken);
    EventEdits edits;
    // The answer has three meanings: no value removes the event, empty bytes leave it as it is,
    // and other bytes replace it. Here A is removed, B replaced, and C and D stay.
    edits.edit = [&](qint64 position, QByteArrayView) -> std::optional<QByteArray> {
        if (position == 1)
            return std::nullopt; // A goes
        return position == 2 ? bEdited.ToBytes() : QByteArray();
    };
    // Added events bring the identity they would like. The first asks for a free one and gets it;
    // the second asks for the one C still holds and must be given another.
    edits.added = {{fromServer.ToBytes(), *free}, {another.ToBytes(), *taken}};
    std::vector<EventIdentity> added;
    ASSERT_EQ(EditEventFile(file, edits, &added).result, ChangeOutcome::Result::Done);
    EXPECT_EQ(ReadFile(file), FileOf({bEdited, C, D, fromServer, another}));
    const std::vector<QByteArray> after = Ids();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(std::vector<QByteArray>(after.begin(), after.begin() + 3),
              (std::vector<QByteArray>{before[1], before[2], before[3]}));
    EXPECT_EQ(after[3], "0123456789abcdef0123456789abcdef") << "the identity given, free";
    EXPECT_NE(after[4], before[2]) << "one taken is not given twice";
    ASSERT_EQ(added.size(), 2u);
    // The list handed back names the identities really given, in the order of the added events, so
    // the caller learns of one that was replaced.
    EXPECT_EQ(added[1].Text(), after[4]);

    // Refused by its check (the file is not as the changes were worked out from): nothing
    // written, neither the file nor its identities.
    const QByteArray bytes = ReadFile(file), side = ReadFile(IdentityFilePath(file));
    // The check sees the stored identities before anything is written. Its refusal ends the step
    // as Busy, and both files must then hold the same bytes as before.
    edits.check = [](const StoredIdentities&) { return false; };
    EXPECT_EQ(EditEventFile(file, edits).result, ChangeOutcome::Result::Busy);
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(ReadFile(IdentityFilePath(file)), side);
}

} // namespace
