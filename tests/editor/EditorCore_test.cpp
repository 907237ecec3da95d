/*
 * Runs EditorCore against scripted dialogs, a recording view, a settable clock and file access
 * that can be made to fail, then checks what the view shows, what the user is told and which bytes
 * reach the disk. An edit passes through three places: the shown fields, the working copy in the
 * temporary folder, and the event file. RecChanged and FileChanged are read after each step to see
 * how far the edit got. The fixture owns one editor at a time together with the doubles it talks
 * to, so faults and scripted answers are set before the call that meets them. Tests that run
 * several cases clear the recorded dialog calls in between.
 */
#include "AppSettings.h"
#include "Clock.h"
#include "Desktop.h"
#include "DialogService.h"
#include "Doubles.h"
#include "EditorCore.h"
#include "EditorDoubles.h"
#include "EventChange.h"
#include "EventFiles.h"
#include "FailingFileWriter.h"
#include "FileSizeLimit.h"
#include "FileTexts.h"
#include "HiddenTexts.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

// This is the bare caption of an editor without a file and also the title of its message boxes.
// Tests append the rest, such as " [four.tms]", themselves.
QString Editor() {
    return AppTitle() + QStringLiteral(" Editor");
}

// Four events with dates of their own and words to search for.
std::vector<EventRecord> FourEvents() {
    // Several tests count on these texts. "birthday" stands once in event 1 and twice in event 3,
    // so a search has to step within an event as well as between events. Stored dates take nine
    // characters, month, day and year without separators, and the view shows "Jan051997" as "Jan
    // 05, 1997".
    return {Event("Jan051997", Yearly, 3, "Mom's birthday"),
            Event("Feb101997", Monthly, 0, "Dentist"),
            Event("Mar011997", Once, 7, "birthday party, birthday cake", {.CleanUp = 1}),
            Event("Apr011997", Daily, 1, "Car")};
}

// Holds the editor under test and everything it is given. The doubles outlive a single editor, so
// settings, recorded calls and injected faults carry over when a test starts a second one.
class EditorCoreTest : public IsolatedTest {
protected:
    // Builds a new editor and loads the file, or starts untitled when the name is empty. The new
    // editor is constructed before the assignment destroys the previous one, and a reference
    // returned by an earlier call dangles from then on.
    EditorCore& Start(const QString& currentFile = {}) {
        core_ = std::make_unique<EditorCore>(
            EditorServices{clock_,
                           dialogs_,
                           beeper_,
                           settings_,
                           TempFolderPath(),
                           std::ref(import_),
                           &writer_,
                           [this] { return mainFile_; },
                           &copyAccess_,
                           {},
                           [this](const QString& path) { saved_ << path; }},
            view_);
        // Loading has to succeed for the empty name too, so a test that starts untitled also
        // checks that.
        EXPECT_TRUE(core_->Load(currentFile));
        return *core_;
    }
    // Writes the events to a file in the test folder and opens it. Since the name defaults to
    // e.tms, a loop that calls this again begins each round with fresh contents.
    EditorCore& StartWith(const std::vector<EventRecord>& events, const QString& name = "e.tms") {
        return Start(WriteFile(name, FileOf(events)));
    }

    // The event at position p as the working copy holds it.
    EventRecord Stored(qint32 p) {
        // Record 1 of the working copy is the header, so event p is record p + 1. This reads what
        // has been stored and not what the controls show, which is how tests tell a pending edit
        // from a stored one. A failed read fails the test and yields an empty record, so the
        // caller can go on.
        const auto bytes = core_->WorkingCopy().Read(p + 1);
        EXPECT_TRUE(bytes.has_value());
        return bytes ? EventRecord::FromBytes(*bytes) : EventRecord{};
    }
    // Collects message boxes in the order they appeared and leaves out input and file dialogs. A
    // test that expects no dialog of any kind looks at Calls() instead.
    QStringList MessageTexts() const {
        QStringList texts;
        for (const auto& call : dialogs_.Messages())
            texts << call.message.text;
        return texts;
    }

    // Typed dates without a year take theirs from this clock, which is why "Jan 5" is stored as
    // "Jan051996" unless a test moves it.
    FixedClock clock_{QDate(1996, 1, 15)};
    ScriptedDialogs dialogs_{AppTitle()};
    CountingBeeper beeper_;
    AppSettingsValues settings_;
    RecordingEditorView view_;
    FailingImport import_;
    // The editor is given the address of this object, so a test may assign a new value to it or
    // change its fields while an editor exists, and the next save sees the change.
    FailingFileWriter writer_;
    FailingCopyAccess copyAccess_;
    QStringList saved_; // what the editor told it had saved
    QString mainFile_;
    // Declared last and therefore destroyed first, while the doubles it was given still exist.
    // Keep it below them.
    std::unique_ptr<EditorCore> core_;
};

TEST_F(EditorCoreTest, OpensEmptyWithTheDefaults) {
    // The order is repetition, enabled, back-dated, days of warning, clean up. EditorFields lists
    // the days last, so the 3 in fourth place here is the final value of the expected fields.
    settings_.RecordDefaults = {Once, 1, 0, 3, 1};
    EditorCore& core = Start();
    EXPECT_EQ(view_.caption, Editor());
    EXPECT_EQ(view_.counter, "Current Record:");
    EXPECT_EQ(view_.warnLabel, "&3. Warn in advance: 3 days");
    EXPECT_EQ(view_.fields, (EditorFields{"", "", Once, true, false, true, 3}));
    EXPECT_TRUE(view_.cleanUpEnabled);
    EXPECT_FALSE(core.DeleteAndFindEnabled());
    EXPECT_FALSE(core.FileChanged());
    EXPECT_FALSE(core.RecChanged());
    // An empty editor's working copy already has its header, one record long, so the first event
    // goes in behind it.
    EXPECT_EQ(QFile(core.WorkingCopy().Path()).size(), EventRecordSize);
}

TEST_F(EditorCoreTest, WarnLabelAndRepetitionRules) {
    EditorCore& core = Start();
    // Values above 1 take the plural, so 0 reads "0 day". The last pair shows the upper limit: 60
    // is cut to 49.
    for (auto [days, label] : std::vector<std::pair<int, const char*>>{
             {1, "1 day"}, {0, "0 day"}, {2, "2 days"}, {49, "49 days"}, {60, "49 days"}}) {
        core.SetWarn(days);
        EXPECT_EQ(view_.warnLabel, QStringLiteral("&3. Warn in advance: ") + label);
    }
    // Box 2 is the back-dated one. It is checked before the switch to Daily so that the test can
    // tell a disabled box from a cleared one.
    core.SetCheck(2, true);
    core.SetActivate(Daily);
    EXPECT_FALSE(view_.backDatedEnabled);
    EXPECT_FALSE(view_.cleanUpEnabled);
    EXPECT_TRUE(view_.fields.backDated); // disabled but still checked, and stored as such
    core.SetActivate(Once);
    EXPECT_TRUE(view_.backDatedEnabled);
    EXPECT_TRUE(view_.cleanUpEnabled);
}

TEST_F(EditorCoreTest, OpensTheMainWindowsFileAndBrowsesWithoutChanges) {
    EditorCore& core = StartWith(FourEvents(), "four.tms");
    EXPECT_EQ(view_.counter, "Current Record: 1 of 4");
    EXPECT_EQ(view_.caption, Editor() + " [four.tms]");
    EXPECT_EQ(view_.fields,
              (EditorFields{"Jan 05, 1997", "Mom's birthday", Yearly, true, false, false, 3}));
    EXPECT_EQ(view_.maximumPosition, 4);
    EXPECT_EQ(core.LastLoaded(), PathOf("four.tms"));
    EXPECT_EQ(view_.recent[0], PathOf("four.tms"));
    // The sequence steps forward, jumps from the last event to the first and skips one. Nothing
    // was edited, so no move has anything to store and both change flags must stay down.
    for (qint32 p : {2, 3, 4, 1, 3}) {
        core.SetPosition(p);
        EXPECT_EQ(core.ShownPos(), p);
    }
    EXPECT_EQ(view_.counter, "Current Record: 3 of 4");
    EXPECT_EQ(view_.fields.message, "birthday party, birthday cake");
    EXPECT_FALSE(core.FileChanged());
    EXPECT_FALSE(core.RecChanged());
    // With nothing changed, closing is allowed without a question; the empty call list below
    // confirms that.
    EXPECT_TRUE(core.MayClose());
    EXPECT_TRUE(dialogs_.Calls().empty());
}

