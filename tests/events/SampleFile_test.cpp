/*
 * Checks that the sample events made for a given day have real dates, and that those falling past
 * year 9999 are left out.
 */
#include "SampleFile.h"

#include "DateText.h"
#include "EventRecord.h"

#include <gtest/gtest.h>

TEST(SampleEventFile, LeavesOutTheExamplesPastYear9999) {
    struct Case {
        QDate today;
        qsizetype events;
    } cases[] = {
        {QDate(2026, 6, 15), 12},
        // 20 days ahead is in year 10000; the yearly examples keep their own years.
        {QDate(9999, 12, 20), 11},
        {QDate(9999, 12, 31), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        const QByteArray bytes = SampleEventFile(c.today);
        ASSERT_EQ(bytes.size() % EventRecordSize, 0);
        // The first record is the header, not an event, so it is taken off here and skipped by the
        // loop below.
        EXPECT_EQ(bytes.size() / EventRecordSize - 1, c.events);
        for (qsizetype at = EventRecordSize; at < bytes.size(); at += EventRecordSize) {
            const EventRecord r = EventRecord::FromBytes(bytes.sliced(at, EventRecordSize));
            const auto date = ReadWrittenDate(r.Date);
            ASSERT_TRUE(date) << r.Date.toStdString();
            // Reading the text only yields the numbers; whether they form a real day is checked
            // separately.
            EXPECT_TRUE(QDate::isValid(date->year, date->month, date->day)) << r.Date.toStdString();
        }
    }
}
