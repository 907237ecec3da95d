// The tool's read-only commands, list and find, run as a process over a small event file.

#include "CliProcess.h"
#include "CodePage.h"
#include "EventFiles.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "ReminderEngine.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Checks the tool's list, find and JSON report output by starting it as a process of its own and
// comparing exit status, standard output and standard error. The fixture writes four sample
// records to events.tms before each test and keeps the bytes, so a test can show that a command
// which only reads left the file as it was. The two report tests write their own files, dated from
// the current day, because the tool reads the real clock. They note the day before the runs and
// compare it afterwards, which gives a run across midnight a second attempt.
CliRun RunCli(const QStringList& args) {
    return RunProgram(QStringLiteral(TAMSEL_CLI_PATH), args);
}

// Event 1 a plain one, 2 with a Windows-1252 é and € over two lines, 3 disabled, 4 with every
// switch set and a date text that names no date.
const std::vector<EventRecord>& Events() {
    // Built on the first call and shared from then on. A record's place in the vector, counted
    // from 1, is the number that list prints, so inserting or reordering records changes the
    // expected texts of the tests below.
    static const std::vector<EventRecord> events = {
        Event("Mar152027", Yearly, 7, "Dentist"),
        Event("Jan051990", Monthly, 0, "Caf\xe9 rent \x80 50\r\nsecond line"),
        Event("Dec242030", Once, 3, "Old BIRTHDAY", {.Enabled = 0}),
        Event("Xyz991999", Weekly, 49, "  Birthday party  ", {.BackDated = 1, .CleanUp = 1}),
    };
    return events;
}

class CliListTest : public IsolatedTest {
protected:
    void SetUp() override {
        // The override replaces the base class's set-up unless it calls it, and it has to come
        // before the first file is written.
        IsolatedTest::SetUp();
        bytes = FileOf(Events());
        file = WriteFile(QStringLiteral("events.tms"), bytes);
    }

    // The content first written to file, kept so that a test can compare the file with it after
    // the runs.
    QByteArray bytes;
    QString file;
};

TEST_F(CliListTest, CommandLinesGiveTheirExactOutput) {
    const QString older = WriteFile(QStringLiteral("older.tms"), OlderFileOfOneEvent());
    const QString headerOnly = WriteFile(QStringLiteral("header.tms"), FileOf({}));
    const QString empty = WriteFile(QStringLiteral("empty.tms"), {});
    const QString missing = PathOf(QStringLiteral("missing.tms"));
    const QString list = QStringLiteral("list"), find = QStringLiteral("find");
    // Tabs separate number, date, repeat, warning days, switches and message. The stored byte E9
    // comes out as the UTF-8 pair C3 A9 and 80 as E2 82 AC. Without --full only the first line of
    // a message is printed, so "second line" is absent here, and the blanks around "Birthday
    // party" are trimmed. Xyz991999 names no date and is printed as stored.
    const QByteArray all =
        "1\tMar 15, 2027\tyearly\t7\tenabled\tDentist\n"
        "2\tJan 05, 1990\tmonthly\t0\tenabled\tCaf\xc3\xa9 rent \xe2\x82\xac 50\n"
        "3\tDec 24, 2030\tonce\t3\tdisabled\tOld BIRTHDAY\n"
        "4\tXyz991999\tweekly\t49\tenabled,backdated,cleanup\tBirthday party\n";
    // Status 0 includes a search that finds nothing, 1 means a file that cannot be listed, and 2 a
    // wrong command line. The search for "  birthday " must find "Old BIRTHDAY", which has no
    // blank after the word, so the text is trimmed and case is ignored. With find and a single
    // argument, that argument is the TEXT even if it is a path; no file is then named and none is
    // set, hence 2 and not 1 for the older file.
    const struct {
        QStringList args;
        int status;
        QByteArray out;
        QByteArray err; // contained in standard error
    } rows[] = {
        {{list, file}, 0, all, ""},
        {{list, QStringLiteral("--full"), file},
         0,
         "1\tMar 15, 2027\tyearly\t7\tenabled\tDentist\n"
         "2\tJan 05, 1990\tmonthly\t0\tenabled\tCaf\xc3\xa9 rent \xe2\x82\xac 50\n\tsecond line\n"
         "3\tDec 24, 2030\tonce\t3\tdisabled\tOld BIRTHDAY\n"
         "4\tXyz991999\tweekly\t49\tenabled,backdated,cleanup\tBirthday party\n",
         ""},
        {{find, QStringLiteral("  birthday "), file},
         0,
         "3\tDec 24, 2030\tonce\t3\tdisabled\tOld BIRTHDAY\n"
         "4\tXyz991999\tweekly\t49\tenabled,backdated,cleanup\tBirthday party\n",
         ""},
        {{find, QString::fromUtf8("CAF\xc3\xa9"), file},
         0,
         "2\tJan 05, 1990\tmonthly\t0\tenabled\tCaf\xc3\xa9 rent \xe2\x82\xac 50\n",
         ""},
        {{find, QStringLiteral("SECOND"), QStringLiteral("--full"), file},
         0,
         "2\tJan 05, 1990\tmonthly\t0\tenabled\tCaf\xc3\xa9 rent \xe2\x82\xac 50\n\tsecond line\n",
         ""},
        {{find, QStringLiteral("nowhere"), file}, 0, "", ""},
        {{list, headerOnly}, 0, "", ""},
        {{list, QStringLiteral("--json"), headerOnly}, 0, "[\n]\n", ""},
        {{list, missing}, 1, "", "missing.tms: File not found"},
        {{list, empty}, 1, "", "address-book export; convert it first"},
        {{list, older}, 1, "", "older version; convert it first"},
        {{find, older}, 2, "", "Usage:"},
        {{list, file, file}, 2, "", "Usage:"},
        {{list, QStringLiteral("--jsn"), file}, 2, "", "Usage:"},
        {{find}, 2, "", "Usage:"},
        {{list}, 2, "", "no AutoLoad file set"},
    };
    for (const auto& row : rows) {
        const CliRun run = RunCli(row.args);
        const std::string line = row.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.status, row.status) << line << "\n" << run.err.toStdString();
        // Standard output must match to the byte, while standard error need only contain the row's
        // text, since messages also carry paths that differ from run to run.
        EXPECT_EQ(run.out, row.out) << line;
        EXPECT_TRUE(run.err.contains(row.err)) << line << "\n" << run.err.toStdString();
    }
    // One comparison after the loop covers the rows that name this file, because nothing rewrites
    // it between them.
    EXPECT_EQ(ReadFile(file), bytes) << "only read";
}