TEST_F(EditorCoreTest, StoredValuesOutsideTheControlsAreShownAsNearAsTheyGo) {
    settings_.RecordDefaults.Activate = Weekly;
    // Each value lies outside what its control can show. Repetition 7 falls back to the default,
    // here Weekly; 60 days become 49; the nonzero flags -1 and 5 count as checked; and the message
    // loses its outer spaces and shows its line break as a single newline.
    EventRecord odd = Event("garbage", 7, 60, "  two\r\nlines <b>x</b>  ",
                            {.Enabled = -1, .BackDated = 5, .CleanUp = 0});
    EditorCore& core = StartWith({odd, Event(Texts().BlankMarker, Once, 9, "")});
    EXPECT_EQ(view_.fields,
              (EditorFields{"garbage", "two\nlines <b>x</b>", Weekly, true, true, false, 49}));
    // Fitting the values to the controls must not count as an edit, or merely looking at such a
    // file would mark it as changed.
    EXPECT_FALSE(core.RecChanged());
    EXPECT_FALSE(core.FileChanged());
    // A blank record shows as empty boxes with the defaults; the garbage date sets nothing back
    // while it is unchanged only when there is nowhere to go.
    core.SetPosition(2);
    EXPECT_EQ(core.ShownPos(), 1) << "an unreadable date keeps the editor on its record";
    EXPECT_TRUE(dialogs_.Calls().empty());
    // The typed date is a real edit with a readable value, so the move that was refused above can
    // now store the event and go on.
    core.SetDate("Jan 5");
    core.SetPosition(2);
    EXPECT_EQ(core.ShownPos(), 2);
    EXPECT_EQ(view_.fields, (EditorFields{"", "", Weekly, false, false, false, 0}));
    EXPECT_EQ(Stored(1).Date, "Jan051996");
    // The stored text has lost its leading spaces and has its two-character line break back. That
    // makes 19 characters, and the remaining two of the 21 compared are trailing spaces.
    EXPECT_EQ(Stored(1).Message.left(21), "two\r\nlines <b>x</b>  ");
}

TEST_F(EditorCoreTest, ADateWithoutItsYearTakesTheYearOfTheDayItIsStored) {
    // The editor stays open over the new year; the clock is asked at each store.
    clock_.Set(QDateTime(QDate(1996, 12, 31), QTime(23, 59, 59)));
    // Nothing has been typed yet, so the first RecordNew is refused over the empty date and the
    // event count stays 0. The dialog call it causes is cleared, and the next date typed becomes
    // event 1.
    EditorCore& core = Start();
    core.RecordNew();
    dialogs_.ClearCalls();
    core.SetDate("Jan 5");
    core.SetMessage("before midnight");
    core.RecordNew();
    // Two seconds later it is a new year. The same typed text must now give 1997, while event 1,
    // already stored, keeps 1996.
    clock_.Set(QDateTime(QDate(1997, 1, 1), QTime(0, 0, 1)));
    core.SetDate("Jan 5");
    core.SetMessage("after midnight");
    core.RecordNew();
    EXPECT_EQ(Stored(1).Date, "Jan051996");
    EXPECT_EQ(Stored(2).Date, "Jan051997");
}

// One attempt to move from event 1 to event 3. It holds the edit made before the move, whether
// writes to the working copy fail, and what must be shown, told and still pending afterwards.
struct MoveCase {
    const char* name;
    std::function<void(EditorCore&)> edit;
    bool failWrites;
    qint32 shownAfter;
    QStringList messages;
    bool recChanged;
    QString date;
};

TEST_F(EditorCoreTest, NavigationWithEachCommitOutcome) {
    const QString diskFull = SystemErrorText(ENOSPC);
    // The last case lets writes fail and still expects the move to succeed, which proves that an
    // unchanged event is not written when it is left.
    const std::vector<MoveCase> cases{
        {"changed and valid: stored, then moved",
         [](EditorCore& c) { c.SetDate("2/3/97"); },
         false,
         3,
         {},
         false,
         "Mar 01, 1997"},
        {"changed, date not valid: back, told, text selected",
         [](EditorCore& c) { c.SetDate("soon"); },
         false,
         1,
         {"Date is of invalid format."},
         true,
         "soon"},
        {"changed, the working copy fails: back, the typing kept",
         [](EditorCore& c) { c.SetMessage("kept"); },
         true,
         1,
         {diskFull},
         true,
         "Jan 05, 1997"},
        {"unchanged: moved", [](EditorCore&) {}, true, 3, {}, false, "Mar 01, 1997"},
    };
    for (const MoveCase& m : cases) {
        SCOPED_TRACE(m.name);
        dialogs_.ClearCalls();
        EditorCore& core = StartWith(FourEvents());
        m.edit(core);
        // Cleared so that a focus seen after the move was set by the move.
        view_.focus = std::nullopt;
        // Set after the file has been loaded, so loading can fill the working copy. Reads keep
        // working, which leaves a refused write as the one reason to stay on event 1.
        copyAccess_.fails = [&m](bool write, qint64) { return m.failWrites && write; };
        core.SetPosition(3);
        EXPECT_EQ(core.ShownPos(), m.shownAfter);
        // The scroll bar was moved to 3 by the user, so a refused move also has to put it back to
        // 1.
        EXPECT_EQ(view_.position, m.shownAfter);
        EXPECT_EQ(MessageTexts(), m.messages);
        EXPECT_EQ(core.RecChanged(), m.recChanged);
        EXPECT_EQ(view_.fields.date, m.date);
        // A mode left over from a refused move would change how the next one behaves, so it must
        // be Normal after each outcome.
        EXPECT_EQ(core.Mode(), MoveMode::Normal);
        if (m.messages.size() == 1 && m.messages[0].startsWith("Date")) {
            EXPECT_EQ(view_.focus, TextBox::Date);
            // The length is that of the typed "soon", so the user can overtype the rejected date
            // at once.
            EXPECT_EQ(view_.selection[TextBox::Date].length, 4);
        }
        if (m.failWrites && m.shownAfter == 1) {
            EXPECT_EQ(view_.fields.message, "kept");
        }
        // Stored reads through the same access, and the next case loads through it, so the fault
        // is removed before either happens. The lambda also refers to the current case and must
        // not outlive it.
        copyAccess_.fails = {};
        if (m.shownAfter == 3 && !m.recChanged && !m.failWrites) {
            // The typed "2/3/97" is read with the month first and becomes February 3.
            EXPECT_EQ(Stored(1).Date, m.name[0] == 'c' ? "Feb031997" : "Jan051997");
        }
    }
}

