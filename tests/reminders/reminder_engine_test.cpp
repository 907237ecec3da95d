/*
 * Drives a reminder engine through whole scans of real event files in a per-test folder and checks
 * the list, the window state, the dialogs asked and the bytes left on disk. The fixture owns a
 * fixed clock, scripted dialogs, a counting beeper, a recording view and a scratch list file, and
 * hands them all to the engine. A scan reads an event file, may rewrite it without cleaned-up
 * events, fills the scratch file and then selects a line, which calls back into the engine to show
 * that reminder. Answers to questions must be queued before the scan that asks them.
 */
#include "Clock.h"
#include "CodePage.h"
#include "DateText.h"
#include "Desktop.h"
#include "DialogService.h"
#include "Doubles.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "FailingFileWriter.h"
#include "FileIo.h"
#include "FileSizeLimit.h"
#include "FileTexts.h"
#include "HiddenTexts.h"
#include "Occurrence.h"
#include "ReminderEngine.h"
#include "ReminderView.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The main window as the engine sees it. Selecting a line runs the click handling, which
// shows that reminder, as the real list does.
class RecordingView final : public ReminderView {
public:
    // Captions are kept as a history, not just the latest one, so a test can check both the first
    // text of a scan and the final one with its counts.
    void SetCaption(const QString& caption) override { captions.push_back(caption); }
    void SetDateLabel(const QString& text) override { dateLabel = text; }
    // Clearing also drops the selection to -1, so an index from an earlier scan cannot pass for a
    // new one.
    void ClearList() override {
        lines.clear();
        selected = -1;
    }
    void AddListLine(const QByteArray& line) override { lines.push_back(line); }
    void SelectListLine(int index) override {
        selected = index;
        ++selections;
        if (engine)
            engine->ShowReminder(index + 1);
    }
    int SelectedListLine() const override { return selected; }
    void SetMessageText(const QByteArray& text) override { message = text; }
    void SetBannerText(const QString& text) override { banner = text; }
    void SetBannerOpaque(bool value) override { opaque = value; }
    void StopBlink() override { blinkStopped = true; }
    void EnablePrintAndRange() override { printAndRangeEnabled = true; }

    // Not owned. The view is built before the engine, so the pointer can only be set later, and
    // replacing the view's value with a fresh one resets it to null.
    ReminderEngine* engine = nullptr;
    std::vector<QString> captions;
    QString dateLabel;
    std::vector<QByteArray> lines;
    int selected = -1;
    int selections = 0;
    // The "old" texts here, like the opaque and blink flags below, start at values a load changes.
    // A test can thereby tell a view that was cleared from one that was never touched.
    QByteArray message = "old message";
    QString banner = QStringLiteral("old banner");
    bool opaque = true;
    bool blinkStopped = false;
    bool printAndRangeEnabled = false;
};

// Sets only the range text and leaves the other settings at their defaults. The text is passed on
// unparsed, so cases can hand over things like "7.5" or " 1 0 days".
ScanSettings Range(const char* days) {
    ScanSettings s;
    s.rangeDays = QString::fromLatin1(days);
    return s;
}

class ReminderEngineTest : public IsolatedTest {
protected:
    // The base class goes first, then the scratch list file is created, since a scan stores its
    // entries there. If that fails, the fatal assertion keeps the test body from running.
    void SetUp() override {
        IsolatedTest::SetUp();
        ASSERT_TRUE(CreateScratchFile(scratch, ScratchKind::ListFile, TempFolderPath(), dialogs));
        // Connects the view back to the engine. Without it, selecting a line would never fill the
        // message and the banner.
        view.engine = &engine;
    }
    // Undoes SetUp in reverse order: the scratch file is deleted before the base class tears down
    // its own state.
    void TearDown() override {
        DeleteScratchFile(scratch.ListFile);
        IsolatedTest::TearDown();
    }

    // The name is the same for each call, so a second call in one test overwrites the first file.
    // Loops rely on this to restore the events a previous scan removed.
    QString WriteEvents(const std::vector<EventRecord>& events) {
        return WriteFile(QStringLiteral("events.tms"), FileOf(events));
    }
    ScanResult Scan(const QString& path, const ScanSettings& settings = {}) {
        return engine.ScanEventFile(path, settings);
    }
    // Reads entries back from the scratch file, where records are numbered from 1. An unreadable
    // entry marks the test as failed and ends the reading, so the result can be shorter than asked
    // for.
    std::vector<ListEntry> Entries(int count) {
        std::vector<ListEntry> out;
        for (int k = 1; k <= count; ++k) {
            const auto bytes = scratch.ListFile.file.Read(k);
            if (!bytes) {
                ADD_FAILURE() << "list entry " << k << " cannot be read";
                break;
            }
            out.push_back(ListEntry::FromBytes(*bytes));
        }
        return out;
    }
    // The rewrite's own files in the test's folder: none is left after a scan.
    QStringList TemporaryFiles() const {
        // QDir::System is added to QDir::Files so that, on Unix, special files and dangling links
        // with this ending are found too, not just regular files.
        return QDir(PathOf({})).entryList({QStringLiteral("*.TMP")}, QDir::Files | QDir::System);
    }
    // Messages other than the clean-up questions.
    std::vector<ScriptedDialogs::Call> Reports() const {
        std::vector<ScriptedDialogs::Call> out;
        // The filter goes by title alone, so a test can ask for reports without counting the
        // clean-up questions that the same scan put to the user.
        for (const auto& call : dialogs.Messages())
            if (call.message.title != QLatin1String("Confirm Clean Up"))
                out.push_back(call);
        return out;
    }

    // With today fixed, day differences are constants: an event on Jul 25 is 10 days ahead and one
    // on Jul 14 is a day past. Cases needing another day call Set on it.
    FixedClock clock{QDate(1997, 7, 15)}; // a Tuesday
    ScriptedDialogs dialogs{AppTitle()};
    CountingBeeper beeper;
    RecordingView view;
    ScratchFiles scratch;
    // Must stay last: members are initialized in the order they are declared, and the engine is
    // built on the ones above.
    ReminderEngine engine{clock, dialogs, beeper, view, scratch};
};

// ---- occurrences, day differences, windows and the range ----

struct OccurrenceCase {
    const char* name;
    // The day the clock is set to before this case is scanned.
    QDate today;
    EventRecord event;
    const char* range;      // nullptr: the events' own windows
    const char* occurrence; // nullptr: not listed
    const char* banner;
    // The weekday belongs to the occurrence but the year in brackets to the event itself. "Mon,
    // Jan 05, (1990)" is an event of 1990 whose occurrence, Jan 5 1998, falls on a Monday.
    const char* line;
};

