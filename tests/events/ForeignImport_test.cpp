// The import of vCard and iCalendar files: small files written by hand after the RFCs and after
// the shapes real exports take, each with the exact records it must give.

#include "CardImport.h"
#include "DialogService.h"
#include "HiddenTexts.h"
#include "Import.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "WorkingCopyTest.h"

#include <QBuffer>
#include <QFile>
#include <QStringEncoder>
#include <ctime>
#include <vector>

namespace {

// Not a leap year, so a 29 February without a year shows where it goes.
const QDate Today(2026, 6, 10);

// The defaults differ from each other and from what the files say; Enabled is off, so the
// imports' own Enabled shows.
EventRecord Defaults() {
    EventRecord d;
    // Weekly is the answer for neither a card nor an event without a rule: the first must come out
    // Yearly, the second Once. Had the import left the default standing, the comparison would show
    // it.
    d.Activate = Weekly;
    d.Enabled = 0;
    d.BackDated = 1;
    // The warning expected wherever the file gives none that can be used. Cards have no alarm, so
    // their events keep 7 days, and so does the calendar event whose alarm is 15 minutes before
    // the start.
    d.Warn = 7;
    d.CleanUp = 1;
    return d;
}

// What differs from record to record. Enabled, BackDated and CleanUp have the same value in every
// record these tests expect, so Check compares them itself.
struct Expected {
    // The date as the record stores it: three letters of the month, two digits of the day, four of
    // the year. March 15, 1985 is Mar151985.
    QByteArray date;
    qint16 activate;
    qint16 warn;
    // Bytes of the Windows-1252 code page, not UTF-8: \xFC is a u with two dots and \x80 the euro
    // sign. Lines within a message are parted by CR LF.
    QByteArray message;
};

// One file and what it must give. The records are listed in the order in which the import stores
// them, which need not be the order of the lines in the file.
struct Case {
    const char* name;
    QByteArray file;
    std::vector<Expected> records;
    std::vector<QString> noticeHolds; // parts of the closing notice
};

// Lines joined with CR LF, the line ending the RFCs ask for.
QByteArray CrLf(std::initializer_list<QByteArray> lines) {
    // The last line gets its line end too, so a file that is meant to break off does so between
    // lines. A property folded over two lines is written as two entries, the second beginning with
    // a space.
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

// A file as an address book or calendar saves it in UTF-16, with the byte-order mark.
QByteArray Utf16(const QByteArray& utf8, QStringConverter::Encoding encoding) {
    // The encoder is made anew for each call, so each file gets exactly one byte-order mark, at
    // its start. The mark tells the reader that the file is UTF-16 and in which byte order.
    QStringEncoder encode(encoding, QStringConverter::Flag::WriteBom);
    return encode(QString::fromUtf8(utf8));
}

// The same with LF alone, for files whose programs do not keep to CR LF. The import must read both
// alike.
QByteArray Lf(std::initializer_list<QByteArray> lines) {
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\n";
    return out;
}

// The user's time zone while a test runs: calendar times are converted to it.
class LocalZone {
public:
    // Keeps the present value of TZ before it sets the new one. The variable belongs to the whole
    // process, so while an object lives every conversion to local time uses its zone; objects that
    // overlap must end in the reverse order of their making.
    explicit LocalZone(const char* zone)
        : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // The C library keeps the zone it worked out earlier. Without this call local times could
        // still be those of the old zone, although the variable has changed.
        tzset();
    }
    // Puts the variable back even when a failed ASSERT leaves the test early, so that later tests
    // in the same process do not run in this zone. The C library has to be told again, as in the
    // constructor.
    ~LocalZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Tells an unset TZ from an empty one. The two mean different things: glibc takes an empty
    // value for UTC and an unset one for the system's own zone, so an unset variable must be
    // removed again, not set to nothing.
    bool had_;
    QByteArray old_;
};

} // namespace

// Runs the import as a user would start it: a file is opened into the working copy, the records
// are read back from there, and the dialogs are scripted so that the closing notice can be
// compared.
class ForeignImportTest : public WorkingCopyTest {
protected:
    // Checks one case from the file to the notice. It is called many times within one test, with
    // the same file name, so each call writes over the file before and replaces what the working
    // copy held. A failed ASSERT leaves this function, not the test that calls it, so the cases
    // after it still run.
    void Check(const Case& c, const QString& fileName, ImportKind kind) {
        SCOPED_TRACE(c.name);
        // The scripted dialogs are shared by the cases of a test. Notices from the cases before
        // would otherwise be counted below, where exactly one is expected.
        dialogs_.ClearCalls();
        const QString path = WriteFile(fileName, c.file);
        // The day is passed in and not taken from the clock. A date without a year is stored in
        // the year of that day, so the expected records would otherwise change with the calendar.
        const ImportResult result =
            OpenIntoWorkingCopy(path, Defaults(), Today, WorkingCopy(), dialogs_, {});
        EXPECT_EQ(result.kind, kind);
        // The loop below reads one record for each expected one, so the number has to be right
        // before it starts. An event too many is caught here as well, which the loop alone would
        // not notice.
        ASSERT_EQ(result.count, qint64(c.records.size()));
        for (size_t i = 0; i < c.records.size(); ++i) {
            SCOPED_TRACE(i);
            // Records count from 1 and record 1 is the header, so the first event, i = 0, is
            // record 2.
            const auto bytes = WorkingCopy().Read(qint64(i) + 2);
            ASSERT_TRUE(bytes.has_value());
            const EventRecord r = EventRecord::FromBytes(*bytes);
            EXPECT_EQ(r.Date, c.records[i].date);
            EXPECT_EQ(r.Activate, c.records[i].activate);
            EXPECT_EQ(r.Warn, c.records[i].warn);
            // The message field has a fixed length, so the spaces around the text are taken off
            // before the comparison. A line break at the end stays and has to match: the
            // description that ends in \\n gives a message ending in CR LF.
            EXPECT_EQ(TrimSpaces(r.Message), c.records[i].message);
            // The defaults say 0 here, so the 1 must come from the import: events it makes are
            // switched on. The two fields after it must be the defaults' own.
            EXPECT_EQ(r.Enabled, 1);
            EXPECT_EQ(r.BackDated, 1);
            EXPECT_EQ(r.CleanUp, 1);
        }
        const auto messages = dialogs_.Messages();
        // Everything the user has to know goes into one closing notice: the format, the count, and
        // what was left out or changed. A second message, or none, is a failure.
        ASSERT_EQ(messages.size(), 1u);
        const QString notice = messages[0].message.text;
        // The notice opens with the full path and the format, on a line of its own. The format
        // follows the kind the file was found to be, not its name.
        EXPECT_TRUE(notice.startsWith(path + " is of " +
                                      (kind == ImportKind::VCard ? "vCard" : "iCalendar") +
                                      " format.\r\n"))
            << notice.toStdString();
        // The wording follows the number: 1 gives "1 event made", 5 gives "5 events made". Cases
        // that also care about the number of cards or calendar events list the longer text among
        // their parts.
        EXPECT_TRUE(notice.contains(QString::number(c.records.size()) +
                                    (c.records.size() == 1 ? " event made" : " events made")))
            << notice.toStdString();
        // Each part is looked for by itself, so their order is not compared, and a case with an
        // empty list asks for nothing beyond the opening line and the count.
        for (const QString& part : c.noticeHolds)
            EXPECT_TRUE(notice.contains(part))
                << notice.toStdString() << "\n  lacks " << part.toStdString();
        // Whatever pointer the import shows while it works, the normal one must be back when it
        // returns, also after a file that broke off or could not be read to its end.
        EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Normal);
    }
};

