/*
 * Checks which reminders count as missed between the last day shown and today, and what notice a
 * load of the event file leads to. Both helpers write a real event file first. One hands it to
 * FindMissed and keeps the days; the other runs the engine's scan under a fixed clock and passes
 * the scratch list, the count and the days of that scan to NoticeOfLoad. The tests compare the
 * results with fixed texts and dates, so a change of wording, order or limit shows up here. The
 * box for missed reminders is checked as a request only, without being shown.
 */
#include "Clock.h"
#include "Doubles.h"
#include "EventFiles.h"
#include "LoadNotice.h"
#include "ReminderEngine.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "SilentView.h"
#include "TestSupport.h"

#include <QStringList>

namespace {

// Both helpers use the same name, events.tms, and return plain values, so a test can call them
// again and again with other events and keep the earlier results.
class LoadNoticeTest : public IsolatedTest {
protected:
    // The days FindMissed gives for a file of these events.
    std::vector<QDate> MissedDays(const std::vector<EventRecord>& events, QDate last, QDate today,
                                  bool ranged = false) {
        const QString path = WriteFile(QStringLiteral("events.tms"), FileOf(events));
        std::vector<QDate> days;
        // The days stay in the order FindMissed gives them and repeats are kept, so comparing the
        // vectors checks order and number as well as the dates. The messages are dropped.
        for (const MissedReminder& m : FindMissed(path, last, today, ranged))
            days.push_back(m.day);
        return days;
    }

    // The notice after the window's own scan of these events on Monday, 15 January 1996.
    std::optional<LoadNotice> NoticeAfterScan(const std::vector<EventRecord>& events,
                                              const std::vector<MissedReminder>& missed = {},
                                              QDate today = {}) {
        // A default argument cannot name a non-static member such as Today, so a null date stands
        // for it and is replaced here.
        if (!today.isValid())
            today = Today;
        const QString path = WriteFile(QStringLiteral("events.tms"), FileOf(events));
        // The engine's clock and the NoticeOfLoad call below must have the same day: the rows are
        // chosen by the one and worded as "Today" or "In 5 days" by the other.
        FixedClock clock(today);
        ScriptedDialogs dialogs;
        CountingBeeper beeper;
        SilentView view;
        ScratchFiles scratch;
        // The list file has to exist before the scan, since its rows are what NoticeOfLoad reads
        // afterwards. EXPECT is used because the ASSERT macros return without a value, which a
        // function returning an optional does not allow.
        EXPECT_TRUE(CreateScratchFile(scratch, ScratchKind::ListFile, TempFolderPath(), dialogs));
        ReminderEngine engine(clock, dialogs, beeper, view, scratch);
        const ScanResult r = engine.ScanEventFile(path, {});
        EXPECT_EQ(r.outcome, ScanOutcome::Loaded);
        // The notice is built while the list file still exists. It has to hold its texts itself,
        // because the file is deleted before the caller sees them.
        auto notice = NoticeOfLoad(scratch.ListFile.file, r.count, today, r.days, missed);
        DeleteScratchFile(scratch.ListFile);
        return notice;
    }

