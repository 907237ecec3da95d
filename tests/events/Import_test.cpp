/*
 * Runs event files through the import and checks what reaches the user and the working copy. A
 * typical test writes a file, has it classified or names the kind itself, imports it, then looks
 * at the message boxes, the captions and the stored records. Record 1 of the working copy is the
 * header, so event i, counted from 0, sits in record i + 2. Current files are copied unchanged,
 * older ones converted, and address-book text is parsed into birthdays that take their settings
 * from the defaults.
 */
#include "CodePage.h"
#include "DialogService.h"
#include "EventFiles.h"
#include "FileSizeLimit.h"
#include "HiddenTexts.h"
#include "Import.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "TextLines.h"
#include "WorkingCopyTest.h"

#include <QFile>
#include <vector>

namespace {

// The byte 0xD8 is the letter Ø in Windows-1252. Alone on a line it closes first the address and
// then the remaining lines of an entry, so a complete entry holds two of them.
const QByteArray Mark("\xD8");
// A fixed day keeps the results independent of the clock: a birthday without a year, such as "Jan
// 5", has to come out as Jan051996.
const QDate Today(1996, 1, 15);

QByteArray Lines(std::initializer_list<QByteArray> lines) {
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

// The defaults differ from each other and from zero, so a field taken from the wrong place
// shows.
EventRecord Defaults() {
    EventRecord d;
    d.Activate = Weekly;
    d.Enabled = 1;
    d.BackDated = 1;
    d.Warn = 7;
    d.CleanUp = 1;
    return d;
}

// One record of an older event file, its ignored field at 1011 holding junk.
QByteArray OlderRecord(const QByteArray& date, const QByteArray& message, qint16 warn,
                       qint16 enabled, qint16 backDated) {
    return LegacyRecord{date, message, warn, enabled, backDated}.ToBytes(0x5A5A);
}

// Builds a header record, with the blank marker as its date and the older signature as its
// message, then the events. The fields follow different cycles so that mixed-up fields or records
// show: event 3 gets Warn 3, Enabled 1 and BackDated 1, event 4 gets 4, 0 and 0.
QByteArray OlderFile(int events) {
    QByteArray file = OlderRecord(Texts().BlankMarker, Texts().OlderSignature, 0, 0, 0);
    for (int i = 0; i < events; ++i)
        file += OlderRecord("Mar031990", "old " + QByteArray::number(i), qint16(i % 50),
                            qint16(i % 2), qint16(i % 3 == 0 ? 1 : 0));
    return file;
}

} // namespace

class ImportTest : public WorkingCopyTest {
protected:
    // Forgets the calls and captions of the previous import first, so afterwards both describe
    // this import alone. The working copy is not reset here, so an import also has to cope with
    // the records an earlier one left.
    ImportResult Import(const QString& path) {
        dialogs_.ClearCalls();
        captions_.clear();
        return ImportEventFile(path, ClassifyEventFile(path), Defaults(), Today, WorkingCopy(),
                               dialogs_, [this](const QString& c) { captions_.push_back(c); });
    }
    ImportResult ImportBytes(const QByteArray& bytes, const QString& name = "in.qrv") {
        return Import(WriteFile(name, bytes));
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A record that
    // is missing is reported and replaced by a default one, so the caller goes on without touching
    // an empty optional.
    EventRecord Record(qint64 n) {
        const auto bytes = WorkingCopy().Read(n);
        EXPECT_TRUE(bytes.has_value()) << n;
        return bytes ? EventRecord::FromBytes(*bytes) : EventRecord{};
    }
    // The texts of the message boxes shown, in order.
    std::vector<QString> Shown() const {
        std::vector<QString> out;
        for (const auto& call : dialogs_.Messages())
            out.push_back(call.message.text);
        return out;
    }
    // The message of the single birthday an export of these lines converts to.
    QByteArray OnlyMessage(const QByteArray& bytes) {
        const ImportResult result = ImportBytes(bytes);
        EXPECT_EQ(result.kind, ImportKind::AddressBook);
        EXPECT_EQ(result.count, 1);
        // The only birthday follows the header, hence record 2. The trim takes off spaces but
        // leaves line ends, so expected messages still close with \r\n.
        return TrimSpaces(Record(2).Message);
    }

    static QString Notice(const QString& path, const QString& format) {
        return path + " is of " + format + " format.\r\nIt will be converted to " + AppTitle() +
               " format when saved.";
    }

    std::vector<QString> captions_;
};

TEST_F(ImportTest, ACurrentFileIsCopiedRecordByRecord) {
    // The third event shows that copying does not validate: an impossible date, an unknown
    // repetition and a negative warning must all survive. Its message needs the explicit length 4,
    // as it contains a zero byte that would otherwise end it.
    const std::vector<EventRecord> events = {
        Event("Jan051997", Yearly, 3, "first"),
        Event("Feb291996", Once, 49, "second\r\nline", {.Enabled = 0, .CleanUp = 1}),
        Event("junk date", 77, -5, QByteArray("\x80\xFF\0x", 4)),
    };
    const QString path = WriteFile("events.tms", FileOf(events));
    const ImportResult result = Import(path);
    EXPECT_EQ(result.kind, ImportKind::Copied);
    EXPECT_EQ(result.count, 3);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(captions_, std::vector<QString>{"Opening " + path + "..."});
    EXPECT_EQ(WorkingCopy().Read(1), HeaderRecord().ToBytes()) << "the header stays";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WorkingCopy().Read(i + 2), events[i].ToBytes()) << i;

