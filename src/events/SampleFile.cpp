/*
 * Builds the bytes of a complete event file in memory: a header record, then one record for each
 * example whose date can be written as text. The examples sit in a table whose dates are reckoned
 * from today, so the file looks current whenever it is made. Nothing is written to disk here; the
 * caller gets the bytes.
 */
#include "SampleFile.h"

#include "DateText.h"
#include "EventRecord.h"

#include <vector>

namespace {

// The example file: events around today of every kind the program knows.
struct SampleEvent {
    // The table in SampleEventFile fills these fields by position, so their order must match its
    // rows.
    QDate date;
    qint16 activate;
    qint16 warn;
    bool enabled;
    bool backDated;
    bool cleanUp;
    const char* message;
};

// That month and day in year; 29 February goes to the leap year before.
QDate InYear(QDate day, int year) {
    // 29 February 1985 does not exist and would give an invalid QDate, so it becomes 29 February
    // 1984.
    if (day.month() == 2 && day.day() == 29)
        while (!QDate::isLeapYear(year))
            --year;
    return QDate(year, day.month(), day.day());
}

} // namespace

QByteArray SampleEventFile(QDate today) {
    // Two days ahead, unless that leaves the month: on 30 January it would be 1 February, so today
    // is used.
    const QDate soonInMonth = today.addDays(2).month() == today.month() ? today.addDays(2) : today;
    const std::vector<SampleEvent> events = {
        {InYear(today.addDays(3), 1985), Yearly, 7, true, false, false,
         "Anna's birthday\r\nShe likes tulips. Call her in the morning."},
        {InYear(today.addDays(1), 2004), Yearly, 10, true, false, false,
         "Wedding anniversary\r\nBook a table at the usual place."},
        {InYear(today.addDays(-1), 1992), Yearly, 5, true, true, false,
         "Sam's birthday was yesterday: send a late card."},
        {InYear(today.addDays(12), 1941), Yearly, 14, true, false, false, "Grandpa Joe's birthday"},
        {today, Weekly, 0, true, false, false, "Put the recycling bin out tonight."},
        {soonInMonth, Monthly, 5, true, false, false, "Pay the rent."},
        {today, Once, 0, true, false, true,
         "Dentist at 3 pm.\r\nThis reminder removes itself once it has been shown today."},
        {today.addDays(5), Once, 7, true, false, false, "Return the library books."},
        {today.addDays(20), Once, 30, true, false, false, "Concert tickets go on sale at 9 am."},
        {InYear(today.addDays(40), 2015), Yearly, 7, true, false, false, "Car insurance renewal"},
        {InYear(today.addDays(200), 1978), Yearly, 3, true, false, false, "Pat's birthday"},
        {today, Weekly, 0, false, false, false, "Choir practice (switched off for the summer)."},
    };
    // The header takes record 1, so the events follow from record 2; a skipped example leaves no
    // gap.
    QByteArray bytes = HeaderRecord().ToBytes();
    for (const SampleEvent& e : events) {
        // Near the end of year 9999 some would fall where no date text reaches.
        const auto date = DateText(e.date);
        // On 20 December 9999 the example 20 days ahead would fall in year 10000 and is dropped,
        // while the one 5 days ahead stays.
        if (!date)
            continue;
        EventRecord r;
        r.Date = *date;
        r.Message = e.message;
        r.Activate = e.activate;
        r.Warn = e.warn;
        r.Enabled = e.enabled ? 1 : 0;
        r.BackDated = e.backDated ? 1 : 0;
        r.CleanUp = e.cleanUp ? 1 : 0;
        bytes += r.ToBytes();
    }
    return bytes;
}