TEST_F(EditorCoreTest, UpdateStoresTheFirstEventOfAnEmptyEditor) {
    EditorCore& core = Start();
    core.Update(); // nothing changed: only the focus moves
    EXPECT_EQ(view_.focus, TextBox::Date);
    EXPECT_TRUE(dialogs_.Calls().empty());
    core.SetMessage("no date yet");
    core.Update();
    EXPECT_EQ(MessageTexts(), QStringList{"Date is of invalid format."});
    // A refused date stores nothing: the message typed with it stays in the controls and the
    // editor still has no events.
    EXPECT_EQ(core.EventCount(), 0);
    // Each round stores over the same event 1, so three updates leave a count of 1. The third date
    // has no year and takes 1996 from the clock.
    for (auto [typed, stored] : std::vector<std::pair<const char*, const char*>>{
             {"1/5/97", "Jan051997"}, {"Jan 5, 1997", "Jan051997"}, {"Jan 5", "Jan051996"}}) {
        core.SetDate(typed);
        core.Update();
        EXPECT_EQ(Stored(1).Date, stored) << typed;
    }
    EXPECT_EQ(core.EventCount(), 1);
    EXPECT_FALSE(core.RecChanged());
    // The event has reached the working copy but not a file, so the record flag is down while the
    // file flag is up.
    EXPECT_TRUE(core.FileChanged());
    EXPECT_TRUE(core.DeleteAndFindEnabled());
    EXPECT_EQ(view_.counter, "Current Record:"); // Update leaves the counter alone
}

TEST_F(EditorCoreTest, RecordsNewInAnEmptyEditor) {
    EditorCore& core = Start();
    core.RecordNew();
    EXPECT_EQ(MessageTexts(), QStringList{"Date is of invalid format."});
    EXPECT_EQ(core.EventCount(), 0);
    dialogs_.ClearCalls();
    core.SetDate("Jan 5");
    core.SetMessage("first");
    core.RecordNew();
    // RecordNew first stores the typed event and then shows a blank one, and the blank one is
    // counted although it has no date yet.
    EXPECT_EQ(core.EventCount(), 2);
    EXPECT_EQ(view_.counter, "Current Record: 2 of 2");
    EXPECT_EQ(Stored(1).Date, "Jan051996");
    EXPECT_EQ(view_.fields.date, "");
    // Leaving the blank event is refused; deleting it is not.
    core.SetPosition(1);
    EXPECT_EQ(MessageTexts(), QStringList{"Date is of invalid format."});
    EXPECT_EQ(core.ShownPos(), 2);
    // Deleting needs no valid date, which gives the user a way out of a blank event that cannot be
    // left.
    core.RecordDelete();
    EXPECT_EQ(core.EventCount(), 1);
    EXPECT_EQ(view_.counter, "Current Record: 1 of 1");
    EXPECT_EQ(view_.fields.message, "first");
}

// Describes one deletion: how many of the four events the file starts with, which one is shown,
// and what remains in the working copy and on the screen.
struct DeleteCase {
    int events;
    qint32 shown;
    QString counter;
    QList<QByteArray> left; // messages of the events that remain, in order
    QString shownMessage;
};

TEST_F(EditorCoreTest, DeleteRemovesTheShownEventAndMarksTheFile) {
    // The cases cover an event in the middle, the last, the first and the only one. The position
    // stays where it was and so shows the event that followed, except after deleting the last:
    // deleting 4 of 4 leads to 3 of 3.
    const std::vector<DeleteCase> cases{
        {4,
         2,
         "Current Record: 2 of 3",
         {"Mom's birthday", "birthday party, birthday cake", "Car"},
         "birthday party, birthday cake"},
        {4,
         4,
         "Current Record: 3 of 3",
         {"Mom's birthday", "Dentist", "birthday party, birthday cake"},
         "birthday party, birthday cake"},
        {4,
         1,
         "Current Record: 1 of 3",
         {"Dentist", "birthday party, birthday cake", "Car"},
         "Dentist"},
        {1, 1, "Current Record:", {}, ""},
    };
    for (const DeleteCase& d : cases) {
        // Puts both numbers into one trace value, so 42 means four events with event 2 shown.
        SCOPED_TRACE(d.events * 10 + d.shown);
        auto events = FourEvents();
        events.resize(std::size_t(d.events));
        EditorCore& core = StartWith(events);
        core.SetPosition(d.shown);
        core.RecordDelete();
        EXPECT_EQ(view_.counter, d.counter);
        EXPECT_EQ(core.EventCount(), d.left.size());
        // Checks each remaining position in turn, so an event left in the wrong place is caught as
        // well as a wrong count. Stored messages are padded and have to be trimmed before they are
        // compared.
        for (int p = 1; p <= d.left.size(); ++p)
            EXPECT_EQ(TrimSpaces(Stored(p).Message), d.left[p - 1]);
        EXPECT_EQ(view_.fields.message, d.shownMessage);
        EXPECT_TRUE(core.FileChanged());
        EXPECT_TRUE(core.RecChanged());
        EXPECT_EQ(core.DeleteAndFindEnabled(), d.events > 1);
        EXPECT_EQ(view_.focus, TextBox::Date);
        EXPECT_EQ(core.Mode(), MoveMode::Normal);
    }
    // The emptied editor has nothing to save.
    core_->FileSave(false);
    EXPECT_EQ(QFile(PathOf("e.tms")).size(), 2 * EventRecordSize);
    EXPECT_TRUE(dialogs_.Calls().empty());
}

TEST_F(EditorCoreTest, DeleteRemovesTheEventShownAfterAFailedRead) {
    EditorCore& core = StartWith(FourEvents());
    core.SetPosition(2);
    // Record 5 is event 4, because the header is record 1. Writes and the other reads still work.
    copyAccess_.fails = [](bool write, qint64 record) { return !write && record == 5; };
    core.SetPosition(4); // cannot be read: the scroll bar shows 4, the controls event 2
    EXPECT_EQ(MessageTexts(), QStringList{SystemErrorText(EIO)});
    EXPECT_EQ(core.ShownPos(), 2);
    // Deleting has to read the events that follow in order to move them up, so the fault is
    // removed first.
    copyAccess_.fails = {};
    // The scroll bar and the controls disagree at this point. The deletion must take event 2,
    // which the user sees, and leave "Car" in place.
    core.RecordDelete();
    EXPECT_EQ(core.EventCount(), 3);
    EXPECT_EQ(view_.counter, "Current Record: 2 of 3");
    EXPECT_EQ(TrimSpaces(Stored(2).Message), "birthday party, birthday cake");
    EXPECT_EQ(TrimSpaces(Stored(3).Message), "Car");
}

TEST_F(EditorCoreTest, DuplicateAppendsACopyOfTheShownEvent) {
    auto events = FourEvents();
    // With a fifth event, a copy placed at the end, position 6, cannot be mistaken for one placed
    // right behind event 2.
    events.push_back(Event("May051997", Weekly, 2, "fifth"));
    EditorCore& core = StartWith(events);
    core.SetPosition(2);
    core.RecordDuplicate();
    EXPECT_EQ(view_.counter, "Current Record: 6 of 6");
    EXPECT_EQ(core.ShownPos(), 6);
    // Comparing raw bytes also covers the flags and padding, which the shown fields would not
    // reveal.
    EXPECT_EQ(Stored(6).ToBytes(), Stored(2).ToBytes());
    EXPECT_EQ(view_.fields.message, "Dentist");
    EXPECT_TRUE(core.RecChanged());
}