TEST_F(CliListTest, JsonHoldsEveryFieldOfEveryRecord) {
    const CliRun run = RunCli({QStringLiteral("list"), QStringLiteral("--json"), file});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonArray array = JsonListOf(run.out, Events());
    // Stops the test on a wrong count, since the loop below indexes the four expected dates by
    // position in the array.
    ASSERT_EQ(array.size(), qsizetype(Events().size()));
    // JSON gives dates in ISO form, so Mar152027 becomes 2027-03-15. The monthly record keeps its
    // own date of 1990 rather than a later occurrence, and the text that names no date becomes
    // null.
    const QJsonValue dates[] = {QStringLiteral("2027-03-15"), QStringLiteral("1990-01-05"),
                                QStringLiteral("2030-12-24"), QJsonValue::Null};
    for (qsizetype i = 0; i < array.size(); ++i)
        EXPECT_EQ(array[i].toObject()[QStringLiteral("date")], dates[i]) << i;
    // JSON carries the whole message without --full, with the stored CR LF turned into a single
    // LF.
    EXPECT_EQ(array[1].toObject()[QStringLiteral("message")].toString(),
              QString::fromUtf8("Caf\xc3\xa9 rent \xe2\x82\xac 50\nsecond line"));
    EXPECT_EQ(ReadFile(file), bytes);
}

TEST_F(CliListTest, UnderProtectionOnlyTheAutoLoadFileIsListed) {
    // Names the file that stays readable once protection is on. It is written before the first
    // run, which shows that the setting alone refuses nothing.
    WriteSettingsFile("[Options]\nAutoLoad=" + QFile::encodeName(file) + "\n");
    // It holds the same bytes as the AutoLoad file, so a refusal can depend only on which file is
    // named, not on its content.
    const QString other = WriteFile(QStringLiteral("other.tms"), bytes);
    // Without the lock any file is listed.
    EXPECT_EQ(RunCli({QStringLiteral("list"), other}).status, 0);
    TurnProtectionOn();
    for (const QStringList& args :
         {QStringList{QStringLiteral("list"), other},
          QStringList{QStringLiteral("find"), QStringLiteral("x"), other}}) {
        const CliRun refused = RunCli(args);
        // A refused file is status 1, like a file that cannot be read; the command line itself was
        // correct, so it is not 2.
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.out.isEmpty());
        EXPECT_TRUE(refused.err.contains("cannot be opened while protection is on"));
    }
    // No file is named here, so the tool takes the one from the AutoLoad setting.
    const CliRun autoLoad = RunCli({QStringLiteral("list")});
    EXPECT_EQ(autoLoad.status, 0) << autoLoad.err.toStdString();
    EXPECT_TRUE(autoLoad.out.startsWith("1\tMar 15, 2027"));
}