// Each dated entry of a card becomes a yearly event whose message names the kind of date and the
// person, then the phone numbers after an empty line. A card without a date is counted as skipped;
// one whose date cannot be read is reported with the date instead. If reading stops inside a card,
// that card gives nothing, even when its birthday was already read, and the cards before it stay.
TEST_F(ForeignImportTest, CardsGiveTheirBirthdaysAndAnniversaries) {
    const std::vector<Case> cases = {
        {"3.0, folded lines, escaped comma and semicolon",
         CrLf({"BEGIN:VCARD", "VERSION:3.0", "FN:Berg\\, Anna\\; Dr.", "N:Berg;Anna;;Dr.;",
               "TEL;TYPE=CELL:+49 170", "  1234", "TEL;TYPE=HOME:0301", "BDAY:1985-03-1", " 5",
               "END:VCARD"}),
         {{"Mar151985", Yearly, 7,
           "Birthday of Berg, Anna; Dr.\r\n\r\nPhone #: +49 170 1234\r\nPhone #: 0301"}},
         {"from 1 card."}},
        {"4.0 with LF endings: no year, a time part, a tel: URI, an ANNIVERSARY",
         Lf({"BEGIN:VCARD", "VERSION:4.0", "FN:Ola Nordmann", "TEL;VALUE=uri:tel:+47-22-00",
             "BDAY:--0315", "ANNIVERSARY:20100601T150000Z", "END:VCARD"}),
         {{"Mar152026", Yearly, 7,
           "Birthday of Ola Nordmann (year unknown)\r\n\r\nPhone #: +47-22-00"},
          {"Jun012010", Yearly, 7, "Anniversary of Ola Nordmann\r\n\r\nPhone #: +47-22-00"}},
         {"1 date has no year: stored in 2026"}},
        {"2.1 quoted-printable with a soft line break, bare parameters, no FN",
         CrLf({"BEGIN:VCARD", "VERSION:2.1",
               "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=", "=BCrgen;;;",
               "TEL;HOME;VOICE:555-1234", "BDAY:19700101", "END:VCARD"}),
         {{"Jan011970", Yearly, 7, "Birthday of J\xFCrgen M\xFCller\r\n\r\nPhone #: 555-1234"}},
         {}},
        {"2.1 in ISO-8859-1, and a 4.0 date --03-15",
         CrLf({"BEGIN:VCARD", "VERSION:2.1",
               "FN;CHARSET=ISO-8859-1:Jos\xE9 Garc\xED"
               "a",
               "BDAY:--03-15", "END:VCARD"}),
         {{"Mar152026", Yearly, 7,
           "Birthday of Jos\xE9 Garc\xED"
           "a (year unknown)"}},
         {}},
        {"the omitted year of one address book, its labelled dates, 29 February without a year",
         CrLf({"BEGIN:VCARD", "VERSION:3.0", "FN:Lea Kim", "BDAY;X-APPLE-OMIT-YEAR=1604:1604-02-29",
               "item1.X-ABDATE;type=pref:2001-09-08", "item1.X-ABLabel:_$!<Anniversary>!$_",
               "item2.X-ABLabel:_$!<Other>!$_", "item2.X-ABDATE:2005-01-01", "END:VCARD"}),
         {{"Feb292024", Yearly, 7, "Birthday of Lea Kim (year unknown)"},
          {"Sep082001", Yearly, 7, "Anniversary of Lea Kim"},
          {"Jan012005", Yearly, 7, "Other of Lea Kim"}},
         {"stored in 2026 (29 February in 2024)"}},
        {"29 February with its year, one anniversary under two names, unknown properties",
         CrLf({"BEGIN:VCARD", "VERSION:3.0", "X-FOO;BAR=\"a;b:c\":qux", "FN:Max Roe",
               "PHOTO;ENCODING=b;TYPE=JPEG:AAAA", " BBBB", "BDAY:20000229",
               "X-EVOLUTION-ANNIVERSARY:1999-05-05", "X-ANNIVERSARY:1999-05-05",
               "X-MS-ANNIVERSARY:19990505", "END:VCARD"}),
         {{"Feb292000", Yearly, 7, "Birthday of Max Roe"},
          {"May051999", Yearly, 7, "Anniversary of Max Roe"}},
         {}},
        {"a BOM, blank lines and lower case before the first card; cards without a date",
         "\xEF\xBB\xBF\r\n  \r\n" + CrLf({"begin:vcard", "fn:No Date", "end:vcard", "BEGIN:VCARD",
                                          "FN:Old", "BDAY;VALUE=text:circa 1800", "END:VCARD",
                                          "BEGIN:VCARD", "FN:Ann", "BDAY:1990-12-01", "END:VCARD"}),
         {{"Dec011990", Yearly, 7, "Birthday of Ann"}},
         {"from 3 cards.", "1 card skipped: no birthday, anniversary or other date.",
          "1 date that cannot be read left out: 'Birthday of Old' on line 8 (\"circa 1800\")."}},
        {"a file cut in the middle of its second card",
         CrLf({"BEGIN:VCARD", "FN:Ann", "BDAY:1990-12-01", "END:VCARD", "BEGIN:VCARD", "FN:Bo",
               "BDAY:1991-01-02"}),
         {{"Dec011990", Yearly, 7, "Birthday of Ann"}},
         {"The file breaks off on line 7, inside the card that begins on line 5, before its "
          "END:VCARD. The cards before it were read."}},
        {"a 3.0 card that is not UTF-8",
         CrLf({"BEGIN:VCARD", "VERSION:3.0", "FN:Ann", "BDAY:1990-12-01", "END:VCARD",
               "BEGIN:VCARD", "VERSION:3.0", "FN:Jos\xE9", "BDAY:1991-01-02", "END:VCARD",
               "BEGIN:VCARD", "FN:Cy", "BDAY:1992-01-02", "END:VCARD"}),
         {{"Dec011990", Yearly, 7, "Birthday of Ann"}},
         {"Reading stopped at line 8, which is not UTF-8 text; it belongs to the card that "
          "begins on line 6."}},
        {"UTF-16 LE with its mark, folded",
         Utf16(CrLf({"BEGIN:VCARD", "VERSION:3.0", "FN:Jos\xC3\xA9 Gar",
                     " c\xC3\xAD"
                     "a \xE2\x82\xAC",
                     "BDAY:1990-12-01", "END:VCARD"}),
               QStringConverter::Utf16LE),
         {{"Dec011990", Yearly, 7,
           "Birthday of Jos\xE9 Garc\xED"
           "a \x80"}},
         {"from 1 card."}},
        {"UTF-16 BE with its mark",
         Utf16(Lf({"BEGIN:VCARD", "FN:Ann", "BDAY:1990-12-01", "END:VCARD"}),
               QStringConverter::Utf16BE),
         {{"Dec011990", Yearly, 7, "Birthday of Ann"}},
         {}},
        {"text the code page cannot hold",
         CrLf({"BEGIN:VCARD", "FN:\xC5\x81ukasz \xE2\x82\xAC", "BDAY:1990-12-01", "END:VCARD"}),
         {{"Dec011990", Yearly, 7, "Birthday of ?ukasz \x80"}},
         {"1 event holds characters that the Windows-1252 code page of event files cannot hold "
          "(the first is \"\u0141\"); each of them is stored as \"?\"."}},
    };
    // The kind passed here is the one the contents must lead to: cards that start with a
    // byte-order mark, with blank lines or in lower case are still vCard.
    for (const Case& c : cases)
        Check(c, "book.vcf", ImportKind::VCard);
}