TEST_F(EditorCoreTest, SaveWritesTheHeaderAndTheEventsInOrder) {
    EditorCore& core = StartWith(FourEvents(), "four.tms");
    core.SetMessage("changed");
    // Moving away stores the changed message in event 1, so the delete that follows works on event
    // 2.
    core.SetPosition(2);
    core.RecordDelete(); // the working copy keeps a leftover beyond the events in use
    core.FileSave(false);
    auto expected = FourEvents();
    expected[0].Message = "changed";
    expected.erase(expected.begin() + 1);
    // The whole file is compared, so the leftover record in the working copy would show up here if
    // the save wrote more than the events in use.
    EXPECT_EQ(ReadFile(PathOf("four.tms")), FileOf(expected));
    EXPECT_EQ(beeper_.Count(), 0);
    EXPECT_FALSE(core.FileChanged());
    EXPECT_FALSE(core.RecChanged());
    EXPECT_EQ(view_.caption, Editor() + " [four.tms]");
    EXPECT_TRUE(dialogs_.Calls().empty());
    EXPECT_EQ(saved_, QStringList{PathOf("four.tms")});

    // A new name beeps once before the file is written.
    dialogs_.ThenChoose(PathOf("new.tms"));
    core.FileSave(true);
    EXPECT_EQ(beeper_.Count(), 1);
    // Four records: the header and the three events left after the delete.
    EXPECT_EQ(QFile(PathOf("new.tms")).size(), 4 * EventRecordSize);
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    const FileDialogRequest& asked = dialogs_.Calls()[0].file;
    EXPECT_EQ(asked.title, "Save As");
    EXPECT_EQ(asked.initialName, PathOf("four.tms"));
    EXPECT_EQ(asked.filter, AppTitle() + " Files (*.tms)|*.tms|All Files (*.*)|*.*");
    EXPECT_TRUE(asked.confirmOverwrite);
    // Saving under another name puts that name first among the recent files but does not change
    // which file counts as last loaded.
    EXPECT_EQ(core.LastLoaded(), PathOf("four.tms"));
    EXPECT_EQ(view_.recent[0], PathOf("new.tms"));
}

// Names the point at which a save breaks. A case fills in just the fault it needs, since the
// defaults of -1 bytes and error 0 mean that no fault occurs.
struct SaveFailure {
    const char* step;
    qint64 failAfterBytes = -1;
    int syncError = 0;
    int renameError = 0;
};

TEST_F(EditorCoreTest, AFailedSaveLeavesTheTargetAndTheFlags) {
    const QByteArray original = FileOf(FourEvents());
    // The limits are counted in bytes written. A limit of 0 stops before the header, one record
    // plus 500 stops inside event 1, and five records less one byte stops just short of the end of
    // a file with a header and four events. The last two cases write everything and then fail at
    // the flush or the rename.
    const std::vector<SaveFailure> failures{
        {"the header", 0},
        {"inside an event", EventRecordSize + 500},
        {"the last byte", 5 * EventRecordSize - 1},
        {"the flush", -1, EIO},
        {"the rename", -1, 0, EXDEV},
    };
    for (const SaveFailure& f : failures) {
        SCOPED_TRACE(f.step);
        dialogs_.ClearCalls();
        // Resets the faults of the previous case, because the double is shared by the editors of
        // all rounds.
        writer_ = FailingFileWriter();
        writer_.failAfterBytes = f.failAfterBytes;
        writer_.syncError = f.syncError;
        writer_.renameError = f.renameError;
        EditorCore& core = StartWith(FourEvents(), "four.tms");
        core.SetMessage("changed");
        core.FileSave(false);
        EXPECT_EQ(ReadFile(PathOf("four.tms")), original);
        // The folder may hold nothing but the target, so a partly written temporary file beside it
        // would fail the test.
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"four.tms"});
        ASSERT_EQ(dialogs_.Messages().size(), 1u);
        EXPECT_TRUE(MessageTexts()[0].endsWith(" while saving " + PathOf("four.tms")));
        EXPECT_EQ(dialogs_.Messages()[0].message.icon, MsgIcon::Critical);
        // The edit must still count as unsaved, or closing after the failed save would drop it
        // without a question.
        EXPECT_TRUE(core.FileChanged());
        EXPECT_TRUE(core.RecChanged());
        EXPECT_EQ(view_.caption, Editor() + " [four.tms]");
        EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Normal);
    }
}

TEST_F(EditorCoreTest, SaveRefusesAFileWithoutWritePermission) {
    const QString path = WriteFile("four.tms", FileOf(FourEvents()));
    // The permission is taken away after the contents are written. Renaming a new file over this
    // one needs write permission on the folder and not on the file, so the editor has to respect
    // the file's own mode for the save to be refused.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    EditorCore& core = Start(path);
    core.SetMessage("changed");
    core.FileSave(false);
    EXPECT_EQ(MessageTexts(), QStringList{SystemErrorText(EACCES) + " while saving " + path});
    EXPECT_EQ(ReadFile(path), FileOf(FourEvents()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits. A replacement file created
    // with a different mode would show up here.
    EXPECT_EQ(st.st_mode & 07777, 0444u) << "the read-only file itself is still there";
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"four.tms"});
    EXPECT_TRUE(core.FileChanged());
}

TEST_F(EditorCoreTest, ASaveRefusedByAnotherRunSaysSoInOneSentence) {
    const QString path = WriteFile("four.tms", FileOf(FourEvents()));
    EditorCore& core = Start(path);
    core.SetMessage("changed");
    // Begins a replacement of the same file and stays in scope until the test ends, so it is still
    // under way when the editor tries to save.
    FileReplacement other;
    ASSERT_TRUE(other.Begin(path, FileReplacement::Target::MustExist));
    core.FileSave(false);
    EXPECT_EQ(MessageTexts(), QStringList{path + " is being changed by another run of the program;"
                                                 " try again when it has finished."});
    EXPECT_EQ(ReadFile(path), FileOf(FourEvents()));
    EXPECT_TRUE(core.FileChanged());
}

// The temporary folder fills up: the record that does not fit is refused with the system's
// text, the working copy keeps not a byte of it, and a later save writes what the window shows.
TEST_F(EditorCoreTest, AFullTemporaryFolderLeavesTheWorkingCopyAsItWas) {
    // The working copy starts as five records, the header and four events. The duplicate would be
    // the sixth.
    EditorCore& core = StartWith(FourEvents(), "four.tms");
    const QString copy = core.WorkingCopy().Path();
    const QByteArray before = ReadFile(copy);
    ASSERT_EQ(before.size(), 5 * EventRecordSize);
    {
        // The limit lasts until the end of the block. The sixth record can get 500 bytes in before
        // the system refuses the rest, so the part already written has to be taken off again for
        // the copy to equal its earlier bytes.
        const FileSizeLimit full(before.size() + 500); // part of a record still fits
        core.SetPosition(2);
        core.RecordDuplicate();
        EXPECT_EQ(MessageTexts(), QStringList{SystemErrorText(EFBIG)});
        EXPECT_EQ(ReadFile(copy), before);
        // The duplicate is shown and counted as event 5 although it is not in the working copy.
        // From here on it exists in the controls alone, so the editor must not leave it.
        EXPECT_EQ(view_.counter, "Current Record: 5 of 5");
        EXPECT_EQ(view_.fields.message, "Dentist");

        core.RecordNew(); // the copy shown is stored first, which fails again
        EXPECT_EQ(MessageTexts().size(), 2);
        EXPECT_EQ(ReadFile(copy), before);
        EXPECT_EQ(view_.counter, "Current Record: 5 of 5");

        core.SetPosition(1); // the copy cannot be left while it cannot be stored
        EXPECT_EQ(core.ShownPos(), 5);
        EXPECT_EQ(ReadFile(copy), before);
    }
    dialogs_.ClearCalls();
    dialogs_.ThenChoose(PathOf("saved.tms"));
    // With the limit gone, saving first stores the event shown and then writes the file, which is
    // how the duplicate gets into the output without another action by the user.
    core.FileSave(true);
    auto shown = FourEvents();
    shown.push_back(shown[1]);
    EXPECT_EQ(ReadFile(PathOf("saved.tms")), FileOf(shown));
    EXPECT_EQ(MessageTexts(), QStringList());

    // A new event typed in that cannot be stored either.
    {
        // The working copy now holds six records, and ten more bytes fit. Two calls to RecordNew
        // lead to one message: the first shows a blank event without needing room, and the second
        // has to store the typed one.
        const FileSizeLimit full(6 * EventRecordSize + 10);
        core.RecordNew();
        core.SetDate("Jun 1, 1997");
        core.SetMessage("typed in");
        core.RecordNew();
        EXPECT_EQ(MessageTexts(), QStringList{SystemErrorText(EFBIG)});
        EXPECT_EQ(QFile(copy).size(), 6 * EventRecordSize);
        EXPECT_EQ(view_.fields.message, "typed in");
    }
    dialogs_.ClearCalls();
    // The earlier Save As made saved.tms the editor's file, so no name is asked for here.
    core.FileSave(false);
    const QByteArray saved = ReadFile(PathOf("saved.tms"));
    // Seven records: the header, the five events saved before and the one just typed in.
    ASSERT_EQ(saved.size(), 7 * EventRecordSize);
    EXPECT_EQ(saved.left(6 * EventRecordSize), FileOf(shown));
    EXPECT_TRUE(saved.right(EventRecordSize).startsWith("Jun011997"));
    EXPECT_TRUE(saved.right(EventRecordSize).contains("typed in"));
}