// Each case scans a file with a single event. It pins down three things: which occurrence is
// chosen, whether the event's own window or the given range admits it, and how it is then worded.
TEST_F(ReminderEngineTest, OccurrenceWindowAndRangeRules) {
    const QDate tue(1997, 7, 15);
    // Some results look odd but are the rule. A weekly event dated Jul 14 misses on Tuesday Jul 15
    // 1997, as this year's Jul 14 is a Monday. Next year's is a Tuesday, so that occurrence is
    // listed, 364 days away. A monthly event of Mar 20 with 5 days' warning is due because 20 is 5
    // after 15, yet its occurrence stays in March, 117 days ago.
    const OccurrenceCase cases[] = {
        {"yearly across the year end", QDate(1997, 12, 30), Event("Jan051990", Yearly, 7), nullptr,
         "Jan051998", "6 days more!", "Mon, Jan 05, (1990)"},
        {"yearly today", tue, Event("Jul151960", Yearly, 0), nullptr, "Jul151997", "Today!!",
         "Tue, Jul 15, (1960)"},
        {"yearly at the edge of its window", tue, Event("Jul251960", Yearly, 10), nullptr,
         "Jul251997", "10 days more!", "Fri, Jul 25, (1960)"},
        {"yearly just outside its window", tue, Event("Jul261960", Yearly, 10), nullptr, nullptr,
         nullptr, nullptr},
        {"backdated one day", tue, Event("Jul141960", Yearly, 0, "e", {.BackDated = 1}), nullptr,
         "Jul141997", "Yesterday!", "Mon, Jul 14, (1960)"},
        {"backdated two days", tue, Event("Jul131960", Yearly, 0, "e", {.BackDated = 1}), nullptr,
         "Jul131997", "2 days ago!", "Sun, Jul 13, (1960)"},
        {"backdated three days", tue, Event("Jul121960", Yearly, 0, "e", {.BackDated = 1}), nullptr,
         nullptr, nullptr, nullptr},
        {"one day past without backdating", tue, Event("Jul141960", Yearly, 0), nullptr, nullptr,
         nullptr, nullptr},
        {"monthly without carry into the next month", QDate(1997, 7, 30),
         Event("Mar021990", Monthly, 10), nullptr, nullptr, nullptr, nullptr},
        {"monthly keeps its own month", tue, Event("Mar201990", Monthly, 5), nullptr, "Mar201997",
         "117 days ago!", "Thu, Mar 20, (1990)"},
        {"weekly without carry into the next week", QDate(1997, 7, 19),
         Event("Jul201980", Weekly, 7), nullptr, nullptr, nullptr, nullptr},
        {"weekly due on next year's weekday", tue, Event("Jul141990", Weekly, 0), nullptr,
         "Jul141998", "364 days more!", "Tue, Jul 14, (1990)"},
        {"daily keeps its own month and day", tue, Event("Jan011990", Daily, 0), nullptr,
         "Jan011997", "195 days ago!", "Wed, Jan 01, (1990)"},
        {"once in its window", tue, Event("Jul171997", Once, 3), nullptr, "Jul171997",
         "2 days more!", "Thu, Jul 17, (1997)"},
        {"once in another year", tue, Event("Jul171998", Once, 3), nullptr, nullptr, nullptr,
         nullptr},
        {"switched off", tue, Event("Jul151960", Yearly, 5, "e", {.Enabled = 0}), nullptr, nullptr,
         nullptr, nullptr},
        {"range reaches next year", tue, Event("Mar011980", Yearly, 0), "400", "Mar011998",
         "229 days more!", "Sun, Mar 01, (1980)"},
        {"range ignores the warning", tue, Event("Jul221980", Yearly, 0), "7", "Jul221997",
         "7 days more!", "Tue, Jul 22, (1980)"},
        {"range ends at its last day", tue, Event("Jul231980", Yearly, 49), "7", nullptr, nullptr,
         nullptr},
        {"range ignores backdating", tue, Event("Jul141980", Yearly, 0, "e", {.BackDated = 1}), "7",
         nullptr, nullptr, nullptr},
        {"range reads its leading number", tue, Event("Jul251980", Yearly, 0), " 1 0 days",
         "Jul251997", "10 days more!", "Fri, Jul 25, (1980)"},
        {"range of a fraction takes its whole days", tue, Event("Jul221980", Yearly, 0), "7.5",
         "Jul221997", "7 days more!", "Tue, Jul 22, (1980)"},
        {"range of a fraction is not rounded up", tue, Event("Jul231980", Yearly, 0), "7.9",
         nullptr, nullptr, nullptr},
        {"range never lists switched-off events", tue,
         Event("Jul161980", Yearly, 0, "e", {.Enabled = 0}), "400", nullptr, nullptr, nullptr},
        {"29 February in a leap year", QDate(2000, 2, 27), Event("Feb291996", Yearly, 3), nullptr,
         "Feb292000", "2 days more!", "Tue, Feb 29, (1996)"},
        {"29 February skipped in other years", QDate(1997, 2, 27), Event("Feb291996", Yearly, 3),
         "800", nullptr, nullptr, nullptr},
        {"date that is no date", tue, Event("Xyz151997", Yearly, 49), "400", nullptr, nullptr,
         nullptr},
        {"unknown repetition", tue, Event("Jul151997", 7, 49), "400", nullptr, nullptr, nullptr},
        {"day difference beyond 16 bits", tue, Event("Jan012100", Once, 0), "99999", nullptr,
         nullptr, nullptr},
        {"next year beyond four digits", QDate(9999, 12, 30), Event("Jan051990", Yearly, 7),
         nullptr, nullptr, nullptr, nullptr},
        {"this year of four digits still", QDate(9999, 12, 30), Event("Dec311990", Yearly, 7),
         nullptr, "Dec319999", "Tomorrow!", "Fri, Dec 31, (1990)"},
    };
    // A range replaces the event's own warning and backdating: with "7" on Jul 15, Jul 22 is
    // listed even at warning 0, while Jul 23 is not even at warning 49. It does not bring back an
    // event that is switched off.
    for (const OccurrenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        clock.Set(c.today);
        const QString path = WriteEvents({c.event});
        const QByteArray before = ReadFile(path);
        // A null range means default settings, under which the event's own window decides.
        const ScanResult r = c.range ? Scan(path, Range(c.range)) : Scan(path);
        ASSERT_EQ(r.outcome, ScanOutcome::Loaded);
        // Listed or not, the record stays in the file unchanged.
        EXPECT_EQ(ReadFile(path), before);
        // An unlisted event still counts as a successful load, with a count of 0 and no line in
        // the view.
        if (!c.occurrence) {
            EXPECT_EQ(r.count, 0);
            EXPECT_TRUE(view.lines.empty());
            continue;
        }
        // Fatal on purpose: the next line takes the front of the entries, which needs at least
        // one.
        ASSERT_EQ(r.count, 1);
        const ListEntry entry = Entries(1).front();
        EXPECT_EQ(TrimSpaces(entry.Occurrence), QByteArray(c.occurrence));
        // The entry carries both dates: the computed occurrence and the event's own date, which
        // still holds the original year.
        EXPECT_EQ(entry.OwnDate, c.event.Date);
        // The message is compared at its full field width, padding included, to show that the
        // entry is not shortened.
        EXPECT_EQ(entry.Message, FixedField(c.event.Message, MessageLength));
        ASSERT_EQ(view.lines.size(), 1u);
        EXPECT_EQ(view.lines.front(), QByteArray(c.line));
        EXPECT_EQ(view.banner, QString::fromLatin1(c.banner));
    }
    // Checked once after the loop, since no case clears the recorded dialogs: odd dates and
    // unknown repetitions are passed over silently.
    EXPECT_TRUE(Reports().empty());
}

// ---- clean-up and the rewritten file ----

class CleanUpTest : public ReminderEngineTest {
protected:
    // Record 2 is due for removal today, record 3 is switched off.
    const EventRecord dentist =
        Event("Jul151997", Once, 0, "  Dentist at 3 pm, then the long drive home to the coast  ",
              {.CleanUp = 1});
    // Weekly and due today by its weekday, so only the switch keeps it off the list. It must still
    // survive each rewrite.
    const EventRecord choir = Event("Jul151997", Weekly, 0, "Choir", {.Enabled = 0});
    // Three days ahead within a warning of seven, so this is the second line listed next to the
    // dentist.
    const EventRecord anna = Event("Jul181985", Yearly, 7, "Anna's birthday");
    // Months away with a warning of three days: not listed, but it shows that unlisted records are
    // carried over by the rewrite.
    const EventRecord pat = Event("Dec011978", Yearly, 3, "Pat's birthday");