// A calendar event takes its date from the start, its repetition from the rule, its warning from
// the alarm, and its message from the time of day, the summary and the description. A rule is kept
// if it says no more than yearly, monthly, weekly or daily from the start date on. Parts that
// merely repeat the start, such as BYMONTH=3;BYMONTHDAY=15 for March 15, do no harm; an interval,
// a count, an end or an excluded date makes the event Once.
TEST_F(ForeignImportTest, CalendarEventsTakeTheirStartRuleAlarmAndTexts) {
    // The expected times are those of this zone, one hour ahead of UTC in winter and two in
    // summer. Without it they would depend on the machine that runs the tests.
    const LocalZone berlin("Europe/Berlin");
    const QByteArray head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\n";
    // Left off on purpose by the cases whose file breaks off. If just this line is missing after
    // whole events, the events count and the notice says so.
    const QByteArray tail = "END:VCALENDAR\r\n";
    // Some of the values traced. 23:30 in Kiritimati, 14 hours ahead of UTC, is 09:30 UTC and
    // 10:30 in Berlin on the same Monday. An alarm of 48 hours is 2 days; one of 60 is cut to 49.
    // A message holds 1000 characters: 700 of the summary, 2 for the line break and 298 of the
    // description. "long" and its break take 6, which leaves 994. Two parts whose UIDs differ in
    // the year alone become one event, with the date and repetition of their X-TAMSEL lines. A
    // notice names three events and counts the rest, so five give "and 2 more".
    const std::vector<Case> cases = {
        {"a date start, a yearly rule that restates it, an alarm, escapes and folds",
         head +
             CrLf({"BEGIN:VEVENT", "UID:1", "DTSTART;VALUE=DATE:19850315",
                   "RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15", "SUMMARY:Anna\\, Berg\\; bi",
                   " rthday", "DESCRIPTION:Bring\\ncake", "X-UNKNOWN;P=1:whatever", "BEGIN:VALARM",
                   "ACTION:DISPLAY", "TRIGGER:-P3D", "END:VALARM", "END:VEVENT"}) +
             tail,
         {{"Mar151985", Yearly, 3, "Anna, Berg; birthday\r\nBring\r\ncake"}},
         {"from 1 calendar event."}},
        {"a date-time in a time zone, LF endings, a weekly rule, no alarm",
         Lf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "DTSTART;TZID=Pacific/Kiritimati:20260105T233000",
             "RRULE:FREQ=WEEKLY;BYDAY=MO", "SUMMARY:Choir", "END:VEVENT", "END:VCALENDAR"}),
         {{"Jan052026", Weekly, 7, "10:30 Choir"}},
         {}},
        {"a UTC start at noon, monthly, an alarm of 48 hours",
         head +
             CrLf({"BEGIN:VEVENT", "DTSTART:20260310T120000Z", "RRULE:FREQ=MONTHLY", "SUMMARY:Rent",
                   "BEGIN:VALARM", "TRIGGER;RELATED=START:-PT48H", "END:VALARM", "END:VEVENT"}) +
             tail,
         {{"Mar102026", Monthly, 2, "13:00 Rent"}},
         {}},
        {"daily; an alarm after the start and one at the end pass, one of 60 days is cut",
         head +
             CrLf({"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260101", "RRULE:FREQ=DAILY",
                   "SUMMARY:Pills", "BEGIN:VALARM", "TRIGGER:PT15M", "END:VALARM", "BEGIN:VALARM",
                   "TRIGGER;RELATED=END:-P1D", "END:VALARM", "BEGIN:VALARM", "TRIGGER:-P60D",
                   "END:VALARM", "END:VEVENT"}) +
             tail,
         {{"Jan012026", Daily, 49, "Pills"}},
         {"1 warning of more than 49 days cut to 49 days: 'Pills' (60 days)."}},
        {"rules the program cannot repeat come once, on their first dates",
         head +
             CrLf({"BEGIN:VEVENT",
                   "DTSTART;VALUE=DATE:20260105",
                   "RRULE:FREQ=WEEKLY;INTERVAL=2",
                   "SUMMARY:every second week",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "DTSTART;VALUE=DATE:20260130",
                   "RRULE:FREQ=MONTHLY;BYDAY=-1FR",
                   "SUMMARY:last friday",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "DTSTART;VALUE=DATE:20260201",
                   "RRULE:FREQ=YEARLY;COUNT=5",
                   "SUMMARY:five times",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "DTSTART;VALUE=DATE:20260202",
                   "RRULE:FREQ=DAILY;UNTIL=20261231",
                   "SUMMARY:until the end",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "DTSTART;VALUE=DATE:20260203",
                   "RRULE:FREQ=YEARLY",
                   "EXDATE;VALUE=DATE:20270203",
                   "SUMMARY:with an exception",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "DTSTART;VALUE=DATE:20260204",
                   "SUMMARY:plain once",
                   "END:VEVENT"}) +
             tail,
         {{"Jan052026", Once, 7, "every second week"},
          {"Jan302026", Once, 7, "last friday"},
          {"Feb012026", Once, 7, "five times"},
          {"Feb022026", Once, 7, "until the end"},
          {"Feb032026", Once, 7, "with an exception"},
          {"Feb042026", Once, 7, "plain once"}},
         {"5 events not kept as they repeat: their rules are none of Yearly, Monthly, Weekly and "
          "Daily, so each is on its first date only, made Once: 'every second week' (every 2 "
          "weeks), 'last friday' (monthly on the last Friday), 'five times' (yearly, 5 times) and "
          "2 more."}},
        {"the notice names what each rule it cannot keep says",
         head +
             CrLf({"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260202", "RRULE:FREQ=DAILY;UNTIL=20261231",
                   "SUMMARY:until the end", "END:VEVENT", "BEGIN:VEVENT",
                   "DTSTART;VALUE=DATE:20260203", "RRULE:FREQ=YEARLY", "EXDATE;VALUE=DATE:20270203",
                   "SUMMARY:with an exception", "END:VEVENT", "BEGIN:VEVENT",
                   "DTSTART;VALUE=DATE:20260201",
                   "RRULE:FREQ=MONTHLY;BYMONTHDAY=1,15,-1;BYMONTH=1,7", "SUMMARY:pay day",
                   "END:VEVENT"}) +
             tail,
         {{"Feb022026", Once, 7, "until the end"},
          {"Feb032026", Once, 7, "with an exception"},
          {"Feb012026", Once, 7, "pay day"}},
         {"made Once: 'until the end' (daily until Dec 31, 2026), 'with an exception' (yearly, "
          "with dates left out) and 'pay day' (monthly on the 1st, the 15th and the last days in "
          "January and July)."}},
        {"what is no event of its own: a to-do, a changed day, an event without a start",
         head +
             CrLf({"BEGIN:VTODO", "DTSTART;VALUE=DATE:20260101", "SUMMARY:todo", "END:VTODO",
                   "BEGIN:VEVENT", "UID:r", "DTSTART;VALUE=DATE:20260101", "RRULE:FREQ=WEEKLY",
                   "SUMMARY:weekly", "END:VEVENT", "BEGIN:VEVENT", "UID:r",
                   "RECURRENCE-ID;VALUE=DATE:20260108", "DTSTART;VALUE=DATE:20260109",
                   "SUMMARY:moved", "END:VEVENT", "BEGIN:VEVENT", "SUMMARY:no start",
                   "END:VEVENT"}) +
             tail,
         {{"Jan012026", Weekly, 7, "weekly"}},
         {"from 3 calendar events.", "1 calendar event skipped: no start date that can be read.",
          "1 changed day of a repeating event skipped.", "1 to-do or journal entry skipped."}},
        {"the export's year-by-year parts of one event, and its own date and repetition",
         head +
             CrLf({"BEGIN:VEVENT",
                   "UID:0123456789abcdef0123456789abcdef-2026@org.tamsel.Tamsel",
                   "DTSTART;VALUE=DATE:20260104",
                   "RRULE:FREQ=WEEKLY;BYDAY=SU;UNTIL=20261231",
                   "X-TAMSEL-DATE:19900105",
                   "X-TAMSEL-REPEAT:WEEKLY",
                   "SUMMARY:weekly jan 5",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "UID:0123456789abcdef0123456789abcdef-2027@org.tamsel.Tamsel",
                   "DTSTART;VALUE=DATE:20270103",
                   "RRULE:FREQ=WEEKLY;BYDAY=TU;UNTIL=20271231",
                   "X-TAMSEL-DATE:19900105",
                   "X-TAMSEL-REPEAT:WEEKLY",
                   "SUMMARY:weekly jan 5",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "UID:fedcba9876543210fedcba9876543210-2026@org.tamsel.Tamsel",
                   "DTSTART;VALUE=DATE:20260104",
                   "RRULE:FREQ=WEEKLY;BYDAY=SU;UNTIL=20261231",
                   "SUMMARY:another",
                   "END:VEVENT"}) +
             tail,
         {{"Jan051990", Weekly, 7, "weekly jan 5"}, {"Jan042026", Once, 7, "another"}},
         {"1 calendar event written one year at a time joined to the event it belongs to."}},
        {"a long message is cut to the field",
         head +
             CrLf({"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260101", "SUMMARY:" + QByteArray(700, 'a'),
                   "DESCRIPTION:" + QByteArray(700, 'b'), "END:VEVENT"}) +
             tail,
         {{"Jan012026", Once, 7, QByteArray(700, 'a') + "\r\n" + QByteArray(298, 'b')}},
         {}},
        {"a file cut inside its second event",
         head + CrLf({"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260101", "SUMMARY:one", "END:VEVENT",
                      "BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260102", "SUMMARY:tw"}),
         {{"Jan012026", Once, 7, "one"}},
         {"The file breaks off on line 10, inside the component that begins on line 8, before "
          "its END. The events before it were read."}},
        {"no END:VCALENDAR after whole events",
         head + CrLf({"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260101", "SUMMARY:one", "END:VEVENT"}),
         {{"Jan012026", Once, 7, "one"}},
         {"The file ends on line 7 without END:VCALENDAR; the events in it were read."}},
        {"a NUL in a summary stands for a space; the events after it are read",
         head +
             CrLf({"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260101", QByteArray("SUMMARY:Caf\0e", 13),
                   "END:VEVENT", "BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260102", "SUMMARY:two",
                   "END:VEVENT"}) +
             tail,
         {{"Jan012026", Once, 7, "Caf e"}, {"Jan022026", Once, 7, "two"}},
         {"from 2 calendar events."}},
        // Longer than one piece of the reading, so a piece ends inside a character.
        {"UTF-16 LE with its mark, one event longer than a piece of the reading",
         Utf16(head +
                   CrLf({"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260101", "SUMMARY:long",
                         "DESCRIPTION:" + QByteArray(150000, 'x').replace("x", "\xC3\xA9"),
                         "END:VEVENT", "BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260102",
                         "SUMMARY:after \xE2\x82\xAC", "END:VEVENT"}) +
                   tail,
               QStringConverter::Utf16LE),
         {{"Jan012026", Once, 7, "long\r\n" + QByteArray(994, '\xE9')},
          {"Jan022026", Once, 7, "after \x80"}},
         {"from 2 calendar events."}},
        {"UTF-16 BE with its mark",
         Utf16(head +
                   CrLf({"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260101", "SUMMARY:one",
                         "END:VEVENT"}) +
                   tail,
               QStringConverter::Utf16BE),
         {{"Jan012026", Once, 7, "one"}},
         {"from 1 calendar event."}},
        {"bytes that are not UTF-8",
         head +
             CrLf({"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260101", "SUMMARY:one", "END:VEVENT",
                   "BEGIN:VEVENT", "DTSTART;VALUE=DATE:20260102", "SUMMARY:caf\xE9",
                   "END:VEVENT"}) +
             tail,
         {{"Jan012026", Once, 7, "one"}},
         {"Reading stopped at line 10, which is not UTF-8 text. The events before it were read."}},
    };
    // Every case is written to the same name and read in full before the next one replaces it. The
    // order of the cases therefore does not matter.
    for (const Case& c : cases)
        Check(c, "calendar.ics", ImportKind::ICalendar);
}