// Another program's change to the opened file: by the replacement the tool uses (a new file in
// its place), or in place with the same size.
struct OutsideChange {
    const char* name;
    std::function<void(const QString& path)> change;
    // How the user saves (File > Save, the close's "Save changes?", or Save As onto the file),
    // answering the question with the answer given.
    std::function<void(EditorCore&, ScriptedDialogs&, MsgAnswer)> save;
};

TEST_F(EditorCoreTest, ASaveOverAnotherProgramsChangeAsksFirst) {
    // Adds an event by way of ChangeEventFile, so the file on disk grows by one record the editor
    // has not read.
    const auto appended = [](const QString& path) {
        EventChange add{EventChange::Kind::Append, 0,
                        [](const EventRecord&) { return Event("May011997", Once, 0, "script"); }};
        ASSERT_EQ(ChangeEventFile(path, add, false).result, ChangeOutcome::Result::Done);
    };
    const auto rewritten = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Skips the header, event 1 and the nine characters of event 2's date, which leads to its
        // message. The eight bytes written cover "Dentist" and one space of padding, so the size
        // stays the same and a check by size alone would miss the change.
        ASSERT_TRUE(file.seek(2 * EventRecordSize + 9));
        ASSERT_EQ(file.write("Dentist!"), 8);
    };
    const auto save = [](EditorCore& core, ScriptedDialogs& dialogs, MsgAnswer answer) {
        dialogs.Then(answer);
        core.FileSave(false);
    };
    const auto close = [](EditorCore& core, ScriptedDialogs& dialogs, MsgAnswer answer) {
        dialogs.Then(MsgAnswer::Yes).Then(answer); // "Save changes?", then the question
        // Closing is allowed if the save went through. A No to the second question stops the save
        // and so has to keep the editor open.
        EXPECT_EQ(core.MayClose(), answer == MsgAnswer::Yes);
    };
    const auto saveAs = [this](EditorCore& core, ScriptedDialogs& dialogs, MsgAnswer answer) {
        dialogs.ThenChoose(PathOf("four.tms")).Then(answer);
        core.FileSave(true);
    };
    const std::vector<OutsideChange> cases{
        {"replaced, Save", appended, save},
        {"changed in place, Save", rewritten, save},
        {"replaced, Save changes? Yes", appended, close},
        {"replaced, Save As onto it", appended, saveAs},
    };
    for (const OutsideChange& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteFile("four.tms", FileOf(FourEvents()));
        EditorCore& core = Start(path);
        core.SetMessage("edited");
        c.change(path);
        const QByteArray changed = ReadFile(path);
        // Guards the test itself: if the outside change had not taken effect, the checks below
        // would prove nothing.
        ASSERT_NE(changed, FileOf(FourEvents()));

        dialogs_.ClearCalls();
        c.save(core, dialogs_, MsgAnswer::No);
        EXPECT_EQ(ReadFile(path), changed) << "No leaves the other program's change";
        EXPECT_TRUE(core.FileChanged());
        EXPECT_EQ(view_.caption, Editor() + " [four.tms]");
        EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Normal);
        ASSERT_FALSE(dialogs_.Messages().empty());
        // The last message is the one of interest, because the closing path asks "Save changes?"
        // before it. It is copied since later calls add to the recorded list.
        const MessageBoxRequest asked = dialogs_.Messages().back().message;
        EXPECT_EQ(asked.text, path + " was changed by another program since it was opened."
                                     " Save over those changes?");
        EXPECT_EQ(asked.buttons, MsgButtons::YesNo);
        EXPECT_EQ(asked.icon, MsgIcon::Exclamation);
        // Button 2 is No, so pressing Enter without reading keeps the other program's change.
        EXPECT_EQ(asked.defaultButton, 2);
        EXPECT_EQ(asked.title, Editor());

        // The refused save left the edit pending, so the same save can be repeated and asks again.
        // With Yes the editor's events replace the whole file, including an event the other
        // program had added.
        c.save(core, dialogs_, MsgAnswer::Yes);
        auto expected = FourEvents();
        expected[0].Message = "edited";
        EXPECT_EQ(ReadFile(path), FileOf(expected));
        EXPECT_FALSE(core.FileChanged());

        // The file the editor saved is the one it knows now: saving it again asks nothing.
        dialogs_.ClearCalls();
        core.SetMessage("edited again");
        core.FileSave(false);
        EXPECT_EQ(dialogs_.Messages().size(), 0u);
        EXPECT_TRUE(ReadFile(path).contains("edited again"));

        // ...and another program's change after that save is asked about as the first was
        // (made past a tick of the file system's clock, so that a change in place shows).
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        c.change(path);
        const QByteArray changedAfterSave = ReadFile(path);
        dialogs_.ClearCalls();
        core.SetMessage("edited a third time");
        c.save(core, dialogs_, MsgAnswer::No);
        EXPECT_EQ(ReadFile(path), changedAfterSave);
        ASSERT_FALSE(dialogs_.Messages().empty());
        EXPECT_EQ(dialogs_.Messages().back().message.text,
                  path + " was changed by another program since it was opened."
                         " Save over those changes?");
    }
}

// Yes covers the change the question named, not one made while it was open.
TEST_F(EditorCoreTest, AChangeMadeWhileTheQuestionIsOpenIsAskedAboutAgain) {
    const auto append = [](const QString& path) {
        EventChange add{EventChange::Kind::Append, 0,
                        [](const EventRecord&) { return Event("May011997", Once, 0, "script"); }};
        ASSERT_EQ(ChangeEventFile(path, add, false).result, ChangeOutcome::Result::Done);
    };
    // Changes the file from inside the first question and then answers Yes; further questions get
    // No. The answer thus refers to a state of the file that is already out of date when it
    // arrives.
    struct ChangingWhileAsked final : DialogService {
        std::function<void()> change;
        int asked = 0;
        MsgAnswer ShowMessage(const MessageBoxRequest&) override {
            if (++asked > 1)
                return MsgAnswer::No;
            change();
            return MsgAnswer::Yes;
        }
        QString ShowInput(const InputBoxRequest&) override { return {}; }
        FileDialogResult ShowFileDialog(const FileDialogRequest&) override { return {}; }
        FontDialogResult ShowFontDialog(const FontDialogRequest&) override { return {}; }
        void ShowPointer(Pointer) override {}
    } dialogs;
    const QString path = WriteFile("four.tms", FileOf(FourEvents()));
    // Built here and not through Start, which would hand over the fixture's scripted dialogs.
    EditorCore core(
        EditorServices{clock_, dialogs, beeper_, settings_, TempFolderPath(), {}, nullptr, {}},
        view_);
    ASSERT_TRUE(core.Load(path));
    core.SetMessage("edited");
    append(path);
    // The captured locals are declared in this test and still exist when the save calls this.
    dialogs.change = [&] { append(path); };
    core.FileSave(false);
    // Two questions show that the file is looked at again after a Yes, before it is replaced.
    EXPECT_EQ(dialogs.asked, 2);
    // Seven records are the header, the four events and the two added from outside. The editor's
    // own edit was not written.
    EXPECT_EQ(QFile(path).size(), 7 * EventRecordSize) << "both changes are kept";
    EXPECT_TRUE(core.FileChanged());
}