    // The weekday matters to the weekly events: 12 February 1990 was a Monday too, so "bins" falls
    // on this day, while 14 February 1990 was a Wednesday, so "swim" is two days ahead.
    const QDate Today{1996, 1, 15};
};

TEST_F(LoadNoticeTest, MissedAreTheYearlyAndOneTimeDaysBetweenThatTheListDoesNotShow) {
    // The last day on which the list was shown. Both ends are left out, so with Today as the other
    // end only 9 to 14 January can be missed.
    const QDate weekAgo(1996, 1, 8);
    // Each row holds one event, so its result depends on nothing else. An event counts when its
    // day lies strictly between last and today and the list of today does not show it. For 1
    // March, away from 8 January 1993 to 15 January 1996, that gives 1993, 1994 and 1995, as the
    // day in 1996 is still to come. The flag ranged stands last with a default, so that only the
    // row that needs it has to name it.
    const struct {
        const char* what;
        EventRecord event;
        QDate last, today;
        std::vector<QDate> missed;
        bool ranged = false;
    } cases[] = {
        {"a yearly day in the week",
         Event("Jan101960", Yearly, 0),
         weekAgo,
         Today,
         {QDate(1996, 1, 10)}},
        {"the warning plays no part",
         Event("Jan101960", Yearly, 49),
         weekAgo,
         Today,
         {QDate(1996, 1, 10)}},
        {"a one-time day in the week",
         Event("Jan121996", Once, 0),
         weekAgo,
         Today,
         {QDate(1996, 1, 12)}},
        {"a one-time day of another year", Event("Jan121995", Once, 0), weekAgo, Today, {}},
        {"the last day shown itself", Event("Jan081960", Yearly, 0), weekAgo, Today, {}},
        {"today", Event("Jan151960", Yearly, 0), weekAgo, Today, {}},
        {"monthly", Event("Jan101990", Monthly, 0), weekAgo, Today, {}},
        {"weekly", Event("Jan101990", Weekly, 0), weekAgo, Today, {}},
        {"daily", Event("Jan101990", Daily, 0), weekAgo, Today, {}},
        {"switched off", Event("Jan101960", Yearly, 0, "off", {.Enabled = 0}), weekAgo, Today, {}},
        {"listed now as yesterday",
         Event("Jan141960", Yearly, 0, "b", {.BackDated = 1}),
         weekAgo,
         Today,
         {}},
        {"listed now as two days ago",
         Event("Jan131960", Yearly, 0, "b", {.BackDated = 1}),
         weekAgo,
         Today,
         {}},
        {"yesterday, not backdated",
         Event("Jan141960", Yearly, 0),
         weekAgo,
         Today,
         {QDate(1996, 1, 14)}},
        {"a ranged list shows nothing past",
         Event("Jan141960", Yearly, 0, "b", {.BackDated = 1}),
         weekAgo,
         Today,
         {QDate(1996, 1, 14)},
         true},
        // The scan of 2 January tries this year's and next year's 31 December, not last year's.
        {"backdated across the new year",
         Event("Dec311960", Yearly, 0, "b", {.BackDated = 1}),
         QDate(1995, 12, 25),
         QDate(1996, 1, 2),
         {QDate(1995, 12, 31)}},
        {"each year of a long absence",
         Event("Mar011960", Yearly, 0),
         QDate(1993, 1, 8),
         Today,
         {QDate(1993, 3, 1), QDate(1994, 3, 1), QDate(1995, 3, 1)}},
        {"29 February only where the year has it",
         Event("Feb291960", Yearly, 0),
         QDate(1995, 1, 1),
         QDate(1996, 3, 5),
         {QDate(1996, 2, 29)}},
        {"first run", Event("Jan101960", Yearly, 0), QDate(), Today, {}},
        {"shown yesterday", Event("Jan101960", Yearly, 0), Today.addDays(-1), Today, {}},
        {"shown today", Event("Jan101960", Yearly, 0), Today, Today, {}},
        {"a last day after today (a clock set back)",
         Event("Jan101960", Yearly, 0),
         QDate(1996, 2, 1),
         Today,
         {}},
    };
    // The label is printed with a mismatch, and EXPECT lets the remaining rows run after a
    // failure.
    for (const auto& c : cases)
        EXPECT_EQ(MissedDays({c.event}, c.last, c.today, c.ranged), c.missed) << c.what;

    // Several, in the order of their days; a file that cannot be read misses nothing.
    EXPECT_EQ(
        MissedDays({Event("Jan121996", Once, 0), Event("Jan101960", Yearly, 0)}, weekAgo, Today),
        (std::vector<QDate>{QDate(1996, 1, 10), QDate(1996, 1, 12)}));
    EXPECT_TRUE(FindMissed(PathOf(QStringLiteral("none.tms")), weekAgo, Today).empty());
}

// The first event told goes to the summary and the rest to the body, one to a line. An event that
// is not yet within its warning days gives no notice: 30 January with 5 days of warning is still
// 15 days off.
TEST_F(LoadNoticeTest, TheNotificationTellsEverythingDueOnTheDayItFallsOn) {
    // Two more than the five events a notification names, so the count at its end must read "and 2
    // more".
    std::vector<EventRecord> seven;
    for (int i = 1; i <= 7; ++i)
        seven.push_back(Event("Jan151996", Yearly, 0, "event " + QByteArray::number(i)));
    // Listed first, told last: the five named are the first of the notification's order.
    std::vector<EventRecord> lateFirst{Event("Jan141996", Yearly, 0, "late", {.BackDated = 1})};
    // Six events in all: the late one and five of today. With five named, only the late one is
    // left for "and 1 more", although it has the first row of the list.
    lateFirst.insert(lateFirst.end(), seven.begin(), seven.begin() + 5);
    // The row is the place in the list, counted from 0, of the event in the summary, not its place
    // in the file. In the first case Anna is second in the file but has row 2, as the two
    // backdated events are listed ahead of her.
    const struct {
        const char* what;
        std::vector<EventRecord> events;
        QString summary, body;
        int row;
    } cases[] = {
        {"to come first, the nearest first, then what has gone by",
         {Event("Jan161996", Once, 1, "Bob"), Event("Jan151996", Yearly, 0, "Anna\r\nCall her."),
          Event("Jan201996", Yearly, 10, "Wedding anniversary\r\nBook a table\r\nthird"),
          Event("Jan141996", Yearly, 0, "late card", {.BackDated = 1}),
          Event("Jan131996", Yearly, 0, "later card", {.BackDated = 1})},
         "Today: Anna",
         "Call her.\nTomorrow: Bob\nIn 5 days: Wedding anniversary\nBook a "
         "table\nYesterday: late card\n2 days ago: later card",
         2},
        // Their Occurrence keeps the month and day of their own date, which the list goes by.
        {"monthly, weekly and daily events on today plus their days ahead",
         {Event("Mar151990", Monthly, 0, "rent"), Event("Jun181990", Monthly, 5, "gas meter"),
          Event("Feb121990", Weekly, 0, "bins"), Event("Feb141990", Weekly, 3, "swim"),
          Event("Jan011990", Daily, 0, "pills")},
         "Today: pills",
         "Today: bins\nToday: rent\nIn 2 days: swim\nIn 3 days: gas meter",
         0},
        {"the first five, then a count", seven, "Today: event 1",
         "Today: event 2\nToday: event 3\nToday: event 4\nToday: event 5\nand 2 more", 0},
        {"the first five of the order, not of the list", lateFirst, "Today: event 1",
         "Today: event 2\nToday: event 3\nToday: event 4\nToday: event 5\nand 1 more", 1},
        {"the first lines that hold anything",
         {Event("Jan151996", Yearly, 0, "\r\n   \r\n  Anna  \r\n\r\n Call her. \r\nthird")},
         "Today: Anna",
         "Call her.",
         0},
        {"a long first line is cut",
         {Event("Jan151996", Yearly, 0, QByteArray(150, 'x'))},
         "Today: " + QString(97, 'x') + "...",
         "",
         0},
    };
    for (const auto& c : cases) {
        const auto notice = NoticeAfterScan(c.events);
        // ASSERT ends the test here, since the lines below dereference the notice.
        ASSERT_TRUE(notice) << c.what;
        // In the last case 150 characters become 97 and three dots, 100 in all, not counting
        // "Today: ".
        EXPECT_EQ(notice->notification.summary, c.summary) << c.what;
        EXPECT_EQ(notice->notification.body.toStdString(), c.body.toStdString()) << c.what;
        EXPECT_EQ(notice->row, c.row) << c.what;
        EXPECT_TRUE(notice->notification.showAction) << c.what;
    }
    // Nothing listed: nothing to send.
    EXPECT_FALSE(NoticeAfterScan({Event("Jan301996", Once, 5, "later")}));
}

// The years are those reached on the day the event falls on, not those on the day of the notice.
// One-time events, events of the current year and those marked "(year unknown)" get no number.
TEST_F(LoadNoticeTest, AYearlyEventOfARealYearIsToldWithItsYears) {
    const auto notice =
        NoticeAfterScan({Event("Jan151952", Yearly, 0, "Anna's birthday\r\nCall her."),
                         Event("Jan201970", Yearly, 10, "Wedding anniversary"),
                         Event("Jan151996", Yearly, 0, "this year's"),
                         Event("Jan151996", Yearly, 0, "Birthday of Bob (year unknown)"),
                         Event("Jan151996", Once, 0, "once")});
    ASSERT_TRUE(notice);
    // 1996 less 1952 is 44. The number follows the first line of the message, and the second line
    // stays in the body without one.
    EXPECT_EQ(notice->notification.summary, QStringLiteral("Today: Anna's birthday (44)"));
    // The anniversary is told five days ahead with the 26 years it will reach on 20 January, 1996
    // less 1970.
    EXPECT_EQ(notice->notification.body.toStdString(),
              "Call her.\nToday: Birthday of Bob (year unknown)\nToday: this year's\nToday: "
              "once\nIn 5 days: Wedding anniversary (26)");
    // 29 February counts its years in the years that have it; one imported without a year went
    // to the last leap year.
    const auto leap = NoticeAfterScan({Event("Feb291984", Yearly, 0, "Leap"),
                                       Event("Feb291992", Yearly, 0, "Eve (year unknown)")},
                                      {}, QDate(1996, 2, 29));
    ASSERT_TRUE(leap);
    // 1996 less 1984 is 12: calendar years are counted, not the leap days in between.
    EXPECT_EQ(leap->notification.summary, QStringLiteral("Today: Leap (12)"));
    // Counted from 1992 this would be 4, but the words "(year unknown)" in the message keep the
    // number away.
    EXPECT_EQ(leap->notification.body, QStringLiteral("Today: Eve (year unknown)"));
}

TEST_F(LoadNoticeTest, TheMissedAreNamedInTheNotificationAndListedInTheBox) {
    // The 22 reminders exceed both limits: the notification names four and the box lists twenty.
    // Their second line, "more", must not turn up in either.
    std::vector<MissedReminder> missed;
    for (int day = 1; day <= 22; ++day)
        missed.push_back({QDate(1995, 12, day), "event " + QByteArray::number(day) + "\r\nmore"});

    // The event file holds no events here, so the notice comes from the missed reminders alone.
    const auto alone = NoticeAfterScan({}, missed);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->notification.summary, QStringLiteral("Missed: event 1 on Dec 01, 1995"));
    // One is named in the summary and three here, which leaves 22 less 4, that is 18.
    EXPECT_EQ(alone->notification.body,
              QStringLiteral("Also missed: event 2 on Dec 02, 1995; event 3 on Dec 03, 1995; "
                             "event 4 on Dec 04, 1995 and 18 more"));
    // With an empty list there is no row to point to, and -1 says so.
    EXPECT_EQ(alone->row, -1);
    // When something is due as well, it takes the summary and the missed reminder moves to the end
    // of the body.
    const auto withToday = NoticeAfterScan(
        {Event("Jan151996", Yearly, 0, "Anna"), Event("Jan161996", Yearly, 1, "Bob")}, {missed[0]});
    ASSERT_TRUE(withToday);
    EXPECT_EQ(withToday->notification.body,
              QStringLiteral("Tomorrow: Bob\nWhile Tamsl 4.00 was not running: event 1 on Dec "
                             "01, 1995"));

    const MessageBoxRequest box = MissedBox(missed);
    // The box separates its lines with a carriage return and a line feed. The heading comes first,
    // then the reminders, then the count of those left out.
    QStringList lines = box.text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.front(), QStringLiteral("While Tamsl 4.00 was not running:"));
    EXPECT_EQ(lines[1], QStringLiteral("Dec 01, 1995  event 1"));
    EXPECT_EQ(lines[2], QStringLiteral("Dec 02, 1995  event 2")) << "one line a reminder";
    // Twenty of the 22 are listed. The two checks below hold both sides of that limit, event 20
    // and event 21.
    EXPECT_EQ(lines.back(), QStringLiteral("and 2 more"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("Dec 20, 1995  event 20")));
    EXPECT_FALSE(box.text.contains(QStringLiteral("event 21")));
    EXPECT_EQ(box.icon, MsgIcon::Exclamation);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
}

} // namespace
