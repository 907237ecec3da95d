/*
 * Tests the text report made from the list file: the exact bytes of its heading and entry blocks,
 * and what a failure returns and leaves on disk. Entries are stored as records in a RecordFile,
 * which the report code reads back by number and writes out to a QIODevice. The output goes to a
 * QBuffer or, in the last test, to a real file that may be replaced only by a complete report.
 */
#include "EventRecord.h"
#include "FailingDevice.h"
#include "HiddenTexts.h"
#include "RecordFile.h"
#include "Report.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>

namespace {

const QByteArray Dashes(60, '-');

// The two dates do different work in a block: the occurrence gives the day count and the weekday,
// the own date gives the year in brackets. Jul251997 with Jul251960 comes out as "10 days more!"
// and "Fri, Jul 25, (1960)".
ListEntry Entry(const char* occurrence, const char* own, const QByteArray& message) {
    ListEntry e;
    e.Occurrence = occurrence;
    e.OwnDate = own;
    e.Message = message;
    return e;
}

class ReportTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        ASSERT_TRUE(list.Open(PathOf(QStringLiteral("list.tmp")), RecordFile::Mode::Replace));
    }
    QByteArray Report(const std::vector<ListEntry>& entries) {
        // Records are numbered from 1, so entries[0] goes to record 1 and the count passed on is
        // also the last record number.
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_TRUE(list.Write(static_cast<qint64>(i) + 1, entries[i].ToBytes()));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString error;
        EXPECT_TRUE(WriteReport(out, list, static_cast<qint64>(entries.size()), today, &error))
            << error.toStdString();
        return out.data();
    }

    const QDate today{1997, 7, 15};
    RecordFile list{ListEntrySize};
    const QByteArray heading = Texts().AppTitle + "\r\n" + Texts().NoticeLine +
                               "\r\n\r\nDate: Tue, Jul 15, 1997\r\n\r\n" + Dashes + "\r\n";
};

TEST_F(ReportTest, HeadingAloneForAnEmptyList) {
    EXPECT_EQ(Report({}), heading);
}

TEST_F(ReportTest, OneBlockAnEntryWithTheFilesOwnBytes) {
    // A message of three lines keeps its own breaks; bytes above 127 pass unchanged.
    const QByteArray threeLines = "  Caf\xE9 at noon\r\nbring the\r\nticket  ";
    // The outer blanks of the message are dropped and its inner breaks kept. The entry with no
    // message still gets an empty line, so its block has 5 lines like Dentist's. Its date is 195
    // days back, as 15 July is day 196 of 1997.
    const QByteArray report =
        Report({Entry("Jul151997", "Jul151997", "Dentist"),
                Entry("Jul251997", "Jul251960", threeLines), Entry("Jan011997", "Jan011990", "")});
    EXPECT_EQ(report, heading + "\r\nToday!!\r\nTue, Jul 15, (1997)\r\nDentist\r\n" + Dashes +
                          "\r\n" +
                          "\r\n10 days more!\r\nFri, Jul 25, (1960)\r\n"
                          "Caf\xE9 at noon\r\nbring the\r\nticket\r\n" +
                          Dashes + "\r\n" + "\r\n195 days ago!\r\nWed, Jan 01, (1990)\r\n\r\n" +
                          Dashes + "\r\n");
    // 6 heading lines, 5 + 5 + 7 for the blocks.
    EXPECT_EQ(report.count("\r\n"), 6 + 5 + 7 + 5);
    EXPECT_EQ(report.count('\n'), report.count("\r\n"));
}

// ReportWriter used directly, once with ready-made texts and once with an entry, has to match
// WriteReport byte for byte. The line breaks are 6 for the heading and 5 for each of the two
// blocks.
TEST_F(ReportTest, EntryByEntryGivesTheSameBytes) {
    const std::vector<ListEntry> entries = {Entry("Jul141997", "Jul141980", "one"),
                                            Entry("Jul161997", "Jul161980", "two")};
    const QByteArray whole = Report(entries);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ReportWriter writer(out, today);
    EXPECT_TRUE(writer.WriteHeading());
    EXPECT_TRUE(writer.WriteBlock("Yesterday!", "Mon, Jul 14, (1980)", "one"));
    EXPECT_TRUE(writer.WriteEntry(entries[1]));
    EXPECT_EQ(out.data(), whole);
    EXPECT_EQ(whole.count("\r\n"), 16);
}

TEST_F(ReportTest, FailuresAreReported) {
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    QString error;
    // With a count of 0 there is no entry to read, so it is the writing of the heading that fails.
    EXPECT_FALSE(WriteReport(readOnly, list, 0, today, &error));
    EXPECT_FALSE(error.isEmpty());

    // An entry past the end of the list file cannot be read.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    error.clear();
    EXPECT_FALSE(WriteReport(out, list, 1, today, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ReportTest, ReportFileIsReplacedOnlyWhenWhole) {
    const QString path = PathOf(QStringLiteral("REPORT.TXT"));
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    ASSERT_TRUE(list.Write(1, Entry("Jul151997", "Jul151997", "Dentist").ToBytes()));
    // Opens the file anew on each call and gives a marker when it cannot, so a lost file is not
    // mistaken for an empty one.
    const auto fileContents = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    };

    // A device that fails part-way: the earlier file stays, with nothing of the new report.
    QString error;
    // The maker wraps the file in a device it has already opened and hands over ownership. The
    // later calls pass an empty maker, which means no wrapper.
    const ReportDeviceMaker failing = [](QIODevice& file) {
        auto device = std::make_unique<FailingDevice>(file, 10);
        device->open(QIODevice::WriteOnly);
        return device;
    };
    EXPECT_FALSE(WriteReportFile(path, list, 1, today, failing, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileContents(), "earlier");

    // Straight into the file, each entry announced before it is read.
    std::vector<qint64> announced;
    error.clear();
    EXPECT_TRUE(WriteReportFile(path, list, 1, today, {}, error, [&announced](qint64 k) {
        announced.push_back(k);
    })) << error.toStdString();
    EXPECT_EQ(fileContents(),
              heading + "\r\nToday!!\r\nTue, Jul 15, (1997)\r\nDentist\r\n" + Dashes + "\r\n");
    EXPECT_EQ(announced, std::vector<qint64>{1});

    // A folder that does not exist.
    error.clear();
    EXPECT_FALSE(
        WriteReportFile(PathOf(QStringLiteral("missing/REPORT.TXT")), list, 1, today, {}, error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