    // A header-only file into a working copy that still holds those events.
    const ImportResult empty = ImportBytes(FileOf({}), "empty.tms");
    EXPECT_EQ(empty.kind, ImportKind::Copied);
    EXPECT_EQ(empty.count, 0);
    EXPECT_TRUE(Shown().empty());

    // A file emptied after it was classified is shorter than its own header: no events.
    const QString emptied = WriteFile("emptied.tms", {});
    // The kind is passed by hand to stand for a classification made before the file was emptied.
    // The caption callback is left empty as well, so the import has to manage without one.
    for (FileKind kind : {FileKind::Current, FileKind::Older}) {
        const ImportResult none =
            ImportEventFile(emptied, kind, Defaults(), Today, WorkingCopy(), dialogs_, {});
        EXPECT_NE(none.kind, ImportKind::Failed) << int(kind);
        EXPECT_EQ(none.count, 0) << int(kind);
    }
}

TEST_F(ImportTest, AnOlderFileTakesTheDefaultRepetitionAndNoCleanUp) {
    // No events tests a file that is only a header; 300 takes the Warn cycle of 50 round several
    // times.
    for (int events : {0, 10, 300}) {
        const QString path = WriteFile(QStringLiteral("old%1.tms").arg(events), OlderFile(events));
        const ImportResult result = Import(path);
        EXPECT_EQ(result.kind, ImportKind::Older) << events;
        EXPECT_EQ(result.count, events);
        // The title is 10 characters long and its last four are the version, so left(6) keeps what
        // comes before the version and the older version numbers are put in its place.
        EXPECT_EQ(Shown(), std::vector<QString>{Notice(path, AppTitle().left(6) + "2.01 or 3.0")});
        const auto notice = dialogs_.Messages().front().message;
        EXPECT_EQ(notice.title, AppTitle() + " Editor");
        EXPECT_EQ(notice.icon, MsgIcon::None);
        EXPECT_EQ(notice.buttons, MsgButtons::Ok);
        EXPECT_EQ(captions_, std::vector<QString>{"Converting " + path + "..."});
        for (int i = 0; i < events; ++i) {
            const EventRecord r = Record(i + 2);
            // ASSERT stops at the first wrong event; EXPECT could report the same mistake for up
            // to 300 of them.
            ASSERT_EQ(r.Date, QByteArray("Mar031990")) << i;
            ASSERT_EQ(TrimSpaces(r.Message), "old " + QByteArray::number(i));
            ASSERT_EQ(r.Warn, i % 50);
            ASSERT_EQ(r.Enabled, i % 2);
            ASSERT_EQ(r.BackDated, i % 3 == 0 ? 1 : 0);
            // The older record supplies no repetition, so Weekly comes from the defaults. CleanUp
            // must be 0 although the default is 1, while Warn, Enabled and BackDated above come
            // from the file and not from the defaults.
            ASSERT_EQ(r.Activate, Weekly);
            ASSERT_EQ(r.CleanUp, 0);
        }
    }
    EXPECT_EQ(WorkingCopy().Read(1), HeaderRecord().ToBytes());
}

TEST_F(ImportTest, ARecordThatCannotBeReadIsToldWithThePath) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool notice;
    };
    // Trailing fragments that count as one more record but are shorter than one.
    const Case cases[] = {
        {"current", FileOf({Event("Jan051997", Yearly, 0)}) + QByteArray(600, 'x'), false},
        {"older", OlderFile(2) + QByteArray(600, 'x'), true},
    };
    for (const Case& c : cases) {
        const QString path = WriteFile(QString::fromLatin1(c.what) + ".tms", c.bytes);
        EXPECT_EQ(Import(path).kind, ImportKind::Failed) << c.what;
        const auto messages = dialogs_.Messages();
        // The older file is announced before its records are read, so its error is the second box.
        // A current file has no notice and shows the error alone. That is why the checks below
        // look at the last message.
        ASSERT_EQ(messages.size(), c.notice ? 2u : 1u) << c.what;
        EXPECT_EQ(messages.back().message.text, "Input past end of file while opening " + path);
        EXPECT_EQ(messages.back().message.icon, MsgIcon::Critical);
        EXPECT_EQ(messages.back().message.title, AppTitle());
        // A failed import must still put the pointer back, or the user would be left with the busy
        // one.
        EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Normal);
    }
}

