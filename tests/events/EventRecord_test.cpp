/*
 * Pins the byte layout of the event, header, list and older records, together with the padding of
 * text fields and the counting of records. Most tests fill a record, turn it into bytes and
 * compare slices at literal offsets, so a moved or resized field shows even if writing and reading
 * agree with each other. Others go back through FromBytes to show that values and text bytes
 * survive. The integers lie behind the texts, two bytes each with the low byte first.
 */
#include "EventRecord.h"
#include "HiddenTexts.h"

#include <gtest/gtest.h>

namespace {

// Reads two bytes, low byte first, without using the code under test. The casts to unsigned char
// keep a byte such as 0xFF from being sign-extended and spoiling the other half: FF FF gives
// 0xFFFF, which is -1. Both offset and offset + 1 must lie inside the array.
qint16 Int16At(const QByteArray& bytes, qsizetype offset) {
    return static_cast<qint16>(
        static_cast<quint16>(static_cast<unsigned char>(bytes[offset]) |
                             static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

QByteArray Bytes(std::initializer_list<int> codes) {
    QByteArray out;
    for (int c : codes)
        out.append(static_cast<char>(c));
    return out;
}

} // namespace

TEST(EventRecord, LaysOutItsFieldsAtTheirOffsets) {
    EventRecord r;
    r.Date = "Jan051997";
    r.Message = "Hello\r\nWorld";
    r.Warn = 7;
    r.Activate = Once;
    r.Enabled = 1;
    r.BackDated = -1;
    r.CleanUp = 0x1234;
    const QByteArray b = r.ToBytes();
    ASSERT_EQ(b.size(), EventRecordSize);
    EXPECT_EQ(b.mid(0, 9), QByteArray("Jan051997"));
    EXPECT_EQ(b.mid(9, 12), QByteArray("Hello\r\nWorld"));
    // The text starts at 9 and takes 12 bytes, so padding runs from 21 up to Warn at 1009: 988
    // spaces.
    EXPECT_EQ(b.mid(21, 988), QByteArray(988, ' '));
    EXPECT_EQ(b.mid(1009, 2), Bytes({7, 0}));
    EXPECT_EQ(b.mid(1011, 2), Bytes({4, 0}));
    EXPECT_EQ(b.mid(1013, 2), Bytes({1, 0}));
    EXPECT_EQ(b.mid(1015, 2), Bytes({0xFF, 0xFF}));
    EXPECT_EQ(b.mid(1017, 2), Bytes({0x34, 0x12}));
}

TEST(EventRecord, PadsShortAndCutsLongTexts) {
    EventRecord r;
    r.Date = "Jan05";
    r.Message = QByteArray(1200, 'x');
    const QByteArray b = r.ToBytes();
    ASSERT_EQ(b.size(), EventRecordSize);
    EXPECT_EQ(b.mid(0, 9), QByteArray("Jan05    "));
    EXPECT_EQ(b.mid(9, 1000), QByteArray(1000, 'x'));
    EXPECT_EQ(Int16At(b, 1009), 0) << "the cut message must not run into Warn";

    r.Date = "Jan051997XYZ";
    r.Message = "m";
    // Twelve characters are cut to nine, so the message still starts at offset 9.
    EXPECT_EQ(r.ToBytes().mid(0, 11), QByteArray("Jan051997m "));
}

TEST(EventRecord, IntegersRoundTripAcrossTheirWholeRange) {
    const qint16 values[] = {0, 1, -1, -2, 255, 256, 0x7FFF, -0x8000, 49, -49};
    for (qint16 v : values) {
        EventRecord r;
        r.Warn = v;
        // The fields get different bit patterns for most values, so two fields exchanged in the
        // layout would show.
        r.Activate = static_cast<qint16>(~v);
        r.Enabled = static_cast<qint16>(v ^ 0x5A5A);
        r.BackDated = v;
        r.CleanUp = static_cast<qint16>(-v);
        const QByteArray b = r.ToBytes();
        EXPECT_EQ(Int16At(b, 1009), v);
        const EventRecord back = EventRecord::FromBytes(b);
        EXPECT_EQ(back.Warn, r.Warn);
        EXPECT_EQ(back.Activate, r.Activate);
        EXPECT_EQ(back.Enabled, r.Enabled);
        EXPECT_EQ(back.BackDated, r.BackDated);
        EXPECT_EQ(back.CleanUp, r.CleanUp);
    }
}

TEST(EventRecord, ReadsEveryByteValueInItsTextFields) {
    QByteArray b(EventRecordSize, '\0');
    // Fills date and message alone, cycling through all 256 byte values; the ten integer bytes
    // behind them stay zero.
    for (qsizetype i = 0; i < 1009; ++i)
        b[i] = static_cast<char>(i % 256);
    const EventRecord r = EventRecord::FromBytes(b);
    EXPECT_EQ(r.Date, b.left(9));
    EXPECT_EQ(r.Message, b.mid(9, 1000));
    EXPECT_EQ(r.ToBytes(), b) << "NUL and bytes above 127 must survive unchanged";
}

TEST(HeaderRecord, CarriesTheMarkerAndTheSignature) {
    const QByteArray b = HeaderRecord().ToBytes();
    ASSERT_EQ(b.size(), EventRecordSize);
    EXPECT_EQ(b.mid(0, 9), Texts().BlankMarker + "   ");
    // The signature fills the message field from 9 to 41, and spaces fill the remaining 968 bytes
    // up to 1009.
    EXPECT_EQ(b.mid(9, 32), Texts().FileSignature);
    EXPECT_EQ(b.mid(41, 968), QByteArray(968, ' '));
    EXPECT_EQ(b.mid(1009), QByteArray(10, '\0'));
}

TEST(ListEntry, LaysOutItsFieldsAtTheirOffsets) {
    ListEntry e;
    e.Occurrence = "Mar011997";
    e.OwnDate = "Mar01";
    e.Message = QByteArray(1001, 'm');
    const QByteArray b = e.ToBytes();
    ASSERT_EQ(b.size(), ListEntrySize);
    EXPECT_EQ(b.mid(0, 9), QByteArray("Mar011997"));
    EXPECT_EQ(b.mid(9, 9), QByteArray("Mar01    "));
    EXPECT_EQ(b.mid(18), QByteArray(1000, 'm'));
    const ListEntry back = ListEntry::FromBytes(b);
    EXPECT_EQ(back.Occurrence, QByteArray("Mar011997"));
    // Reading does not strip the padding: the five-character date comes back with its four spaces.
    EXPECT_EQ(back.OwnDate, QByteArray("Mar01    "));
    EXPECT_EQ(back.Message, QByteArray(1000, 'm'));
}

TEST(LegacyRecord, ReadsTheOlderLayoutAndSkipsTheFieldAt1011) {
    QByteArray b(LegacyRecordSize, ' ');
    b.replace(0, 9, "Dec251996");
    b.replace(9, 4, "Xmas");
    // Four integers from 1009 on: 3, the skipped pair 9 9, then FF FF for -1 and 00 80 for 0x8000,
    // which is -32768.
    b.replace(1009, 8, Bytes({3, 0, 9, 9, 0xFF, 0xFF, 0, 0x80}));
    const LegacyRecord r = LegacyRecord::FromBytes(b);
    EXPECT_EQ(r.Date, QByteArray("Dec251996"));
    EXPECT_TRUE(r.Message.startsWith("Xmas "));
    EXPECT_EQ(r.Message.size(), 1000);
    EXPECT_EQ(r.Warn, 3);
    EXPECT_EQ(r.Enabled, -1);
    EXPECT_EQ(r.BackDated, -32768);
}

TEST(FixedFields, PadOrCut) {
    EXPECT_EQ(FixedField("ab", 4), QByteArray("ab  "));
    EXPECT_EQ(FixedField("abcdef", 4), QByteArray("abcd"));
    EXPECT_EQ(FixedField("", 3), QByteArray("   "));
}

TEST(RecordCount, RoundsATrailingFragmentToTheNearestRecord) {
    struct Case {
        qint64 length, recordLength, expected;
    };
    // Half of 1019 is 509.5, so 509 left-over bytes are dropped and 510 count as a record; for
    // 1017 the step lies between 508 and 509. The 4 GiB length does not fit 32 bits: 4214884
    // records leave 500 bytes, which are dropped. A negative length counts as no records.
    const Case cases[] = {
        {0, 1019, 0},
        {509, 1019, 0},
        {510, 1019, 1},
        {1019, 1019, 1},
        {2 * 1019 + 509, 1019, 2},
        {2 * 1019 + 510, 1019, 3},
        {3 * 1017, 1017, 3},
        {3 * 1017 + 508, 1017, 3},
        {3 * 1017 + 509, 1017, 4},
        {4LL * 1024 * 1024 * 1024, 1019, 4214884},
        {-5, 1019, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordCount(c.length, c.recordLength), c.expected)
            << c.length << " / " << c.recordLength;
}