    QString WriteSample() { return WriteEvents({dentist, choir, anna, pat}); }
};

TEST_F(CleanUpTest, ConfirmedRemovalLeavesNoGapAndIsStillListed) {
    const QString path = WriteSample();
    // Narrows the file to its owner first. A replacement created with wider default permissions
    // would then show up in the comparison after the scan.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    dialogs.Then(MsgAnswer::Yes);
    const ScanResult r = Scan(path);
    ASSERT_EQ(r.outcome, ScanOutcome::Loaded);
    // The removed dentist event and Anna's birthday. Removal takes the record out of the file but
    // not out of this scan's list.
    EXPECT_EQ(r.count, 2);

    EXPECT_EQ(ReadFile(path), FileOf({choir, anna, pat}));
    EXPECT_TRUE(TemporaryFiles().isEmpty());
    EXPECT_EQ(QFile::permissions(path), permissions); // not opened up to 0644
    // The returned stamp has to describe the rewritten file. One taken before the rewrite would
    // make the program's own change look like somebody else's.
    EXPECT_EQ(r.stamp, FileStamp(path));

    const auto questions = dialogs.Messages();
    ASSERT_EQ(questions.size(), 1u);
    const MessageBoxRequest& q = questions.front().message;
    EXPECT_EQ(q.title, QStringLiteral("Confirm Clean Up"));
    EXPECT_EQ(q.buttons, MsgButtons::YesNo);
    EXPECT_EQ(q.icon, MsgIcon::Question);
    EXPECT_EQ(q.helpTopic, 16);
    // The number leaves out the header, so the first event is Record 1 although it is the second
    // record in the file. The contents are the message without its leading spaces, cut to 50
    // characters, which is why the text stops at "the c" instead of "the coast".
    EXPECT_EQ(q.text, QStringLiteral("Delete Record 1 from ") + path +
                          QStringLiteral(" ?\r\n\r\nContents:\r\nJul 15, 1997\r\n"
                                         "Dentist at 3 pm, then the long drive home to the c"
                                         "\r\n\r\nPress F1 for help."));

    ASSERT_EQ(view.lines.size(), 2u);
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(view.banner, QStringLiteral("Today!!"));
    // The window shows the message whole, unlike the question, with the surrounding spaces
    // removed.
    EXPECT_EQ(view.message, QByteArray("Dentist at 3 pm, then the long drive home to the coast"));
    EXPECT_EQ(view.captions.back(),
              QStringLiteral("Loading ") + path + QStringLiteral("...Active: 2...Cleaned: 1"));
}