TEST_F(ImportTest, AFileThatCannotBeOpenedIsToldBeforeAnyNotice) {
    // Classified while it was there, gone when it is opened.
    for (FileKind kind :
         {FileKind::Current, FileKind::Older, FileKind::AddressBook, FileKind::Unrecognized}) {
        dialogs_.ClearCalls();
        const QString path = PathOf("gone.qrv");
        const ImportResult result = ImportEventFile(path, kind, Defaults(), Today, WorkingCopy(),
                                                    dialogs_, [](const QString&) {});
        EXPECT_EQ(result.kind, ImportKind::Failed);
        const auto messages = dialogs_.Messages();
        ASSERT_EQ(messages.size(), 1u) << int(kind);
        EXPECT_EQ(messages[0].message.text, "No such file or directory while opening " + path);
        EXPECT_EQ(messages[0].message.icon, MsgIcon::Critical);
    }
}

TEST_F(ImportTest, AWorkingCopyThatCannotGrowStopsTheImport) {
    const QString current =
        WriteFile("many.tms", FileOf(std::vector<EventRecord>(40, Event("Jan051997", Yearly, 0))));
    const QString older = WriteFile("many-old.tms", OlderFile(40));
    QByteArray contacts;
    // Every entry has a real date, so none is left out and all 40 birthdays would have to be
    // written.
    for (int i = 0; i < 40; ++i)
        contacts += Lines({"Doe", "Jane", "555", "Jan 5, 1990", Mark, Mark});
    const QString book = WriteFile("many.qrv", contacts);
    // The file system refuses to let the working copy grow past three records.
    const FileSizeLimit limit(3 * EventRecordSize);
    // The working copy is blamed, not the file being read.
    for (const QString& path : {current, older, book}) {
        EXPECT_EQ(Import(path).kind, ImportKind::Failed);
        // The check has to come before back(), which is undefined on an empty vector.
        ASSERT_FALSE(Shown().empty());
        EXPECT_EQ(Shown().back(),
                  "File too large while writing the temporary file " + WorkingCopy().Path())
            << Shown().back().toStdString();
    }
}

