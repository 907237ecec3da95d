// The iCalendar export: its text encoding, and its days checked against the program's own scan
// by a real iCalendar reader (icalendar_check.py).

#include "Clock.h"
#include "CodePage.h"
#include "DateText.h"
#include "Desktop.h"
#include "DialogService.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "FailingDevice.h"
#include "HiddenTexts.h"
#include "ICalendar.h"
#include "ReminderEngine.h"
#include "ReminderView.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "SilentView.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <set>
#include <vector>

namespace {

TEST(ICalendarText, EscapesAndDropsControls) {
    const struct {
        QString in;
        QByteArray out;
    } cases[] = {
        {QStringLiteral("a,b;c\\d"), "a\\,b\\;c\\\\d"},
        {QStringLiteral("one\r\ntwo\nthree\rfour"), "one\\ntwo\\nthree\\nfour"},
        {QStringLiteral("tab\tstays, nul%1 and bell%2 go").arg(QChar(0)).arg(QChar(7)),
         "tab\tstays\\, nul and bell go"},
        {QStringLiteral("caf\u00e9 \u20ac"), "caf\xc3\xa9 \xe2\x82\xac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapedText(c.in), c.out) << c.in.toStdString();

    // On the bytes of a field, every byte and the line breaks the text way gives.
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        every += char(b);
    for (const QByteArray& field : {every, QByteArray("\r\n\r\r\n\n\ra,;\\\x80\x81\xa0\xff\r")})
        EXPECT_EQ(EscapedAnsi(field), EscapedText(FromAnsi(field)));
}

TEST(ICalendarText, FoldsAt75OctetsOutsideCharacters) {
    EXPECT_EQ(FoldedLine(QByteArray(75, 'a')), QByteArray(75, 'a') + "\r\n");
    EXPECT_EQ(FoldedLine(QByteArray(76, 'a')), QByteArray(75, 'a') + "\r\n a\r\n");
    // A two-octet character across the 75th octet moves whole to the next line.
    const QByteArray line = QByteArray(74, 'a') + "\xc3\xa9" + QByteArray(80, 'b');
    const QByteArray folded = FoldedLine(line);
    const QList<QByteArray> parts = folded.split('\n');
    ASSERT_EQ(parts.size(), 4); // three lines and the empty rest
    EXPECT_EQ(parts[0], QByteArray(74, 'a') + "\r");
    EXPECT_TRUE(parts[1].startsWith(" \xc3\xa9"
                                    "b"));
    QByteArray unfolded = folded;
    unfolded.replace("\r\n ", "");
    EXPECT_EQ(unfolded, line + "\r\n");
    for (const QByteArray& part : parts)
        EXPECT_LE(part.size(), 76); // 75 octets and the CR
}

// The day difference at which the scan on today lists an entry of this occurrence.
qint64 ListedDayDifference(qint16 activate, QDate occurrence, QDate today) {
    switch (activate) {
    case Monthly:
        return occurrence.day() - today.day();
    case Weekly: // Sunday first
        return occurrence.dayOfWeek() % 7 - today.dayOfWeek() % 7;
    case Daily:
        return 0;
    default:
        return today.daysTo(occurrence);
    }
}

QByteArray NameOf(const QByteArray& message) {
    return message.split('\r').front().trimmed();
}

class ICalendarExport : public IsolatedTest {
protected:
    // The export of the events, on 1 January 2026: what follows name: on each line so named
    // (unfolded lines only), in their order.
    std::vector<QByteArray> Exported(const std::vector<EventRecord>& events,
                                     const QByteArray& name) {
        const QString path = WriteFile(QStringLiteral("exported.tms"), FileOf(events));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString error;
        EXPECT_TRUE(WriteICalendar(path, out, QDateTime(QDate(2026, 1, 1), QTime(9, 0)), &error))
            << error.toStdString();
        std::vector<QByteArray> values;
        for (const QByteArray& line : out.data().split('\n'))
            if (line.startsWith(name + ':'))
                values.push_back(line.sliced(name.size() + 1).chopped(1));
        return values;
    }
    // The keys of the UIDs, without "@" and the application's id.
    std::vector<QByteArray> Uids(const std::vector<EventRecord>& events) {
        std::vector<QByteArray> uids;
        for (const QByteArray& uid : Exported(events, "UID"))
            uids.push_back(uid.first(uid.indexOf('@')));
        return uids;
    }
};

// The scan without a Range, as a load runs it, on each day of the windows on a fresh copy of the
// file: the entries it lists at day difference 0 give the days, which go to a file for the
// script.
TEST_F(ICalendarExport, FallsOnTheScansDaysOver800DaysFromSeveralTodays) {
    const std::vector<EventRecord> awkward = AwkwardEvents();
    const QByteArray events = FileOf(awkward);
    QHash<QByteArray, qint16> activateOf;
    for (const EventRecord& event : awkward)
        activateOf.insert(NameOf(event.Message), event.Activate);
    const std::vector<QDate> todays = {QDate(2026, 12, 21), QDate(2026, 12, 31), QDate(2027, 3, 1),
                                       QDate(2028, 2, 29), QDate(2099, 6, 15)};
    constexpr int Window = 800;

    QStringList args{QStringLiteral(TAMSEL_ICALENDAR_CHECK), PathOf(QStringLiteral("days.txt"))};
    std::set<QDate> scanDays;
    for (const QDate& today : todays) {
        const QString path = WriteFile(QStringLiteral("events.tms"), events);
        const QString icsPath = PathOf(today.toString(Qt::ISODate) + QStringLiteral(".ics"));
        QFile ics(icsPath);
        ASSERT_TRUE(ics.open(QIODevice::WriteOnly));
        QString error;
        ASSERT_TRUE(WriteICalendar(path, ics, QDateTime(today, QTime(9, 30)), &error))
            << error.toStdString();
        ics.close();
        EXPECT_EQ(ReadFile(path), events); // an export is not a load
        args << today.toString(Qt::ISODate) + QStringLiteral("=") + icsPath;
        for (int i = 0; i < Window; ++i)
            scanDays.insert(today.addDays(i));
    }

    FixedClock clock(todays.front());
    ScriptedDialogs dialogs(AppTitle());
    SilentBeeper beeper;
    SilentView view;
    ScratchFiles scratch;
    ASSERT_TRUE(CreateScratchFile(scratch, ScratchKind::ListFile, TempFolderPath(), dialogs));
    ReminderEngine engine(clock, dialogs, beeper, view, scratch);
    ScanSettings settings;
    settings.confirmCleanUp = false;
    // Some two thousand rewrites, each flushed to the disk: in memory where the system has it.
    QTemporaryDir memory(QStringLiteral("/dev/shm/tamsel-scan-XXXXXX"));
    const QString scanned = (memory.isValid() ? memory.filePath(QStringLiteral("scanned.tms"))
                                              : PathOf(QStringLiteral("scanned.tms")));
    QByteArray days;
    for (const QDate& day : scanDays) {
        clock.Set(day);
        QFile::remove(scanned);
        QFile file(scanned);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(events) == events.size());
        file.close();
        const QString path = scanned;
        const ScanResult result = engine.ScanEventFile(path, settings);
        ASSERT_EQ(result.outcome, ScanOutcome::Loaded) << day.toString(Qt::ISODate).toStdString();
        days += day.toString(Qt::ISODate).toLatin1() + '\n';
        for (int k = 1; k <= result.count; ++k) {
            const auto entry = scratch.ListFile.file.Read(k);
            ASSERT_TRUE(entry);
            const ListEntry listed = ListEntry::FromBytes(*entry);
            const QByteArray name = NameOf(listed.Message);
            const auto occurrence = DateOfDateText(listed.Occurrence, day);
            ASSERT_TRUE(occurrence && activateOf.contains(name)) << name.toStdString();
            if (ListedDayDifference(activateOf.value(name), *occurrence, day) == 0)
                days += "\t" + name + '\n';
        }
    }
    DeleteScratchFile(scratch.ListFile);
    WriteFile(QStringLiteral("days.txt"), days);

    QProcess check;
    check.start(QStringLiteral(TAMSEL_DEBIAN_PYTHON), args);
    ASSERT_TRUE(check.waitForFinished(120000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                   << check.readAllStandardError().toStdString();
}

// The last day a date text can hold, and messages whose first lines are blank, as a calendar
// program reads them.
TEST_F(ICalendarExport, TheLastDayAndABlankFirstLineReadBack) {
    const QString path = WriteFile(
        QStringLiteral("events.tms"),
        FileOf({
            Event(QDate(9999, 12, 31), Once, 3, "once on the last day"),
            Event(QDate(1990, 12, 31), Yearly, 0, "yearly dec 31"),
            Event(QDate(9999, 6, 1), Once, 0, "\r\n   \r\n  party at noon \r\nbring cake"),
            Event(QDate(9999, 6, 2), Once, 0, "\r\n\r\n"),
        }));
    const QString icsPath = PathOf(QStringLiteral("events.ics"));
    QFile ics(icsPath);
    ASSERT_TRUE(ics.open(QIODevice::WriteOnly));
    QString error;
    ASSERT_TRUE(WriteICalendar(path, ics, QDateTime(QDate(9999, 3, 1), QTime(9, 30)), &error))
        << error.toStdString();
    ics.close();
    EXPECT_FALSE(ReadFile(icsPath).contains("10000101"));

    QProcess read;
    read.start(QStringLiteral(TAMSEL_DEBIAN_PYTHON),
               {QStringLiteral(TAMSEL_ICALENDAR_FIELDS), icsPath});
    ASSERT_TRUE(read.waitForFinished(60000));
    ASSERT_EQ(read.exitCode(), 0) << read.readAllStandardError().toStdString();
    EXPECT_EQ(read.readAllStandardOutput(),
              "once on the last day|9999-12-31|1|once on the last day\n"
              "yearly dec 31|1990-12-31|1|yearly dec 31\n"
              "party at noon|9999-06-01|1|party at noon\n"
              "|9999-06-02|1|\n");
}

TEST_F(ICalendarExport, RefusesWhatIsNotAnEventFileAndStopsAtAFailedWrite) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QString error;
    EXPECT_FALSE(WriteICalendar(PathOf(QStringLiteral("missing.tms")), out, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    const QString text = WriteFile(QStringLiteral("text.tms"), "just\r\nthree\r\nlines\r\n");
    EXPECT_FALSE(WriteICalendar(text, out, {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not of")));
    // A calendar without a component is no calendar: nothing is written for a file whose events
    // fall on no day.
    const std::vector<EventRecord> none[] = {
        {},
        {Event(QDate(1990, 1, 5), Yearly, 7, "switched off", {.Enabled = 0}),
         Event("Feb302020", Yearly, 7, "no such day")},
    };
    for (const auto& events : none) {
        const QString empty = WriteFile(QStringLiteral("empty.tms"), FileOf(events));
        EXPECT_FALSE(WriteICalendar(empty, out, QDateTime(QDate(2026, 1, 1), QTime()), &error));
        EXPECT_EQ(error, empty + " holds no events to export; nothing was written.");
    }
    EXPECT_TRUE(out.data().isEmpty());

    const QString path = WriteFile(QStringLiteral("events.tms"), FileOf(AwkwardEvents()));
    QBuffer closed; // never opened: the first write fails
    EXPECT_FALSE(WriteICalendar(path, closed, QDateTime(QDate(2026, 1, 1), QTime()), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Identical events share their UID's key and are numbered in the order they come, however many
// other events lie between them; events that differ never share a key.
TEST_F(ICalendarExport, NumbersIdenticalEventsInTheirOrder) {
    constexpr int Distinct = 1500, Copies = 3;
    std::vector<EventRecord> events;
    for (int copy = 0; copy < Copies; ++copy)
        for (int i = 0; i < Distinct; ++i)
            events.push_back(Event(QDate(1990, 1, 5).addDays(i % 7), Yearly, 3,
                                   "event " + QByteArray::number(i)));
    const std::vector<QByteArray> uids = Uids(events);
    ASSERT_EQ(uids.size(), std::size_t(Distinct * Copies));
    std::set<QByteArray> keys;
    for (int i = 0; i < Distinct; ++i) {
        const QByteArray& key = uids[i];
        ASSERT_EQ(key.size(), 32) << i;
        keys.insert(key);
        for (int copy = 1; copy < Copies; ++copy)
            ASSERT_EQ(uids[copy * Distinct + i], key + "-" + QByteArray::number(copy + 1)) << i;
    }
    EXPECT_EQ(keys.size(), std::size_t(Distinct));
}

// The key leaves out the warning and the switches: copies that differ there are numbered too,
// a copy switched off or falling on no day takes no number, and a text that comes once keeps its
// bare key among many that repeat.
TEST_F(ICalendarExport, NumbersOnlyTheCopiesItWrites) {
    const auto a = [](qint16 warn, EventFlags flags = {}) {
        return Event("Jan051990", Yearly, warn, "birthday", flags);
    };
    std::vector<EventRecord> events{a(3),
                                    Event("Jan051990", Monthly, 3, "birthday"),
                                    a(5, {.BackDated = 1}),
                                    a(-1),
                                    a(3, {.Enabled = 0}),
                                    a(0)};
    for (int i = 0; i < 2000; ++i) // others, some of them repeated
        events.push_back(Event("Feb011990", Yearly, 1, "other " + QByteArray::number(i % 1500)));
    const std::vector<QByteArray> uids = Uids(events);
    ASSERT_EQ(uids.size(), 4u + 2000u);
    const QByteArray key = uids[0];
    EXPECT_NE(uids[1], key) << "another repetition is another key";
    EXPECT_EQ(uids[2], key + "-2");
    EXPECT_EQ(uids[3], key + "-3") << "the copy without a day and the one switched off count not";
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ(uids[4 + i].size(), i < 1500 ? 32 : 34) << i;
}

// A large file is worked out by several threads in chunks of its records: the calendar is still
// exactly its events one by one in their order, as they are handed out one at a time, whatever
// the chunks hold (copies numbered across them, dates only the general date reader reads, events
// switched off or on no day), whether its first event is one of those or not; and a large file
// whose events fall on no day still writes nothing.
TEST_F(ICalendarExport, ALargeFileGivesItsEventsOneByOneInTheirOrder) {
    const QDateTime now(QDate(2026, 1, 1), QTime(9, 0));
    const std::vector<EventRecord> awkward = AwkwardEvents();
    for (const QByteArray& firstDate : {QByteArray("Jul15    "), QByteArray("Jan051990")}) {
        std::vector<EventRecord> events{Event(firstDate, Yearly, 2, "first")};
        for (int i = 0; i < 3000; ++i) {
            const QByteArray n = QByteArray::number(i);
            if (i % 97 == 0)
                events.push_back(
                    Event("Jul1" + QByteArray::number(i % 10) + "    ", Yearly, 2, "no year " + n));
            else if (i % 89 == 0)
                events.push_back(Event("Mar031990", Yearly, 1, "a copy")); // in many chunks
            else
                events.push_back(awkward[i % awkward.size()].Message.startsWith("weekly")
                                     ? awkward[i % awkward.size()]
                                     : Event(QDate(1990, 1, 5).addDays(i), i % 5, 3, "event " + n));
        }
        const QString path = WriteFile(QStringLiteral("large.tms"), FileOf(events));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString error;
        ASSERT_TRUE(WriteICalendar(path, out, now, &error)) << error.toStdString();
        QByteArray oneByOne;
        std::vector<QByteArray> uids;
        ASSERT_TRUE(ForEachCalendarEvent(
            path, now,
            [&](const CalendarEvent& event) {
                oneByOne += event.vevents;
                uids.push_back(event.uid);
                return true;
            },
            &error));
        const QByteArray& calendar = out.data();
        ASSERT_TRUE(calendar.startsWith("BEGIN:VCALENDAR\r\n"));
        const qsizetype begin = calendar.indexOf("BEGIN:VEVENT");
        ASSERT_GT(begin, 0);
        EXPECT_TRUE(calendar.sliced(begin) == oneByOne + "END:VCALENDAR\r\n") << firstDate.data();
        EXPECT_GT(std::count_if(uids.begin(), uids.end(),
                                [](const QByteArray& uid) { return uid.endsWith("-30"); }),
                  0)
            << "the copies are numbered in the file's order";

        // A file whose last record cannot be read (a fragment of more than half a record): the
        // calendar stops where a writer that puts it out line by line, in runs of 64 KiB, has put
        // out its last run, and says why.
        ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("cut"))));
        const QString cut =
            WriteFile(QStringLiteral("cut/large.tms"), FileOf(events) + QByteArray(600, 'x'));
        QBuffer partial;
        partial.open(QIODevice::WriteOnly);
        EXPECT_FALSE(WriteICalendar(cut, partial, now, &error));
        EXPECT_EQ(error, cut + ": Input past end of file");
        qsizetype lastRun = 0;
        for (qsizetype at = 0, run = 0; at < calendar.size();) {
            qsizetype end = at;
            do // a line and its folded parts
                end = calendar.indexOf('\n', end) + 1;
            while (end < calendar.size() && calendar[end] == ' ');
            run += end - at;
            at = end;
            if (run >= 65536) {
                lastRun = at;
                run = 0;
            }
        }
        EXPECT_TRUE(partial.data() == calendar.first(lastRun));

        // A write that fails partway stops the threads too, and says why.
        for (const qint64 failAfter : {qint64(0), qint64(200000), calendar.size() / 2}) {
            QBuffer target;
            target.open(QIODevice::WriteOnly);
            FailingDevice failing(target, failAfter);
            failing.open(QIODevice::WriteOnly);
            error.clear();
            EXPECT_FALSE(WriteICalendar(path, failing, now, &error)) << failAfter;
            EXPECT_FALSE(error.isEmpty());
            EXPECT_TRUE(calendar.startsWith(target.data())) << failAfter;
        }
    }

    std::vector<EventRecord> none;
    for (int i = 0; i < 3000; ++i)
        none.push_back(i % 2 ? Event("Feb302020", Yearly, 7, "no such day")
                             : Event(QDate(1990, 1, 5), Yearly, 7, "off", {.Enabled = 0}));
    const QString empty = WriteFile(QStringLiteral("empty.tms"), FileOf(none));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QString error;
    EXPECT_FALSE(WriteICalendar(empty, out, now, &error));
    EXPECT_EQ(error, empty + " holds no events to export; nothing was written.");
    EXPECT_TRUE(out.data().isEmpty());
}

// The title is trimmed and escaped on the message's bytes; it is what trimming and escaping the
// first line that holds anything as text gives, for every white space the text knows and for
// the bytes around them.
TEST_F(ICalendarExport, TheTitleIsTheFirstLineThatHoldsAnythingTrimmedAsText) {
    const QByteArray messages[] = {
        "plain",
        "\t\x0b\x0c title \xa0",
        "\xa0\xa0\r\n\t\r\n  second line\x85 \r\nthird",
        "\x85\x81 kept \x9d\x8d",
        "\r\r\n\n\x0b\r\x01;,\\ \x7f\xe9\x80",
        "\xa0 \t",
        "a\tb\xa0"
        "c",
    };
    std::vector<EventRecord> events;
    for (const QByteArray& m : messages)
        events.push_back(Event("Jan051990", Yearly, 3, m));
    const std::vector<QByteArray> summaries = Exported(events, "SUMMARY");
    ASSERT_EQ(summaries.size(), std::size(messages));
    for (std::size_t k = 0; k < summaries.size(); ++k) {
        QString title;
        for (const QString& line :
             FromAnsi(messages[k]).split(QRegularExpression(QStringLiteral("\r|\n"))))
            if (title.isEmpty())
                title = line.trimmed();
        EXPECT_EQ(summaries[k], EscapedText(title)) << k;
    }
}

} // namespace