// Covers the two other ways a removal can be decided: the user declines, or no question is asked
// and the event is removed straight away. The event is listed as due today in both.
TEST_F(CleanUpTest, AnswersAndConfirmationDecideTheFile) {
    struct Case {
        const char* name;
        bool confirm;
        // Empty where no question is expected, so that no unused answer stays queued.
        std::optional<MsgAnswer> answer;
        bool removed;
        // The ending of the final caption. The second case removes the record and still reports 0
        // here, so this number cannot be used to tell whether the file was rewritten.
        const char* cleaned;
    } cases[] = {
        {"answered No", true, MsgAnswer::No, false, "Cleaned: 0"},
        {"without confirmation", false, std::nullopt, true, "Cleaned: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recorded dialogs pile up across cases, and the count below must be that of this case
        // alone.
        dialogs.ClearCalls();
        // Written anew for each case, because an earlier case may have removed the dentist event.
        const QString path = WriteSample();
        const QByteArray before = ReadFile(path);
        if (c.answer)
            dialogs.Then(*c.answer);
        ScanSettings settings;
        settings.confirmCleanUp = c.confirm;
        const ScanResult r = Scan(path, settings);
        ASSERT_EQ(r.outcome, ScanOutcome::Loaded);
        EXPECT_EQ(r.count, 2);
        EXPECT_EQ(dialogs.Messages().size(), c.confirm ? 1u : 0u);
        EXPECT_EQ(ReadFile(path), c.removed ? FileOf({choir, anna, pat}) : before);
        EXPECT_TRUE(view.captions.back().endsWith(QLatin1String(c.cleaned)));
        EXPECT_EQ(view.banner, QStringLiteral("Today!!"));
    }
}

// Being listed is not enough for removal; the event must fall on today exactly. Both events here
// are listed, one a day late and one a day early, and neither leads to a question or a rewrite.
TEST_F(CleanUpTest, OnlyOnItsOwnDay) {
    // Yesterday's one-time event is still announced (backdated) but is never removed.
    const EventRecord past = Event("Jul141997", Once, 0, "past", {.BackDated = 1, .CleanUp = 1});
    const EventRecord future = Event("Jul161997", Once, 3, "future", {.CleanUp = 1});
    const QString path = WriteEvents({past, future});
    const QByteArray before = ReadFile(path);
    const ScanResult r = Scan(path);
    ASSERT_EQ(r.outcome, ScanOutcome::Loaded);
    EXPECT_EQ(r.count, 2);
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(CleanUpTest, NothingAtTheOldTemporaryNameIsUsedOrWrittenThrough) {
    // A stale file of an earlier version, and a link planted in a shared folder to someone
    // else's file: neither is read, replaced or written through.
    const QString path = WriteSample();
    const QString victim = WriteFile(QStringLiteral("victim"), "someone else's");
    // Far from empty, so any use of its content would show in the rewritten event file.
    const QString stale = WriteFile(QStringLiteral("events.tms.TMP"), QByteArray(5000, 'x'));
    ScanSettings settings;
    settings.confirmCleanUp = false;
    // The order matters: the first round leaves the stale file in place, and the second removes it
    // to put a link at the same name.
    for (bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "planted link" : "stale file");
        if (planted) {
            ASSERT_TRUE(QFile::remove(stale));
            ASSERT_TRUE(QFile::link(victim, stale));
        }
        // The previous scan took the dentist event out, so without this the second round would
        // have nothing to remove and would not rewrite at all.
        WriteSample();
        ASSERT_EQ(Scan(path, settings).outcome, ScanOutcome::Loaded);
        EXPECT_EQ(ReadFile(path), FileOf({choir, anna, pat}));
        EXPECT_EQ(ReadFile(victim), QByteArray("someone else's"));
        // The name must still be what the test put there: a regular file in the first round, a
        // link in the second. A rewrite that renamed over it would turn the link into a file.
        EXPECT_EQ(QFileInfo(stale).isSymLink(), planted);
        // Exactly the planted name is left, so the scan has neither deleted it nor added a
        // temporary file of its own.
        EXPECT_EQ(TemporaryFiles(), QStringList{QStringLiteral("events.tms.TMP")});
    }
}

TEST_F(CleanUpTest, AFragmentTooShortForARecordIsKeptAtTheEnd) {
    // Exactly half a record is the longest tail tested as a fragment. One byte more is treated as
    // a short record and makes the scan fail, as FailedScanLeavesTheFileAsItWas shows.
    const QByteArray fragment(EventRecordSize / 2, 'z');
    const QString path =
        WriteFile(QStringLiteral("events.tms"), FileOf({dentist, anna}) + fragment);
    ScanSettings settings;
    settings.confirmCleanUp = false;
    const ScanResult r = Scan(path, settings);
    ASSERT_EQ(r.outcome, ScanOutcome::Loaded);
    EXPECT_EQ(r.count, 2);
    // The tail moves up behind the last kept record, byte for byte, instead of being dropped or
    // padded to a full record.
    EXPECT_EQ(ReadFile(path), FileOf({anna}) + fragment);
}

TEST_F(CleanUpTest, ALinkedEventFileIsRewrittenWhereItLives) {
    // Scanning through the link has to replace the file it points to. A rename onto the link's own
    // name would leave the real file unchanged and the link gone.
    const QString real = WriteSample();
    const QString link = PathOf(QStringLiteral("link.tms"));
    ASSERT_TRUE(QFile::link(real, link));
    ScanSettings settings;
    settings.confirmCleanUp = false;
    ASSERT_EQ(Scan(link, settings).outcome, ScanOutcome::Loaded);
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link must stay a link";
    EXPECT_EQ(ReadFile(real), FileOf({choir, anna, pat}));
    EXPECT_TRUE(TemporaryFiles().isEmpty());
}

// ---- sort, list lines, selection ----

// A whole file of awkward events, scanned on awkward days: the list holds exactly the entries,
// and the rewrite exactly the records, that the occurrence rules give record by record (each
// occurrence tried in turn, the clean-up asked in the file's order), whatever the scan keeps
// between its passes.
TEST_F(ReminderEngineTest, TheListAndTheRewriteAreThoseOfTheRulesRecordByRecord) {
    // Days where year and month arithmetic is most likely to slip: a leap day, the last and first
    // day of a year, the end of February in an ordinary year, and a plain day in July.
    const std::vector<QDate> days{QDate(2024, 2, 29), QDate(2023, 12, 31), QDate(2025, 1, 1),
                                  QDate(2023, 2, 28), QDate(1997, 7, 15)};
    for (const QDate& today : days) {
        clock.Set(today);
        std::vector<EventRecord> events;
        // Distances around today, a month ahead, and both sides of a full year, where this year's
        // and next year's occurrence are easily confused.
        for (int shift : {-3, -2, -1, 0, 1, 2, 30, 364, 366}) {
            const QDate day = today.addDays(shift);
            // The warning varies with the distance but stays below 50: shift -3 gives 4 and shift
            // 364 gives 21. Odd shifts are backdated; for negative ones the remainder is -1, which
            // also tests a flag that is neither 0 nor 1.
            for (qint16 activate : {Yearly, Monthly, Weekly, Daily, Once})
                events.push_back(Event(day, activate, qint16((shift + 7) % 50),
                                       "on " + DateText(day).value(),
                                       {.BackDated = qint16(shift % 2)}));
            // Of the nine shifts only 0 makes these two due for removal. They differ in warning,
            // so the removal is seen not to depend on it.
            events.push_back(Event(day, Once, 0, "clean", {.CleanUp = 1}));
            events.push_back(Event(day, Once, 5, "clean too", {.CleanUp = 1}));
            events.push_back(Event(day, Yearly, 49, "off", {.Enabled = 0}));
        }
        // Leap days, a day February does not have, an unknown month, a blank year and a far-off
        // year, each combined with valid and invalid repetition codes.
        for (const char* date : {"Feb291996", "Feb292000", "Feb281999", "Dec311999", "Jan011998",
                                 "Feb301997", "Xyz011997", "Jan05    ", "Jan019999"})
            for (int activate : {0, 1, 2, 3, 4, 5, -1})
                events.push_back(
                    Event(date, qint16(activate), 49, QByteArray("odd ") + date, {.CleanUp = 1}));
        for (const char* range : {"", "400", "1"}) {
            SCOPED_TRACE((today.toString(Qt::ISODate) + " range " + range).toStdString());
            ScanSettings settings = Range(range);
            // The rules, record by record; the clean-up questions are answered Yes and No in turn.
            std::vector<QByteArray> entries;
            // Starts with the header record alone; the loop then appends each surviving event in
            // file order, which is the expected rewrite.
            QByteArray kept = FileOf({}).first(EventRecordSize);
            int questions = 0;
            for (const EventRecord& event : events) {
                const QByteArray bytes = event.ToBytes();
                const RecordView record(bytes);
                bool removed = false;
                // A one-time event has a single occurrence to try, the others have two. A
                // switched-off event never enters the loop, so it is neither listed nor asked
                // about, but is still kept.
                for (int j = 0; record.enabled != 0 && j <= (record.activate == Once ? 0 : 1);
                     ++j) {
                    const auto occurrence = OccurrenceOf(record, j, today);
                    if (!occurrence)
                        continue;
                    // Tested before the window below and independently of it, so a question does
                    // not hinge on the event being listed. Questions 0, 2, 4 and so on are
                    // answered Yes and remove the record, the ones between are answered No.
                    if (occurrence->days == 0 && record.activate == Once && record.cleanUp != 0)
                        removed = questions++ % 2 == 0;
                    const qint16 d = occurrence->days;
                    // With a range the past is out and the last day is in: "1" admits 0 and 1. An
                    // empty range leaves the decision to the event's warning and backdating.
                    if (*range ? d >= 0 && d <= QByteArray(range).toInt()
                               : IsDueInWarning(record, d)) {
                        // Padded to four digits so the occurrence date keeps its fixed width.
                        const QByteArray year =
                            QByteArray::number(occurrence->date.year()).rightJustified(4, '0');
                        // Repeating events keep their month and day and take the occurrence's
                        // year, so "Feb291996" in 2024 becomes "Feb292024". One-time events keep
                        // their date text as it is. The record's bytes up to the warning field
                        // follow unchanged.
                        entries.push_back((record.activate == Once
                                               ? record.date.toByteArray()
                                               : record.date.first(5).toByteArray() + year) +
                                          bytes.first(EventRecordLayout::Warn));
                        // The first occurrence that fits wins, so an event is listed at most once
                        // even when both of its occurrences would qualify.
                        break;
                    }
                }
                if (!removed)
                    kept += bytes;
            }
            // The same alternation as in the model above, queued before the scan. The two agree
            // only if the engine asks in file order.
            for (int q = 0; q < questions; ++q)
                dialogs.Then(q % 2 == 0 ? MsgAnswer::Yes : MsgAnswer::No);

            const QString path = WriteEvents(events);
            const ScanResult r = Scan(path, settings);
            ASSERT_EQ(r.outcome, ScanOutcome::Loaded);
            std::vector<QByteArray> listed;
            for (const ListEntry& e : Entries(r.count))
                listed.push_back(e.ToBytes());
            // Both sides are sorted because this test is about which entries exist; the order of
            // the list has tests of its own.
            std::sort(entries.begin(), entries.end());
            std::sort(listed.begin(), listed.end());
            ASSERT_EQ(listed.size(), entries.size());
            for (std::size_t k = 0; k < listed.size(); ++k)
                ASSERT_EQ(listed[k], entries[k]) << listed[k].first(40).toStdString();
            // Compared as a plain truth value, which keeps a failure from printing two whole
            // files.
            EXPECT_TRUE(ReadFile(path) == kept);
            // Equality also rules out any error message, since reports would be counted here
            // together with the questions.
            EXPECT_EQ(dialogs.Messages().size(), std::size_t(questions));
            dialogs.ClearCalls();
        }
    }
}

// A file large enough that its first pass is read in parts at once: the list is the one of the
// file's order all the same, the records at the seams of the parts included, and dates that
// only the general date reader reads among them.
TEST_F(ReminderEngineTest, ALargeFileListsWhatItsOrderGivesAcrossTheSeamsOfItsParts) {
    constexpr int records = 33000;
    // Marks records within two places of a seam for a file split into two, three or four parts.
    // For two parts the seam is at 2 + 33000 / 2 = 16502, so 16500 to 16504 count. The first and
    // last two records are included as well.
    const auto nearSeam = [](int r) {
        for (int parts = 2; parts <= 4; ++parts)
            for (int p = 1; p < parts; ++p)
                if (std::abs(r - (2 + records * p / parts)) <= 2)
                    return true;
        return r <= 3 || r >= records;
    };
    std::vector<EventRecord> events;
    std::vector<std::pair<int, QByteArray>> expected; // (days away, message), in the file's order
    // Numbers follow the file, where the header is record 1, so the events run from 2 to 33001.
    for (int r = 2; r <= records + 1; ++r) {
        const QByteArray message = "record " + QByteArray::number(r);
        // The bulk is filler that is not due in July, so a listed record comes from a seam, an end
        // of the file or the scattered multiples of 997.
        if (!nearSeam(r) && r % 997 != 0) {
            events.push_back(Event("Jan011990", Yearly, 0, message));
            continue;
        }
        const int away = r % 3; // today, tomorrow or the day after
        // Multiples of 7 get four spaces for the year, which keeps the field's width. Record 6979,
        // for example, is 7 times 997 and leaves 1 when divided by 3, so its date is "Jul16    ".
        const QByteArray date = r % 7 == 0 ? "Jul1" + QByteArray::number(5 + away) + "    "
                                           : "Jul1" + QByteArray::number(5 + away) + "1960";
        // Two days of warning cover the furthest of the three dates, so each of these records is
        // listed.
        events.push_back(Event(date, Yearly, 2, message));
        expected.push_back({away, message});
    }
    // In the order of the list's sort (which need not keep equal days in the file's order).
    std::vector<qint32> days, from;
    for (const auto& [away, message] : expected) {
        days.push_back(static_cast<qint32>(clock.Today().addDays(away).toJulianDay()));
        // Starts as 0, 1, 2 and so on. After the sort each place holds the index of the expected
        // record that belongs there.
        from.push_back(static_cast<qint32>(from.size()));
    }
    // Uses the program's own sort to predict the order of equal days. A standard stable sort could
    // place them differently and fail a correct list.
    ShellSortOrder(days, from);
    std::vector<std::string> wanted, listed;
    for (qint32 k : from)
        wanted.push_back(expected[k].second.toStdString());
    const QString path = WriteEvents(events);
    const QByteArray before = ReadFile(path);
    const ScanResult r = Scan(path);
    ASSERT_EQ(r.outcome, ScanOutcome::Loaded);
    for (const ListEntry& e : Entries(r.count))
        listed.push_back(TrimSpaces(e.Message).toStdString());
    EXPECT_EQ(listed, wanted);
    // Nothing here lies in the past, so the first line is already today or later.
    EXPECT_EQ(view.selected, 0);
    EXPECT_TRUE(ReadFile(path) == before);
}

TEST_F(ReminderEngineTest, ListIsSortedByOccurrenceAndSelectsTodayOrLater) {
    ScanSettings settings;
    settings.sound = true;
    // The file order is deliberately neither by date nor by text. The three early months have
    // passed this year, so their occurrences are in 1998, at 184 to 229 days, within the warning
    // of 300.
    const QString path = WriteEvents({
        Event("Mar011980", Yearly, 300, "march"),
        Event("Jan151980", Yearly, 300, "january"),
        Event("Jul141980", Yearly, 0, "yesterday", {.BackDated = 1}),
        Event("Feb101980", Yearly, 300, "february"),
        Event("Jul151997", Once, 0, "today one"),
        Event("Jul151997", Once, 0, "today two"),
    });
    const ScanResult r = Scan(path, settings);
    ASSERT_EQ(r.outcome, ScanOutcome::Loaded);
    ASSERT_EQ(r.count, 6);
    std::vector<QByteArray> messages;
    for (const ListEntry& e : Entries(r.count))
        messages.push_back(TrimSpaces(e.Message));
    // By calendar date, not by the text (which would put February first).
    EXPECT_EQ(messages, (std::vector<QByteArray>{"yesterday", "today one", "today two", "january",
                                                 "february", "march"}));
    EXPECT_EQ(view.lines, (std::vector<QByteArray>{"Mon, Jul 14, (1980)", "Tue, Jul 15, (1997)",
                                                   "Tue, Jul 15, (1997)", "Thu, Jan 15, (1980)",
                                                   "Tue, Feb 10, (1980)", "Sun, Mar 01, (1980)"}));
    EXPECT_EQ(view.selected, 1);
    EXPECT_EQ(view.selections, 1);
    // Filled by the engine's own reaction to the selection, through the view's SelectListLine.
    EXPECT_EQ(view.message, QByteArray("today one"));
    // One beep for the whole scan, although two events are due today.
    EXPECT_EQ(beeper.Count(), 1);
    EXPECT_EQ(dialogs.CurrentPointer(), Pointer::Normal);
    EXPECT_EQ(view.dateLabel, QStringLiteral("Date: Tue, Jul 15, 1997"));
    EXPECT_EQ(view.captions.front(), QStringLiteral("Loading ") + path + QStringLiteral("..."));
    EXPECT_EQ(view.captions.back(),
              QStringLiteral("Loading ") + path + QStringLiteral("...Active: 6...Cleaned: 0"));
}

// With nothing due today or later there is no line to skip to, so the selection falls back to the
// first, which is the oldest.
TEST_F(ReminderEngineTest, EveryEntryInThePastSelectsTheFirst) {
    const QString path = WriteEvents({Event("Jul131980", Yearly, 0, "two days", {.BackDated = 1}),
                                      Event("Jul141980", Yearly, 0, "one", {.BackDated = 1})});
    const ScanResult r = Scan(path);
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(view.banner, QStringLiteral("2 days ago!"));
    EXPECT_EQ(beeper.Count(), 0); // Sound is off
}

TEST_F(ReminderEngineTest, HeaderOnlyFileLoadsAnEmptyList) {
    // A stale line, so that an empty list proves it was cleared and not merely never filled.
    view.lines = {"left over"};
    const QString path = WriteEvents({});
    ScanSettings settings;
    settings.sound = true;
    const ScanResult r = Scan(path, settings);
    EXPECT_EQ(r.outcome, ScanOutcome::Loaded);
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(view.lines.empty());
    // With no line to select, ShowReminder is not run by the view, so the load itself has to clear
    // the old message, the banner and the blinking.
    EXPECT_EQ(view.selections, 0);
    EXPECT_EQ(beeper.Count(), 0);
    // An empty list is still a loaded one: a wider range may find events, so the range must be
    // reachable.
    EXPECT_TRUE(view.printAndRangeEnabled);
    EXPECT_TRUE(view.message.isEmpty());
    EXPECT_TRUE(view.banner.isEmpty());
    EXPECT_FALSE(view.opaque);
    EXPECT_TRUE(view.blinkStopped);
    EXPECT_EQ(ReadFile(path), FileOf({}));
}

// ---- refusals and failures ----

TEST_F(ReminderEngineTest, MissingFileIsReportedAndChangesNothing) {
    const ScanResult r = Scan(PathOf(QStringLiteral("nowhere.tms")));
    EXPECT_EQ(r.outcome, ScanOutcome::NotLoaded);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    const MessageBoxRequest m = dialogs.Messages().front().message;
    EXPECT_EQ(m.text, FileNotFoundText());
    EXPECT_EQ(m.icon, MsgIcon::Critical);
    EXPECT_EQ(m.title, AppTitle());
    // No caption means the refusal comes before the window is touched, so what was on show earlier
    // stays.
    EXPECT_TRUE(view.captions.empty());
    EXPECT_EQ(view.banner, QStringLiteral("old banner"));
}

TEST_F(ReminderEngineTest, WhatIsNotARegularFileOrCannotBeReadIsSaidSo) {
    const QString folder = PathOf(QStringLiteral("folder.tms"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = PathOf(QStringLiteral("fifo.tms"));
    // Opening a pipe for reading normally waits for a writer, so a scan that opened it without
    // care would hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {folder, fifo}) {
        dialogs.ClearCalls();
        EXPECT_EQ(Scan(path).outcome, ScanOutcome::NotLoaded);
        ASSERT_EQ(dialogs.Messages().size(), 1u);
        EXPECT_EQ(dialogs.Messages().front().message.text, path + " is not a regular file.");
    }
    // Permission bits do not stop root from reading, so the rest of the test would see a
    // successful load.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const QString path = WriteEvents({Event("Jul151960", Yearly, 3)});
    // Writable but not readable: the file exists and is a regular one, so the system's reason has
    // to be reported and not one of the texts above.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0200), 0);
    dialogs.ClearCalls();
    EXPECT_EQ(Scan(path).outcome, ScanOutcome::NotLoaded);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages().front().message.text, path + ": " + SystemErrorText(EACCES));
}

TEST_F(ReminderEngineTest, OtherKindsAreRefusedUntouched) {
    // One record in the older layout: a date, the signature in the message field and eight zero
    // bytes. It is doubled below so that the file holds more than one.
    QByteArray older = FixedField("Jan011990", DateLength) +
                       FixedField(Texts().OlderSignature, MessageLength) + QByteArray(8, '\0');
    older += older;
    const QString convert =
        QStringLiteral("\r\nPlease use the Editor to convert it into Tamsl 4.00 format.");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text; // after the path
    } cases[] = {
        {"older", older, QStringLiteral(" is of Tamsl 2.01 or 3.0 format.") + convert},
        {"address book", QByteArray(),
         QStringLiteral(" is of ") + FromAnsi(Texts().AddressBookName) +
             QStringLiteral("x format.") + convert},
        {"unrecognized", QByteArray("one\r\ntwo\r\nthree\r\n"),
         QStringLiteral(" is not of Tamsl 4.00 format.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.ClearCalls();
        const QString path = WriteFile(QStringLiteral("other.tms"), c.bytes);
        EXPECT_EQ(Scan(path).outcome, ScanOutcome::NotLoaded);
        // A refused file must keep its bytes, since the message sends the user to the Editor to
        // convert it.
        EXPECT_EQ(ReadFile(path), c.bytes);
        EXPECT_TRUE(TemporaryFiles().isEmpty());
        ASSERT_EQ(dialogs.Messages().size(), 1u);
        const MessageBoxRequest m = dialogs.Messages().front().message;
        EXPECT_EQ(m.text, path + c.text);
        EXPECT_EQ(m.title, QStringLiteral("Tamsl 4.00 Editor"));
        EXPECT_EQ(m.icon, MsgIcon::Exclamation);
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
        // The kind is decided before loading is announced, so the window keeps what it had.
        EXPECT_TRUE(view.captions.empty());
        EXPECT_EQ(dialogs.CurrentPointer(), Pointer::Normal);
    }
}

TEST_F(ReminderEngineTest, FailedScanLeavesTheFileAsItWas) {
    // The event due for clean-up comes first: no removal is confirmed for a scan that fails.
    const QByteArray events = FileOf(
        {Event("Jul151997", Once, 0, "cleaned", {.CleanUp = 1}), Event("Jul161960", Yearly, 3)});
    // One case fails while reading the file, the other because it may not be written. The same
    // demands hold for both: one message, no question and an untouched file.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool readOnly;
        QString error;
    } cases[] = {
        {"short last record", events + QByteArray(EventRecordSize / 2 + 1, 'x'), false,
         QStringLiteral("Input past end of file")},
        {"read-only file", events, true, SystemErrorText(EACCES)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.ClearCalls();
        // Deliberately left unused. If the scan did ask too early it would get a Yes, and the
        // extra question would show in the count below.
        dialogs.Then(MsgAnswer::Yes);
        // Assigned in place, because the engine was constructed with this very object. The
        // assignment also clears the back pointer, hence the next line.
        view = RecordingView();
        view.engine = &engine;
        const QString path = WriteFile(QStringLiteral("failing.tms"), c.bytes);
        if (c.readOnly) {
            ASSERT_TRUE(SetReadOnly(path, true));
        }
        const ScanResult r = Scan(path);
        // Lifted before the checks, because a fatal one would leave the test with the file still
        // read-only.
        SetReadOnly(path, false);
        EXPECT_EQ(r.outcome, ScanOutcome::NotLoaded);
        EXPECT_EQ(ReadFile(path), c.bytes);
        EXPECT_TRUE(TemporaryFiles().isEmpty());
        ASSERT_EQ(dialogs.Messages().size(), 1u) << "no clean-up question before the failure";
        const MessageBoxRequest m = dialogs.Messages().front().message;
        EXPECT_EQ(m.icon, MsgIcon::Critical);
        EXPECT_EQ(m.title, AppTitle());
        EXPECT_EQ(m.text, path + ": " + c.error) << "the message names the file";
        EXPECT_TRUE(view.lines.empty());
        EXPECT_FALSE(view.printAndRangeEnabled);
        EXPECT_EQ(dialogs.CurrentPointer(), Pointer::Normal);
    }
}

// A scan whose rewrite goes through a writer the test controls.
class RewriteTest : public ReminderEngineTest {
protected:
    void SetUp() override {
        ReminderEngineTest::SetUp();
        // The base fixture points the view at its own engine. It must be redirected, or a
        // selection would be shown by an engine that did not run the scan.
        view.engine = &hooked;
        // Removal without a question, so any message box in these tests is a report.
        settings.confirmCleanUp = false;
    }
    const std::vector<EventRecord> events = {Event("Jul151997", Once, 0, "cleaned", {.CleanUp = 1}),
                                             Event("Jul161960", Yearly, 3, "kept"),
                                             Event("Jan011960", Yearly, 3, "not due")};
    // Built from the member above, which must therefore stay declared before it.
    const QByteArray after = FileOf({events[1], events[2]});
    ScanSettings settings;
    FailingFileWriter writer;
    // Shares the clock, dialogs, view and scratch file with the base engine. The difference is the
    // writer, through which the rewrite can be watched or made to fail.
    ReminderEngine hooked{clock, dialogs, beeper, view, scratch, &writer};
};

TEST_F(RewriteTest, StoppedAtAnyMomentItLeavesTheFileWhole) {
    // A full run: until the rename the event file holds its old content, and the new file
    // has the event file's permission bits from the start. It has no name before the rename
    // where the file system has unnamed files.
    QString path = WriteEvents(events);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    const QByteArray before = ReadFile(path);
    int calls = 0;
    // Runs ahead of each step of the writer, so each call sees the disk as it would be left if the
    // program stopped right there.
    writer.before = [&] {
        ++calls;
        EXPECT_EQ(ReadFile(path), before);
        const QStringList temporary = TemporaryFiles();
        // For the write and the flush it is acceptable that no named file exists. By the rename
        // there must be one, so the third call does not leave early.
        if (calls < 3 && temporary.isEmpty())
            return;
        ASSERT_EQ(temporary.size(), 1);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(PathOf(temporary.front())).constData(), &st), 0);
        // Checked before the rename, because a copy that is narrowed only at the end would have
        // been readable by others in the meantime.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    };
    ASSERT_EQ(hooked.ScanEventFile(path, settings).outcome, ScanOutcome::Loaded);
    EXPECT_EQ(calls, 3); // the write, the flush and the rename
    EXPECT_EQ(ReadFile(path), after);
    // The hook refers to the counter and expectations of the full run, which do not fit the
    // failing runs that follow.
    writer.before = nullptr;

    struct Case {
        const char* name;
        // Bytes let through before the disk counts as full: 0 fails at once, and a record plus 10
        // fails in the middle of the second. A negative value means no such limit.
        qint64 failAfterBytes;
        int syncError;
        int renameError;
    } cases[] = {
        {"disk full at once", 0, 0, 0},
        {"disk full inside a record", EventRecordSize + 10, 0, 0},
        {"flush fails", -1, EIO, 0},
        {"rename fails", -1, 0, EXDEV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.ClearCalls();
        path = WriteEvents(events);
        // Written bytes add up across runs. Without the reset a later case would reach its limit
        // at a different place.
        writer.written = 0;
        writer.failAfterBytes = c.failAfterBytes;
        writer.syncError = c.syncError;
        writer.renameError = c.renameError;
        EXPECT_EQ(hooked.ScanEventFile(path, settings).outcome, ScanOutcome::NotLoaded);
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_TRUE(TemporaryFiles().isEmpty());
        // A failed rewrite also means no list, so the user does not see events from a scan that
        // was not completed.
        EXPECT_TRUE(view.lines.empty());
        ASSERT_EQ(dialogs.Messages().size(), 1u);
        const MessageBoxRequest m = dialogs.Messages().front().message;
        EXPECT_EQ(m.icon, MsgIcon::Critical);
        // The system's own words: a full disk says so, not "Unknown error".
        EXPECT_EQ(m.text, path + ": " +
                              SystemErrorText(c.failAfterBytes >= 0 ? ENOSPC
                                              : c.syncError         ? c.syncError
                                                                    : c.renameError));
    }
}

TEST_F(RewriteTest, AFullTemporaryFolderFailsTheScanWithTheListFilesName) {
    const QString path = WriteEvents(events);
    const QByteArray before = ReadFile(path);
    ScanResult r;
    {
        // The limit lasts only for this block, so it no longer holds when the checks and later
        // writes run.
        const FileSizeLimit full(ListEntrySize / 2); // the first entry does not fit
        r = hooked.ScanEventFile(path, settings);
    }
    EXPECT_EQ(r.outcome, ScanOutcome::NotLoaded);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(TemporaryFiles().isEmpty());
    // Half an entry did fit under the limit. The size of 0 shows that the partial write was taken
    // back.
    EXPECT_EQ(QFileInfo(scratch.ListFile.path).size(), 0) << "not a byte of the entry is kept";
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports().front().message.text,
              scratch.ListFile.path + ": " + SystemErrorText(EFBIG));
}

// Another program changes the event file in the last moment, after the check that it is still
// the file read and before the rename: the scan fails or says so, and no one's content is lost.
TEST_F(RewriteTest, TheTargetChangesAtTheLastMoment) {
    const QByteArray before = FileOf(events);
    const QByteArray others = FileOf({Event("Jul151960", Yearly, 3, "someone else's")});
    // Each case is one thing another program may do to the file at the worst time, together with
    // the content that must then be found beside it.
    struct Case {
        const char* name;
        std::function<void(const QString& file, const QString& link)> change;
        QByteArray kept; // what the other program left, kept beside; empty: nothing to keep
    } cases[] = {
        {"link re-pointed",
         [&](const QString&, const QString& link) {
             ASSERT_TRUE(QFile::remove(link));
             ASSERT_TRUE(QFile::link(PathOf("other.tms"), link));
         },
         {}},
        {"written in place",
         [&](const QString& file, const QString&) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Skips the header and overwrites the start of the first event, leaving the file's
             // size and identity as they were. Only content or time can reveal this change.
             f.seek(EventRecordSize);
             f.write("CHANGED");
         },
         QByteArray(before).replace(EventRecordSize, 7, "CHANGED")},
        {"renamed over",
         [&](const QString& file, const QString&) {
             // Written under another name first and renamed, so the event file's name suddenly
             // belongs to a different file.
             const QString saved = WriteFile("saved.tms", others);
             ASSERT_EQ(::rename(QFile::encodeName(saved).constData(),
                                QFile::encodeName(file).constData()),
                       0);
         },
         others},
        {"appended",
         [&](const QString& file, const QString&) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::Append));
             // The last record's worth of bytes, which is one event without the header in front of
             // it.
             f.write(others.right(EventRecordSize));
         },
         before + others.right(EventRecordSize)},
        {"truncated",
         [&](const QString& file, const QString&) {
             // Cut down to the header, so the kept copy must be short too, not topped up with the
             // old events.
             ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), EventRecordSize), 0);
         },
         before.left(EventRecordSize)},
    };
    // Where names cannot be swapped, a plain rename: what was renamed over then is lost.
    for (const bool swaps : {true, false})
        for (const Case& c : cases) {
            // A plain rename leaves no copy of a file put there just before, so this case has no
            // kept content to expect.
            if (!swaps && std::string_view(c.name) == "renamed over")
                continue;
            SCOPED_TRACE(swaps ? "swapped" : "renamed");
            // A failing exchange forces the plain rename. The same cases must then come out alike
            // on file systems that cannot swap names.
            writer.exchangeError = swaps ? 0 : EINVAL;
            SCOPED_TRACE(c.name);
            dialogs.ClearCalls();
            const QString file = WriteFile("events.tms", before);
            WriteFile("other.tms", others);
            const QString link = PathOf("link.tms");
            // QFile::link does not replace an existing name, and the previous round leaves its
            // link behind, possibly pointing elsewhere.
            QFile::remove(link);
            ASSERT_TRUE(QFile::link(file, link));
            // The counter belongs to this lambda and starts at 0 in each round. Acting on the
            // third call puts the change between the last check and the rename.
            writer.before = [&, calls = 0]() mutable {
                if (++calls == 3) // the write, the flush, then the rename
                    c.change(file, link);
            };
            const ScanResult r = hooked.ScanEventFile(link, settings);
            writer.before = nullptr;

            // The target is settled when the scan starts. Even after the link is re-pointed the
            // result goes to the original file, and the new target keeps its content.
            EXPECT_EQ(ReadFile(file), after) << "the scan's rewrite is where the link pointed";
            EXPECT_EQ(ReadFile(PathOf("other.tms")), others);
            const QStringList kept = QDir(PathOf({})).entryList({"*.KEPT"}, QDir::Files);
            EXPECT_TRUE(TemporaryFiles().isEmpty());
            // Runs at each way out of the round, the early continue and fatal assertions included,
            // so a kept copy is not counted again in the next one.
            const auto removeKept = qScopeGuard([&] {
                for (const QString& name : kept)
                    QFile::remove(PathOf(name));
            });
            // A null array means the change cost nobody anything: re-pointing the link leaves the
            // file itself alone, so the scan simply succeeds.
            if (c.kept.isNull()) {
                EXPECT_EQ(r.outcome, ScanOutcome::Loaded);
                EXPECT_TRUE(kept.isEmpty());
                EXPECT_TRUE(Reports().empty());
                continue;
            }
            // The rewrite is in place by now, yet the scan reports failure, because the other
            // program's version was displaced and the user has to hear of it.
            EXPECT_EQ(r.outcome, ScanOutcome::NotLoaded);
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(ReadFile(PathOf(kept.front())), c.kept) << "the other program's content";
            ASSERT_EQ(Reports().size(), 1u);
            const QString text = Reports().front().message.text;
            // The text begins with the real file's path although the scan was given the link, and
            // it also names the kept copy so the user can find it.
            EXPECT_TRUE(text.startsWith(file + " was changed by another program"))
                << text.toStdString();
            EXPECT_TRUE(text.contains(PathOf(kept.front()))) << text.toStdString();
        }
}