// Files as the common address books write them: every dated entry of a card is an event, named
// by its label, and one that cannot be read is named in the notice.
TEST_F(ForeignImportTest, CardsOfCommonAddressBooksGiveEveryDatedEntry) {
    // The label of a date is tied to it by the prefix, such as item3, so it may stand before or
    // after the date. Labels in _$!<...>!$_ lose that wrapping, and a date without a label is
    // called "Date". The birthday is stored first even where its line is the last of the card. In
    // the phone's custom properties the number after the date picks the name: 1 gives Anniversary,
    // 2 gives Other, and 0 takes the text that follows, here "Name day". Of four dates that cannot
    // be read, three are named with their lines and the fourth is counted.
    const std::vector<Case> cases = {
        {"a contacts service's export: labelled dates, its own labels and none",
         CrLf({"BEGIN:VCARD", "VERSION:3.0", "FN:Anna Smith", "N:Smith;Anna;;;",
               "EMAIL;TYPE=INTERNET;TYPE=HOME:anna@example.com", "TEL;TYPE=CELL:+49 170 1234567",
               "BDAY:1985-03-15", "item1.X-ABDATE:2015-09-01", "item1.X-ABLabel:First day at work",
               "item2.X-ABDATE:2012-06-30", "item2.X-ABLabel:_$!<Anniversary>!$_",
               "item3.X-ABDATE:2020-02-02", "item3.X-ABLabel:_$!<Other>!$_",
               "item4.X-ABDATE:2021-04-04", "CATEGORIES:myContacts", "END:VCARD"}),
         {{"Mar151985", Yearly, 7, "Birthday of Anna Smith\r\n\r\nPhone #: +49 170 1234567"},
          {"Sep012015", Yearly, 7,
           "First day at work of Anna Smith\r\n\r\nPhone #: +49 170 1234567"},
          {"Jun302012", Yearly, 7, "Anniversary of Anna Smith\r\n\r\nPhone #: +49 170 1234567"},
          {"Feb022020", Yearly, 7, "Other of Anna Smith\r\n\r\nPhone #: +49 170 1234567"},
          {"Apr042021", Yearly, 7, "Date of Anna Smith\r\n\r\nPhone #: +49 170 1234567"}},
         {"5 events made from 1 card."}},
        {"a desktop address book's: the label first, a phone's label, a date alone, the birthday "
         "last",
         CrLf({"BEGIN:VCARD", "VERSION:3.0", "PRODID:-//Apple Inc.//macOS 14.2//EN", "N:Kim;Lea;;;",
               "FN:Lea Kim", "ORG:Acme;", "item1.TEL;type=pref:+1 555 0100",
               "item1.X-ABLabel:_$!<Mobile>!$_", "item3.X-ABLabel:Moved to Boston",
               "item3.X-ABDATE:2019-05-20", "X-ABDATE:2010-01-01",
               "BDAY;X-APPLE-OMIT-YEAR=1604:1604-07-04", "END:VCARD"}),
         {{"Jul042026", Yearly, 7,
           "Birthday of Lea Kim (year unknown)\r\n\r\nPhone #: +1 555 0100"},
          {"May202019", Yearly, 7, "Moved to Boston of Lea Kim\r\n\r\nPhone #: +1 555 0100"},
          {"Jan012010", Yearly, 7, "Date of Lea Kim\r\n\r\nPhone #: +1 555 0100"}},
         {"3 events made from 1 card."}},
        {"a phone's 2.1 export: its events as custom properties",
         CrLf({"BEGIN:VCARD", "VERSION:2.1", "N:Nordmann;Ola;;;", "FN:Ola Nordmann",
               "TEL;CELL:+4790000000", "BDAY:1990-04-01",
               "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;2018-08-18;1;;;;;;;;;;;;;",
               "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;--12-24;0;Name day;;;;;;;;;"
               ";;;",
               "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;2016-03-01;2;;;;;;;;;;;;;",
               "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Ole;1;;;;;;;;;;;;;",
               "END:VCARD"}),
         {{"Apr011990", Yearly, 7, "Birthday of Ola Nordmann\r\n\r\nPhone #: +4790000000"},
          {"Aug182018", Yearly, 7, "Anniversary of Ola Nordmann\r\n\r\nPhone #: +4790000000"},
          {"Dec242026", Yearly, 7,
           "Name day of Ola Nordmann (year unknown)\r\n\r\nPhone #: +4790000000"},
          {"Mar012016", Yearly, 7, "Other of Ola Nordmann\r\n\r\nPhone #: +4790000000"}},
         {"4 events made from 1 card."}},
        {"a mail program's 4.0 card: ANNIVERSARY and DEATHDATE",
         CrLf({"BEGIN:VCARD", "VERSION:4.0", "FN:Max Roe", "BDAY;VALUE=DATE:19400105",
               "ANNIVERSARY;VALUE=DATE:19650612", "DEATHDATE;VALUE=DATE:20200930", "END:VCARD"}),
         {{"Jan051940", Yearly, 7, "Birthday of Max Roe"},
          {"Jun121965", Yearly, 7, "Anniversary of Max Roe"},
          {"Sep302020", Yearly, 7, "Date of death of Max Roe"}},
         {}},
        {"dates that cannot be read are named, the first three, beside the dates that can",
         CrLf({"BEGIN:VCARD", "VERSION:3.0", "FN:Bo Lund", "BDAY:1980-02-30",
               "item1.X-ABDATE:2015-13-01", "item1.X-ABLabel:First day at work",
               "ANNIVERSARY:2011-11-11", "END:VCARD", "BEGIN:VCARD", "VERSION:3.0", "FN:Cy Dahl",
               "BDAY;VALUE=text:spring", "X-ABDATE:tomorrow", "END:VCARD"}),
         {{"Nov112011", Yearly, 7, "Anniversary of Bo Lund"}},
         {"1 event made from 2 cards.",
          "4 dates that cannot be read left out: 'Birthday of Bo Lund' on line 4 "
          "(\"1980-02-30\"), 'First day at work of Bo Lund' on line 5 (\"2015-13-01\"), "
          "'Birthday of Cy Dahl' on line 12 (\"spring\") and 1 more."}},
    };
    // A label that belongs to a phone number, as in the second case, must not turn into an event
    // or name one; the exact count in Check would show it.
    for (const Case& c : cases)
        Check(c, "contacts.vcf", ImportKind::VCard);
}