TEST_F(ImportTest, ABirthdayReadsAsItsLinesSay) {
    // Shows how each part is treated. The name loses its closing 0xF8 byte and the first name its
    // outer spaces, giving "Smith, John". The telephone number keeps its spaces, so two stand
    // after the colon. Blank lines vanish from the address and from the lines after it, while the
    // indentation of the other lines stays.
    const QByteArray bytes =
        Lines({"Smith\xF8", "  John ", " 555-1234 ", "Jan 5, 1997", "  12 Main St", "", "    ",
               "\tSpringfield", Mark, "likes cake", "  ", Mark});
    const QString path = WriteFile("book.qrv", bytes);
    const ImportResult result = Import(path);
    EXPECT_EQ(result.kind, ImportKind::AddressBook);
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(Shown(), std::vector<QString>{Notice(path, FromAnsi(Texts().AddressBookName) + "x")});
    EXPECT_EQ(dialogs_.Messages()[0].message.title, AppTitle() + " Editor");
    EXPECT_EQ(captions_, std::vector<QString>{"Converting " + path + "..."});
    const EventRecord r = Record(2);
    EXPECT_EQ(r.Date, QByteArray("Jan051997"));
    EXPECT_EQ(TrimSpaces(r.Message), QByteArray("Smith, John's birthday.\r\n\r\n"
                                                "Phone #:  555-1234 \r\n\r\n"
                                                "Address:\r\n"
                                                "  12 Main St\r\n"
                                                "\tSpringfield\r\n"
                                                "\r\n\r\n"
                                                "Misc:\r\n"
                                                "likes cake\r\n"));
    // An address-book entry has no settings of its own, so all five values must equal those in
    // Defaults().
    EXPECT_EQ(r.Activate, Weekly);
    EXPECT_EQ(r.Enabled, 1);
    EXPECT_EQ(r.BackDated, 1);
    EXPECT_EQ(r.Warn, 7);
    EXPECT_EQ(r.CleanUp, 1);
}

TEST_F(ImportTest, OnlyRecordsWithARealDateAreKept) {
    struct Case {
        QByteArray line;
        QByteArray date; // empty: no date, the record is left out
    };
    // The accepted forms differ in order, separators and weekday, and outer spaces do no harm.
    // Refused are a day that does not exist, plain text, an empty line, and the record's own form
    // "Jan051997", which is not read as input.
    const Case cases[] = {
        {"Jan 5, 1997", "Jan051997"},
        {" 5 Jan 1997 ", "Jan051997"},
        {"1997-01-05", "Jan051997"},
        {"Mon, Jan 15, 1996", "Jan151996"},
        {"Jan 5", "Jan051996"}, // this year
        {"Feb 30, 1997", ""},
        {"not a date", ""},
        {"", ""},
        {"Jan051997", ""},
    };
    for (const Case& c : cases) {
        // A good entry follows the tested one, to show that a refused date drops just its own
        // entry and that reading resumes at the right line. The count is then 1 instead of 2.
        const QByteArray bytes = Lines({"Bad", "Date", "0", c.line, "addr", Mark, Mark}) +
                                 Lines({"Good", "One", "1", "Dec 24, 1980", Mark, Mark});
        const ImportResult result = ImportBytes(bytes);
        EXPECT_EQ(result.kind, ImportKind::AddressBook) << c.line.toStdString();
        ASSERT_EQ(result.count, c.date.isEmpty() ? 1 : 2) << c.line.toStdString();
        if (!c.date.isEmpty()) {
            EXPECT_EQ(Record(2).Date, c.date);
        }
        // Record count + 1 is the last one written: record 3 when both entries are kept, record 2
        // when the first is left out and the good one moves up.
        const EventRecord last = Record(result.count + 1);
        EXPECT_EQ(last.Date, QByteArray("Dec241980"));
        EXPECT_TRUE(last.Message.startsWith("Good, One's birthday.")) << c.line.toStdString();
    }
    // In year 10000 "this year" has no date text: the record is left out, not cut to 1000.
    const QString late = WriteFile("late.qrv", Lines({"Late", "One", "0", "Jan 5", Mark, Mark}));
    // Called directly because Import() always passes the fixed Today. Leaving out the sole entry
    // is no failure: the kind stays AddressBook with a count of 0.
    const ImportResult result =
        ImportEventFile(late, ClassifyEventFile(late), Defaults(), QDate(10000, 1, 1),
                        WorkingCopy(), dialogs_, [](const QString&) {});
    EXPECT_EQ(result.kind, ImportKind::AddressBook);
    EXPECT_EQ(result.count, 0);
}