TEST_F(EditorCoreTest, ASaveAsksNothingWhereNoOtherChangeWouldBeLost) {
    // The file is gone since the open: it is written as a new one, with the beep.
    const QString path = WriteFile("four.tms", FileOf(FourEvents()));
    EditorCore& core = Start(path);
    ASSERT_TRUE(QFile::remove(path));
    core.SetMessage("edited");
    core.FileSave(false);
    // The editor treats the vanished file like a new name, which is what the single beep shows.
    EXPECT_EQ(beeper_.Count(), 1);
    EXPECT_TRUE(ReadFile(path).contains("edited"));
    EXPECT_TRUE(dialogs_.Calls().empty());

    // A change to the file the editor read does not stop a Save As over another file.
    WriteFile("four.tms", FileOf(FourEvents()));
    // This target already exists with a header and no events. The editor has not read it, so the
    // earlier change to four.tms has no bearing on replacing it.
    WriteFile("other.tms", FileOf({}));
    dialogs_.ThenChoose(PathOf("other.tms"));
    core.SetMessage("elsewhere");
    core.FileSave(true);
    EXPECT_TRUE(ReadFile(PathOf("other.tms")).contains("elsewhere"));
    EXPECT_EQ(ReadFile(path), FileOf(FourEvents()));
    EXPECT_EQ(dialogs_.Messages().size(), 0u);

    // The same bytes written anew in its place, as every load of the main window rewrites its
    // file: nothing of another program's would be lost, so nothing is asked, now or after the
    // save.
    const QString same = WriteFile("same.tms", FileOf(FourEvents()));
    EditorCore& again = Start(same);
    // The first round compares against the bytes read on opening and the second against those the
    // editor saved, so both have to be remembered correctly.
    for (const char* edit : {"after a rewrite", "after a second rewrite"}) {
        WriteFile("same.new", ReadFile(same));
        {
            // A time of its own, so the rewrite shows even where the system hands out the old
            // file's inode again within one tick of its clock.
            QFile file(PathOf("same.new"));
            // QFile sets a file time through an open handle, so the file is opened although its
            // contents stay as they are.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                         QFileDevice::FileModificationTime));
        }
        // The system call replaces an existing target in one step, whereas QFile::rename refuses
        // when the target exists.
        ASSERT_TRUE(::rename(QFile::encodeName(PathOf("same.new")).constData(),
                             QFile::encodeName(same).constData()) == 0);
        dialogs_.ClearCalls();
        again.SetMessage(edit);
        again.FileSave(false);
        EXPECT_EQ(dialogs_.Messages().size(), 0u) << edit;
        EXPECT_TRUE(ReadFile(same).contains(edit));
    }
}

// Lists an edit, the scripted answers and three separate results: whether the editor may close,
// whether it still counts as changed, and whether the file was written.
struct CloseCase {
    const char* name;
    std::function<void(EditorCore&)> edit;
    std::vector<ScriptedDialogs::Answer> answers;
    bool closes;
    bool fileChangedAfter;
    bool written;
};