TEST_F(RewriteTest, ASecondRunOnTheSameFileIsRefusedWhileTheFirstHoldsIt) {
    const QString path = WriteEvents(events);
    // A second run gets its own window, scratch file and dialogs, so its refusal is recorded apart
    // from the first run's messages.
    RecordingView otherView;
    ScratchFiles otherScratch;
    ScriptedDialogs otherDialogs{AppTitle()};
    ASSERT_TRUE(
        CreateScratchFile(otherScratch, ScratchKind::ListFile, TempFolderPath(), otherDialogs));
    ReminderEngine other{clock, otherDialogs, beeper, otherView, otherScratch};
    std::optional<ScanResult> second;
    // Starts the second scan from inside the first, at its first writer step, when the event file
    // is certainly in use. The optional makes this happen once, not again at the flush and the
    // rename.
    writer.before = [&] {
        if (!second)
            second = other.ScanEventFile(path, settings);
    };
    ASSERT_EQ(hooked.ScanEventFile(path, settings).outcome, ScanOutcome::Loaded);
    EXPECT_EQ(ReadFile(path), after) << "the first run's result, whole";
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->outcome, ScanOutcome::NotLoaded);
    ASSERT_EQ(otherDialogs.Messages().size(), 1u);
    EXPECT_TRUE(otherDialogs.Messages().front().message.text.contains(
        QLatin1String("another run of the program")));
    EXPECT_TRUE(TemporaryFiles().isEmpty());

    // Once the first has finished, the next run goes ahead.
    EXPECT_EQ(other.ScanEventFile(path, settings).outcome, ScanOutcome::Loaded);
    // The fixture's TearDown removes only its own scratch file, so this one has to be deleted
    // here.
    DeleteScratchFile(otherScratch.ListFile);
}