TEST_F(ImportTest, BytesOfEveryCodeSurviveAndLongMessagesAreCutBeforeTheTrim) {
    // Holds the 127 codes from 0x80 to 0xFF without the mark. The byte 0xF8 is among them but not
    // at the end, so here it stays in the name.
    QByteArray high;
    for (int b = 0x80; b <= 0xFF; ++b)
        if (b != 0xD8)
            high += static_cast<char>(b);
    EXPECT_TRUE(OnlyMessage(Lines({"M" + high, high, "1", "Jan 5, 1990", high, Mark, Mark}))
                    .startsWith("M" + high + ", " + high +
                                "'s birthday.\r\n\r\nPhone #: 1\r\n"
                                "\r\nAddress:\r\n" +
                                high + "\r\n"));

    // A 1,200-character address: the message is its first 1000 characters.
    const QByteArray head = Lines({"Long", "Address", "1", "Jan 5, 1990"});
    const QByteArray address(1200, 'a');
    const QByteArray cut = OnlyMessage(head + Lines({address, Mark, "misc", Mark}));
    // These lines take 53 characters, so 1000 - 53 = 947 characters of the address fit. The rest
    // of it and everything after it, "misc" included, is lost.
    const QByteArray start = "Long, Address's birthday.\r\n\r\nPhone #: 1\r\n\r\nAddress:\r\n";
    EXPECT_EQ(cut, start + address.left(1000 - start.size()));
    // Spaces where the cut falls are trimmed away after the cut, so what follows them stays
    // out.
    const QByteArray spaced = QByteArray(990 - start.size(), 'a') + QByteArray(30, ' ') + "tail";
    EXPECT_EQ(OnlyMessage(head + Lines({spaced, Mark, Mark})),
              start + QByteArray(990 - start.size(), 'a'));
}

TEST_F(ImportTest, EmptyTextsAndTextsThatEndInsideARecord) {
    const QByteArray one = Lines({"Doe", "Jane", "555", "Jan 5, 1990", Mark, Mark});
    // An empty file counts as an export without entries: the notice appears, nothing is converted
    // and nothing fails.
    const ImportResult empty = ImportBytes({});
    EXPECT_EQ(empty.kind, ImportKind::AddressBook);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(Shown().size(), 1u) << "the notice";

    const QString before = " line. An entry begins with four lines: name, first name, telephone "
                           "number and birthday.";
    const QString noMark = " without a line that holds only the mark \u00D8.";
    struct Case {
        QByteArray bytes;
        QString says; // after the path and " cannot be converted.\r\n"
    };
    // Texts that are no export (Unrecognized) and run out inside a record.
    const Case cases[] = {
        {one + Lines({"Roe"}),
         "The text ends on line 7, inside the entry that begins on line 7, before its first "
         "name" +
             before},
        {Lines({"just", "some"}),
         "The text ends on line 2, inside the entry that begins on line 1, before its telephone "
         "number" +
             before},
        {one + Lines({"Roe", "Jim", "1"}) + "\r\n\r\n",
         "The text ends on line 9, inside the entry that begins on line 7, before its birthday" +
             before},
        {one + Lines({"a", "b", "c", "d", "12 Main St"}),
         "The address of the entry that begins on line 7 runs to the end of the text on line 11" +
             noMark},
        {one + Lines({"a", "b", "c", "d", Mark, "misc"}) + "\x1A",
         "The lines after the address of the entry that begins on line 7 run to the end of the "
         "text on line 12" +
             noMark},
    };
    for (const Case& c : cases) {
        const QString path = WriteFile("text.txt", c.bytes);
        // Text that is not recognized is still tried as an address book, so the user sees the
        // ordinary notice first and then the reason it failed.
        ASSERT_EQ(ClassifyEventFile(path), FileKind::Unrecognized);
        EXPECT_EQ(Import(path).kind, ImportKind::Failed);
        ASSERT_EQ(Shown().size(), 2u);
        EXPECT_EQ(Shown()[0], Notice(path, FromAnsi(Texts().AddressBookName) + "x"));
        EXPECT_EQ(Shown()[1], path + " cannot be converted.\r\n" + c.says);
        EXPECT_EQ(dialogs_.Messages()[1].message.icon, MsgIcon::Critical);
        EXPECT_EQ(dialogs_.Messages()[1].message.title, AppTitle());
        EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Normal);
    }
}