// The zone of the calendars below as their programs write it out.
const QByteArray BerlinZone =
    CrLf({"BEGIN:VTIMEZONE", "TZID:Europe/Berlin", "X-LIC-LOCATION:Europe/Berlin", "BEGIN:DAYLIGHT",
          "TZOFFSETFROM:+0100", "TZOFFSETTO:+0200", "TZNAME:CEST", "DTSTART:19700329T020000",
          "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "END:DAYLIGHT", "BEGIN:STANDARD",
          "TZOFFSETFROM:+0200", "TZOFFSETTO:+0100", "TZNAME:CET", "DTSTART:19701025T030000",
          "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", "END:STANDARD", "END:VTIMEZONE"});

// Files as the common calendars write them: the time of day leads the message, the place follows
// the summary, and times of any zone are the user's (here Berlin's).
TEST_F(ForeignImportTest, CalendarsOfCommonProgramsKeepTimeAndPlace) {
    // Times in UTC, in zones the files describe and in zones known by name alone are all expected
    // as Berlin's, so one zone has to hold for the whole table.
    const LocalZone berlin("Europe/Berlin");
    // Some of the values traced. 09:00 at -0400 in July is 13:00 UTC and 15:00 in Berlin; 17:00 in
    // Tokyo is 08:00 UTC and 10:00 in Berlin's summer time. Midnight to midnight two days later
    // counts as whole days, so no time is written. The weekly Monday event stays Weekly though it
    // falls on Tuesday here, as its rule fits the day in its own zone. In the last case "09:00 S",
    // "Here" and two breaks take 15 characters and the first line of the description 984, together
    // 999; the next break needs two more, so the text ends before it.
    const std::vector<Case> cases = {
        {"a web calendar's export: UTC times, a place, a weekly rule on two days",
         CrLf({"BEGIN:VCALENDAR", "PRODID:-//Google Inc//Google Calendar 70.9054//EN",
               "VERSION:2.0", "CALSCALE:GREGORIAN", "METHOD:PUBLISH",
               "X-WR-CALNAME:anna@example.com", "X-WR-TIMEZONE:Europe/Berlin"}) +
             BerlinZone +
             CrLf({"BEGIN:VEVENT",
                   "DTSTART:20270315T083000Z",
                   "DTEND:20270315T091500Z",
                   "DTSTAMP:20270101T120000Z",
                   "UID:5f1c2a9b3e@google.com",
                   "CREATED:20261220T101010Z",
                   "DESCRIPTION:Bring the insurance card.",
                   "LAST-MODIFIED:20261220T101010Z",
                   "LOCATION:Hauptstr. 5\\, 10115 Berlin",
                   "SEQUENCE:0",
                   "STATUS:CONFIRMED",
                   "SUMMARY:Doctor appointment",
                   "TRANSP:OPAQUE",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "DTSTART;TZID=Europe/Berlin:20270105T100000",
                   "DTEND;TZID=Europe/Berlin:20270105T110000",
                   "RRULE:FREQ=WEEKLY;BYDAY=TU,TH",
                   "DTSTAMP:20270101T120000Z",
                   "UID:7a8b9c@google.com",
                   "SUMMARY:Team meeting",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "DTSTART:20270620T213000Z",
                   "DTEND:20270620T230000Z",
                   "UID:late@google.com",
                   "SUMMARY:Night walk",
                   "END:VEVENT",
                   "END:VCALENDAR"}),
         {{"Mar152027", Once, 7,
           "09:30-10:15 Doctor appointment\r\nHauptstr. 5, 10115 Berlin\r\nBring the insurance "
           "card."},
          {"Jan052027", Once, 7, "10:00-11:00 Team meeting"},
          // 23:30 to 01:00 in summer time: the end is on the next day.
          {"Jun202027", Once, 7, "23:30 Night walk"}},
         {"1 event not kept as it repeats: its rule is none of Yearly, Monthly, Weekly and Daily, "
          "so it is on its first date only, made Once: 'Team meeting' (weekly on Tuesday and "
          "Thursday)."}},
        {"a mail program's export: a zone of its own naming, quoted, and an alarm of minutes",
         CrLf({"BEGIN:VCALENDAR",
               "PRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN",
               "VERSION:2.0",
               "METHOD:PUBLISH",
               "X-MS-OLK-FORCEINSPECTOROPEN:TRUE",
               "BEGIN:VTIMEZONE",
               "TZID:Eastern Standard Time",
               "BEGIN:STANDARD",
               "DTSTART:16011104T020000",
               "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11",
               "TZOFFSETFROM:-0400",
               "TZOFFSETTO:-0500",
               "END:STANDARD",
               "BEGIN:DAYLIGHT",
               "DTSTART:16010311T020000",
               "RRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3",
               "TZOFFSETFROM:-0500",
               "TZOFFSETTO:-0400",
               "END:DAYLIGHT",
               "END:VTIMEZONE",
               "BEGIN:VEVENT",
               "CLASS:PUBLIC",
               "CREATED:20261201T090000Z",
               "DESCRIPTION:Quarterly figures\\n\\nRoom booked by Anna.\\n",
               "DTEND;TZID=\"Eastern Standard Time\":20270715T103000",
               "DTSTAMP:20261201T090000Z",
               "DTSTART;TZID=\"Eastern Standard Time\":20270715T090000",
               "LAST-MODIFIED:20261201T090000Z",
               "LOCATION:Room 4.12",
               "PRIORITY:5",
               "SEQUENCE:0",
               "SUMMARY;LANGUAGE=en-us:Quarterly report",
               "TRANSP:OPAQUE",
               "UID:040000008200E00074C5B7101A82E00800000000F0A1B2C3D4E5",
               "X-MICROSOFT-CDO-BUSYSTATUS:BUSY",
               "X-MICROSOFT-CDO-IMPORTANCE:1",
               "BEGIN:VALARM",
               "TRIGGER:-PT15M",
               "ACTION:DISPLAY",
               "DESCRIPTION:Reminder",
               "END:VALARM",
               "END:VEVENT",
               "END:VCALENDAR"}),
         {{"Jul152027", Once, 7,
           "15:00-16:30 Quarterly report\r\nRoom 4.12\r\nQuarterly figures\r\n\r\nRoom booked "
           "by Anna.\r\n"}},
         {"1 event made from 1 calendar event."}},
        {"a desktop calendar's: a zone whose date is another here, a place of two lines",
         CrLf({"BEGIN:VCALENDAR",
               "VERSION:2.0",
               "PRODID:-//Apple Inc.//macOS 14.2//EN",
               "CALSCALE:GREGORIAN",
               "BEGIN:VTIMEZONE",
               "TZID:America/New_York",
               "BEGIN:DAYLIGHT",
               "TZOFFSETFROM:-0500",
               "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU",
               "DTSTART:20070311T020000",
               "TZNAME:EDT",
               "TZOFFSETTO:-0400",
               "END:DAYLIGHT",
               "BEGIN:STANDARD",
               "TZOFFSETFROM:-0400",
               "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU",
               "DTSTART:20071104T020000",
               "TZNAME:EST",
               "TZOFFSETTO:-0500",
               "END:STANDARD",
               "END:VTIMEZONE",
               "BEGIN:VEVENT",
               "TRANSP:OPAQUE",
               "DTEND;TZID=America/New_York:20270310T220000",
               "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC",
               "UID:3C1A2B4D-5E6F-4A1B-9C8D-7E6F5A4B3C2D",
               "DTSTAMP:20270201T101010Z",
               "LOCATION:Blue Note\\n131 W 3rd St\\, New York",
               "X-APPLE-STRUCTURED-LOCATION;VALUE=URI;X-APPLE-RADIUS=70;X-TITLE=\"Blue Note\":"
               "geo:40.730,-74.000",
               "SEQUENCE:1",
               "SUMMARY:Jazz concert",
               "DTSTART;TZID=America/New_York:20270310T200000",
               "END:VEVENT",
               "BEGIN:VEVENT",
               "UID:B00C",
               "DTSTART;TZID=America/New_York:20270104T210000",
               "RRULE:FREQ=WEEKLY;BYDAY=MO",
               "SUMMARY:Book club",
               "END:VEVENT",
               "END:VCALENDAR"}),
         // 20:00 in New York before its summer time is 02:00 of the next day in Berlin; Monday
         // evenings there are Tuesday nights here.
         {{"Mar112027", Once, 7, "02:00-04:00 Jazz concert\r\nBlue Note\r\n131 W 3rd St, New York"},
          {"Jan052027", Weekly, 7, "03:00 Book club"}},
         {"2 events made from 2 calendar events."}},
        {"a calendar program's: whole days, a duration, a floating time, a zone not in the file",
         CrLf({"BEGIN:VCALENDAR", "PRODID:-//Mozilla.org/NONSGML Mozilla Calendar V1.1//EN",
               "VERSION:2.0"}) +
             BerlinZone +
             CrLf({"BEGIN:VEVENT",
                   "UID:a1",
                   "SUMMARY:Spring fair",
                   "LOCATION:Town square",
                   "DTSTART;VALUE=DATE:20270320",
                   "DTEND;VALUE=DATE:20270321",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "UID:a2",
                   "SUMMARY:Yoga",
                   "DTSTART;TZID=Europe/Berlin:20270401T180000",
                   "DURATION:PT45M",
                   "RRULE:FREQ=WEEKLY",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "UID:a3",
                   "SUMMARY:Wake up",
                   "DTSTART:20270402T070000",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "UID:a4",
                   "SUMMARY:Festival",
                   "DTSTART:20270403T000000",
                   "DTEND:20270405T000000",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "UID:a5",
                   "SUMMARY:Call Tokyo",
                   "DTSTART;TZID=Asia/Tokyo:20270406T170000",
                   "DTEND;TZID=Asia/Tokyo:20270406T173000",
                   "END:VEVENT",
                   "BEGIN:VEVENT",
                   "UID:a6",
                   "SUMMARY:Lunch",
                   "DTSTART;TZID=Work Zone:20270407T120000",
                   "END:VEVENT",
                   "END:VCALENDAR"}),
         {{"Mar202027", Once, 7, "Spring fair\r\nTown square"},
          {"Apr012027", Weekly, 7, "18:00-18:45 Yoga"},
          {"Apr022027", Once, 7, "07:00 Wake up"},
          {"Apr032027", Once, 7, "Festival"},
          {"Apr062027", Once, 7, "10:00-10:30 Call Tokyo"},
          {"Apr072027", Once, 7, "12:00 Lunch"}},
         {"1 event keeps its time as written, as its time zone cannot be found: 'Lunch' (Work "
          "Zone)."}},
        {"a description that starts with the summary gives it once, the place after it",
         CrLf({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", "DTSTART:20270105T080000",
               "SUMMARY:Dentist", "LOCATION:Main St 1",
               "DESCRIPTION:\\n  Dentist  \\nCheck-up\\nBring the card", "END:VEVENT",
               "END:VCALENDAR"}),
         {{"Jan052027", Once, 7, "08:00 Dentist\r\nMain St 1\r\nCheck-up\r\nBring the card"}},
         {}},
        // libical would work out its changes for hours.
        {"a zone that changes every second is no zone",
         CrLf({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VTIMEZONE", "TZID:Odd Zone",
               "BEGIN:STANDARD", "DTSTART:16010101T000000", "RRULE:FREQ=SECONDLY",
               "TZOFFSETFROM:+0100", "TZOFFSETTO:+0200", "END:STANDARD", "END:VTIMEZONE",
               "BEGIN:VEVENT", "DTSTART;TZID=Odd Zone:20270105T080000", "SUMMARY:Odd", "END:VEVENT",
               "END:VCALENDAR"}),
         {{"Jan052027", Once, 7, "08:00 Odd"}},
         {"1 event keeps its time as written, as its time zone cannot be found: 'Odd' (Odd "
          "Zone)."}},
        {"a long description is cut at a whole line break, the time and place kept",
         CrLf({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", "DTSTART:20270105T080000Z",
               "SUMMARY:S", "LOCATION:Here",
               "DESCRIPTION:" + QByteArray(984, 'x') + "\\n" + QByteArray(50, 'y'), "END:VEVENT",
               "END:VCALENDAR"}),
         {{"Jan052027", Once, 7, "09:00 S\r\nHere\r\n" + QByteArray(984, 'x')}},
         {"1 message cut to the 1000 characters an event holds: 'S'."}},
    };
    // The cases differ in where their times come from, but go through the same check: the time in
    // the message has to be the converted one, and the date has to move with it where midnight
    // lies between the zones.
    for (const Case& c : cases)
        Check(c, "calendar.ics", ImportKind::ICalendar);
}