TEST_F(RewriteTest, AChangeSavedDuringTheScanIsNeverOverwritten) {
    const QByteArray saved = FileOf({Event("Aug011990", Yearly, 3, "saved meanwhile")});
    for (bool byRename : {false, true}) {
        SCOPED_TRACE(byRename ? "replaced by a rename" : "written in place");
        dialogs.ClearCalls();
        const QString path = WriteEvents(events);
        bool changed = false;
        writer.before = [&] {
            // Makes the change only once, before the first step. That is early enough for the scan
            // to notice before the rename, in contrast to TheTargetChangesAtTheLastMoment.
            if (std::exchange(changed, true))
                return;
            if (byRename) {
                const QString other = WriteFile(QStringLiteral("saved.tms"), saved);
                // Gives the path a different file, while the branch below changes the content
                // under the same name. Both have to be noticed.
                ASSERT_TRUE(RenameReplacing(other, path));
            } else {
                WriteFile(QStringLiteral("events.tms"), saved);
            }
        };
        EXPECT_EQ(hooked.ScanEventFile(path, settings).outcome, ScanOutcome::NotLoaded);
        // The scan gives way: its own result is dropped and the dentist-like clean-up waits for
        // the next scan.
        EXPECT_EQ(ReadFile(path), saved);
        EXPECT_TRUE(TemporaryFiles().isEmpty());
        ASSERT_EQ(dialogs.Messages().size(), 1u);
        EXPECT_TRUE(dialogs.Messages().front().message.text.contains(QLatin1String("changed")));
    }
}