// What editors and old systems leave at the end of an export, and an export re-saved as UTF-8.
TEST_F(ImportTest, StrayEndingsAndUtf8AreStillAnExport) {
    // The same letter Ø takes two bytes in UTF-8. Finding it as a mark is what shows that an
    // export was saved again in that encoding.
    const QByteArray utf8Mark("\xC3\x98");
    const QByteArray one = Lines({"Doe", "Jane", "555", "Jan 5, 1990", Mark, Mark});
    const QByteArray start = "Doe, Jane's birthday.\r\n\r\nPhone #: 555\r\n\r\nAddress:\r\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        QByteArray message; // of the one birthday
    };
    // UTF-8 text is turned into Windows-1252: C3 BC becomes FC, the euro sign E2 82 AC becomes 80,
    // and a character without a code there becomes "?". The closing C3 B8 becomes F8 and is then
    // dropped from the name. A byte-order mark is enough to have the text read as UTF-8, even when
    // the marks are single D8 bytes. A space before a mark or a ^Z right after it does not hide
    // it.
    const Case cases[] = {
        {"an empty line", one + "\r\n", {}},
        {"blank lines", one + "\r\n  \r\n\r\n\n", {}},
        {"a ^Z", one + "\x1A", {}},
        {"a ^Z after an empty line", one + "\r\n\x1A", {}},
        {"a ^Z right after the mark", one.chopped(2) + "\x1A", {}},
        {"UTF-8 marks", Lines({"Doe", "Jane", "555", "Jan 5, 1990", utf8Mark, " " + utf8Mark}), {}},
        {"UTF-8 text",
         Lines({"M\xC3\xBCller\xC3\xB8", "J\xC3\xBCrgen \xE2\x98\xBA", "555", "Jan 5, 1990",
                "K\xC3\xB6ln", utf8Mark, "\xE2\x82\xAC 5", utf8Mark}) +
             "\r\n",
         "M\xFCller, J\xFCrgen ?'s birthday.\r\n\r\nPhone #: 555\r\n\r\nAddress:\r\nK\xF6ln\r\n"
         "\r\n\r\nMisc:\r\n\x80 5\r\n"},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF" + Lines({"D\xC3\xB6", "Jane", "555", "Jan 5, 1990", Mark, Mark}),
         "D\xF6, Jane's birthday.\r\n\r\nPhone #: 555\r\n\r\nAddress:\r\n\r\n\r\nMisc:\r\n"},
        // Without UTF-8 marks the bytes are Windows-1252, whatever they look like.
        {"Windows-1252",
         Lines({"M\xC3\xBC", "Jane", "555", "Jan 5, 1990", Mark, Mark}) + "\r\n\x1A",
         "M\xC3\xBC, Jane's birthday.\r\n\r\nPhone #: 555\r\n\r\nAddress:\r\n\r\n\r\nMisc:\r\n"},
    };
    for (const Case& c : cases) {
        const ImportResult result = ImportBytes(c.bytes);
        EXPECT_EQ(result.kind, ImportKind::AddressBook) << c.what;
        ASSERT_EQ(result.count, 1) << c.what;
        ASSERT_EQ(Shown().size(), 1u) << c.what << ": " << Shown().back().toStdString();
        EXPECT_EQ(TrimSpaces(Record(2).Message),
                  c.message.isEmpty() ? start + "\r\n\r\nMisc:\r\n" : c.message)
            << c.what;
    }
}