// libical opens a TZID it does not list as a file below its zone folder, and would wait for ever
// on a pipe named so; a TZID that leads out of that folder is no zone, even to a real zone file.
TEST_F(ForeignImportTest, AZoneNamedByAPathIsNoZone) {
    // Tokyo and Berlin must differ for this test to show anything. If the named file were used,
    // 17:00 would turn into 10:00.
    const LocalZone berlin("Europe/Berlin");
    // A real zone file and not an invented one, so that a reader that followed the path would
    // succeed and give a converted time. The test needs the system's zone files and fails here
    // where they are not installed.
    QFile tokyo(QStringLiteral("/usr/share/zoneinfo/Asia/Tokyo"));
    ASSERT_TRUE(tokyo.open(QIODevice::ReadOnly));
    // The copy lies in the test's own folder, outside the folder of zones, so the sole way to it
    // is a path that climbs out.
    const QString copy = WriteFile(QStringLiteral("Tokyo"), tokyo.readAll());
    // The path of the copy begins with a slash. Three steps up from a folder like
    // /usr/share/zoneinfo reach the root, and the copy's full path leads on from there.
    const QByteArray tzid = "../../.." + copy.toUtf8();
    // The time stays 17:00 as written and the notice says that the zone cannot be found. The
    // expected text stops before the zone's name, since that holds the path of the test's folder.
    const Case c{"a TZID of ../ to a zone file",
                 CrLf({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT",
                       "DTSTART;TZID=" + tzid + ":20270406T170000", "SUMMARY:Call", "END:VEVENT",
                       "END:VCALENDAR"}),
                 {{"Apr062027", Once, 7, "17:00 Call"}},
                 {"1 event keeps its time as written, as its time zone cannot be found"}};
    Check(c, "calendar.ics", ImportKind::ICalendar);
}