TEST_F(EditorCoreTest, ClosingOutcomes) {
    const auto edit = [](EditorCore& c) { c.SetMessage("edited"); };
    // Cancel and No both leave the file alone but differ in the flag: Cancel keeps the changes
    // pending, and No gives them up. The last case shows that a check box alone is enough to bring
    // up the question when closing.
    const std::vector<CloseCase> cases{
        {"no changes", [](EditorCore&) {}, {}, true, false, false},
        {"Cancel", edit, {MsgAnswer::Cancel}, false, true, false},
        {"No", edit, {MsgAnswer::No}, true, false, false},
        {"Yes", edit, {MsgAnswer::Yes}, true, false, true},
        {"only a check box, No",
         [](EditorCore& c) { c.SetCheck(1, false); },
         {MsgAnswer::No},
         true,
         false,
         false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.ClearCalls();
        const QString path = WriteFile("four.tms", FileOf(FourEvents()));
        EditorCore& core = Start(path);
        c.edit(core);
        for (const auto& a : c.answers)
            dialogs_.Then(a);
        EXPECT_EQ(core.MayClose(), c.closes);
        EXPECT_EQ(core.FileChanged(), c.fileChangedAfter);
        // Any difference from the original bytes counts as written, so the "No" cases also prove
        // that the file was not touched.
        EXPECT_EQ(ReadFile(path) != FileOf(FourEvents()), c.written);
        if (!c.answers.empty()) {
            const MessageBoxRequest asked = dialogs_.Messages().back().message;
            EXPECT_EQ(asked.text, "Save changes?");
            EXPECT_EQ(asked.title, Editor());
            EXPECT_EQ(asked.buttons, MsgButtons::YesNoCancel);
        }
    }
}

TEST_F(EditorCoreTest, ClosingIsRefusedWhileTheShownEventCannotBeStored) {
    EditorCore& core = StartWith(FourEvents());
    core.SetDate("never");
    // The date is checked before "Save changes?" is asked, so the two messages below are the whole
    // conversation and no answer is scripted.
    EXPECT_FALSE(core.MayClose());
    EXPECT_EQ(MessageTexts(),
              (QStringList{"Date is of invalid format.",
                           "Delete this record or enter a valid date before quiting Editor."}));
}

TEST_F(EditorCoreTest, YesCountsOnlyWhenTheSaveWroteTheFile) {
    // An untitled editor whose Save As is cancelled, a save that fails, and a save stopped by
    // its own date check: each keeps the editor open with its edits.
    {
        EditorCore& core = Start();
        core.SetDate("Jan 5");
        // Yes answers the first question, and no answer is queued for the Save As dialog that
        // follows, so that dialog counts as cancelled.
        dialogs_.Then(MsgAnswer::Yes);
        EXPECT_FALSE(core.MayClose()) << "the typed event is stored, and its Save As cancelled";
        EXPECT_EQ(core.EventCount(), 1);
        EXPECT_TRUE(core.SaveCancelled());
        EXPECT_TRUE(core.FileChanged());
    }
    {
        // Stops the save before its first byte. The double is shared with the block that follows,
        // so the limit is lifted again at the end of this one.
        writer_.failAfterBytes = 0;
        EditorCore& core = StartWith(FourEvents());
        core.SetMessage("edited");
        dialogs_.Then(MsgAnswer::Yes);
        EXPECT_FALSE(core.MayClose());
        EXPECT_TRUE(core.FileChanged());
        writer_.failAfterBytes = -1;
    }
    {
        const QString other = WriteFile("other.tms", FileOf({Event("Jun011997", Yearly, 0, "o")}));
        // Opening e.tms puts it in front of this entry, so other.tms is then number 2 in the list.
        settings_.EditorRecentFiles = {other};
        EditorCore& core = StartWith(FourEvents());
        core.SetDate("not a date");
        dialogs_.ClearCalls();
        dialogs_.Then(MsgAnswer::Yes);
        core.OpenRecent(2); // the four events are the newest entry now
        EXPECT_EQ(core.EditorFile(), PathOf("e.tms"));
        EXPECT_EQ(view_.fields.date, "not a date");
        EXPECT_TRUE(core.FileChanged());
        // Here the question comes before the date check, the reverse of closing. The Yes starts a
        // save, the save stops at the unreadable date, and the other file is then not opened.
        EXPECT_EQ(MessageTexts(), (QStringList{"Save changes?", "Date is of invalid format."}));
    }
}

TEST_F(EditorCoreTest, NewAsksFirstAndEmptiesTheEditor) {
    settings_.RecordDefaults = {Monthly, 1, 1, 5, 0};
    EditorCore& core = StartWith(FourEvents());
    core.SetMessage("edited");
    // Cancel has to leave both the stored events and the typed message, so the same editor can go
    // on to the No case.
    dialogs_.Then(MsgAnswer::Cancel);
    core.FileNew();
    EXPECT_EQ(core.EventCount(), 4);
    EXPECT_EQ(view_.fields.message, "edited");
    dialogs_.Then(MsgAnswer::No);
    core.FileNew();
    EXPECT_EQ(core.EventCount(), 0);
    // After New the caption says Untitled, whereas an editor started without a file has no
    // brackets at all.
    EXPECT_EQ(view_.caption, Editor() + " [Untitled]");
    EXPECT_EQ(view_.counter, "Current Record:");
    EXPECT_EQ(view_.fields, (EditorFields{"", "", Monthly, true, true, false, 5}));
    EXPECT_FALSE(core.DeleteAndFindEnabled());
    EXPECT_FALSE(core.FileChanged());
    EXPECT_FALSE(core.RecChanged());
    EXPECT_TRUE(core.LastLoaded().isEmpty());
    // Set As Default reaches the next new record.
    core.SetActivate(Once);
    core.SetWarn(9);
    // Takes over what the controls show: Once and 9 days from the two calls above, with the three
    // check boxes still as the old defaults set them.
    core.SetAsDefault();
    core.SetDate("Jan 5");
    // Stores the dated event and shows a blank one, which is where the new defaults become
    // visible.
    core.RecordNew();
    EXPECT_EQ(view_.fields, (EditorFields{"", "", Once, true, true, false, 9}));
}

TEST_F(EditorCoreTest, AFailedOpenKeepsWhatTheEditorHeld) {
    const QString bad = WriteFile("bad.tms", FileOf(FourEvents()));
    // The import of this file breaks after its first event, so the editor has to deal with events
    // that were already taken in when the failure comes.
    import_.failAfterFirst.insert(bad);
    // Without an earlier file: the editor's own events stay, and only they.
    EditorCore& core = Start();
    core.SetDate("Jun 1");
    core.SetMessage("mine");
    core.RecordNew();
    core.SetDate("Jun 2");
    core.Update();
    // No gives up saving the two events, yet they have to survive because the file chosen next
    // fails to open. A count of 2 also shows that nothing from the failed import was left among
    // them.
    dialogs_.Then(MsgAnswer::No).ThenChoose(bad);
    core.FileOpen();
    EXPECT_EQ(core.EventCount(), 2);
    EXPECT_EQ(TrimSpaces(Stored(1).Message), "mine");
    EXPECT_EQ(Stored(2).Date, "Jun021996");
    EXPECT_EQ(view_.caption, Editor());
    EXPECT_TRUE(core.EditorFile().isEmpty());

    // With an earlier file: that one is opened again.
    const QString good = WriteFile("good.tms", FileOf(FourEvents()));
    EditorCore& again = Start(good);
    dialogs_.ClearCalls();
    dialogs_.ThenChoose(bad);
    again.FileOpen();
    EXPECT_EQ(again.EditorFile(), good);
    EXPECT_EQ(view_.counter, "Current Record: 1 of 4");
    EXPECT_EQ(view_.fields.message, "Mom's birthday");
    const auto& dialog = dialogs_.Calls()[0].file;
    EXPECT_EQ(dialog.title, "Open");
    // Descriptions and patterns alternate with a bar between them, so 13 bars separate 14 parts,
    // which makes seven file types.
    EXPECT_EQ(dialog.filter.count('|'), 13);
    EXPECT_TRUE(dialog.filter.contains(
        "|vCard Files (*.vcf)|*.vcf;*.vcard|iCalendar Files (*.ics)|*.ics;*.ical|All Files"));
    EXPECT_TRUE(dialog.fileMustExist);
}

TEST_F(EditorCoreTest, AFileWithoutEventsOpensEmptyAndUnchanged) {
    settings_.RecordDefaults = {Weekly, 1, 0, 4, 0};
    // Opening a full file first makes sure that the empty one replaces its events, count and
    // fields.
    EditorCore& core = StartWith(FourEvents());
    dialogs_.ThenChoose(WriteFile("none.tms", FileOf({})));
    core.FileOpen();
    EXPECT_EQ(core.EventCount(), 0);
    EXPECT_EQ(view_.counter, "Current Record:");
    EXPECT_EQ(view_.caption, Editor() + " [none.tms]");
    EXPECT_EQ(view_.fields, (EditorFields{"", "", Weekly, true, false, false, 4}));
    EXPECT_FALSE(core.FileChanged());
    EXPECT_FALSE(core.RecChanged());
    core.SetDate("Mar 3");
    core.FileSave(false); // nothing stored yet
    EXPECT_EQ(QFile(PathOf("none.tms")).size(), EventRecordSize);
    // Update stores the typed date as event 1, so the second save has something to write and the
    // file grows from the header alone to two records.
    core.Update();
    core.FileSave(false);
    EXPECT_EQ(QFile(PathOf("none.tms")).size(), 2 * EventRecordSize);
}

TEST_F(EditorCoreTest, AConvertedFileIsSavedUnderANameOfOurs) {
    const QString book = WriteFile(
        "friends.qrv", "Smith\r\nAnna\r\n555 1234\r\n1/5/1960\r\nMain St 1\r\n\xD8\r\n\xD8\r\n");
    EditorCore& core = Start(book);
    EXPECT_EQ(core.EventCount(), 1);
    EXPECT_TRUE(core.Converted());
    // The file counts as changed right after opening, because the converted events are not yet in
    // an event file and closing without a question would lose them.
    EXPECT_TRUE(core.FileChanged());
    EXPECT_EQ(view_.fields.date, "Jan 05, 1960");
    EXPECT_TRUE(view_.fields.message.startsWith("Smith, Anna's birthday.\n"));
    dialogs_.ClearCalls();
    dialogs_.ThenChoose(PathOf("friends.tms"));
    // A plain save asks for a name here, since the opened file is not in the editor's own format.
    // The proposal keeps the base name and changes the ending.
    core.FileSave(false);
    ASSERT_FALSE(dialogs_.Calls().empty());
    EXPECT_EQ(dialogs_.Calls()[0].file.initialName, PathOf("friends.tms"));
    EXPECT_EQ(QFile(PathOf("friends.tms")).size(), 2 * EventRecordSize);
    EXPECT_FALSE(core.Converted());
    EXPECT_FALSE(core.FileChanged());
}

TEST_F(EditorCoreTest, ACardOrCalendarIsConvertedAsWell) {
    // Both formats describe the same day, so one set of checks serves for the two.
    for (const auto& [name, bytes] :
         {std::pair<QString, QByteArray>{"friends.vcf",
                                         "BEGIN:VCARD\r\nFN:Anna Smith\r\nBDAY:19600105\r\n"
                                         "END:VCARD\r\n"},
          {"plans.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:19600105\r\n"
                        "SUMMARY:Anna Smith\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"}}) {
        EditorCore& core = Start(WriteFile(name, bytes));
        EXPECT_EQ(core.EventCount(), 1) << name.toStdString();
        EXPECT_TRUE(core.Converted());
        EXPECT_TRUE(core.FileChanged());
        EXPECT_EQ(view_.fields.date, "Jan 05, 1960");
    }
}

// Names tell case apart here: an older file named old.tms is offered as itself, so the save asks
// before replacing it instead of writing old.TMS beside it.
TEST_F(EditorCoreTest, AConvertedOlderFileKeepsItsOwnEventFileName) {
    // An older file also starts with a header record, built here from the blank marker and the
    // older signature; the event follows directly behind it.
    const QByteArray header =
        LegacyRecord{Texts().BlankMarker, Texts().OlderSignature, 0, 0, 0}.ToBytes();
    const QByteArray event = LegacyRecord{"Mar031990", "old", 2, 1, 0}.ToBytes();
    EditorCore& core = Start(WriteFile("old.tms", header + event));
    ASSERT_TRUE(core.Converted());
    dialogs_.ClearCalls();
    // No answer is queued, so the dialog is cancelled and nothing is written. The proposed name is
    // what matters here.
    core.FileSave(false);
    ASSERT_FALSE(dialogs_.Calls().empty());
    EXPECT_EQ(dialogs_.Calls()[0].file.initialName, PathOf("old.tms"));
    EXPECT_FALSE(QFile::exists(PathOf("old.TMS")));
}

TEST_F(EditorCoreTest, RecentEntriesOpenWithoutADialogAndDropACheckBoxChange) {
    const QString a =
        WriteFile("a.tms", FileOf({Event("Jan011997", Yearly, 0, "a", {.Enabled = 1})}));
    const QString b = WriteFile("b.tms", FileOf(FourEvents()));
    settings_.EditorRecentFiles = {a, b};
    EditorCore& core = Start();
    EXPECT_EQ(view_.recentCount, 2);
    // Opening an entry moves it to the front, so entry 2 is the file used before. The calls open
    // b, then a, then b, then a again.
    core.OpenRecent(2);
    EXPECT_EQ(core.EditorFile(), b);
    core.OpenRecent(2); // a, now second
    core.SetCheck(1, false);
    core.OpenRecent(2); // b again, without a question
    core.OpenRecent(2);
    EXPECT_EQ(core.EditorFile(), a);
    // The box was cleared before a was left, and it is checked again now: the change was neither
    // stored nor asked about, unlike on closing.
    EXPECT_TRUE(view_.fields.enabled);
    EXPECT_TRUE(dialogs_.Calls().empty());
}

// With ask set, a step prompts and uses the given answer; otherwise it repeats the last text from
// the current match. The selection is given as start and length.
struct FindStep {
    bool ask;
    QString answer;
    qint32 shownAfter;
    TextBox focusAfter;
    BoxSelection selectionAfter;
};

TEST_F(EditorCoreTest, FindPassesAndSelections) {
    EditorCore& core = StartWith(FourEvents());
    core.SetPosition(2);
    // From event 2 the first match is the start of event 3, the next one is 16 characters further
    // in the same message, and the third wraps round to character 6 of "Mom's birthday". Case is
    // ignored and dates are searched too, as "jan" shows. The spaces round " car " do not prevent
    // the match but count in the selected length of 5.
    const std::vector<FindStep> steps{
        {true, "BIRTH", 3, TextBox::Message, {0, 5}}, {false, {}, 3, TextBox::Message, {16, 5}},
        {false, {}, 1, TextBox::Message, {6, 5}}, // on past the last event to the first
        {false, {}, 3, TextBox::Message, {0, 5}},     {true, "jan", 1, TextBox::Date, {0, 3}},
        {true, " car ", 4, TextBox::Message, {0, 5}},
    };
    for (const FindStep& s : steps) {
        SCOPED_TRACE(s.answer.toStdString() + std::to_string(s.shownAfter));
        if (s.ask)
            dialogs_.Then(s.answer);
        core.Find(s.ask);
        EXPECT_EQ(core.ShownPos(), s.shownAfter);
        EXPECT_EQ(view_.counter, QStringLiteral("Current Record: %1 of 4").arg(s.shownAfter));
        EXPECT_EQ(view_.focus, s.focusAfter);
        EXPECT_EQ(view_.selection[s.focusAfter].start, s.selectionAfter.start);
        EXPECT_EQ(view_.selection[s.focusAfter].length, s.selectionAfter.length);
        // Status line and pointer have to be back to normal after each search, as they have to be
        // after one that is stopped.
        EXPECT_EQ(view_.status, "Press F1 for help.");
        EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Normal);
    }
    EXPECT_TRUE(dialogs_.Messages().empty());
    EXPECT_FALSE(core.FileChanged());
}