TEST_F(ImportTest, TheNoticeSaysWhenTheBirthdaysAreSwitchedOff) {
    const QString book =
        WriteFile("book.qrv", Lines({"Doe", "Jane", "555", "Jan 5, 1990", Mark, Mark}));
    // The one event in this file has Enabled 0 itself, as 0 % 2 is 0, and still must not bring up
    // the warning, which is about the defaults.
    const QString older = WriteFile("old.tms", OlderFile(1));
    const QString off = "\r\n\r\nThe birthdays it makes are switched off, as your defaults for "
                        "new events have Enabled off: none of them will be announced.";
    for (qint16 enabled : {0, 1}) {
        EventRecord defaults = Defaults();
        defaults.Enabled = enabled;
        for (const QString& path : {book, older}) {
            dialogs_.ClearCalls();
            ImportEventFile(path, ClassifyEventFile(path), defaults, Today, WorkingCopy(), dialogs_,
                            {});
            ASSERT_EQ(Shown().size(), 1u);
            // An older file keeps each event's own switch.
            EXPECT_EQ(Shown()[0].contains(off), enabled == 0 && path == book)
                << enabled << " " << path.toStdString();
        }
    }
    dialogs_.ClearCalls();
    EventRecord defaults = Defaults();
    defaults.Enabled = 0;
    ImportEventFile(book, FileKind::AddressBook, defaults, Today, WorkingCopy(), dialogs_, {});
    // The advice has to close the notice, hence endsWith. The import only warns and does not turn
    // the switch on by itself, as the check of record 2 shows.
    EXPECT_TRUE(Shown()[0].endsWith(
        "To switch them on, tick \"5. Enabled.\" in each one; or, before opening the file, tick "
        "it, choose File > Set As Default, and then open the file."));
    EXPECT_EQ(Record(2).Enabled, 0) << "the default is kept";
}

TEST_F(ImportTest, ALineLongerThanAnyExportsFailsTheConversion) {
    const QByteArray longLine(MaxLineLength + 1, 'x');
    const QString path =
        WriteFile("long.txt", Lines({"Doe", "Jane", "555", "Jan 5, 1990", longLine, Mark, Mark}));
    EXPECT_EQ(Import(path).kind, ImportKind::Failed);
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[1],
              path + " cannot be converted.\r\nLine 5 is longer than 65536 characters.");
}

TEST_F(ImportTest, OpeningForTheEditorChecksTheFileAndShowsTheBusyPointer) {
    const EventRecord defaults = Defaults();
    const auto open = [&](const QString& path) {
        dialogs_.ClearCalls();
        return OpenIntoWorkingCopy(path, defaults, Today, WorkingCopy(), dialogs_,
                                   [](const QString&) {});
    };
    // Taken before the first call so the checks compare differences. A missing file must be
    // refused before the busy pointer is shown, leaving the count as it was; a file that opens
    // raises it by exactly one.
    const int busy = dialogs_.BusyCount();
    EXPECT_EQ(open(PathOf("missing.tms")).kind, ImportKind::Failed);
    // This way of opening looks for the file itself first and gives this short text, not the "No
    // such file or directory while opening" message of ImportEventFile.
    EXPECT_EQ(Shown(), std::vector<QString>{"File not found"});
    EXPECT_EQ(dialogs_.BusyCount(), busy);

    const ImportResult copied = open(WriteFile("one.tms", FileOf({Event("Jan051997", 0, 0)})));
    EXPECT_EQ(copied.kind, ImportKind::Copied);
    EXPECT_EQ(copied.count, 1);
    EXPECT_EQ(dialogs_.BusyCount(), busy + 1);
    EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Normal);
}