// ---- display ----

TEST(BannerText, RelativeDays) {
    // The argument counts days into the past, so the future is negative: -10 reads "10 days more!"
    // and 195 reads "195 days ago!".
    const std::pair<qint64, const char*> cases[] = {
        {0, "Today!!"},    {-1, "Tomorrow!"},  {-2, "2 days more!"},   {-10, "10 days more!"},
        {1, "Yesterday!"}, {2, "2 days ago!"}, {195, "195 days ago!"},
    };
    for (const auto& [daysAgo, text] : cases)
        EXPECT_EQ(BannerText(daysAgo), QString::fromLatin1(text)) << daysAgo;
}

TEST_F(ReminderEngineTest, ShowReminderShowsTheEntryOrTellsWhyNot) {
    // Entries are written straight into the list file without a scan, to test the display alone.
    RecordFile& list = scratch.ListFile.file;
    ListEntry entry;
    entry.Occurrence = "Jul251997";
    entry.OwnDate = "Jul251960";
    entry.Message = "  two\r\nlines  ";
    ASSERT_TRUE(list.Write(1, entry.ToBytes()));
    entry.Occurrence = "Jul131997";
    // The same entry is reused for the second record, so the message has to be emptied. Its own
    // date stays, and the banner follows the occurrence.
    entry.Message = "";
    ASSERT_TRUE(list.Write(2, entry.ToBytes()));

    EXPECT_TRUE(engine.ShowReminder(1));
    EXPECT_EQ(view.banner, QStringLiteral("10 days more!"));
    // Spaces are trimmed at the ends only; the line break inside the message is kept.
    EXPECT_EQ(view.message, QByteArray("two\r\nlines"));
    EXPECT_TRUE(engine.ShowReminder(2));
    EXPECT_EQ(view.banner, QStringLiteral("2 days ago!"));
    EXPECT_TRUE(view.message.isEmpty()); // a message of spaces only

    EXPECT_TRUE(dialogs.Messages().empty());
    // One number past the last entry and one before the first. Both give an error message and
    // leave the previous reminder on show.
    for (int n : {3, 0}) {
        dialogs.ClearCalls();
        EXPECT_FALSE(engine.ShowReminder(n));
        EXPECT_EQ(view.banner, QStringLiteral("2 days ago!"));
        ASSERT_EQ(dialogs.Messages().size(), 1u);
        EXPECT_EQ(dialogs.Messages().front().message.icon, MsgIcon::Critical);
        EXPECT_EQ(dialogs.Messages().front().message.title, AppTitle());
        EXPECT_EQ(dialogs.CurrentPointer(), Pointer::Normal);
    }
}

// Each tick swaps the colours and returns the time until the next tick, so the caller has to
// restart its timer with the returned value.
TEST(BannerBlink, SwappedFor150AndStartingColoursFor1000) {
    BannerBlink blink;
    EXPECT_EQ(BannerBlink::FirstInterval, 100);
    EXPECT_FALSE(blink.Swapped());
    // Three rounds show that the pattern repeats: swapped for 150, then the starting colours for
    // 1000. The first interval of 100 is used just once, before the first tick.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(blink.Tick(), 150);
        EXPECT_TRUE(blink.Swapped());
        EXPECT_EQ(blink.Tick(), 1000);
        EXPECT_FALSE(blink.Swapped());
    }
}

} // namespace