TEST_F(EditorCoreTest, FindBeforeTheCaretNotFoundAndCancelled) {
    EditorCore& core = StartWith(FourEvents());
    core.SetPosition(2);
    view_.focus = TextBox::Message;
    // A caret without a selection at character 3 of "Dentist". The word sought starts at 0, so the
    // search has to go through the other events and come back to the part in front of the caret.
    view_.selection[TextBox::Message] = {3, 0};
    dialogs_.Then(QStringLiteral("dent"));
    core.Find(true);
    EXPECT_EQ(core.ShownPos(), 2);
    EXPECT_EQ(view_.selection[TextBox::Message].start, 0);
    EXPECT_EQ(view_.focus, TextBox::Message);

    dialogs_.Then(QStringLiteral("zzz"));
    core.Find(true);
    EXPECT_EQ(core.ShownPos(), 2);
    EXPECT_EQ(MessageTexts(), QStringList{"\"zzz\" not found."});

    // The message box's selection is the default answer; cancelling clears the search text.
    view_.selection[TextBox::Date] = {0, 3};
    // Characters 1 to 3 of "Dentist" are "ent". The date box has a selection as well, which shows
    // that the message box goes first.
    view_.selection[TextBox::Message] = {1, 3};
    dialogs_.ClearCalls();
    core.Find(true);
    EXPECT_EQ(dialogs_.Calls()[0].input.defaultAnswer, "ent");
    EXPECT_EQ(dialogs_.Calls()[0].input.title, "Find");
    EXPECT_EQ(dialogs_.Calls()[0].input.helpTopic, 13);
    EXPECT_TRUE(core.FindText().isEmpty());
    dialogs_.ClearCalls();
    // The cancelled prompt left no search text, and repeating a search for nothing must neither
    // prompt nor report.
    core.Find(false);
    EXPECT_TRUE(dialogs_.Calls().empty());
}

TEST_F(EditorCoreTest, FindStoresAChangedEventFirst) {
    EditorCore& core = StartWith(FourEvents());
    core.SetMessage("xyz");
    dialogs_.Then(QStringLiteral("car"));
    core.Find(true);
    EXPECT_EQ(core.ShownPos(), 4);
    // The search leaves event 1 on its way to event 4, and leaving stores the edit just as
    // scrolling does.
    EXPECT_EQ(TrimSpaces(Stored(1).Message), "xyz");
    EXPECT_TRUE(core.FileChanged());
    EXPECT_FALSE(core.RecChanged());
}

TEST_F(EditorCoreTest, FindStopsWhereTheShownEventCannotBeLeft) {
    EditorCore& core = StartWith(FourEvents());
    core.SetDate("someday");
    // Event 4 contains the text, so the unreadable date on event 1 is what prevents the move.
    dialogs_.Then(QStringLiteral("car"));
    core.Find(true);
    EXPECT_EQ(core.ShownPos(), 1);
    EXPECT_EQ(MessageTexts(), QStringList{"Date is of invalid format."});
    EXPECT_EQ(view_.status, "Press F1 for help.");
    EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Normal);
    EXPECT_EQ(core.Mode(), MoveMode::Normal);
}

TEST_F(EditorCoreTest, MoreEventsThanSixteenBitsHold) {
    // 33000 lies above 32767, the largest signed 16-bit number, so a position or count kept in
    // that type would overflow. The one event that differs is the last, which makes the search
    // cross the limit.
    std::vector<EventRecord> events(33000, Event("Jan051997", Yearly, 0, "filler"));
    events.back().Message = "needle";
    EditorCore& core = StartWith(events);
    EXPECT_EQ(view_.counter, "Current Record: 1 of 33000");
    dialogs_.Then(QStringLiteral("needle"));
    core.Find(true);
    EXPECT_EQ(view_.counter, "Current Record: 33000 of 33000");
    core.SetPosition(1);
    // Deleting the first event moves the other 32999 up by one, so "needle" must then be found at
    // 32999.
    core.RecordDelete();
    EXPECT_EQ(view_.counter, "Current Record: 1 of 32999");
    EXPECT_EQ(TrimSpaces(Stored(32999).Message), "needle");
    core.FileSave(false);
    // The size is 33000 records again, because the header takes the place of the deleted event in
    // the count.
    EXPECT_EQ(QFile(PathOf("e.tms")).size(), 33000 * EventRecordSize);
}

} // namespace