TEST_F(ImportTest, OpeningForTheEditorFillsTheWorkingCopyAndLeavesTheFileAlone) {
    std::vector<QString> captions;
    const auto open = [&](const QString& path, const EventRecord& defaults) {
        return OpenIntoWorkingCopy(path, defaults, Today, WorkingCopy(), dialogs_,
                                   [&](const QString& c) { captions.push_back(c); });
    };
    const QString path = WriteFile(
        "events.tms", FileOf({Event("Jul151960", Yearly, 3), Event("Jan011990", Daily, 0)}));
    // Kept for the comparison at the end of the test: opening may only read the user's file, since
    // changes belong in the working copy.
    const QByteArray before = ReadFile(path);
    const ImportResult copied = open(path, {});
    EXPECT_EQ(copied.kind, ImportKind::Copied);
    EXPECT_EQ(copied.count, 2);
    // Record 3 is the second event, after the header and the first one.
    EXPECT_EQ(WorkingCopy().Read(3), Event("Jan011990", Daily, 0).ToBytes());
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), "Opening " + path + "...");

    // An address-book export takes the defaults it is given.
    EventRecord defaults;
    defaults.Activate = Monthly;
    defaults.Warn = 9;
    const QString book =
        WriteFile("book.qrv", "Doe\r\nJane\r\n555\r\nJul 4, 1970\r\n\xD8\r\n\xD8\r\n");
    const ImportResult converted = open(book, defaults);
    EXPECT_EQ(converted.kind, ImportKind::AddressBook);
    EXPECT_EQ(converted.count, 1);
    const EventRecord r = Record(2);
    EXPECT_EQ(r.Date, QByteArray("Jul041970"));
    EXPECT_EQ(r.Activate, Monthly);
    EXPECT_EQ(r.Warn, 9);

    EXPECT_EQ(open(PathOf("missing.tms"), {}).kind, ImportKind::Failed);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Normal);
}

TEST(ConvertedFileNameTest, ReplacesTheExtensionOfTheFileNameOnly) {
    // The extension starts at the last dot after the last / or \, so a dot in a folder name such
    // as v1.2 does not count. A name without a dot stays as it is, while a dot at the very end
    // gets "tms" added. An extension that is already tms, in any mix of capitals, is left alone,
    // but "tmsx" is replaced. Only the last extension changes, which turns old.tms.qrv into
    // old.tms.tms.
    const std::pair<QString, QString> cases[] = {
        {"/home/u/FRIENDS.QRV", "/home/u/FRIENDS.tms"},
        {"C:\\DATA\\FRIENDS.QRV", "C:\\DATA\\FRIENDS.tms"},
        {"/home/u/a.b.qrv", "/home/u/a.b.tms"},
        {"/home/u/old.tms", "/home/u/old.tms"},
        {"/home/u/OLD.TMS", "/home/u/OLD.TMS"},
        {"/home/u/old.Tms", "/home/u/old.Tms"},
        {"/home/u/old.tms.qrv", "/home/u/old.tms.tms"},
        {"/home/u/old.tmsx", "/home/u/old.tms"},
        {"/home/u/v1.2/FRIENDS", "/home/u/v1.2/FRIENDS"},
        {"C:\\v1.2\\FRIENDS", "C:\\v1.2\\FRIENDS"},
        {"FRIENDS", "FRIENDS"},
        {"FRIENDS.", "FRIENDS.tms"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(ConvertedFileName(path), expected) << path.toStdString();
}