// The report's entries as JSON are those of the printed report, field for field, with and
// without a range.
TEST_F(CliListTest, ReportAsJsonHoldsThePrintedReportsEntries) {
    for (int attempt = 0;; ++attempt) {
        const QDate today = QDate::currentDate();
        // The daily event is due today, and the one for tomorrow lies within its 3 warning days.
        // The third is 5 days off with 0 warning days, so it appears only when a range of 7 days
        // is asked for: 2 entries without the range, 3 with it.
        const QByteArray events =
            FileOf({Event(today, Daily, 0, "every day \xe9"),
                    Event(today.addDays(1), Once, 3, "tomorrow\r\nsecond \x80 line"),
                    Event(today.addDays(5), Yearly, 0, "later")});
        const QString path = WriteFile(QStringLiteral("report.tms"), events);
        struct Ranged {
            QStringList range;
            qsizetype entries;
        };
        for (const Ranged& ranged :
             {Ranged{{}, 2}, Ranged{{QStringLiteral("--range"), QStringLiteral("7")}, 3}}) {
            // Both runs get the same range and file and differ only in --json, so their entries
            // can be compared one to one.
            const CliRun text =
                RunCli(QStringList{QStringLiteral("report")} + ranged.range + QStringList{path});
            const CliRun json = RunCli(QStringList{QStringLiteral("report")} + ranged.range +
                                       QStringList{QStringLiteral("--json"), path});
            ASSERT_EQ(json.status, 0) << json.err.toStdString();
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(json.out, &error);
            ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
            const QJsonArray entries = doc.array();
            // Also guards the fixed positions 0 and 1 read further down.
            ASSERT_EQ(entries.size(), ranged.entries) << json.out.toStdString();
            // The printed blocks, each ending in the heading's line of hyphens.
            const QList<QByteArray> lines = text.out.split('\n');
            ASSERT_GE(lines.size(), 2);
            // The output ends in a line feed, so split leaves an empty last element and the line
            // of hyphens is the one before it. That is why at least two elements are required
            // above.
            const QByteArray hyphens = lines[lines.size() - 2];
            // Rebuilds the printed entries from the JSON fields: an empty line, banner, list line,
            // message and hyphens for each. A change to the layout of the printed report has to be
            // followed here.
            QByteArray blocks;
            for (const QJsonValue& value : entries) {
                const QJsonObject e = value.toObject();
                blocks += "\n" + e[QStringLiteral("banner")].toString().toUtf8() + "\n" +
                          e[QStringLiteral("listLine")].toString().toUtf8() + "\n" +
                          e[QStringLiteral("message")].toString().toUtf8() + "\n" + hyphens + "\n";
            }
            // Compares only the end, because the printed report begins with a heading that has no
            // counterpart among the JSON entries.
            EXPECT_TRUE(text.out.endsWith(blocks)) << text.out.toStdString();
            EXPECT_EQ(entries[0].toObject()[QStringLiteral("date")].toString(),
                      today.toString(Qt::ISODate));
            EXPECT_EQ(entries[0].toObject()[QStringLiteral("banner")].toString(),
                      QStringLiteral("Today!!"));
            EXPECT_EQ(entries[1].toObject()[QStringLiteral("message")].toString(),
                      QString::fromUtf8("tomorrow\nsecond \xe2\x82\xac line"));
            EXPECT_EQ(entries[1].toObject()[QStringLiteral("ownDate")].toString(),
                      today.addDays(1).toString(Qt::ISODate));
        }
        if (QDate::currentDate() == today || attempt == 1)
            break;
    }
}

// A daily event falls due every day: its date is today, while the list, its order and its
// banner keep the month and day of its own date.
TEST_F(CliListTest, ReportAsJsonDatesAnEntryOnTheDayItFallsOn) {
    for (int attempt = 0;; ++attempt) {
        const QDate today = QDate::currentDate();
        const QString path =
            WriteFile(QStringLiteral("report.tms"),
                      FileOf({Event("Jan011990", Daily, 0, "pills"),
                              Event(today.addYears(-43), Yearly, 0, "Anna's birthday")}));
        const CliRun json = RunCli({QStringLiteral("report"), QStringLiteral("--json"), path});
        ASSERT_EQ(json.status, 0) << json.err.toStdString();
        QJsonObject entry, anna;
        // The conditional picks the object to assign to, so the parentheses are needed. The event
        // called "pills" goes to entry and the other one to anna, whichever order the report lists
        // them in.
        for (const QJsonValue& value : QJsonDocument::fromJson(json.out).array())
            (value[QStringLiteral("message")] == QStringLiteral("pills") ? entry : anna) =
                value.toObject();
        // The day is checked before the expectations that depend on it. If it changed during the
        // first attempt, that result is dropped and the files are made again for the new day; the
        // second attempt is judged as it is.
        if (QDate::currentDate() != today && attempt == 0)
            continue;
        ASSERT_FALSE(entry.isEmpty() || anna.isEmpty()) << json.out.toStdString();
        EXPECT_EQ(anna[QStringLiteral("years")], 43) << "an age";
        EXPECT_TRUE(entry[QStringLiteral("years")].isNull()) << "a daily event counts none";
        EXPECT_EQ(entry[QStringLiteral("date")].toString(), today.toString(Qt::ISODate));
        // The occurrence is 1 January of this year although the entry's date is today. The banner
        // counts from the occurrence: on 15 March of a year that is not a leap year, daysTo gives
        // 73.
        EXPECT_EQ(entry[QStringLiteral("occurrence")].toString(),
                  QDate(today.year(), 1, 1).toString(Qt::ISODate));
        EXPECT_EQ(entry[QStringLiteral("banner")].toString(),
                  BannerText(QDate(today.year(), 1, 1).daysTo(today)));
        break;
    }
}

} // namespace