// Reads single values without a card around them. A year of 0 in the result means that the year is
// not known, which is what the import later marks as "year unknown". A value without both a month
// and a day gives no date.
TEST(CardDateTest, ReadsTheFormsTheExportsWrite) {
    const struct {
        // The value of a date property as the card has it, with or without hyphens. A time after
        // it is dropped without any conversion between zones: 1985-03-15T10:00:00Z is the 15th.
        const char* value;
        // The year the card itself says stands for none, empty if it names none. With 1972 given
        // here, 1972-03-15 has no year; with 1604 given, the same value keeps 1972. The years 1604
        // and 0000 count as none even without it.
        const char* omitYear;
        // No value means the text is not a date. 29 February is accepted without a year, as some
        // year has it, but not in 1985, which is no leap year; 30 February is refused in either
        // form.
        std::optional<CardDate> date;
    } cases[] = {
        {"19850315", "", CardDate{1985, 3, 15}},
        {"1985-03-15", "", CardDate{1985, 3, 15}},
        {"1985-03-15T10:00:00Z", "", CardDate{1985, 3, 15}},
        {"--0315", "", CardDate{0, 3, 15}},
        {"--03-15", "", CardDate{0, 3, 15}},
        {"--0229", "", CardDate{0, 2, 29}},
        {"1604-03-15", "", CardDate{0, 3, 15}},
        {"1972-03-15", "1972", CardDate{0, 3, 15}},
        {"1972-03-15", "1604", CardDate{1972, 3, 15}},
        {"0000-03-15", "", CardDate{0, 3, 15}},
        {"19850229", "", std::nullopt},
        {"--0230", "", std::nullopt},
        {"1985-03", "", std::nullopt},
        {"---15", "", std::nullopt},
        {"circa 1800", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto date = ReadCardDate(c.value, c.omitYear);
        // Once both are known to agree, a date that was read also has an expected one to compare
        // with, so the accesses below are valid. This stands in the test itself, so a mismatch
        // here ends the test and the rows after it are not tried.
        ASSERT_EQ(date.has_value(), c.date.has_value());
        if (date) {
            // The three parts are compared one by one, so a failure shows whether the year, the
            // month or the day is wrong.
            EXPECT_EQ(date->year, c.date->year);
            EXPECT_EQ(date->month, c.date->month);
            EXPECT_EQ(date->day, c.date->day);
        }
    }
}
